#include "Ferrowind/Model/AppModel.hpp"

#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/ScanCoordinator.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"
#include "SablemereCore/Scan/VolumeSpace.hpp"

namespace ferrowind {

void AppModel::startScan() {
    sablemere::assertMainThread("AppModel::startScan");
    if (!source_) return;
    closeFolderSearch();
    setRootFailure(std::nullopt);
    if (session_) {
        ResultState state = session_->state();
        state.notice = ResultState::Notice::rescanning();
        session_->setState(std::move(state));
    }
    const sablemere::ScanScope& scope = source_->scope();
    auto scanner = makeScanner(scope.scanRoot, source_->coverage(), session_ == nullptr);
    const std::string rootPath = scope.scanRoot.fileSystemPath();
    const auto capacity = scope.kind != sablemere::SourceKind::folder ? sablemere::VolumeCapacity::ofVolume(rootPath)
                                                                      : std::nullopt;
    std::unique_ptr<ScanRun, DeleteLater> run(new ScanRun(now(), capacity, coordinator_,
                                                          homeDirectory().fileSystemPath(), rootPath,
                                                          environment_.monotonic, this));
    run->start(std::move(scanner));
    const QPointer<AppModel> self(this);
    run->previewHandler = [self](ScanRun* r, bool isFirst) {
        if (self) self->scanPreviewChanged(r, isFirst);
    };
    run->finishedHandler = [self](ScanRun* r, const sablemere::ScanOutcome& outcome) {
        if (self) self->scanRunFinished(r, outcome);
    };
    setScan(std::move(run));
}

void AppModel::stopScan() {
    sablemere::assertMainThread("AppModel::stopScan");
    if (!scan_) return;
    scan_->setStopping(true);
    // A scan still queued behind another is answered inside this call; the model handles that answer
    // after this call returns, like any other.
    coordinator_->cancel();
}

void AppModel::runPendingScan(PendingScan pending) {
    sablemere::assertMainThread("AppModel::runPendingScan");
    if (pending.isRescan()) {
        const auto* state = resultState();
        setPreviousRootAllocated(state && state->tree ? std::optional<std::int64_t>(state->tree->allocated(sablemere::NodeID::root))
                                                      : std::nullopt);
        startScan();
        return;
    }
    Opening& opening = std::get<Opening>(pending.scan);
    begin(opening.source, opening.folder, opening.compact);
}

void AppModel::scanPreviewChanged(ScanRun* run, bool isFirst) {
    sablemere::assertMainThread("AppModel::scanPreviewChanged");
    if (run == nullptr || scan_.get() != run || session_ || !run->preview()) return;
    allowableCache_.reset();
    applyColorMode(run->preview()->sharedTree(), true);
    navigator_->reloadTree(isFirst);
    if (isFirst) setDetailHover(std::nullopt);
    showPendingFolder();
}

void AppModel::scanRunFinished(ScanRun* run, const sablemere::ScanOutcome& outcome) {
    // Handled after the current call returns, also when the outcome came inside `stopScan()`.
    const QPointer<ScanRun> reporting(run);
    QMetaObject::invokeMethod(
        this, [this, reporting, outcome] { scanFinished(reporting, outcome); }, Qt::QueuedConnection);
}

void AppModel::scanFinished(QPointer<ScanRun> run, sablemere::ScanOutcome outcome) {
    sablemere::assertMainThread("AppModel::scanFinished");
    // A run that is gone, or no longer the model's scan, reports a stale outcome.
    if (run.isNull() || scan_.get() != run.data() || !source_) return;
    const std::shared_ptr<const sablemere::ScanPreview> preview = run->preview();
    bool dropsShownResult = false;
    const auto setNotice = [this](std::optional<ResultState::Notice> notice) {
        if (!session_) return;
        ResultState state = session_->state();
        state.notice = std::move(notice);
        session_->setState(std::move(state));
    };

    if (const auto* lost = outcome.sourceUnavailable()) {
        if (session_) {
            setNotice(ResultState::Notice::rescanFailed(lost->message));
        } else {
            const std::string name = source_->displayName();
            closeResult();
            setAlert(AppAlert::make("“" + name + "” became unavailable during the scan",
                                    "The source became unavailable during the scan (" + lost->message +
                                        "). Connect it and scan again."));
            clearScanIfItIs(run.data());
            return;
        }
    } else if (const auto* unreadable = outcome.rootUnreadable()) {
        if (unreadable->kind == sablemere::IssueKind::permissionDenied) disks_->forgetAccess(*source_);
        // The result on screen lists the place as it was when it could be read: kept after a rescan that
        // could not read it, it would pass for that rescan's result, on the map and in every answer about
        // the place. The failure takes its place, as after a first scan of the place.
        dropsShownResult = session_ != nullptr;
        RootFailure failure{unreadable->kind, unreadable->message, {}};
        if (!source_->coverage().isComplete()) failure.places = source_->startPlaces();
        setRootFailure(std::move(failure));
    } else if (outcome.isStopped()) {
        if (session_) {
            setNotice(std::nullopt);
        } else {
            closeResult();
        }
        clearScanIfItIs(run.data());
        return;
    } else if (outcome.tree) {
        finishCompletedScan(run, std::move(outcome));
        return;
    } else {
        setNotice(std::nullopt);
    }

    // Without a result, a preview's traces leave the map and the lists. The run goes first: while it is
    // the model's scan its preview is still the tree on screen, and the rows would be rebuilt from it.
    const bool hadPreview = preview != nullptr;
    clearScanIfItIs(run.data());
    if (dropsShownResult) {
        showResult(std::nullopt, nullptr, nullptr);
        setPreviousRootAllocated(std::nullopt);
        setShowsIssues(false);
        setShowsSizeHelp(false);
        setShowsDiscrepancyHelp(false);
    } else if (!session_ && hadPreview) {
        showResult(std::nullopt, nullptr, nullptr);
    }
    setPendingFolder(std::nullopt);
}

void AppModel::finishCompletedScan(QPointer<ScanRun> run, sablemere::ScanOutcome outcome) {
    const sablemere::ScanScope& scope = source_->scope();
    std::optional<std::int64_t> usedBytes;
    std::optional<sablemere::VolumeCapacity> capacity;
    if (scope.kind != sablemere::SourceKind::folder) {
        usedBytes = sablemere::VolumeSpace::usedSpace(scope.mount.mountPoint);
        capacity = sablemere::VolumeCapacity::ofVolume(scope.scanRoot.fileSystemPath());
    }
    const std::string home = homeDirectory().fileSystemPath();
    sablemere::InaccessibleSummary summary = sablemere::inaccessibleSummary(*outcome.tree, sablemere::NodeID::root, home);
    if (sourceReadsHome(*source_)) recordPrivacyPrompts(summary);

    ResultState state;
    state.tree = outcome.tree;
    state.status = sablemere::ScanOutcome::Completed{};
    state.finishedAt = outcome.finishedAt;
    state.itemCount = outcome.itemCount;
    state.volumeUsedBytes = usedBytes;
    state.volumeCapacity = capacity;
    state.inaccessible = std::move(summary);
    state.content = outcome.content;

    const QPointer<AppModel> self(this);
    writeHistory(outcome.tree, outcome.content, source_,
                 [self, run, state = std::move(state)](std::shared_ptr<const sablemere::Snapshot> snapshot) mutable {
                     // Another scan started, or the result was closed, while the history was written.
                     if (!self || run.isNull() || self->scan_.get() != run.data()) return;
                     self->showCompletedScan(run, std::move(state), std::move(snapshot));
                 });
}

void AppModel::showCompletedScan(QPointer<ScanRun> run, ResultState state,
                                 std::shared_ptr<const sablemere::Snapshot> snapshot) {
    const auto finish = [this, run](ResultState shown, std::shared_ptr<const sablemere::Snapshot> written,
                                    std::optional<PreparedChanges> changes) {
        showResult(std::move(shown), std::move(written), run->preview(), std::move(changes));
        showPendingFolder();
        setPendingFolder(std::nullopt);
        clearScanIfItIs(run.data());
    };
    scanEndWork_.cancel();
    scanEndWork_ = {};
    if (!history_ || !source_ || !snapshot) {
        finish(std::move(state), std::move(snapshot), std::nullopt);
        return;
    }
    // The comparison with the period's baseline takes long for a large disk: a worker makes it from a frozen
    // copy of the store, and the result is shown with its changes when it is done. Until then the scan's
    // last preview stays, as while the snapshot was written.
    std::shared_ptr<const sablemere::HistoryStore> frozen = history_->readingCopy();
    const sablemere::HistorySource wholeDisk{source_->disk().historyKey(), ""};
    const QPointer<AppModel> self(this);
    auto shown = std::make_shared<ResultState>(std::move(state));
    scanEndWork_ = BackgroundWork::run<PreparedChanges>(
        WorkPriority::userInitiated, this,
        std::function<PreparedChanges()>([frozen = std::move(frozen), wholeDisk, period = effectivePeriod(), snapshot] {
            return prepareChanges(*frozen, wholeDisk, period, snapshot);
        }),
        std::function<void(PreparedChanges)>([self, run, shown, finish](PreparedChanges changes) {
            // Another scan started, or the result was closed, while the changes were worked out.
            if (!self || run.isNull() || self->scan_.get() != run.data()) return;
            self->scanEndWork_ = {};
            auto written = changes.current;
            finish(std::move(*shown), std::move(written), std::move(changes));
        }));
}

void AppModel::closeResult() {
    sablemere::assertMainThread("AppModel::closeResult");
    panels_->setHovering(PanelLayout::Side::sidebar, false);
    coordinator_->cancelAll();
    if (scan_) scan_->detach();
    setScan(nullptr);
    showResult(std::nullopt, nullptr, nullptr);
    setShowsDiskList(false);
    setPendingFolder(std::nullopt);
    setPreviousRootAllocated(std::nullopt);
    setRootFailure(std::nullopt);
    // The discrepancy explanation belongs to the closed result as much as the other two.
    setShowsIssues(false);
    setShowsSizeHelp(false);
    setShowsDiscrepancyHelp(false);
    if (source_) source_->stopAccessing();
    setSource(nullptr);
}

bool AppModel::sourceReadsHome(const ScanSource& source) {
    sablemere::assertMainThread("AppModel::sourceReadsHome");
    const std::string home = sablemere::ScopeResolver::canonicalPath(homeDirectory().fileSystemPath());
    const auto volume = disks_->volumeFor(home);
    if (!volume || volume->url.fileSystemPath() != source.disk().url.fileSystemPath()) return false;
    const auto relative = Disks::relativePath(home, source.disk());
    return relative && source.coverageLookup().covers(*relative) && source.covers(*relative);
}

}  // namespace ferrowind
