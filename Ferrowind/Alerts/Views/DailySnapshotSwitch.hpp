#pragma once
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace ferrowind {

class AppModel;
class DailyScans;

/// The offer to take a daily snapshot, under the alerts: its switch and a note on what it does. Shown only
/// while the daily snapshots exist and both they and the tray item are off, so switching it on removes it.
class DailySnapshotSwitch final : public QWidget {
public:
    explicit DailySnapshotSwitch(AppModel& model, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return toggle_; }
    QLabel* note() const { return note_; }

private:
    void refresh();

    QPointer<DailyScans> daily_;
    QCheckBox* toggle_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace ferrowind
