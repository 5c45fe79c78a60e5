#pragma once
#include <QMetaObject>
#include <QWidget>

class QLabel;
class QTimer;

namespace ferrowind {

class AppModel;

/// The live part of the progress page: the waiting notice, "<objects> · <elapsed>" ticking once a second
/// from the scan's start, the folder being read, and the stall notice once no new items came for a while.
class ScanProgressDetails final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumWidth = 560;

    explicit ScanProgressDetails(AppModel& model, QWidget* parent = nullptr);

    QString waitingText() const;
    QString counterText() const;
    QString pathText() const;
    /// Empty while there is no stall.
    QString stallText() const;

    /// Redraws the counter, then waits for the next whole second counted from the scan's start.
    void tick();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void followScan();
    void refresh();
    void fitStall();

    AppModel& model_;
    QLabel* waiting_;
    QLabel* counter_;
    QLabel* path_;
    QWidget* stallRow_;
    QLabel* stall_;
    QTimer* timer_;
    QString fullPath_;
    std::vector<QMetaObject::Connection> scanConnections_;
};

}  // namespace ferrowind
