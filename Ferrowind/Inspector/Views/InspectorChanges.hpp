#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Ferrowind/Inspector/InspectorContent.hpp"
#include "Ferrowind/Results/AccessFix.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ferrowind {

class ChangeLabelView;
class AppModel;
class CopyPathButton;
class GrowthPlaceLabel;
class MeasurementWarning;

/// The content of the inspector's "Since …" section: the folder's change, where it grew most, and the way
/// to the changes list.
class InspectorChanges final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        /// The pointer entered or left something that stands for the place at a path.
        std::function<void(const std::string& path, bool inside)> focusChange;
        /// The pointer is over a grew-most row (its path) or left it (none, with the path it left).
        std::function<void(const std::string& path, bool inside)> hoverGrowthPlace;
        std::function<void(sablemere::NodeID)> reveal;
        std::function<void(const std::string&)> copyPath;
        std::function<void()> showChanges;
    };

    InspectorChanges(AppModel& model, Actions actions, QWidget* parent = nullptr);

    /// Updates in place; `fix` ties the warning to the item.
    void setChanges(const InspectorContent::Changes& changes, std::optional<AccessFix> fix);

    ChangeLabelView* label() const { return label_; }
    MeasurementWarning* warning() const { return warning_; }
    QPushButton* showChangesButton() const { return showChanges_; }
    int growthRowCount() const { return static_cast<int>(rows_.size()); }
    QPushButton* growthButton(int row) const { return rows_.at(static_cast<std::size_t>(row)).button; }
    QWidget* growthRow(int row) const { return rows_.at(static_cast<std::size_t>(row)).row; }
    CopyPathButton* growthCopy(int row) const { return rows_.at(static_cast<std::size_t>(row)).copy; }
    QLabel* largestLabel() const { return largest_; }

    GrowthPlaceLabel* growthLabel(int row) const { return rows_.at(static_cast<std::size_t>(row)).label; }

    /// What a grew-most row says to assistive technologies: the place's short name and its change.
    static QString growthText(const sablemere::SnapshotChange& change);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct GrowthRow {
        QWidget* row = nullptr;
        QPushButton* button = nullptr;
        GrowthPlaceLabel* label = nullptr;
        CopyPathButton* copy = nullptr;
    };
    void growthRows(std::size_t count);

    AppModel& model_;
    Actions actions_;
    InspectorContent::Changes changes_;
    ChangeLabelView* label_;
    MeasurementWarning* warning_;
    QLabel* partial_;
    QLabel* grewMostTitle_;
    QWidget* rowsHolder_;
    QVBoxLayout* rowsLayout_;
    std::vector<GrowthRow> rows_;
    QLabel* largest_;
    QLabel* outside_;
    QLabel* folderBlocks_;
    QPushButton* showChanges_;
};

}  // namespace ferrowind
