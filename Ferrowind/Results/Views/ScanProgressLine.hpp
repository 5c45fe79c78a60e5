#pragma once
#include <QPointer>
#include <QWidget>

class QFontMetrics;
class QLabel;
class QTimer;

namespace ferrowind {

class AppModel;

/// While a scan runs: the objects found so far, the time since it began and the path being read, and
/// under it how long nothing new was found once the scan stalls. The clock ticks once a second, and only
/// while the line is on screen.
class ScanProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ScanProgressLine(AppModel& model, QWidget* parent = nullptr);

    QString lineText() const;
    /// Empty while the scan has not stalled.
    QString stallText() const;
    bool isTicking() const;
    /// What a tick does: reads the model again.
    void refresh();
    /// The line as it fits in `width`: `head` (the count and the time) whole and the path shortened in its
    /// middle; cut at its end only where the head alone leaves no room.
    static QString fitted(const QString& head, const QString& path, const QFontMetrics& metrics, int width);
    /// The text on screen.
    QString shownText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followScan();

    QPointer<AppModel> model_;
    QLabel* line_ = nullptr;
    QLabel* stall_ = nullptr;
    QTimer* timer_ = nullptr;
    QString head_;
    QString path_;
    QString fullLine_;
    QMetaObject::Connection progress_;
    QMetaObject::Connection stalled_;
};

}  // namespace ferrowind
