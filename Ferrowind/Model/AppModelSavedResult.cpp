// Saved results: the current snapshot of a disk shown instead of a rescan, and its folders checked against
// the disk as the user opens them.
#include "Ferrowind/Model/AppModel.hpp"

#include <cstdlib>
#include <unordered_set>

#include <QPointer>

#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/History/FolderListing.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/VolumeSpace.hpp"

namespace ferrowind {
namespace {

/// Used space may move by less than this while a saved snapshot of the day still stands.
constexpr std::int64_t usedSpaceTolerance = 999999999;

sablemere::HistorySource wholeDisk(const ScanSource& source) { return {source.disk().historyKey(), ""}; }

std::optional<sablemere::Snapshot> previousSnapshot(const sablemere::HistoryStore& store,
                                                    const sablemere::HistorySource& source,
                                                    const sablemere::HistoryEntry& current) {
    const auto entries = store.entries(source);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (!(entry->date < current.date)) continue;
        auto decoded = store.snapshot(source, *entry);
        if (!decoded) return std::nullopt;
        return std::move(*decoded);
    }
    return std::nullopt;
}

/// The result of listing one folder of a saved result from the disk.
struct FolderCheck {
    bool listed = false;
    std::optional<sablemere::SnapshotCheck::Difference> difference;
    std::vector<sablemere::LiveEntry> newEntries;
};

}  // namespace

std::optional<AppModel::StoredSnapshot> AppModel::storedSnapshot(const ScanSource& source) const {
    sablemere::assertMainThread("AppModel::storedSnapshot");
    const auto& store = history();
    if (!store) return std::nullopt;
    const sablemere::HistorySource whole = wholeDisk(source);
    auto entry = store->currentEntry(whole);
    if (!entry) return std::nullopt;
    auto decoded = store->snapshot(whole, *entry);
    // An unreadable or damaged file is as good as none: the place is scanned as if it were new.
    if (!decoded || !decoded->hasColors()) return std::nullopt;
    auto snapshot = std::make_shared<const sablemere::Snapshot>(std::move(*decoded));

    const sablemere::ScanScope& scope = source.scope();
    std::optional<sablemere::VolumeCapacity> capacity;
    if (scope.kind != sablemere::SourceKind::folder && environment_.sources.statistics) {
        if (const auto statistics = environment_.sources.statistics(scope.scanRoot.fileSystemPath())) {
            capacity = sablemere::VolumeCapacity::fromCounts(statistics->totalBytes, std::nullopt,
                                                             statistics->availableBytes);
        }
    }
    const auto previous = previousSnapshot(*store, whole, *entry);
    const sablemere::Calendar& calendar = environment_.calendar;

    std::optional<SnapshotRescanReason> reason;
    if (entry->isOutOfDate()) {
        reason = SnapshotRescanReason::outOfDate;
    } else if (snapshot->coverage() != source.coverage()) {
        reason = SnapshotRescanReason::coverageChanged;
    } else if (previous && sablemere::SnapshotComparison(*previous, *snapshot).hasPlacesUnreadNow()) {
        reason = SnapshotRescanReason::readLess;
    } else if (calendar.dayNumber(entry->date) != calendar.dayNumber(now())) {
        reason = SnapshotRescanReason::notToday;
    } else if (capacity && snapshot->volume()) {
        const std::int64_t usedNow = capacity->total - capacity->available;
        const std::int64_t usedThen = snapshot->volume()->total - snapshot->volume()->available;
        if (std::llabs(usedNow - usedThen) > usedSpaceTolerance) reason = SnapshotRescanReason::usedSpaceMoved;
    }
    return StoredSnapshot{std::move(*entry), std::move(snapshot), capacity, reason, !reason.has_value()};
}

bool AppModel::showStoredSnapshot() {
    sablemere::assertMainThread("AppModel::showStoredSnapshot");
    if (!history() || !source_) return false;
    auto stored = storedSnapshot(*source_);
    if (!stored) return false;
    if (stored->reason == SnapshotRescanReason::usedSpaceMoved) {
        // The mark outlives this opening: until a scan replaces the snapshot, it is not shown as current.
        (void)history()->markCurrentOutOfDate(wholeDisk(*source_));
    }
    const sablemere::ScanScope& scope = source_->scope();
    ResultState state;
    state.tree = sablemere::coloredScanTree(*stored->snapshot, scope.scanRoot, {}, environment_.calendar);
    state.status = sablemere::ScanOutcome::Completed{};
    state.finishedAt = stored->snapshot->date();
    state.itemCount = stored->snapshot->nodeCount();
    if (scope.kind != sablemere::SourceKind::folder) {
        state.volumeUsedBytes = sablemere::VolumeSpace::usedSpace(scope.mount.mountPoint);
    }
    state.volumeCapacity = stored->capacity;
    state.isFromSnapshot = true;
    state.knownIssueCount = stored->entry.issueCount;
    state.knownHasAllowableIssues = stored->entry.hasAllowableIssues;
    state.snapshotStands = stored->stands;
    showResult(std::move(state), stored->snapshot, nullptr);
    if (!stored->stands) return false;
    checkSavedFolder(sablemere::NodeID::root);
    return true;
}

void AppModel::checkSavedFolder(sablemere::NodeID folder) {
    sablemere::assertMainThread("AppModel::checkSavedFolder");
    if (!session_ || !session_->state().isFromSnapshot || scan_ || !session_->snapshot()) return;
    if (!session_->checkedFolders.insert(folder).second) return;
    const std::shared_ptr<const sablemere::ScanTree> tree = session_->state().tree;
    if (!tree || folder.rawValue < 0 || folder.rawValue >= tree->nodeCount()) return;
    if (!sablemere::isFolderLike(tree->kind(folder)) || tree->holdsCoveredRoot(folder)) return;

    const sablemere::FileURL url = tree->url(folder);
    const std::string relative = folder == sablemere::NodeID::root ? std::string() : tree->relativePath(folder);
    const std::int32_t recordCount = session_->snapshot()->nodeCount();
    std::unordered_set<std::string> known;
    for (const sablemere::NodeID child : tree->children(folder)) {
        if (child.rawValue < recordCount && sablemere::isFolderLike(tree->kind(child))) {
            known.insert(std::string(tree->name(child)));
        }
    }
    const bool recorded = folder.rawValue < recordCount;
    const std::int64_t threshold = historyThreshold;

    const QPointer<ResultSession> session(session_.get());
    const QPointer<AppModel> self(this);
    auto task = BackgroundWork::run<FolderCheck>(
        WorkPriority::utility, this,
        [url, known, tree, folder, recorded, threshold](std::stop_token stop) {
            FolderCheck check;
            auto entries = sablemere::FolderListing().entries(url, known, tree.get(), folder);
            if (!entries || stop.stop_requested()) return check;
            check.listed = true;
            if (recorded) check.difference = sablemere::SnapshotCheck::differences(*entries, known, threshold);
            std::unordered_set<std::string> composedKnown;
            for (const std::string& name : known) composedKnown.insert(sablemere::composedForm(name));
            for (auto& entry : *entries) {
                if (!composedKnown.contains(sablemere::composedForm(entry.name))) check.newEntries.push_back(std::move(entry));
            }
            return check;
        },
        [self, session, relative, url](FolderCheck check) {
            if (!self || !session || !check.listed) return;
            if (self->session_.get() != session.data() || !self->source_) return;
            if (!check.newEntries.empty()) {
                const auto rebuilt =
                    session->addListing(std::move(check.newEntries), relative, self->source_->scope().scanRoot,
                                        self->environment_.calendar);
                if (rebuilt) {
                    self->allowableCache_.reset();
                    self->applyColorMode(rebuilt, true);
                    self->navigator_->reloadTree(false);
                }
            }
            if (check.difference) self->markChangedOnDisk(*check.difference, url);
        });
    session_->addTask(std::move(task));
}

void AppModel::markChangedOnDisk(const sablemere::SnapshotCheck::Difference& difference, const sablemere::FileURL& folder) {
    sablemere::assertMainThread("AppModel::markChangedOnDisk");
    if (!source_) return;
    if (session_ && session_->state().notice) return;
    // A failed mark still shows the notice: the user learns of the change either way.
    if (history()) (void)history()->markCurrentOutOfDate(wholeDisk(*source_));
    if (!session_) return;
    ResultState state = session_->state();
    const std::string base = folder.fileSystemPath();
    state.notice = ResultState::Notice::changedOnDisk(base == "/" ? base + difference.name : base + "/" + difference.name);
    session_->setState(std::move(state));
}

}  // namespace ferrowind
