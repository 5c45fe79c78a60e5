/*
 * Holds the application's observable state and joins the parts that work on it. Views read the
 * fields and listen to the signals, while changes go through setters that assert the main thread
 * and pass the new value with its signal to writeProperty. The constructor builds the parts in
 * order of dependence and gives them callbacks into the model; the destructor settles pending
 * writes first and then cuts those ties. Scans and results are replaced as whole objects through
 * setScan and setSession, which detach the old one before announcing the new. View preference
 * failures from two writers meet in viewPreferenceWritten.
 */
#include "Ferrowind/Model/AppModel.hpp"

#include <QPointer>
#include <QTimer>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/HistoryWriteQueue.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/Sidebar/FolderFavorites.hpp"
#include "Ferrowind/Sidebar/FolderSizes.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/PreferenceWrites.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Model/WriteProperty.hpp"
#include "Ferrowind/Platform/FileManagerReveal.hpp"
#include "Ferrowind/Platform/MountWatcher.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanCoordinator.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

/// Volume key to scale, when every stored value is a string; values other than the two scales are dropped.
std::map<std::string, sablemere::VolumeTimeline::Scale> storedChartScales(UserDefaults& preferences) {
    std::map<std::string, sablemere::VolumeTimeline::Scale> scales;
    const auto stored = preferences.dictionary("ChartScales");
    if (!stored) return scales;
    for (const auto& [key, value] : stored->items()) {
        // One value of another type discards the whole map, including the scales already
        // collected. An unknown string costs only its own entry: two known scales and one unknown
        // string give a map of two.
        if (!value.is_string()) return {};
        if (auto scale = sablemere::VolumeTimeline::scale(value.get<std::string>())) scales.emplace(key, *scale);
    }
    return scales;
}

}  // namespace

// Deletion waits for the event loop, so a session or scan can be replaced from inside one of its
// own signals without being destroyed under the running call.
void AppModel::DeleteLater::operator()(QObject* object) const {
    if (object != nullptr) object->deleteLater();
}

AppModel::AppModel(UserDefaults& preferences, AppEnvironment environment, QObject* parent)
    : QObject(parent), preferences_(preferences), environment_(std::move(environment)) {
    sablemere::assertMainThread("AppModel::AppModel");
    // These gaps are filled before anything below uses them: now() dereferences the clock and
    // Disks is built on the standard defaults. loadOwnerIndex and runOpenPanel get no substitute
    // and may stay empty.
    if (!environment_.clock) environment_.clock = std::make_shared<sablemere::SystemClock>();
    if (!environment_.monotonic) environment_.monotonic = sablemere::monotonicSeconds;
    if (!environment_.makeScanner) environment_.makeScanner = AppEnvironment::defaultScanner();
    if (environment_.standardDefaults == nullptr) environment_.standardDefaults = &UserDefaults::standard();

    disks_ = new Disks(environment_.sources, *environment_.standardDefaults, this);
    clock_ = now();
    navigator_ = new Navigator(environment_.monotonic, this);
    coordinator_ = std::make_shared<sablemere::ScanCoordinator>();
    makeScanner = environment_.makeScanner;
    loadOwnerIndex = environment_.loadOwnerIndex;
    runOpenPanel = environment_.runOpenPanel;

    disks_->setNumberDefaults(preferences_);
    connect(disks_, &Disks::volumesChanged, this, &AppModel::followDiskKeys);
    // Stored directly: reading a setting neither persists nor reloads anything.
    if (auto raw = preferences_.string("HistoryPeriod")) {
        // A stored name that is not recognised leaves the field at its initial value, as happens
        // for the colour mode below.
        if (auto period = sablemere::historyPeriod(*raw)) chosenPeriod_ = *period;
    }
    if (auto raw = preferences_.string("colorMode")) {
        if (auto mode = sablemere::colorMode(*raw)) colorMode_ = *mode;
    }
    panels_ = new PanelLayout(preferences_, initialContentWidth, this);

    // The callbacks below outlive this constructor, so they hold a guarded pointer. It turns null
    // when the QObject destructor begins, before that deletes child objects, so a child calling
    // back from its own destructor finds no model rather than a half-destroyed one.
    const QPointer<AppModel> self(this);
    changeFocus_ = new ChangeFocus(
        ChangeFocus::Context{
            [self] { return !self || self->isContentUncovered(); },
            [self] { return self && self->showsChanges(); },
            [self]() -> std::shared_ptr<const sablemere::SnapshotComparison> {
                // Without a model or without history changes there is nothing to compare, and the
                // caller gets null in both cases.
                if (!self || !self->historyChanges()) return nullptr;
                return self->historyChanges()->comparison;
            },
            [self]() -> std::shared_ptr<const sablemere::ScanTree> { return self ? self->tree() : nullptr; }},
        this);
    connect(changeFocus_, &ChangeFocus::changeSelectionChanged, this, &AppModel::changeSelectionChanged);
    connect(changeFocus_, &ChangeFocus::changeFocusPathChanged, this, &AppModel::changeFocusPathChanged);
    fileManager = std::make_shared<FileManagerReveal>();
    // The timer is tied to the context object: if that is destroyed before the time is up, the
    // action does not run.
    delay = [](QObject* context, std::chrono::milliseconds after, std::function<void()> action) {
        QTimer::singleShot(after, context, std::move(action));
    };
    panels_->coversContent = [self] {
        if (self) self->panelsCoverContent();
    };
    panels_->written = [self](std::optional<std::string> failure) {
        if (self) self->viewPreferenceWritten(std::move(failure));
    };
    navigator_->setTreeProvider([self]() -> std::shared_ptr<const sablemere::ScanTree> {
        return self ? self->tree() : nullptr;
    });
    navigator_->setFolderOpened([self](sablemere::NodeID folder) {
        if (self) self->folderOpened(folder);
    });
    // SpaceWatch receives the model while it is still being built. The favorites, folder sizes and
    // both write queues are created further down and are still null at this point.
    spaceWatch_ = new SpaceWatch(*this, preferences_, this);
    folderFavorites_ = std::make_unique<FolderFavorites>(preferences_);
    folderSizes_ = std::make_unique<FolderSizes>();
    preferenceWrites_ = std::make_unique<PreferenceWrites>(preferences_, [self](std::optional<std::string> failure) {
        if (self) self->viewPreferenceWritten(std::move(failure));
    });
    setChartScales(storedChartScales(preferences_));
    // A write counts as current only while both the store and the generation match. One queued at
    // generation 4 is out of date once historyWriteGeneration is 5, even with the same store. The
    // store pointer is compared, not dereferenced.
    historyWrites_ = std::make_unique<HistoryWriteQueue>(
        [this](const sablemere::HistoryStore* store, std::int64_t generation) {
            return history_.get() == store && historyWriteGeneration == generation;
        });
    // The day is recorded before the timer is first armed, so noticeDay has a starting day to work
    // from.
    observedDay_ = environment_.calendar.dayNumber(now());
    midnightTimer_ = new QTimer(this);
    midnightTimer_->setSingleShot(true);
    connect(midnightTimer_, &QTimer::timeout, this, [this] {
        noticeDay();
        // The timer fires once, so each midnight has to arm the next. Without this call only the
        // first change of day would be noticed.
        scheduleMidnight();
    });
    scheduleMidnight();
}

AppModel::~AppModel() {
    // The store posts its change as the pending write is stored below: the model going away must not answer
    // it with work (the folders' sizes, the changes), which would run while the process tears down what it
    // reads. The other observers only queue a call to the event loop, which no longer runs.
    if (historyObserver_) sablemere::NotificationCenter::shared().unsubscribe(*historyObserver_);
    historyObserver_.reset();
    // Scans that finished are stored before the model goes: at quit nothing else would store them.
    historyWrites_->finishAll();
    // The guarded pointer is still set during this destructor's body, so a write failure reported
    // from here reaches viewPreferenceWritten while the members it uses are still alive.
    preferenceWrites_->finishAll();
    dropStoredRead();
    // Nothing of a running scan may reach a model that is going away.
    coordinator_->cancelAll();
    // DeleteLater releases the run, so it can still exist after this body has ended. Detaching it
    // now keeps it from depending on when that deletion happens.
    if (scan_) scan_->detach();
    cancelFolderSearchTask();
    folderSizesWork_.cancel();
    shownSnapshotsWork_.cancel();
    timelinesWork_.cancel();
    // The navigator is destroyed later than this body, so its two callbacks are taken away while
    // the model is still whole.
    navigator_->setTreeProvider(nullptr);
    navigator_->setFolderOpened(nullptr);
}

// Reads the clock anew at each call; clock_ is the separate value that setClock publishes to
// listeners.
sablemere::Date AppModel::now() const { return environment_.clock->now(); }

// The plain setters below share this shape. Assigning a field directly would skip its signal and
// leave views showing the old value; the constructor does so on purpose, before anyone listens.
void AppModel::setShowsAgentConnect(bool value) {
    sablemere::assertMainThread("AppModel::setShowsAgentConnect");
    writeProperty(this, &AppModel::showsAgentConnectChanged, showsAgentConnect_, std::move(value));
}

void AppModel::setSettingsTab(SettingsTab value) {
    sablemere::assertMainThread("AppModel::setSettingsTab");
    writeProperty(this, &AppModel::settingsTabChanged, settingsTab_, std::move(value));
}

// Tray panel rows repaint on this signal and compare the value with their own id. Writing another
// id therefore moves the highlight without the old row being told to drop it, and nullopt clears
// it.
void AppModel::setMenuPanelHover(std::optional<std::string> value) {
    sablemere::assertMainThread("AppModel::setMenuPanelHover");
    writeProperty(this, &AppModel::menuPanelHoverChanged, menuPanelHover_, std::move(value));
}

// Alerts have no equality operator, so there is nothing to compare the old and new value by, and
// the write is marked to notify in every case.
void AppModel::setAlert(std::optional<AppAlert> value) {
    sablemere::assertMainThread("AppModel::setAlert");
    writeProperty(this, &AppModel::alertChanged, alert_, std::move(value), Notify::always);
}

// Both the panel layout and the preference queue report here and share one failure state, so a
// success from either ends a run of failures begun by the other.
void AppModel::viewPreferenceWritten(std::optional<std::string> failure) {
    sablemere::assertMainThread("AppModel::viewPreferenceWritten");
    // A view preference is worth keeping for the session, not worth a box at every click: the window is told
    // once, and again only after a write reached the file.
    const bool wasFailing = viewPreferenceFailure_.has_value();
    viewPreferenceFailure_ = std::move(failure);
    // For the reports failure, failure, success, failure, the first and the last raise an alert.
    // The second finds wasFailing true, and the success empties the stored failure. wasFailing has
    // to be read before the new report overwrites it.
    if (!viewPreferenceFailure_ || wasFailing) return;
    setAlert(AppAlert::viewNotSaved(preferences_.file().string(), homeDirectory().fileSystemPath(),
                                    *viewPreferenceFailure_));
}

void AppModel::whenPreferencesWritten(std::function<void()> next) {
    sablemere::assertMainThread("AppModel::whenPreferencesWritten");
    // The callback is moved into the queue, which decides when it runs; the model keeps no copy of
    // it.
    preferenceWrites_->whenWritten(std::move(next));
}

std::size_t AppModel::pendingPreferenceWrites() const { return preferenceWrites_->pending(); }

void AppModel::setClock(sablemere::Date value) {
    sablemere::assertMainThread("AppModel::setClock");
    writeProperty(this, &AppModel::clockChanged, clock_, std::move(value));
}

void AppModel::setSource(std::shared_ptr<ScanSource> value) {
    sablemere::assertMainThread("AppModel::setSource");
    writeProperty(this, &AppModel::sourceChanged, source_, std::move(value), Notify::always);
}

void AppModel::setRootFailure(std::optional<RootFailure> value) {
    sablemere::assertMainThread("AppModel::setRootFailure");
    writeProperty(this, &AppModel::rootFailureChanged, rootFailure_, std::move(value));
}

void AppModel::setPendingScan(std::optional<PendingScan> value) {
    sablemere::assertMainThread("AppModel::setPendingScan");
    writeProperty(this, &AppModel::pendingScanChanged, pendingScan_, std::move(value), Notify::always);
}

void AppModel::setPendingFolder(std::optional<std::string> value) {
    sablemere::assertMainThread("AppModel::setPendingFolder");
    writeProperty(this, &AppModel::pendingFolderChanged, pendingFolder_, std::move(value));
}

void AppModel::setShowsDiskList(bool value) {
    sablemere::assertMainThread("AppModel::setShowsDiskList");
    writeProperty(this, &AppModel::showsDiskListChanged, showsDiskList_, std::move(value));
}

void AppModel::setAccessRequest(std::optional<AccessRequest> value) {
    sablemere::assertMainThread("AppModel::setAccessRequest");
    writeProperty(this, &AppModel::accessRequestChanged, accessRequest_, std::move(value));
}

void AppModel::setPendingConfirmation(std::optional<PendingConfirmation> value) {
    sablemere::assertMainThread("AppModel::setPendingConfirmation");
    writeProperty(this, &AppModel::pendingConfirmationChanged, pendingConfirmation_, std::move(value), Notify::always);
}

void AppModel::setPreviousRootAllocated(std::optional<std::int64_t> value) {
    sablemere::assertMainThread("AppModel::setPreviousRootAllocated");
    writeProperty(this, &AppModel::previousRootAllocatedChanged, previousRootAllocated_, std::move(value));
}

void AppModel::setHistoryChanges(std::optional<HistoryChanges> value) {
    sablemere::assertMainThread("AppModel::setHistoryChanges");
    writeProperty(this, &AppModel::historyChangesChanged, historyChanges_, std::move(value), Notify::always);
}

void AppModel::setChosenPeriod(sablemere::HistoryPeriod value) {
    sablemere::assertMainThread("AppModel::setChosenPeriod");
    writeProperty(this, &AppModel::chosenPeriodChanged, chosenPeriod_, std::move(value));
    // The reload comes after the write so that it starts with the new period in place. There is no
    // early return for an equal value, so choosing the current period again also reloads.
    reloadHistoryChanges();
}

void AppModel::setHistoryBaselineDate(std::optional<sablemere::Date> value) {
    sablemere::assertMainThread("AppModel::setHistoryBaselineDate");
    writeProperty(this, &AppModel::historyBaselineDateChanged, historyBaselineDate_, std::move(value));
}

void AppModel::setUnreadableSnapshots(std::vector<std::string> value) {
    sablemere::assertMainThread("AppModel::setUnreadableSnapshots");
    writeProperty(this, &AppModel::unreadableSnapshotsChanged, unreadableSnapshots_, std::move(value));
}

void AppModel::setComparisonRefusal(std::optional<sablemere::SnapshotReadingBudget::Refusal> value) {
    sablemere::assertMainThread("AppModel::setComparisonRefusal");
    writeProperty(this, &AppModel::comparisonRefusalChanged, comparisonRefusal_, std::move(value));
}

void AppModel::setShowsChanges(bool value) {
    sablemere::assertMainThread("AppModel::setShowsChanges");
    writeProperty(this, &AppModel::showsChangesChanged, showsChanges_, std::move(value));
}

const std::set<std::string>& AppModel::changeSelection() const { return changeFocus_->changeSelection(); }

void AppModel::setChangeSelection(std::set<std::string> value) {
    sablemere::assertMainThread("AppModel::setChangeSelection");
    // The selection is stored in changeFocus_, not in a field of the model. The model's own signal
    // follows through the connection made in the constructor, so emitting it here as well would
    // announce a change twice.
    changeFocus_->setChangeSelection(std::move(value));
}

void AppModel::setChangesSort(TableSort value) {
    sablemere::assertMainThread("AppModel::setChangesSort");
    writeProperty(this, &AppModel::changesSortChanged, changesSort_, std::move(value));
}

void AppModel::setDatedSort(TableSort value) {
    sablemere::assertMainThread("AppModel::setDatedSort");
    writeProperty(this, &AppModel::datedSortChanged, datedSort_, std::move(value));
}

void AppModel::setVolumeTimelines(std::map<std::string, sablemere::VolumeTimeline> value) {
    sablemere::assertMainThread("AppModel::setVolumeTimelines");
    writeProperty(this, &AppModel::volumeTimelinesChanged, volumeTimelines_, std::move(value));
}

void AppModel::setChartScales(std::map<std::string, sablemere::VolumeTimeline::Scale> value) {
    sablemere::assertMainThread("AppModel::setChartScales");
    writeProperty(this, &AppModel::chartScalesChanged, chartScales_, std::move(value));
}

void AppModel::setHoveredGrowthPlace(std::optional<std::string> value) {
    sablemere::assertMainThread("AppModel::setHoveredGrowthPlace");
    writeProperty(this, &AppModel::hoveredGrowthPlaceChanged, hoveredGrowthPlace_, std::move(value));
}

const std::optional<std::string>& AppModel::changeFocusPath() const { return changeFocus_->changeFocusPath(); }

void AppModel::setChangeFocusPath(std::optional<std::string> value) {
    sablemere::assertMainThread("AppModel::setChangeFocusPath");
    // As with the change selection, the value and its signal come from changeFocus_; the model
    // only passes them on.
    changeFocus_->setChangeFocusPath(std::move(value));
}

void AppModel::setContent(std::shared_ptr<const sablemere::ContentMap> value) {
    sablemere::assertMainThread("AppModel::setContent");
    writeProperty(this, &AppModel::contentChanged, content_, std::move(value), Notify::always);
}

void AppModel::setColorMode(sablemere::ColorMode value) {
    sablemere::assertMainThread("AppModel::setColorMode");
    const sablemere::ColorMode old = colorMode_;
    // An equal mode stops here, so colorModeDidChange runs only for a real change.
    if (value == old) return;
    writeProperty(this, &AppModel::colorModeChanged, colorMode_, std::move(value));
    // The field already holds the new mode by now, so the old one is passed along as the only
    // remaining record of it.
    colorModeDidChange(old);
}

void AppModel::setColorMap(std::shared_ptr<const sablemere::ColorMap> value) {
    sablemere::assertMainThread("AppModel::setColorMap");
    writeProperty(this, &AppModel::colorMapChanged, colorMap_, std::move(value), Notify::always);
}

void AppModel::setLastCopiedPath(std::optional<std::string> value) {
    sablemere::assertMainThread("AppModel::setLastCopiedPath");
    writeProperty(this, &AppModel::lastCopiedPathChanged, lastCopiedPath_, std::move(value));
}

void AppModel::setHoveredIssue(std::optional<std::int64_t> value) {
    sablemere::assertMainThread("AppModel::setHoveredIssue");
    writeProperty(this, &AppModel::hoveredIssueChanged, hoveredIssue_, std::move(value));
}

void AppModel::setSmallObjectsSort(TableSort value) {
    sablemere::assertMainThread("AppModel::setSmallObjectsSort");
    writeProperty(this, &AppModel::smallObjectsSortChanged, smallObjectsSort_, std::move(value));
}

void AppModel::setIssuesSort(TableSort value) {
    sablemere::assertMainThread("AppModel::setIssuesSort");
    writeProperty(this, &AppModel::issuesSortChanged, issuesSort_, std::move(value));
}

void AppModel::setPointerOnMap(bool value) {
    sablemere::assertMainThread("AppModel::setPointerOnMap");
    writeProperty(this, &AppModel::pointerOnMapChanged, pointerOnMap_, std::move(value));
}

void AppModel::setMovedOut(std::map<std::string, std::int64_t> value) {
    sablemere::assertMainThread("AppModel::setMovedOut");
    writeProperty(this, &AppModel::movedOutChanged, movedOut_, std::move(value));
}

void AppModel::setMovedOutIsInTrash(bool value) {
    sablemere::assertMainThread("AppModel::setMovedOutIsInTrash");
    writeProperty(this, &AppModel::movedOutIsInTrashChanged, movedOutIsInTrash_, std::move(value));
}

void AppModel::setSelectionRevealRequest(std::int64_t value) {
    sablemere::assertMainThread("AppModel::setSelectionRevealRequest");
    writeProperty(this, &AppModel::selectionRevealRequestChanged, selectionRevealRequest_, std::move(value));
}

void AppModel::setDetailHover(std::optional<HoverTarget> value) {
    sablemere::assertMainThread("AppModel::setDetailHover");
    writeProperty(this, &AppModel::detailHoverChanged, detailHover_, std::move(value));
}

void AppModel::setSmallObjects(std::optional<SmallObjectsGroup> value) {
    sablemere::assertMainThread("AppModel::setSmallObjects");
    writeProperty(this, &AppModel::smallObjectsChanged, smallObjects_, std::move(value), Notify::always);
}

void AppModel::setSmallObjectsSelection(std::optional<sablemere::NodeID> value) {
    sablemere::assertMainThread("AppModel::setSmallObjectsSelection");
    writeProperty(this, &AppModel::smallObjectsSelectionChanged, smallObjectsSelection_, std::move(value));
}

void AppModel::setShowsIssues(bool value) {
    sablemere::assertMainThread("AppModel::setShowsIssues");
    writeProperty(this, &AppModel::showsIssuesChanged, showsIssues_, std::move(value));
}

void AppModel::setIssueSelection(std::optional<std::int64_t> value) {
    sablemere::assertMainThread("AppModel::setIssueSelection");
    writeProperty(this, &AppModel::issueSelectionChanged, issueSelection_, std::move(value));
}

void AppModel::setShowsSizeHelp(bool value) {
    sablemere::assertMainThread("AppModel::setShowsSizeHelp");
    writeProperty(this, &AppModel::showsSizeHelpChanged, showsSizeHelp_, std::move(value));
}

void AppModel::setShowsDiscrepancyHelp(bool value) {
    sablemere::assertMainThread("AppModel::setShowsDiscrepancyHelp");
    writeProperty(this, &AppModel::showsDiscrepancyHelpChanged, showsDiscrepancyHelp_, std::move(value));
}

void AppModel::setFolderSearch(std::shared_ptr<FolderSearchSession> value) {
    sablemere::assertMainThread("AppModel::setFolderSearch");
    writeProperty(this, &AppModel::folderSearchChanged, folderSearch_, std::move(value), Notify::always);
}

void AppModel::setPrefersCompactLayout(bool value) {
    sablemere::assertMainThread("AppModel::setPrefersCompactLayout");
    writeProperty(this, &AppModel::prefersCompactLayoutChanged, prefersCompactLayout_, std::move(value));
}

void AppModel::setFavoriteDropIndex(std::optional<std::int64_t> value) {
    sablemere::assertMainThread("AppModel::setFavoriteDropIndex");
    writeProperty(this, &AppModel::favoriteDropIndexChanged, favoriteDropIndex_, std::move(value));
}

void AppModel::setHoveredFolder(std::optional<std::string> value) {
    sablemere::assertMainThread("AppModel::setHoveredFolder");
    writeProperty(this, &AppModel::hoveredFolderChanged, hoveredFolder_, std::move(value));
}

void AppModel::setFolderCard(std::optional<std::string> value) {
    sablemere::assertMainThread("AppModel::setFolderCard");
    writeProperty(this, &AppModel::folderCardChanged, folderCard_, std::move(value));
}

void AppModel::setFolderItems(std::vector<FolderItem> value) {
    sablemere::assertMainThread("AppModel::setFolderItems");
    // Sizes worked out before this write are not to replace it.
    ++folderItemsGeneration_;
    // The generation has moved before this write is announced, so work started in answer to the
    // signal carries the new number. It also moves when the items are equal: work begun at 7 is
    // outdated after any call, which makes it 8.
    writeProperty(this, &AppModel::folderItemsChanged, folderItems_, std::move(value));
}

void AppModel::setSession(std::unique_ptr<ResultSession, DeleteLater> session) {
    // The old session lives on until the event loop deletes it. Cutting its connections now keeps
    // its late signals from being taken for those of the new session.
    if (session_) session_->disconnect(this);
    session_ = std::move(session);
    // Sent after the swap, so listeners already see the new session, and sent even when null
    // replaces null. Connections to the new session are not made here.
    emit sessionChanged();
}

void AppModel::setScan(std::unique_ptr<ScanRun, DeleteLater> run) {
    if (scan_) {
        scan_->disconnect(this);
        // The handlers are plain callbacks, which disconnect does not reach. They are emptied
        // separately so that the old run cannot report into the model while it waits for deletion.
        scan_->previewHandler = nullptr;
        scan_->finishedHandler = nullptr;
    }
    scan_ = std::move(run);
    emit scanChanged();
}

void AppModel::clearScanIfItIs(const ScanRun* run) {
    // A run that ends late must not clear the one that replaced it: if A asks after B was set, the
    // pointers differ and B stays. The pointer given is only compared, and a null one changes
    // nothing.
    if (scan_ && scan_.get() == run) setScan(nullptr);
}

bool AppModel::isCompactLayout() const {
    sablemere::assertMainThread("AppModel::isCompactLayout");
    // The compact preference takes effect only with a source chosen and the disk list closed;
    // otherwise the full layout applies and the preference itself is kept.
    return prefersCompactLayout_ && source_ != nullptr && !showsDiskList_;
}

bool AppModel::isBelowTreeRoot() const {
    sablemere::assertMainThread("AppModel::isBelowTreeRoot");
    // Without a tree the answer is false, whatever folder the navigator names.
    return navigator_->tree() != nullptr && navigator_->currentRoot() != sablemere::NodeID::root;
}

std::optional<sablemere::NodeKind> AppModel::commandSelectionKind() const {
    sablemere::assertMainThread("AppModel::commandSelectionKind");
    const auto node = commandSelection();
    const auto tree = navigator_->tree();
    // Node ids index the tree, so one outside it must not reach kind(). With 10 nodes, id 9 is
    // looked up and id 10 gives nullopt, as does an empty selection.
    if (!node || !tree || node->rawValue < 0 || node->rawValue >= tree->nodeCount()) return std::nullopt;
    return tree->kind(*node);
}

bool AppModel::currentFolderHoldsCoveredRoot() const {
    sablemere::assertMainThread("AppModel::currentFolderHoldsCoveredRoot");
    if (!source_ || !session_) return false;
    const auto& tree = session_->state().tree;
    const auto root = navigator_->currentRoot();
    // The tree comes from the session and the folder id from the navigator. Nothing here ties the
    // two together, so the id is checked against this tree before it is used.
    if (!tree || root.rawValue < 0 || root.rawValue >= tree->nodeCount()) return false;
    return tree->holdsCoveredRoot(root);
}

std::optional<sablemere::Date> AppModel::resultDate() const {
    sablemere::assertMainThread("AppModel::resultDate");
    // A finished result takes precedence over a running scan: during a rescan that keeps the
    // session, the date stays that of the result. The scan's start counts only when there is no
    // session.
    if (session_) return session_->state().finishedAt;
    if (scan_) return scan_->startedAt();
    return std::nullopt;
}

const std::vector<ChildRowComparator>& AppModel::sortOrder() const { return navigator_->storedSortOrder(); }

void AppModel::setSortOrder(std::vector<ChildRowComparator> order) {
    sablemere::assertMainThread("AppModel::setSortOrder");
    navigator_->setStoredSortOrder(std::move(order));
    // Storing the order does not by itself rebuild the rows here, and the refresh has to follow it
    // to use the new order.
    navigator_->refreshRows();
}

void AppModel::dismissAlert(std::optional<QUuid> id) {
    sablemere::assertMainThread("AppModel::dismissAlert");
    const std::optional<QUuid> current = alert_ ? std::optional<QUuid>(alert_->id) : std::nullopt;
    // If alert B has replaced A, dismissing A's id finds B's and leaves it open. An empty id
    // matches only when no alert is set, so it cannot close one.
    if (current == id) setAlert(std::nullopt);
}

// The navigator calls this through the callback set in the constructor. The hover, change
// selection and change focus are cleared before the folder is checked, so that check begins
// without leftovers from the previous folder.
void AppModel::folderOpened(sablemere::NodeID folder) {
    setDetailHover(std::nullopt);
    setChangeSelection({});
    setChangeFocusPath(std::nullopt);
    checkSavedFolder(folder);
}

}  // namespace ferrowind
