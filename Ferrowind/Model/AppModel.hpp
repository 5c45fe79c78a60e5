#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include "Ferrowind/Sources/AccessRequest.hpp"
#include "Ferrowind/Model/AppAlert.hpp"
#include "Ferrowind/Model/AppEnvironment.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/Sidebar/FolderItem.hpp"
#include "Ferrowind/Search/FolderSearchSession.hpp"
#include "Ferrowind/Model/HistoryChanges.hpp"
#include "Ferrowind/Map/HoverTarget.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Model/RootFailure.hpp"
#include "Ferrowind/Model/SnapshotSaveFailure.hpp"
#include "Ferrowind/Model/SettingsTab.hpp"
#include "Ferrowind/Model/SmallObjectsGroup.hpp"
#include "Ferrowind/Model/TableSort.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/History/HistoryEntry.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/SnapshotCheck.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/VolumeTimeline.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Maps/SunburstSector.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

class QTimer;

namespace sablemere {
class ColorMap;
struct MountEntry;
class ContentMap;
class HistoryStore;
class ScanCoordinator;
class ScanPreview;
class ScanTree;
class Snapshot;
}

namespace ferrowind {

class AccessExplanations;
class ChangeFocus;
class DailyScans;
class Disks;
class FileManagerReveal;
class FolderFavorites;
class FolderSizes;
class MountWatcher;
class FolderSearchSession;
class HistoryWriteQueue;
class PreferenceWrites;
class PrivacyPromptHistory;
struct DiskAccess;
class Navigator;
class ResultSession;
class ScanRun;
class ScanSource;
class SpaceWatch;
class UserDefaults;
struct VolumeEntry;

/// The one observable model of the application: everything the windows, the tray item and the agent
/// read, and the operations that change it. Every property has a getter, a setter and a change signal;
/// a write of an equal value is silent, except for the properties that notify on every write (objects
/// and values without equality). GUI thread only: every entry point checks it.
///
/// The model owns the navigator and the coordinator for its life, and the current scan run and result
/// session; a replaced run or session is disconnected and deleted later. Trees are shared read-only.
class AppModel final : public QObject {
    Q_OBJECT

public:
    /// A source to open, with the folder to show first and whether the compact layout was asked for.
    struct Opening {
        std::shared_ptr<ScanSource> source;
        std::optional<std::string> folder;
        bool compact = false;
    };

    /// A scan waiting for the user's confirmation: the opening of a source, or a rescan of the open one.
    struct PendingScan {
        struct Rescan {};
        std::variant<Opening, Rescan> scan = Rescan{};

        static PendingScan opening(Opening opening) { return PendingScan{std::move(opening)}; }
        static PendingScan rescan() { return PendingScan{Rescan{}}; }
        bool isRescan() const { return std::holds_alternative<Rescan>(scan); }
    };

    /// What the access sheet on screen explains, so that its answer can be acted on.
    struct PendingConfirmation {
        struct HomeFolder {};
        std::variant<VolumeEntry, HomeFolder> about = HomeFolder{};

        static PendingConfirmation volume(VolumeEntry volume) { return PendingConfirmation{std::move(volume)}; }
        static PendingConfirmation homeFolder() { return PendingConfirmation{HomeFolder{}}; }
        const VolumeEntry* volumeEntry() const { return std::get_if<VolumeEntry>(&about); }
    };

    /// Why a saved snapshot does not stand and the place is scanned again.
    enum class SnapshotRescanReason { outOfDate, notToday, usedSpaceMoved, coverageChanged, readLess };

    /// The current saved snapshot of a source's disk that can be shown, and whether it stands.
    struct StoredSnapshot {
        sablemere::HistoryEntry entry;
        /// Always with colour data.
        std::shared_ptr<const sablemere::Snapshot> snapshot;
        /// The volume's figures now; none for a folder.
        std::optional<sablemere::VolumeCapacity> capacity;
        std::optional<SnapshotRescanReason> reason;
        bool stands = false;
    };

    /// The smallest folder kept in a snapshot.
    static constexpr std::int64_t defaultHistoryThreshold = 10000000;
    static constexpr std::int64_t defaultFolderSearchBudget = 4096;
    /// The window's content width the side panels are laid out for at first.
    static constexpr double initialContentWidth = 1320;

    /// Builds the model on `preferences` (the standard defaults or a suite); starts nothing.
    AppModel(UserDefaults& preferences, AppEnvironment environment, QObject* parent = nullptr);
    ~AppModel() override;

    // Chrome and sheets.
    bool showsAgentConnect() const { return showsAgentConnect_; }
    void setShowsAgentConnect(bool value);
    SettingsTab settingsTab() const { return settingsTab_; }
    void setSettingsTab(SettingsTab value);
    const std::optional<std::string>& menuPanelHover() const { return menuPanelHover_; }
    void setMenuPanelHover(std::optional<std::string> value);
    const std::optional<AppAlert>& alert() const { return alert_; }
    void setAlert(std::optional<AppAlert> value);
    /// Takes the outcome of writing a view preference (colour mode, period, panels, chart scale): `failure`
    /// says why it did not reach the settings file, none when it did. The change applies all the same; the
    /// window says so once, and again only after a write has reached the file since.
    void viewPreferenceWritten(std::optional<std::string> failure);
    /// Why the last view preference written did not reach the settings file; none when it did.
    const std::optional<std::string>& viewPreferenceFailure() const { return viewPreferenceFailure_; }
    /// Runs `next` once the view preferences asked for are written and `viewPreferenceFailure()` tells how
    /// that went (queued, also when none waits).
    void whenPreferencesWritten(std::function<void()> next);
    /// View preferences on their way to the settings file.
    std::size_t pendingPreferenceWrites() const;
    sablemere::Date clock() const { return clock_; }
    void setClock(sablemere::Date value);
    // Source, access and scan.
    const std::shared_ptr<ScanSource>& source() const { return source_; }
    void setSource(std::shared_ptr<ScanSource> value);
    const std::optional<RootFailure>& rootFailure() const { return rootFailure_; }
    void setRootFailure(std::optional<RootFailure> value);
    const std::optional<PendingScan>& pendingScan() const { return pendingScan_; }
    void setPendingScan(std::optional<PendingScan> value);
    const std::optional<std::string>& pendingFolder() const { return pendingFolder_; }
    void setPendingFolder(std::optional<std::string> value);
    bool showsDiskList() const { return showsDiskList_; }
    void setShowsDiskList(bool value);
    const std::optional<AccessRequest>& accessRequest() const { return accessRequest_; }
    void setAccessRequest(std::optional<AccessRequest> value);
    const std::optional<PendingConfirmation>& pendingConfirmation() const { return pendingConfirmation_; }
    void setPendingConfirmation(std::optional<PendingConfirmation> value);
    const std::optional<std::int64_t>& previousRootAllocated() const { return previousRootAllocated_; }
    void setPreviousRootAllocated(std::optional<std::int64_t> value);
    // History and changes.
    const std::optional<HistoryChanges>& historyChanges() const { return historyChanges_; }
    void setHistoryChanges(std::optional<HistoryChanges> value);
    sablemere::HistoryPeriod chosenPeriod() const { return chosenPeriod_; }
    void setChosenPeriod(sablemere::HistoryPeriod value);
    const std::optional<sablemere::Date>& historyBaselineDate() const { return historyBaselineDate_; }
    void setHistoryBaselineDate(std::optional<sablemere::Date> value);
    /// The snapshot files of the shown disk's history that do not read, as "<source folder>/<file>" inside
    /// the store, for the "Changes" page to name; gathered off the GUI thread with each load of the changes.
    const std::vector<std::string>& unreadableSnapshots() const { return unreadableSnapshots_; }
    void setUnreadableSnapshots(std::vector<std::string> value);
    /// Why the result on screen has no changes although the period selects a baseline: it was not read for
    /// want of memory. None otherwise.
    const std::optional<sablemere::SnapshotReadingBudget::Refusal>& comparisonRefusal() const { return comparisonRefusal_; }
    void setComparisonRefusal(std::optional<sablemere::SnapshotReadingBudget::Refusal> value);
    bool showsChanges() const { return showsChanges_; }
    void setShowsChanges(bool value);
    /// Kept by the change focus, which owns it.
    const std::set<std::string>& changeSelection() const;
    void setChangeSelection(std::set<std::string> value);
    const TableSort& changesSort() const { return changesSort_; }
    void setChangesSort(TableSort value);
    const TableSort& datedSort() const { return datedSort_; }
    void setDatedSort(TableSort value);
    const std::map<std::string, sablemere::VolumeTimeline>& volumeTimelines() const { return volumeTimelines_; }
    void setVolumeTimelines(std::map<std::string, sablemere::VolumeTimeline> value);
    const std::map<std::string, sablemere::VolumeTimeline::Scale>& chartScales() const { return chartScales_; }
    void setChartScales(std::map<std::string, sablemere::VolumeTimeline::Scale> value);
    const std::optional<std::string>& hoveredGrowthPlace() const { return hoveredGrowthPlace_; }
    void setHoveredGrowthPlace(std::optional<std::string> value);
    /// Kept by the change focus, which owns it.
    const std::optional<std::string>& changeFocusPath() const;
    void setChangeFocusPath(std::optional<std::string> value);
    // Map and colours.
    const std::shared_ptr<const sablemere::ContentMap>& content() const { return content_; }
    void setContent(std::shared_ptr<const sablemere::ContentMap> value);
    sablemere::ColorMode colorMode() const { return colorMode_; }
    void setColorMode(sablemere::ColorMode value);
    const std::shared_ptr<const sablemere::ColorMap>& colorMap() const { return colorMap_; }
    void setColorMap(std::shared_ptr<const sablemere::ColorMap> value);
    // Navigation, lists and inspector.
    const std::optional<std::string>& lastCopiedPath() const { return lastCopiedPath_; }
    void setLastCopiedPath(std::optional<std::string> value);
    const std::optional<std::int64_t>& hoveredIssue() const { return hoveredIssue_; }
    void setHoveredIssue(std::optional<std::int64_t> value);
    const TableSort& smallObjectsSort() const { return smallObjectsSort_; }
    void setSmallObjectsSort(TableSort value);
    const TableSort& issuesSort() const { return issuesSort_; }
    void setIssuesSort(TableSort value);
    bool pointerOnMap() const { return pointerOnMap_; }
    void setPointerOnMap(bool value);
    const std::map<std::string, std::int64_t>& movedOut() const { return movedOut_; }
    void setMovedOut(std::map<std::string, std::int64_t> value);
    bool movedOutIsInTrash() const { return movedOutIsInTrash_; }
    void setMovedOutIsInTrash(bool value);
    std::int64_t selectionRevealRequest() const { return selectionRevealRequest_; }
    void setSelectionRevealRequest(std::int64_t value);
    const std::optional<HoverTarget>& detailHover() const { return detailHover_; }
    void setDetailHover(std::optional<HoverTarget> value);
    const std::optional<SmallObjectsGroup>& smallObjects() const { return smallObjects_; }
    void setSmallObjects(std::optional<SmallObjectsGroup> value);
    const std::optional<sablemere::NodeID>& smallObjectsSelection() const { return smallObjectsSelection_; }
    void setSmallObjectsSelection(std::optional<sablemere::NodeID> value);
    bool showsIssues() const { return showsIssues_; }
    void setShowsIssues(bool value);
    const std::optional<std::int64_t>& issueSelection() const { return issueSelection_; }
    void setIssueSelection(std::optional<std::int64_t> value);
    bool showsSizeHelp() const { return showsSizeHelp_; }
    void setShowsSizeHelp(bool value);
    bool showsDiscrepancyHelp() const { return showsDiscrepancyHelp_; }
    void setShowsDiscrepancyHelp(bool value);
    // Folder search.
    const std::shared_ptr<FolderSearchSession>& folderSearch() const { return folderSearch_; }
    void setFolderSearch(std::shared_ptr<FolderSearchSession> value);
    // Sidebar and layout.
    bool prefersCompactLayout() const { return prefersCompactLayout_; }
    void setPrefersCompactLayout(bool value);
    const std::optional<std::int64_t>& favoriteDropIndex() const { return favoriteDropIndex_; }
    void setFavoriteDropIndex(std::optional<std::int64_t> value);
    const std::optional<std::string>& hoveredFolder() const { return hoveredFolder_; }
    void setHoveredFolder(std::optional<std::string> value);
    const std::optional<std::string>& folderCard() const { return folderCard_; }
    void setFolderCard(std::optional<std::string> value);
    const std::vector<FolderItem>& folderItems() const { return folderItems_; }
    void setFolderItems(std::vector<FolderItem> value);

    // Owned objects and untracked state.
    Disks& disks() const { return *disks_; }
    Navigator& navigator() const { return *navigator_; }
    PanelLayout& panels() const { return *panels_; }
    ChangeFocus& changeFocus() const { return *changeFocus_; }
    ResultSession* session() const { return session_.get(); }
    ScanRun* scan() const { return scan_.get(); }
    const std::shared_ptr<sablemere::ScanCoordinator>& coordinator() const { return coordinator_; }
    UserDefaults& preferences() const { return preferences_; }
    const AppEnvironment& environment() const { return environment_; }
    const sablemere::FileURL& homeDirectory() const { return environment_.homeDirectory; }
    /// The current date from the environment's clock.
    sablemere::Date now() const;

    /// The scanner factory; tests replace it with scripted scanners.
    AppEnvironment::MakeScanner makeScanner;
    AppEnvironment::LoadOwnerIndex loadOwnerIndex;
    std::int64_t historyThreshold = defaultHistoryThreshold;
    std::int64_t folderSearchBudget = defaultFolderSearchBudget;
    bool accessRequestProceeds = false;
    bool isFolderCardInDetail = false;
    /// Items handed out since the result was shown: path to allocated bytes at that moment.
    std::map<std::string, std::int64_t> handedOutItems;
    std::optional<std::int64_t> availableBeforeMove;

    // Selection, map clicks and handing items out (AppModelSelection.cpp, AppModelHandOut.cpp).
    enum class HandOut { reveal, copy, drag };
    /// Runs `action` once after `delay` unless `context` is gone by then; a timer unless a test drives it.
    using Delay = std::function<void(QObject* context, std::chrono::milliseconds delay, std::function<void()> action)>;
    /// Reveals in the file manager; tests put one on a private bus in its place.
    std::shared_ptr<FileManagerReveal> fileManager;
    /// Replaces the clipboard's text; the windows set it, a model without them copies nowhere.
    std::function<void(const std::string&)> copyToClipboard;
    /// How long a copied path stays marked.
    std::chrono::milliseconds copiedMarkInterval{1500};
    Delay delay;
    void reveal(sablemere::NodeID node);
    void showNode(sablemere::NodeID node);
    void openChild(std::string_view name);
    /// The items of a selection of two or more; empty for one.
    std::vector<sablemere::NodeID> selectedNodes() const;
    void showInFinder(std::optional<sablemere::NodeID> node);
    void revealInFinder(const std::vector<sablemere::NodeID>& nodes);
    void copyPath(const std::string& path);
    /// The drag item of a row: its checked file URL, or none when the item changed since the scan.
    std::optional<QUrl> copyPath(sablemere::NodeID node);
    std::optional<QUrl> copyOrReveal(const std::vector<std::string>& paths, HandOut mode);
    void checkHandedOutItems();
    std::unordered_set<sablemere::NodeID> movedOutNodes(const sablemere::ScanTree& tree) const;

    // History periods, changes and volume timelines (AppModelChanges.cpp).
    /// Follows the store's changes; the application calls it once `setHistory` gave the model its store.
    void connectHistory();
    sablemere::HistoryPeriod effectivePeriod() const { return chosenPeriod_; }
    /// The user's choice of period: stored, and the changes worked out again even when it was chosen already.
    void setHistoryPeriod(sablemere::HistoryPeriod period);
    void reloadVolumeTimelines();
    /// The timeline of the open source's disk, once it has enough daily points.
    std::optional<sablemere::VolumeTimeline> currentVolumeTimeline() const;
    std::optional<sablemere::VolumeTimeline::Scale> chartScale(const VolumeEntry& volume) const;
    void setChartScale(std::optional<sablemere::VolumeTimeline::Scale> scale, const VolumeEntry& volume);
    void askToClearHistory();
    void clearHistory();
    /// The folder on screen as plain text: its changes while they are shown, else its listing.
    std::optional<std::string> textForCopy() const;
    /// Lists the folder on screen from the disk, newest first, into the result session.
    void loadDatedListing();

    // Favourites and sidebar (AppModelFavorites.cpp).
    /// What "Add to Favorites" would add: the selected folder, else the folder on screen.
    std::optional<std::string> favoriteCandidatePath() const;
    void hoverFolder(const std::string& path, bool isHovering);
    void toggleFolderCard(const std::string& id, bool isShown, bool isInDetail);
    /// A folder row's "Forget Access": closes the open result when it was read through that access. When
    /// that cannot be stored, nothing is forgotten and the window says why (also for the two below).
    void forgetFolderAccess(const std::string& path);
    FolderFavorites& folderFavorites() const { return *folderFavorites_; }
    FolderSizes& folderSizes() const { return *folderSizes_; }
    /// The folder on screen with its size and change, once a comparison is loaded for the result. Its size
    /// history needs the disk's stored snapshots, which are never decoded here: until a worker has loaded
    /// them the item has only the comparison's two ends, and `shownFolderItemChanged` tells when they came.
    std::optional<FolderItem> shownFolderItem();
    bool isFavorite(const std::string& path) const;
    /// "Add to Favorites": appends the folder (access is not remembered).
    void addFavorite(const std::string& path);
    void removeFavorite(const std::string& path);
    /// Inserts the dropped existing folders at `index` in dropped order, remembering access to new ones;
    /// true when at least one was taken. Clears the drop index either way.
    bool dropFavorites(const std::vector<QUrl>& urls, std::optional<std::int64_t> index);
    /// The listed folder whose row shows as open: the folder on screen, else the tree's root.
    std::optional<std::string> openFavoritePath() const;

    // Observers, clock and layout (AppModelObserving.cpp).
    /// Where a key was pressed, as far as the key handler cares.
    struct KeyContext {
        bool hasWindow = true;
        /// A tool or popup window, not a document window.
        bool isToolWindow = false;
        /// A window-modal dialog (a sheet) is open on the window.
        bool hasModalDialog = false;
        bool focusInTextField = false;
        bool focusOnButton = false;
    };
    /// The keys the model answers while a folder search is open (Escape, Return); true when used up.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context);
    /// Installs the mount watcher and the clock once; later calls do nothing.
    void startObserving();
    bool isObserving() const { return mountWatcher_ != nullptr; }
    MountWatcher* mountWatcher() const { return mountWatcher_; }
    /// The table the mount watcher waits on; tests point it at a fixture that never signals.
    std::string mountInfoPath = "/proc/self/mountinfo";
    /// Renews `clock` and notices a new calendar day (after a suspend or a change of time zone too).
    void tickClock();
    static constexpr std::chrono::milliseconds clockInterval{30000};
    static constexpr std::chrono::milliseconds refreshRetryInterval{300};
    static constexpr int refreshRetryLimit = 10;

    // Derived reads.
    /// Compact layout asked for, a source open and the disk list not in front.
    bool isCompactLayout() const;
    /// A tree on screen and a current folder below its root.
    bool isBelowTreeRoot() const;
    std::optional<sablemere::NodeKind> commandSelectionKind() const;
    bool currentFolderHoldsCoveredRoot() const;
    /// The shown result's finish date, else the running scan's start date.
    std::optional<sablemere::Date> resultDate() const;
    /// The list's sort order, stored in the navigator; a write refreshes the rows.
    const std::vector<ChildRowComparator>& sortOrder() const;
    void setSortOrder(std::vector<ChildRowComparator> order);
    /// Clears the alert when it is the one with `id` (both absent counts as the same).
    void dismissAlert(std::optional<QUuid> id);

    // The result on screen.
    const ResultState* resultState() const;
    /// Writes the session's state; without a session nothing happens.
    void setResultState(ResultState state);
    /// The result's tree, else the running scan's preview tree.
    std::shared_ptr<const sablemere::ScanTree> tree() const;
    std::optional<sablemere::VolumeCapacity> volumeCapacity() const;
    sablemere::InaccessibleSummary inaccessibleSummary() const;
    sablemere::Date scanDate() const;
    /// The state shown while a first scan runs, made from its preview; absent when a result is shown.
    std::optional<ResultState> currentResultState() const;
    bool isUnlisted(sablemere::NodeID node) const;
    /// The unreadable nodes a permission would open, with their ancestors; computed once per tree.
    const std::unordered_set<sablemere::NodeID>& allowableIssueNodes(const std::shared_ptr<const sablemere::ScanTree>& tree);
    bool homeFolderUnread() const;
    /// The issues button of the result window.
    void showReadIssues();
    /// Installs a result (or none) and carries the navigation over to its tree.
    void showResult(std::optional<ResultState> state, std::shared_ptr<const sablemere::Snapshot> snapshot,
                    std::shared_ptr<const sablemere::ScanPreview> preview);
    /// The changes of a result's snapshot, worked out off the GUI thread before the result is shown.
    struct PreparedChanges {
        std::shared_ptr<const sablemere::Snapshot> current;
        sablemere::HistoryPeriod period{sablemere::HistoryPeriod::yesterday};
        /// The entry the baseline was read from; none when the period selects none.
        std::optional<std::int64_t> baselineID;
        /// The stored entry dated latest when it is dated after `current` and after now (the clock was set back
        /// since it was made): the later side of the comparison instead of `current`.
        std::optional<std::int64_t> laterID;
        std::optional<sablemere::Date> baselineDate;
        std::optional<HistoryChanges> changes;
        /// The disk's snapshot files that do not read, asked after the baseline was read; none when not asked.
        std::optional<std::vector<std::string>> unreadable;
        /// Why the baseline was not read, when it was refused for want of memory.
        std::optional<sablemere::SnapshotReadingBudget::Refusal> refusal;
    };
    /// The same, with the changes prepared for it; they are used while the store still selects the baseline
    /// they were made from, and worked out again otherwise.
    void showResult(std::optional<ResultState> state, std::shared_ptr<const sablemere::Snapshot> snapshot,
                    std::shared_ptr<const sablemere::ScanPreview> preview, std::optional<PreparedChanges> changes);
    struct ComparedEntries {
        std::optional<std::int64_t> baselineID;
        std::optional<std::int64_t> laterID;
    };
    /// The entries `prepareChanges` reads, by the store's index alone.
    static ComparedEntries comparedEntries(const sablemere::HistoryStore& store, const sablemere::HistorySource& whole,
                                           sablemere::HistoryPeriod period, const sablemere::Snapshot& current);
    /// Compares `current`, or a stored snapshot dated after it and after now, by date the later, with the
    /// baseline `period` selects before it in the whole disk's history, as the agent's changes do. Any thread,
    /// given a store no other thread changes.
    static PreparedChanges prepareChanges(const sablemere::HistoryStore& store, const sablemere::HistorySource& whole,
                                          sablemere::HistoryPeriod period,
                                          std::shared_ptr<const sablemere::Snapshot> current);
    /// Works the changes out again; `handedIn`, prepared elsewhere, is taken when it was made from what is
    /// shown now.
    void reloadHistoryChanges(std::optional<PreparedChanges> handedIn = std::nullopt);
    /// Bytes freed by handed-out items, measured against `tree` and the disk.
    static std::int64_t freedBytes(const std::map<std::string, std::int64_t>& items, const sablemere::ScanTree& tree);

    // The scan's lifecycle.
    void startScan();
    void stopScan();
    void runPendingScan(PendingScan pending);
    void closeResult();
    bool sourceReadsHome(const ScanSource& source);

    // History writes (AppModelHistory.cpp).
    const std::shared_ptr<sablemere::HistoryStore>& history() const { return history_; }
    /// Hands the application's store to the model (none takes it away); the model shares it.
    void setHistory(std::shared_ptr<sablemere::HistoryStore> store);
    /// Grows by one when the history is cleared: writes asked for before then store nothing.
    std::int64_t historyWriteGeneration = 0;
    /// Stores the snapshot of a finished scan and a reading of its volume, after every write asked for
    /// before. The completion gets the snapshot built, also when nothing was stored.
    void writeHistory(std::shared_ptr<const sablemere::ScanTree> tree, std::shared_ptr<const sablemere::ContentMap> content,
                      std::shared_ptr<ScanSource> source,
                      std::function<void(std::shared_ptr<const sablemere::Snapshot>)> completion);
    /// The same for a finished background scan of a disk; the completion runs once its write has ended.
    void storeDailySnapshot(std::shared_ptr<const sablemere::ScanTree> tree,
                            std::shared_ptr<const sablemere::ContentMap> content, std::shared_ptr<ScanSource> source,
                            std::function<void()> completion = nullptr);
    /// History writes asked for that have not ended.
    std::size_t pendingHistoryWrites() const;
    /// Why the latest write of a scan's snapshot failed; none once one succeeds (and before any).
    const std::optional<SnapshotSaveFailure>& snapshotSaveFailure() const { return snapshotSaveFailure_; }
    void setSnapshotSaveFailure(std::optional<SnapshotSaveFailure> value);

    // Colour and content maps (AppModelColor.cpp; `applyColorMode` is among the seams below).
    /// Starts building the owner map of `tree` unless that was done already for it.
    void startOwnerTask(std::shared_ptr<const sablemere::ScanTree> tree);
    /// The map of any mode for the tree on screen, cached for it; none when that tree went meanwhile. Leaves
    /// `colorMap()` and `content()` alone. The completion runs later, on this thread.
    void colorMap(sablemere::ColorMode mode, std::function<void(std::shared_ptr<const sablemere::ColorMap>)> completion);
    /// A new calendar day: the maps by date are dropped, and the one on screen is made again.
    void applyNewDayToColors();

    // Folder search (AppModelFolderSearch.cpp). Node ids are the session's tree's.
    struct FolderSearchTask;
    static constexpr std::chrono::milliseconds folderSearchHoverDelay{200};
    static constexpr std::int64_t folderSearchLimit = 100;
    /// A result shown, the disk list not in front and no scan running.
    bool canFindFolders() const;
    void openFolderSearch();
    void showFolderSearch(FolderSearchSession::Lens lens, std::optional<sablemere::NodeID> scope);
    void searchFolders(const std::string& text);
    void findFoldersByName();
    void closeFolderSearch();
    void selectFolderSearchResult(std::optional<sablemere::NodeID> node);
    void hoverFolderSearchResult(sablemere::NodeID node, bool isHovering);
    /// The name search or ranking that fills the open search; null when none runs.
    const FolderSearchTask* folderSearchTask() const { return folderSearchTask_.get(); }
    /// The search's selection while a search is open, else the list's; a node of the tree on screen.
    std::optional<sablemere::NodeID> commandSelection() const;
    /// The search's hovered, else selected result, else the folder on the map; a node of the tree on screen.
    sablemere::NodeID inspectedNode() const;

    // Seams that later work fills; until then they do nothing or answer none.
    void applyColorMode(std::shared_ptr<const sablemere::ScanTree> tree, bool keepsShown);
    void showPendingFolder();
    void reloadFolderItems();

    // Opening places: every way in ends in `openSource`, which keeps to one location at a time.
    /// The open panel's runner, from the environment.
    OpenPanelRunner runOpenPanel;
    /// The places explained before access was asked for, and the answers to the system's privacy
    /// questions: both always in the standard defaults.
    AccessExplanations accessExplanations() const;
    PrivacyPromptHistory privacyPrompts() const;
    void chooseFolderToScan();
    void openChosenURL(const sablemere::FileURL& url);
    // Alerts (AppModelAlerts.cpp).
    SpaceWatch& spaceWatch() const { return *spaceWatch_; }
    /// Opens the place of an alert: the volume when the path is a mounted volume's own, else the folder.
    void openAlertPath(const std::string& path);
    // Daily snapshots: the application's one object, held weakly; none until start-up made it.
    QPointer<DailyScans> dailyScans;
    /// Opens folders handed over (by a drop or a second start); `compact` asks for the compact layout.
    void open(const std::vector<sablemere::FileURL>& urls, bool compact);
    void openVolume(const VolumeEntry& volume);
    void showVolume(const VolumeEntry& volume);
    bool isSourceVolume(const VolumeEntry& volume) const;
    bool openFolderIfReadable(const std::string& path, bool onlyThisFolder);
    void openFolderItem(const FolderItem& item);
    void rescan();
    void openDisk(DiskAccess access, std::optional<std::string> folder, bool compact);
    void openSource(std::shared_ptr<ScanSource> source, std::optional<std::string> folder, bool compact);
    /// Installs a source and scans it, or shows its saved result, then the folder asked for.
    void begin(std::shared_ptr<ScanSource> source, std::optional<std::string> folder, bool compact);
    bool canOpenDuringScan(const std::string& path);
    std::optional<std::string> stopScanTitle(const std::string& placeName) const;
    std::vector<std::string> coverageNames(const std::vector<std::string>& roots, const VolumeEntry& volume) const;
    std::vector<std::string> partialCoverageNames() const;
    // Access requests and the privacy confirmation.
    void explainAccess(const VolumeEntry& volume);
    void requestHomeFolderAccess();
    void resolvePendingConfirmation();
    void requestVolumeInPanel(const VolumeEntry& volume);
    void requestHomeFolderInPanel();
    void runAfterPrivacyCheck(PendingScan pending, std::shared_ptr<ScanSource> source);
    /// The privacy alert's "Cancel": the waiting opening gives its access up.
    void cancelPendingScan();
    void forgetVolumeAccess(const VolumeEntry& volume);
    void forgetAllAccess();
    void showDiskList();
    // Saved results.
    std::optional<StoredSnapshot> storedSnapshot(const ScanSource& source) const;
    bool showStoredSnapshot();
    /// A place is being opened and its saved snapshot is still being read off the GUI thread; the opening
    /// goes on once it is read.
    bool isReadingStoredSnapshot() const { return storedReading_.has_value(); }
    /// The source of the opening whose saved snapshot is being read, and when the read began; none and the
    /// epoch while no read is under way.
    const ScanSource* storedReadingSource() const { return storedReading_ ? storedReading_->source.get() : nullptr; }
    sablemere::Date storedReadingSince() const { return storedReading_ ? storedReading_->since : sablemere::Date{}; }
    /// Runs `step` once the opening whose saved snapshot is being read has gone on with it (shown the
    /// snapshot, begun its scan or asked the user), in the same turn of the event loop; never when a newer
    /// opening drops the read. False, and `step` is dropped, when no read is under way.
    bool afterStoredRead(std::function<void()> step);
    /// A scan runs, or an opening is reading its saved snapshot before it shows or scans the place. Whoever
    /// waits for a scan to end waits for both: the read ends in a scan, a result or a question to the user.
    bool isScanUnderWay() const { return scan_ != nullptr || storedReading_.has_value(); }
    void checkSavedFolder(sablemere::NodeID folder);

    // What the main window reads and asks.
    /// No source open or the compact layout shown; otherwise no side panel lies over the map and list.
    bool isContentUncovered() const;
    /// Flips the chosen compact layout while a source is open, always notifying.
    void toggleCompactLayout();
    /// The colours of `tree` in the mode in force: content types while the changes are shown.
    MapPaint mapPaint(std::shared_ptr<const sablemere::ScanTree> tree, bool isDark) const;
    /// The names of the current folder's path below the tree's root; empty at the root or without a tree.
    std::vector<std::string> currentFolderComponents() const;
    /// Back goes somewhere: a folder left before, or out of an open folder search over a tree.
    bool canGoBack() const;
    /// Opens the selected folder (only a plain folder), closing a folder search first.
    void openSelectedFolder();
    /// Opens the selected package as a folder.
    void showPackageContents();
    /// Opens the parent of the folder at the centre of the map.
    void goUp();
    /// A click on a sector of the map: a folder opens, a file is selected, small objects are listed.
    void openMapTarget(const sablemere::SunburstSector::Content& target);

signals:
    // Chrome and sheets.
    void showsAgentConnectChanged();
    void settingsTabChanged();
    void menuPanelHoverChanged();
    void alertChanged();
    void clockChanged();
    // Source, access and scan.
    void sourceChanged();
    void rootFailureChanged();
    void snapshotSaveFailureChanged();
    void pendingScanChanged();
    void pendingFolderChanged();
    void showsDiskListChanged();
    void accessRequestChanged();
    void pendingConfirmationChanged();
    void previousRootAllocatedChanged();
    // History and changes.
    void historyChangesChanged();
    void chosenPeriodChanged();
    void historyBaselineDateChanged();
    void unreadableSnapshotsChanged();
    void comparisonRefusalChanged();
    void showsChangesChanged();
    void changeSelectionChanged();
    void changesSortChanged();
    void datedSortChanged();
    void volumeTimelinesChanged();
    void chartScalesChanged();
    void hoveredGrowthPlaceChanged();
    void changeFocusPathChanged();
    // Map and colours.
    void contentChanged();
    void colorModeChanged();
    void colorMapChanged();
    // Navigation, lists and inspector.
    void lastCopiedPathChanged();
    void hoveredIssueChanged();
    void smallObjectsSortChanged();
    void issuesSortChanged();
    void pointerOnMapChanged();
    void movedOutChanged();
    void movedOutIsInTrashChanged();
    void selectionRevealRequestChanged();
    void detailHoverChanged();
    void smallObjectsChanged();
    void smallObjectsSelectionChanged();
    void showsIssuesChanged();
    void issueSelectionChanged();
    void showsSizeHelpChanged();
    void showsDiscrepancyHelpChanged();
    // Folder search.
    void folderSearchChanged();
    /// The open search's selected or hovered result changed, and with it `inspectedNode`.
    void folderSearchFocusChanged();
    // Sidebar and layout.
    void prefersCompactLayoutChanged();
    void favoriteDropIndexChanged();
    void hoveredFolderChanged();
    void folderCardChanged();
    /// `shownFolderItem` has more to give: the snapshots of its size history were loaded.
    void shownFolderItemChanged();
    void folderItemsChanged();
    void sessionChanged();
    void scanChanged();
    /// An opening began or ended reading its saved snapshot (`isReadingStoredSnapshot`).
    void storedReadingChanged();

private:
    struct DeleteLater {
        void operator()(QObject* object) const;
    };

    void setSession(std::unique_ptr<ResultSession, DeleteLater> session);
    void setScan(std::unique_ptr<ScanRun, DeleteLater> run);
    void clearScanIfItIs(const ScanRun* run);
    void scanPreviewChanged(ScanRun* run, bool isFirst);
    void scanRunFinished(ScanRun* run, const sablemere::ScanOutcome& outcome);
    void scanFinished(QPointer<ScanRun> run, sablemere::ScanOutcome outcome);
    void finishCompletedScan(QPointer<ScanRun> run, sablemere::ScanOutcome outcome);
    /// Shows a completed scan whose snapshot was written, once its changes are worked out.
    void showCompletedScan(QPointer<ScanRun> run, ResultState state, std::shared_ptr<const sablemere::Snapshot> snapshot);
    void folderOpened(sablemere::NodeID folder);
    /// Offers the coding agents' data folders of a scanned disk as favourites; true when some were added.
    bool offerAgentFolders(const sablemere::ScanTree& tree, const VolumeEntry& disk);
    void requestHistoryWrite(std::shared_ptr<const sablemere::ScanTree> tree,
                             std::shared_ptr<const sablemere::ContentMap> content, const ScanSource& source,
                             std::function<void(std::shared_ptr<const sablemere::Snapshot>)> completion);
    void recordPrivacyPrompts(const sablemere::InaccessibleSummary& summary);
    void panelsCoverContent();
    void runOpenPanelThenOpen(const OpenPanelRequest& request);
    void markChangedOnDisk(const sablemere::SnapshotCheck::Difference& difference, const sablemere::FileURL& folder);
    void mountsChanged();
    /// What a refresh after a mount change waits for: a disk moved elsewhere to be listed there, or a disk
    /// just mounted to carry the UUID that udev links a little after the mount.
    enum class RefreshWait { listed, deviceLink };
    void retryRefresh(std::string path, int attempt, RefreshWait wait);
    /// Whether the listed disk at `path` lacks the UUID that its block device will be given.
    bool awaitsDeviceLink(const std::string& path) const;
    /// Follows the disk list: when a disk came, went or took another key (a disk mounted again, a disk a
    /// lookup added, a UUID that came after the mount), its timeline and folder sizes are read again.
    void followDiskKeys();
    /// The (mount path, history key) of each listed disk, which is all the timelines are read by.
    std::vector<std::pair<std::string, std::string>> listedDiskKeys() const;
    /// Reads the timelines of the listed disks on a worker from a frozen copy of the store.
    void loadVolumeTimelines();
    void scheduleMidnight();
    void noticeDay();
    void calendarDayChanged();
    /// Free bytes of the open source's volume now; none without a source or when they cannot be read.
    std::optional<std::int64_t> availableBytesOfSource() const;

    UserDefaults& preferences_;
    AppEnvironment environment_;
    // Children: they live as long as the model.
    Disks* disks_ = nullptr;
    Navigator* navigator_ = nullptr;
    PanelLayout* panels_ = nullptr;
    SpaceWatch* spaceWatch_ = nullptr;
    ChangeFocus* changeFocus_ = nullptr;
    std::shared_ptr<sablemere::ScanCoordinator> coordinator_;
    std::unique_ptr<ResultSession, DeleteLater> session_;
    std::unique_ptr<ScanRun, DeleteLater> scan_;
    struct AllowableCache {
        std::weak_ptr<const sablemere::ScanTree> tree;
        std::unordered_set<sablemere::NodeID> nodes;
    };
    std::optional<AllowableCache> allowableCache_;
    // Saved results read for an opening.
    /// What reading a place's saved snapshot gives: the parts of the decision that need its files, and the
    /// tree rebuilt from it. Made off the GUI thread from a frozen copy of the store.
    struct StoredRead {
        sablemere::HistoryEntry entry;
        std::shared_ptr<const sablemere::Snapshot> snapshot;
        std::shared_ptr<const sablemere::ScanTree> tree;
        /// The snapshot before it read a place that this one did not.
        bool readsLess = false;
        /// Its changes over the period chosen when the read began.
        std::optional<PreparedChanges> changes;
    };
    /// The read of one opening, kept for its begin step, which may come after the privacy confirmation.
    struct StoredReadResult {
        std::weak_ptr<sablemere::HistoryStore> store;
        std::weak_ptr<ScanSource> source;
        /// The current entry that was read; none when the store had none.
        std::optional<std::int64_t> entryID;
        /// None when nothing can be shown: no entry, an unreadable file or a snapshot without colours.
        std::optional<StoredRead> read;
    };
    struct StoredReading {
        std::shared_ptr<ScanSource> source;
        WorkHandle work;
        sablemere::Date since;
        /// Steps that wait for the opening to go on (`afterStoredRead`).
        std::vector<std::function<void()>> after;
    };
    /// Reads the current saved snapshot of the whole disk, rebuilding its tree rooted at `scanRoot` when asked.
    /// Any thread, given a store no other thread changes.
    static std::optional<StoredRead> readStored(const sablemere::HistoryStore& store,
                                                const sablemere::HistorySource& whole,
                                                const sablemere::FileURL& scanRoot, const sablemere::Calendar& calendar,
                                                bool rebuildTree,
                                                std::optional<sablemere::HistoryPeriod> changesPeriod = std::nullopt);
    StoredSnapshot decideStored(const StoredRead& read, const ScanSource& source) const;
    /// The read an opening of `source` made, while the store's current entry is still the one it read (with
    /// that entry as the store holds it now); none when there is no such read.
    std::optional<std::optional<StoredRead>> keptStoredRead(const ScanSource& source) const;
    /// Drops a read under way (giving its place's access back) and a kept one.
    void dropStoredRead();
    /// The open step once the saved snapshot is known: the begin step, or the privacy check first.
    void openSourceRead(std::shared_ptr<ScanSource> source, std::optional<std::string> folder, bool compact);
    /// Tells why a place cannot be opened while another is scanning; true when it was refused.
    bool refuseWhileScanning(ScanSource& source, const std::optional<std::string>& folder, bool compact);
    std::optional<StoredReading> storedReading_;
    std::optional<StoredReadResult> storedRead_;
    // History writes.
    std::shared_ptr<sablemere::HistoryStore> history_;
    std::unique_ptr<HistoryWriteQueue> historyWrites_;
    std::unique_ptr<PreferenceWrites> preferenceWrites_;
    /// Remembered access that could not be forgotten, kept as it was: the window says why.
    void tellAccessNotForgotten(const std::string& failure);
    // Colour maps: the cache belongs to `colorTree_`; `contentTree_` is the tree `content_` was made for.
    struct ColorTask;
    void colorModeDidChange(sablemere::ColorMode old);
    std::weak_ptr<const sablemere::ScanTree> colorTree_;
    std::weak_ptr<const sablemere::ScanTree> contentTree_;
    std::weak_ptr<const sablemere::ScanTree> ownerTree_;
    std::map<sablemere::ColorMode, std::shared_ptr<const sablemere::ColorMap>> colorMaps_;
    std::shared_ptr<ColorTask> contentTask_;
    std::shared_ptr<ColorTask> ownerTask_;

    // Chrome and sheets.
    bool showsAgentConnect_{false};
    SettingsTab settingsTab_{SettingsTab::alerts};
    std::optional<std::string> menuPanelHover_;
    std::optional<AppAlert> alert_;
    /// Why view preferences are not saved; the window was told when it became set.
    std::optional<std::string> viewPreferenceFailure_;
    sablemere::Date clock_;
    // Source, access and scan.
    std::shared_ptr<ScanSource> source_;
    std::optional<RootFailure> rootFailure_;
    std::optional<SnapshotSaveFailure> snapshotSaveFailure_;
    std::optional<PendingScan> pendingScan_;
    std::optional<std::string> pendingFolder_;
    bool showsDiskList_{false};
    std::optional<AccessRequest> accessRequest_;
    std::optional<PendingConfirmation> pendingConfirmation_;
    std::optional<std::int64_t> previousRootAllocated_;
    // History and changes.
    std::optional<HistoryChanges> historyChanges_;
    sablemere::HistoryPeriod chosenPeriod_{sablemere::HistoryPeriod::yesterday};
    std::optional<sablemere::Date> historyBaselineDate_;
    std::vector<std::string> unreadableSnapshots_;
    std::optional<sablemere::SnapshotReadingBudget::Refusal> comparisonRefusal_;
    bool showsChanges_{false};
    TableSort changesSort_{TableSort{"change", false}};
    TableSort datedSort_{TableSort{"modified", false}};
    std::map<std::string, sablemere::VolumeTimeline> volumeTimelines_;
    std::map<std::string, sablemere::VolumeTimeline::Scale> chartScales_;
    std::optional<std::string> hoveredGrowthPlace_;
    // Map and colours.
    std::shared_ptr<const sablemere::ContentMap> content_;
    sablemere::ColorMode colorMode_{sablemere::ColorMode::contentType};
    std::shared_ptr<const sablemere::ColorMap> colorMap_;
    // Navigation, lists and inspector.
    std::optional<std::string> lastCopiedPath_;
    std::optional<std::int64_t> hoveredIssue_;
    TableSort smallObjectsSort_{TableSort{"size", false}};
    TableSort issuesSort_{TableSort{"item", true}};
    bool pointerOnMap_{false};
    std::map<std::string, std::int64_t> movedOut_;
    bool movedOutIsInTrash_{false};
    std::int64_t selectionRevealRequest_{0};
    std::optional<HoverTarget> detailHover_;
    std::optional<SmallObjectsGroup> smallObjects_;
    std::optional<sablemere::NodeID> smallObjectsSelection_;
    bool showsIssues_{false};
    std::optional<std::int64_t> issueSelection_;
    bool showsSizeHelp_{false};
    bool showsDiscrepancyHelp_{false};
    // Folder search.
    std::shared_ptr<FolderSearchSession> folderSearch_;
    std::shared_ptr<FolderSearchTask> folderSearchTask_;
    void resetFolderSearch(FolderSearchSession& session);
    void cancelFolderSearchTask();
    void makeFolderSearch();
    void runFolderSearchStep(std::shared_ptr<FolderSearchTask> task);
    void withdrawFolderSearchHover();
    std::optional<sablemere::NodeID> onScreen(sablemere::NodeID node) const;
    // Sidebar and layout.
    bool prefersCompactLayout_{false};
    std::optional<std::int64_t> favoriteDropIndex_;
    std::optional<std::string> hoveredFolder_;
    std::optional<std::string> folderCard_;
    std::vector<FolderItem> folderItems_;
    std::unique_ptr<FolderFavorites> folderFavorites_;
    std::unique_ptr<FolderSizes> folderSizes_;
    /// The rebuild of the folders' sizes under way, and the number of the latest one started: an earlier
    /// one's result is stale.
    WorkHandle folderSizesWork_;
    std::uint64_t folderSizesGeneration_ = 0;
    /// The load of the shown folder's disk snapshots under way, and what it loads: asking again for the
    /// same waits for it.
    struct ShownSnapshotsLoad {
        sablemere::HistorySource source;
        sablemere::HistoryPeriod period;
        std::weak_ptr<const sablemere::HistoryStore> store;
    };
    void loadShownSnapshots(const sablemere::HistorySource& source);
    WorkHandle shownSnapshotsWork_;
    std::optional<ShownSnapshotsLoad> shownSnapshotsLoad_;
    /// The shown folder's size at each snapshot of its disk, for what it was worked out from; none while a
    /// worker works it out.
    struct ShownPoints {
        std::string relative;
        std::int64_t size = 0;
        std::weak_ptr<const sablemere::SnapshotComparison> comparison;
        std::weak_ptr<const sablemere::Snapshot> latest;
        std::weak_ptr<const std::vector<sablemere::Snapshot>> snapshots;
        std::optional<std::vector<FolderPoint>> points;
        std::uint64_t generation = 0;
    };
    /// The points of `relative` (of `size`) from the disk's decoded `snapshots`, or none while a worker works
    /// them out: each is a comparison of a whole disk's snapshots, too long for the GUI thread.
    std::optional<std::vector<FolderPoint>> shownPoints(const std::string& relative, std::int64_t size,
                                                        const std::shared_ptr<const sablemere::SnapshotComparison>& comparison,
                                                        const std::shared_ptr<const sablemere::Snapshot>& latest,
                                                        const std::shared_ptr<const std::vector<sablemere::Snapshot>>& snapshots);
    WorkHandle shownPointsWork_;
    std::optional<ShownPoints> shownPoints_;
    std::uint64_t shownPointsGeneration_ = 0;
    // Handing items out.
    std::int64_t copyGeneration_ = 0;
    // History changes.
    std::optional<std::uint64_t> historyObserver_;
    /// What the changes on screen were made from; the store's notices that leave it as it is cost nothing.
    std::optional<PreparedChanges> changesShown_;
    WorkHandle changesWork_;
    std::int64_t changesGeneration_ = 0;
    void applyChanges(PreparedChanges prepared);
    /// Asks a frozen copy of the store, on a worker, which of the shown disk's snapshot files do not read.
    void reloadUnreadableSnapshots();
    /// The disk `unreadableSnapshots_` is of.
    std::string unreadableSnapshotsDisk_;
    /// The work that ends a completed scan once its snapshot is written: the changes, then the result.
    WorkHandle scanEndWork_;
    /// Counts the writes of the folder list: sizes worked out before a write are not to replace it.
    std::int64_t folderItemsGeneration_ = 0;
    // Observers.
    MountWatcher* mountWatcher_ = nullptr;
    QTimer* clockTimer_ = nullptr;
    QTimer* midnightTimer_ = nullptr;
    std::vector<sablemere::MountEntry> mountsSeen_;
    std::int32_t observedDay_ = 0;
    /// The disks the timelines were last read for (or are being read for), the read under way and the
    /// number of the latest read: an earlier one's result is stale.
    std::vector<std::pair<std::string, std::string>> timelineKeys_;
    WorkHandle timelinesWork_;
    std::uint64_t timelinesGeneration_ = 0;
    bool diskKeysFollowPending_ = false;
};

}  // namespace ferrowind
