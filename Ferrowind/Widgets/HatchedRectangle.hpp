#pragma once
#include <vector>

#include <QWidget>

class QPainter;

namespace ferrowind {

/// A grey rectangle with thin diagonal stripes: space that has no colour of its own (the used space the scan
/// did not account for).
class HatchedRectangle final : public QWidget {
    Q_OBJECT

public:
    static constexpr double stripeStep = 5;

    explicit HatchedRectangle(QWidget* parent = nullptr);

    /// Where the stripes start on the bottom edge of a rectangle of that size: −height, then every 5 points
    /// while below the width.
    static std::vector<double> stripeStarts(double width, double height);
    /// Draws the hatch into `rect` of a painter: the grey, then stripes rising to the right in `ink` at 0.18.
    static void paint(QPainter& painter, const QRectF& rect, bool isDark, const QColor& ink);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ferrowind
