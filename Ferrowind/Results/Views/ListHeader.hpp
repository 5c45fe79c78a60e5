#pragma once
#include <QPointer>
#include <QWidget>

#include "Ferrowind/Results/Views/ResultActions.hpp"

class QButtonGroup;
class QLabel;
class QToolButton;

namespace ferrowind {

class AppModel;
class ChangeBadgeWithCard;
class MeasurementWarning;

/// The header of the list pane: the switch between the folder's contents and its changes, the folder's
/// change over the comparison period, and, while the changes are shown, the period menu and which two
/// scans are compared. It keeps nothing: it reads the model and writes through it.
class ListHeader : public QWidget {
    Q_OBJECT
public:
    ListHeader(AppModel& model, ResultActions actions, QWidget* parent = nullptr);

    void refresh();
    /// How often the view read the model again; tests count the refreshes a change causes.
    int refreshCount() const { return refreshCount_; }

    QToolButton& contentsButton() const { return *contents_; }
    QToolButton& changesButton() const { return *changes_; }
    ChangeBadgeWithCard& badge() const { return *badge_; }
    MeasurementWarning& warning() const { return *warning_; }
    QToolButton& periodMenu() const { return *period_; }
    QLabel& note() const { return *note_; }

private:
    void refreshPeriodMenu();

    QPointer<AppModel> model_;
    ResultActions actions_;
    QWidget* picker_;
    QToolButton* contents_;
    QToolButton* changes_;
    QButtonGroup* views_;
    ChangeBadgeWithCard* badge_;
    MeasurementWarning* warning_;
    QWidget* secondRow_;
    QToolButton* period_;
    QLabel* note_;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
