#pragma once
#include <optional>

#include <QPointer>
#include <QWidget>

#include "Ferrowind/Results/ResultNoticeContent.hpp"
#include "Ferrowind/Results/Views/ResultActions.hpp"

class QVBoxLayout;
class QPushButton;

namespace ferrowind {

class AppModel;
class NoticeBar;
class ScanProgressLine;

/// The notices above a result: first the one of its state (scanning, rescanning, failed rescan, changed
/// on disk, disconnected volume, or access that did not reach everything), then the one of items moved
/// away since the scan, last the one of a scan whose snapshot was not kept. Each slot may be empty; with all
/// empty the widget takes no room.
class ResultNotices : public QWidget {
    Q_OBJECT
public:
    /// `showsRescan`: whether the rescanning notice may show (the map pane shows it in its place otherwise).
    ResultNotices(AppModel& model, ResultActions actions, bool showsRescan = true, QWidget* parent = nullptr);

    const std::optional<ResultNoticeContent>& stateContent() const { return state_; }
    const std::optional<ResultNoticeContent>& removalContent() const { return removal_; }
    NoticeBar* stateBar() const { return stateBar_; }
    NoticeBar* removalBar() const { return removalBar_; }
    NoticeBar* notKeptBar() const { return notKeptBar_; }
    /// The state notice's button and the removal notice's, when shown.
    QPushButton* stateButton() const { return stateButton_; }
    QPushButton* removalButton() const { return removalButton_; }
    void setShowsRescan(bool shows);

    void refresh();
    /// How often the view read the model again; tests count the refreshes a change causes.
    int refreshCount() const { return refreshCount_; }

private:
    void followObjects();
    NoticeBar* makeBar(const ResultNoticeContent& content, QPushButton** button);
    void act(ResultNoticeContent::Action action);

    QPointer<AppModel> model_;
    ResultActions actions_;
    bool showsRescan_ = true;
    QVBoxLayout* layout_ = nullptr;
    std::optional<ResultNoticeContent> state_;
    std::optional<ResultNoticeContent> removal_;
    bool stateStopping_ = false;
    NoticeBar* stateBar_ = nullptr;
    NoticeBar* removalBar_ = nullptr;
    std::optional<ResultNoticeContent> notKept_;
    NoticeBar* notKeptBar_ = nullptr;
    QPushButton* stateButton_ = nullptr;
    QPushButton* removalButton_ = nullptr;
    std::vector<QMetaObject::Connection> followed_;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
