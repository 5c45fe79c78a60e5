/*
 * Follows one scan from submission to outcome. start() hands the scanner to the coordinator and
 * arms a single-shot timer; each tick copies the scanner's progress and newest preview into
 * properties that signal their changes, then looks for a stall. The outcome arrives through the
 * coordinator's callback, which ends polling and calls the finished handler. detach() cuts the run
 * off from its handlers at any point before that.
 */
#include "Ferrowind/Model/ScanRun.hpp"

#include <QPointer>
#include <QTimer>

#include "Ferrowind/Model/WriteProperty.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanCoordinator.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

// The visitor needs an overload for every alternative of the status, so a new alternative fails to
// compile here until it gets its word.
const char* statusWord(const sablemere::ScanOutcome::Status& status) {
    struct Word {
        const char* operator()(const sablemere::ScanOutcome::SourceUnavailable&) const { return "source unavailable"; }
        const char* operator()(const sablemere::ScanOutcome::RootUnreadable&) const { return "root unreadable"; }
        const char* operator()(const sablemere::ScanOutcome::Stopped&) const { return "stopped"; }
        const char* operator()(const sablemere::ScanOutcome::Completed&) const { return "complete"; }
    };
    return std::visit(Word{}, status);
}

}  // namespace

ScanRun::ScanRun(sablemere::Date startedAt, std::optional<sablemere::VolumeCapacity> volumeCapacity,
                 std::shared_ptr<sablemere::ScanCoordinator> coordinator, std::string home, std::string rootPath,
                 Profiling::MonotonicClock clock, QObject* parent)
    : QObject(parent), startedAt_(startedAt), volumeCapacity_(volumeCapacity), coordinator_(std::move(coordinator)),
      home_(std::move(home)), clock_(clock ? std::move(clock) : Profiling::MonotonicClock(sablemere::monotonicSeconds)) {
    // Gives the progress a path to show before the first tick replaces the snapshot.
    progress_.currentPath = std::move(rootPath);
    // Stall time counts from construction until the item count first changes.
    stallWatch_ = StallWatch{0, clock_()};
    pollTimer_ = new QTimer(this);
    pollTimer_->setSingleShot(true);
    pollTimer_->setInterval(pollMilliseconds);
    // Re-armed after each tick, so a slow tick never lets ticks pile up.
    connect(pollTimer_, &QTimer::timeout, this, [this] {
        tick();
        // A handler called inside tick() may detach the run, so the flag is read again before the
        // timer is armed.
        if (pollTimer_ != nullptr && !detached_) pollTimer_->start();
    });
}

ScanRun::~ScanRun() = default;

// Only records and signals the state; the scanner is not told from here.
void ScanRun::setStopping(bool stopping) {
    sablemere::assertMainThread("ScanRun::setStopping");
    writeProperty(this, &ScanRun::isStoppingChanged, isStopping_, stopping);
}

void ScanRun::setWaitingForPreviousScan(bool waiting) {
    writeProperty(this, &ScanRun::isWaitingForPreviousScanChanged, isWaitingForPreviousScan_, waiting);
}

bool ScanRun::isPolling() const { return !detached_ && pollTimer_->isActive(); }

void ScanRun::start(std::shared_ptr<sablemere::FileScanner> scanner) {
    sablemere::assertMainThread("ScanRun::start");
    // The callback may come after the run is deleted; the guarded pointer is null then and the
    // outcome is dropped.
    QPointer<ScanRun> run(this);
    coordinator_->submit(std::move(scanner), [run](sablemere::ScanOutcome outcome) {
        if (run) run->finish(outcome);
    });
    setWaitingForPreviousScan(coordinator_->hasQueuedJob());
    // If the outcome was delivered before submit() returned, finish() has already run and polling
    // must not start after it.
    if (!finished_ && !detached_) pollTimer_->start();
}

void ScanRun::tick() {
    sablemere::assertMainThread("ScanRun::tick");
    if (auto scanner = coordinator_->currentScanner()) {
        writeProperty(this, &ScanRun::progressChanged, progress_, scanner->progress().snapshot());
        auto latest = scanner->progress().latestPreview();
        // Compared by pointer: the same preview object seen on two ticks is announced once.
        if (latest && latest != preview_) {
            // Must be read before the next line replaces the stored preview.
            const bool isFirst = preview_ == nullptr;
            writeProperty(this, &ScanRun::previewChanged, preview_, std::move(latest), Notify::always);
            // Rebuilding the summary groups every unreadable item, so it waits for their number to change.
            if (preview_->inaccessible().size() != previewInaccessibleCount_) {
                previewInaccessibleCount_ = preview_->inaccessible().size();
                writeProperty(this, &ScanRun::previewInaccessibleChanged, previewInaccessible_,
                              sablemere::InaccessibleSummary(preview_->inaccessible(), home_,
                                                             sablemere::permissionIssueCheck(preview_->tree(), home_)));
            }
            if (previewHandler) previewHandler(this, isFirst);
        }
    }
    // Has to come before checkStall(), which reads this flag as well as the progress written
    // above.
    setWaitingForPreviousScan(coordinator_->hasQueuedJob());
    checkStall();
}

// Derives the stall seconds from the time since the item count last changed. With the last change
// at 100.0, a check at 109.75 gives none, 110.25 gives 10, 110.5 gives 10 again and signals
// nothing, and 111.25 gives 11.
void ScanRun::checkStall() {
    sablemere::assertMainThread("ScanRun::checkStall");
    const double now = clock_();
    const std::int64_t items = progress_.itemCount;
    std::optional<std::int64_t> seconds;
    if (isWaitingForPreviousScan_) {
        // Waiting for the previous scan to stop is never a stall.
        stallWatch_ = StallWatch{items, now};
    } else if (items != stallWatch_.itemCount) {
        stallWatch_ = StallWatch{items, now};
    } else if (const double elapsed = now - stallWatch_.lastChange; elapsed >= stallSeconds) {
        seconds = static_cast<std::int64_t>(elapsed);
    }
    if (seconds == secondsWithoutProgress_) return;
    // The field still holds the previous value here, so the log gets one line when a stall begins
    // and one when it ends, not one for each second.
    if (!secondsWithoutProgress_) {
        Profiling::log("scan: no new objects for " + std::to_string(static_cast<std::int64_t>(stallSeconds)) +
                       " s after " + std::to_string(items) + " objects");
    } else if (!seconds) {
        Profiling::log("scan: new objects again after " + std::to_string(items) + " objects");
    }
    secondsWithoutProgress_ = seconds;
    emit secondsWithoutProgressChanged();
}

// After detach() an outcome is still logged, but the handler is empty and the model hears nothing.
void ScanRun::finish(const sablemere::ScanOutcome& outcome) {
    sablemere::assertMainThread("ScanRun::finish");
    finished_ = true;
    pollTimer_->stop();
    const double duration = outcome.finishedAt.secondsSince(outcome.startedAt);
    Profiling::log(std::string("scan ") + statusWord(outcome.status) + ": " + std::to_string(outcome.itemCount) +
                   " objects in " + sablemere::fixedDecimal(duration, 2) + " s");
    if (finishedHandler) finishedHandler(this, outcome);
}

// Does not stop the scan itself: the coordinator still holds the job and may call finish() later.
void ScanRun::detach() {
    sablemere::assertMainThread("ScanRun::detach");
    detached_ = true;
    pollTimer_->stop();
    previewHandler = nullptr;
    finishedHandler = nullptr;
}

}  // namespace ferrowind
