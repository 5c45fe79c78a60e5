/*
 * Turns the model's state into up to three notice bars: one for the result's state, one for items
 * moved away and one for a snapshot that was not kept. Model signals lead to `followObjects`,
 * which links the current session and scan and then calls `refresh`. `refresh` works out the
 * wanted contents, compares them with those on screen and has `makeBar` build a new bar where they
 * differ. A click on a bar's button comes back through `act`, which passes it to the given actions
 * or stops the scan.
 */
#include "Ferrowind/Results/Views/ResultNotices.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Results/Views/NoticeBar.hpp"
#include "Ferrowind/Results/Views/ScanProgressLine.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

QColor tintColor(ResultNoticeContent::Tint tint, const Theme& theme) {
    switch (tint) {
    case ResultNoticeContent::Tint::orange: return theme.systemOrange();
    case ResultNoticeContent::Tint::blue: return theme.systemBlue();
    case ResultNoticeContent::Tint::green: return theme.systemGreen();
    case ResultNoticeContent::Tint::secondary: return theme.secondary();
    }
    // Reached by a value outside the listed tints; leaving out `default` lets compilers warn when
    // a new tint is not handled.
    return theme.secondary();
}

}  // namespace

ResultNotices::ResultNotices(AppModel& model, ResultActions actions, bool showsRescan, QWidget* parent)
    : QWidget(parent), model_(&model), actions_(std::move(actions)), showsRescan_(showsRescan) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (auto signal : {&AppModel::sessionChanged, &AppModel::scanChanged, &AppModel::sourceChanged,
                        &AppModel::movedOutChanged, &AppModel::movedOutIsInTrashChanged, &AppModel::clockChanged,
                        &AppModel::snapshotSaveFailureChanged}) {
        connect(&model, signal, this, &ResultNotices::followObjects);
    }
    // The navigator is linked once here, while the session and the scan can be replaced and are
    // linked again in `followObjects`.
    connect(&model.navigator(), &Navigator::currentRootChanged, this, &ResultNotices::refresh);
    connect(&model.navigator(), &Navigator::rowsChanged, this, &ResultNotices::refresh);
    followObjects();
}

void ResultNotices::setShowsRescan(bool shows) {
    if (showsRescan_ == shows) return;
    showsRescan_ = shows;
    refresh();
}

void ResultNotices::followObjects() {
    // The old links go first: the same session can still be the current one, and a second link to
    // it would make one state change refresh twice.
    for (const auto& connection : followed_) disconnect(connection);
    followed_.clear();
    if (model_) {
        if (auto* session = model_->session()) {
            followed_.push_back(connect(session, &ResultSession::stateChanged, this, &ResultNotices::refresh));
        }
        if (auto* scan = model_->scan()) {
            followed_.push_back(connect(scan, &ScanRun::isStoppingChanged, this, &ResultNotices::refresh));
            followed_.push_back(connect(scan, &ScanRun::previewChanged, this, &ResultNotices::refresh));
        }
    }
    refresh();
}

void ResultNotices::refresh() {
    ++refreshCount_;
    if (!model_) return;
    std::optional<ResultState> result;
    // `resultState()` has priority and `currentResultState()` fills in when it is null. With
    // neither, `state` stays empty and the state notice goes away.
    if (const auto* shown = model_->resultState()) {
        result = *shown;
    } else {
        result = model_->currentResultState();
    }
    std::optional<ResultNoticeContent> state;
    if (result) {
        ResultNoticeContent::State in;
        in.notice = result->notice;
        in.finishedAt = result->finishedAt;
        in.showsRescan = showsRescan_;
        in.sandboxed = model_->disks().isSandboxed();
        in.homeFolderUnread = model_->homeFolderUnread();
        in.currentFolderPartlyRead = model_->currentFolderHoldsCoveredRoot();
        // The names are asked for just when the folder is partly read; otherwise the field keeps
        // its default.
        if (in.currentFolderPartlyRead) in.partialCoverageNames = model_->partialCoverageNames();
        in.currentFolderUnlisted = model_->isUnlisted(model_->navigator().currentRoot());
        in.now = model_->now();
        state = ResultNoticeContent::stateNotice(in);
    }
    const auto removal = ResultNoticeContent::removalNotice(model_->movedOut(), model_->movedOutIsInTrash());
    const bool stopping = model_->scan() && model_->scan()->isStopping();

    // Bars are rebuilt on a change of content, so a clock tick that yields equal content keeps the
    // widgets in place. The stopping flag is compared on its own because the stop button's title
    // depends on it and it is no input of `stateNotice`: a request to stop must swap the title
    // even if the content is equal.
    if (state != state_ || stopping != stateStopping_) {
        delete stateBar_;
        stateBar_ = nullptr;
        stateButton_ = nullptr;
        state_ = state;
        // Stored before `makeBar` runs, which reads `stateStopping_` for the button's title and
        // enabled state.
        stateStopping_ = stopping;
        if (state_) {
            stateBar_ = makeBar(*state_, &stateButton_);
            // Index 0 puts the state notice above the bars already there.
            layout_->insertWidget(0, stateBar_);
        }
    }
    if (removal != removal_) {
        delete removalBar_;
        removalBar_ = nullptr;
        removalButton_ = nullptr;
        removal_ = removal;
        if (removal_) {
            removalBar_ = makeBar(*removal_, &removalButton_);
            layout_->addWidget(removalBar_);
        }
    }
    if (auto notKept = ResultNoticeContent::snapshotNotKeptNotice(model_->snapshotSaveFailure()); notKept != notKept_) {
        delete notKeptBar_;
        notKeptBar_ = nullptr;
        notKept_ = std::move(notKept);
        if (notKept_) {
            // `makeBar` writes through its second argument in every case, so it needs a valid
            // address. The button is not kept, as nothing here changes it later.
            QPushButton* none = nullptr;
            notKeptBar_ = makeBar(*notKept_, &none);
            layout_->addWidget(notKeptBar_);
        }
    }
    const bool scanning = model_->scan() != nullptr;
    // The stop button is left out because it has to work while a scan runs, and `makeBar` has
    // already disabled it if the scan is stopping. Without this test a running scan would grey out
    // its own stop button.
    if (stateButton_ && state_ && state_->action != ResultNoticeContent::Action::stop) {
        stateButton_->setEnabled(!scanning);
    }
    if (removalButton_) removalButton_->setEnabled(!scanning && model_->source());
    setVisible(stateBar_ || removalBar_ || notKeptBar_);
}

NoticeBar* ResultNotices::makeBar(const ResultNoticeContent& content, QPushButton** button) {
    auto* text = new QWidget;
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    for (const auto& line : content.lines) {
        auto* label = new QLabel(QString::fromStdString(line), text);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        lines->addWidget(label);
    }
    if (content.showsProgress) lines->addWidget(new ScanProgressLine(*model_, text));
    QPushButton* action = nullptr;
    if (content.action != ResultNoticeContent::Action::none) {
        const bool stopping = content.action == ResultNoticeContent::Action::stop && stateStopping_;
        const std::string title = content.action == ResultNoticeContent::Action::stop
                                      ? ResultNoticeContent::stopTitle(stopping)
                                      : ResultNoticeContent::actionTitle(content.action);
        action = new QPushButton(ItemStyle::literalTitle(QString::fromStdString(title)));
        if (stopping) action->setEnabled(false);
        // Copied for the click handler, since `content` is a reference that need not stay valid
        // after this call.
        const auto kind = content.action;
        connect(action, &QPushButton::clicked, this, [this, kind] { act(kind); });
    }
    *button = action;
    return new NoticeBar(QString::fromStdString(content.symbol), tintColor(content.tint, Theme::of(this)), text, action,
                         this);
}

void ResultNotices::act(ResultNoticeContent::Action action) {
    if (!model_) return;
    switch (action) {
    case ResultNoticeContent::Action::none: break;
    case ResultNoticeContent::Action::rescan:
        if (actions_.rescan) actions_.rescan();
        break;
    case ResultNoticeContent::Action::allowWholeDisk:
        if (model_->source() && actions_.explainWholeDisk) actions_.explainWholeDisk();
        break;
    case ResultNoticeContent::Action::stop:
        // A further request while the scan is already stopping is ignored.
        if (model_->scan() && !model_->scan()->isStopping()) model_->stopScan();
        break;
    }
}

}  // namespace ferrowind
