#pragma once
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Ferrowind/Sidebar/FolderItem.hpp"

namespace ferrowind {

/// A folder's size at each scan of the period as a line through dots, oldest at the left; the trailing
/// axis names only the lowest and the highest size, and nothing when all sizes are equal.
class FolderSizeChart final : public QWidget {
    Q_OBJECT

public:
    struct AxisLabels {
        std::string lowest;
        std::string highest;
        friend bool operator==(const AxisLabels&, const AxisLabels&) = default;
    };

    explicit FolderSizeChart(QWidget* parent = nullptr);

    void setPoints(std::vector<FolderPoint> points);
    const std::vector<FolderPoint>& points() const { return points_; }
    /// The labels of the two axis marks; none when the points are flat (or there are none). When both
    /// sizes read alike, the upper one tells the difference instead ("+4.00 MB").
    static std::optional<AxisLabels> axisLabels(const std::vector<FolderPoint>& points);

    QSize sizeHint() const override { return {256, 70}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<FolderPoint> points_;
};

}  // namespace ferrowind
