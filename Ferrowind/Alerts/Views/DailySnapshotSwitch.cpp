/*
 * Offers a checkbox that mirrors whether the daily scans are enabled and switches them. A click
 * goes to DailyScans, whose signals come back to refresh(), and that sets both the checkbox and
 * the visibility of the whole section. The scans object is held weakly, since it can be missing
 * from the start or go first.
 */
#include "Ferrowind/Alerts/Views/DailySnapshotSwitch.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "Ferrowind/Alerts/AlertsSettingsContent.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/DailyScansToggleContent.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/FormGroup.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SecondaryNote.hpp"

namespace ferrowind {

DailySnapshotSwitch::DailySnapshotSwitch(AppModel& model, QWidget* parent)
    : QWidget(parent), daily_(model.dailyScans) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* group = new FormGroup(this);
    toggle_ = new QCheckBox(ItemStyle::literalTitle(DailyScansToggleContent::switchTitle()), group);
    group->rows()->addWidget(toggle_);
    column->addWidget(group);
    note_ = secondaryNote(QString::fromStdString(localized(
                              "Alerts are checked while Ferrowind runs. With the daily snapshot, it opens at login, "
                              "stays in the menu bar and measures your disks every day.")),
                          this);
    column->addWidget(note_);
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (daily_) daily_->setEnabled(on);
    });
    if (daily_) {
        connect(daily_.data(), &DailyScans::isEnabledChanged, this, &DailySnapshotSwitch::refresh);
        connect(daily_.data(), &DailyScans::showsMenuBarItemChanged, this, &DailySnapshotSwitch::refresh);
        // The object may go before the view; the section goes with it.
        connect(daily_.data(), &QObject::destroyed, this, &DailySnapshotSwitch::refresh, Qt::QueuedConnection);
    }
    refresh();
}

void DailySnapshotSwitch::refresh() {
    const bool shows = AlertsSettingsContent::showsDailySwitch(daily_.data());
    if (daily_) {
        // setChecked() would otherwise emit toggled, and the handler above would write the value
        // just read back into DailyScans. The blocker ends with this scope, so clicks are heard
        // again.
        const QSignalBlocker blocker(toggle_);
        toggle_->setChecked(daily_->isEnabled());
    }
    setHidden(!shows);
}

}  // namespace ferrowind
