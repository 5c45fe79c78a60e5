#pragma once
#include <QMetaObject>
#include <QWidget>

class QLabel;
class QPushButton;

namespace ferrowind {

class AppModel;
class ScanProgressDetails;

/// The page shown while the open source is being scanned and no preview exists yet: what is scanned, the
/// live details and the stop button (Escape, the Stop item's key, stops too).
class ScanProgressView final : public QWidget {
    Q_OBJECT

public:
    explicit ScanProgressView(AppModel& model, QWidget* parent = nullptr);

    QString titleText() const;
    QPushButton& stopButton() const { return *stop_; }
    ScanProgressDetails& details() const { return *details_; }

    /// How often the view read the model again; tests count the refreshes a change causes.
    int refreshCount() const { return refreshCount_; }
private:
    void followScan();
    void refresh();

    AppModel& model_;
    QLabel* title_;
    ScanProgressDetails* details_;
    QPushButton* stop_;
    QMetaObject::Connection stopping_;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
