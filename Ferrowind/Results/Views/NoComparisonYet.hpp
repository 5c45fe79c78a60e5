#pragma once
#include <QPointer>
#include <QWidget>

#include "Ferrowind/Results/ListPaneTexts.hpp"
#include "Ferrowind/Results/Views/ResultActions.hpp"

class QCheckBox;
class QLabel;

namespace ferrowind {

class AppModel;
class EmptyStatePage;

/// What the "Changes" list shows before there is anything to compare: when the next scan brings changes,
/// and, for a disk the daily snapshot could take while it is off, the switch that turns it on with what it
/// costs; and which snapshots of the disk could not be read, when some did not.
class NoComparisonYet : public QWidget {
    Q_OBJECT
public:
    NoComparisonYet(AppModel& model, ResultActions actions, QWidget* parent = nullptr);

    /// Decided again from the model and the daily snapshots.
    ListPaneTexts::NoComparison state() const;
    void refresh();

    EmptyStatePage& page() const { return *page_; }
    QCheckBox& dailySwitch() const { return *switch_; }
    QLabel& costLabel() const { return *cost_; }
    QLabel& unreadableLabel() const { return *unreadable_; }

private:
    QPointer<AppModel> model_;
    ResultActions actions_;
    EmptyStatePage* page_;
    QCheckBox* switch_;
    QLabel* cost_;
    QLabel* unreadable_;
};

}  // namespace ferrowind
