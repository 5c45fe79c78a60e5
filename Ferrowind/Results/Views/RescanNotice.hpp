#pragma once
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace ferrowind {

class AppModel;
class NoticeBar;
class ScanProgressLine;

/// The notice while an earlier result stays on screen during its rescan: when that result was read, the
/// rescan's progress under it, and the control that stops the rescan ("Stopping…", disabled, once asked to).
/// The compact map pane shows it in its detail slot, as a card that fills the slot.
class RescanNotice final : public QWidget {
    Q_OBJECT
public:
    explicit RescanNotice(AppModel& model, QWidget* parent = nullptr);

    NoticeBar& bar() const { return *bar_; }
    QString text() const;
    QPushButton& stopButton() const { return *stop_; }
    ScanProgressLine& progressLine() const { return *progress_; }

    /// Reads the result's date and the scan's state again.
    void refresh();

private:
    void followScan();

    QPointer<AppModel> model_;
    NoticeBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
    ScanProgressLine* progress_ = nullptr;
    QPushButton* stop_ = nullptr;
    QMetaObject::Connection stopping_;
};

}  // namespace ferrowind
