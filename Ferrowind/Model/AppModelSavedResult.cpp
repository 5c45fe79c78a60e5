// Saved results: the current snapshot of a disk shown instead of a rescan, and its folders checked against
// the disk as the user opens them.
#include "Ferrowind/Model/AppModel.hpp"

#include "Ferrowind/Alerts/SpaceWatch.hpp"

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
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingRefused.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/VolumeSpace.hpp"

namespace ferrowind {
namespace {

/// Used space may move by less than this while a saved snapshot of the day still stands.
constexpr std::int64_t usedSpaceTolerance = 999999999;
/// ... and by less than this share of the disk's capacity (a hundredth): on a small disk a move well under a
/// gigabyte is much of what it holds, and the saved result would hide it.
constexpr std::int64_t capacityShareDivisor = 100;

/// Whether used space moved by so much since the snapshot that it no longer stands for a disk of `capacity`.
bool usedSpaceMoved(std::int64_t moved, std::int64_t capacity) {
    if (moved > usedSpaceTolerance) return true;
    // Within a gigabyte, the product cannot overflow.
    return moved > 0 && moved * capacityShareDivisor >= capacity;
}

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
    /// With new entries: the tree rebuilt from the snapshot, the listings kept when the check began and
    /// this folder's.
    std::shared_ptr<const sablemere::ScanTree> rebuilt;
};

}  // namespace

auto AppModel::readStored(const sablemere::HistoryStore& store, const sablemere::HistorySource& whole,
                          const sablemere::FileURL& scanRoot, const sablemere::Calendar& calendar, bool rebuildTree,
                          std::optional<sablemere::HistoryPeriod> changesPeriod) -> std::optional<StoredRead> {
    auto entry = store.currentEntry(whole);
    if (!entry) return std::nullopt;
    StoredRead read;
    {
        // The snapshot is the result on screen, held with the tree rebuilt from it for as long as it is shown:
        // read within a turn of that use and kept with what the turn counted, the tree's room with it, which
        // goes when the last holder drops it. On a worker the turn waits for the work that holds snapshots now;
        // on the main thread it reads only what fits now.
        sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::shown);
        auto decoded = store.snapshot(whole, *entry);
        // An unreadable or damaged file is as good as none: the place is scanned as if it were new. So is one
        // that does not fit beside the snapshots held now, with its tree.
        if (!decoded || !decoded->hasColors()) return std::nullopt;
        if (rebuildTree) {
            // On a worker the rebuild gives up once the quit has begun, as the decode does, and so does the
            // read: nobody takes it any more.
            try {
                read.tree = sablemere::coloredScanTree(*decoded, scanRoot, {}, calendar,
                                                       sablemere::SnapshotReadingBudget::process().workHereStopsCheck());
            } catch (const sablemere::SnapshotReadingRefused&) {
                return std::nullopt;
            }
            if (!read.tree) return std::nullopt;
        }
        read.snapshot = sablemere::SnapshotReadingBudget::holding(std::move(*decoded), turn.keep());
    }
    {
        // The snapshot before it is only looked at, in a turn that compares: counted until it is dropped here.
        const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compare);
        const auto previous = previousSnapshot(store, whole, *entry);
        const auto comparison =
            previous ? sablemere::SnapshotComparison::withinBudget(*previous, *read.snapshot) : std::nullopt;
        read.readsLess = comparison && comparison->hasPlacesUnreadNow();
    }
    if (changesPeriod) read.changes = prepareChanges(store, whole, *changesPeriod, read.snapshot);
    read.entry = std::move(*entry);
    return read;
}

auto AppModel::decideStored(const StoredRead& read, const ScanSource& source) const -> StoredSnapshot {
    const sablemere::ScanScope& scope = source.scope();
    std::optional<sablemere::VolumeCapacity> capacity;
    if (scope.kind != sablemere::SourceKind::folder && environment_.sources.statistics) {
        if (const auto statistics = environment_.sources.statistics(scope.scanRoot.fileSystemPath())) {
            capacity = sablemere::VolumeCapacity::fromCounts(statistics->totalBytes, std::nullopt,
                                                             statistics->availableBytes);
        }
    }
    const sablemere::Calendar& calendar = environment_.calendar;
    const sablemere::HistoryEntry& entry = read.entry;
    const sablemere::Snapshot& snapshot = *read.snapshot;

    std::optional<SnapshotRescanReason> reason;
    if (entry.isOutOfDate()) {
        reason = SnapshotRescanReason::outOfDate;
    } else if (snapshot.coverage() != source.coverage()) {
        reason = SnapshotRescanReason::coverageChanged;
    } else if (read.readsLess) {
        reason = SnapshotRescanReason::readLess;
    } else if (calendar.dayNumber(entry.date) != calendar.dayNumber(now())) {
        reason = SnapshotRescanReason::notToday;
    } else if (capacity && snapshot.volume()) {
        const std::int64_t usedNow = capacity->total - capacity->available;
        const std::int64_t usedThen = snapshot.volume()->total - snapshot.volume()->available;
        if (usedSpaceMoved(std::llabs(usedNow - usedThen), capacity->total)) reason = SnapshotRescanReason::usedSpaceMoved;
    }
    return StoredSnapshot{entry, read.snapshot, capacity, reason, !reason.has_value()};
}

std::optional<AppModel::StoredSnapshot> AppModel::storedSnapshot(const ScanSource& source) const {
    sablemere::assertMainThread("AppModel::storedSnapshot");
    const auto& store = history();
    if (!store) return std::nullopt;
    const auto read = readStored(*store, wholeDisk(source), source.scope().scanRoot, environment_.calendar, false);
    if (!read) return std::nullopt;
    return decideStored(*read, source);
}

auto AppModel::keptStoredRead(const ScanSource& source) const -> std::optional<std::optional<StoredRead>> {
    if (!storedRead_ || !history_ || storedRead_->store.lock() != history_ ||
        storedRead_->source.lock().get() != &source) {
        return std::nullopt;
    }
    // Read before the store changed: the entry read may be gone, or marked since.
    const auto current = history_->currentEntry(wholeDisk(source));
    if ((current ? std::optional<std::int64_t>(current->id) : std::nullopt) != storedRead_->entryID) return std::nullopt;
    std::optional<StoredRead> read = storedRead_->read;
    if (read && current) read->entry = *current;
    return read;
}

void AppModel::dropStoredRead() {
    if (storedReading_) {
        storedReading_->work.cancel();
        // The opening that waited for it will not come: its place's access is given back.
        storedReading_->source->stopAccessing();
        storedReading_.reset();
        emit storedReadingChanged();
    }
    storedRead_.reset();
}

bool AppModel::showStoredSnapshot() {
    sablemere::assertMainThread("AppModel::showStoredSnapshot");
    if (!history() || !source_) return false;
    // The opening read the snapshot off the GUI thread already, unless the store changed since.
    auto read = keptStoredRead(*source_);
    storedRead_.reset();
    if (!read) {
        read = readStored(*history(), wholeDisk(*source_), source_->scope().scanRoot, environment_.calendar, true);
    }
    if (!*read) return false;
    const auto stored = decideStored(**read, *source_);
    if (stored.reason == SnapshotRescanReason::usedSpaceMoved) {
        // The mark outlives this opening: until a scan replaces the snapshot, it is not shown as current.
        (void)history()->markCurrentOutOfDate(wholeDisk(*source_));
    }
    const sablemere::ScanScope& scope = source_->scope();
    ResultState state;
    state.tree = (*read)->tree ? (*read)->tree
                               : sablemere::coloredScanTree(*stored.snapshot, scope.scanRoot, {}, environment_.calendar);
    state.status = sablemere::ScanOutcome::Completed{};
    state.finishedAt = stored.snapshot->date();
    state.itemCount = stored.snapshot->nodeCount();
    if (scope.kind != sablemere::SourceKind::folder) {
        state.volumeUsedBytes = sablemere::VolumeSpace::usedSpace(scope.mount.mountPoint);
    }
    state.volumeCapacity = stored.capacity;
    state.isFromSnapshot = true;
    state.knownIssueCount = stored.entry.issueCount;
    state.knownHasAllowableIssues = stored.entry.hasAllowableIssues;
    state.snapshotStands = stored.stands;
    showResult(std::move(state), stored.snapshot, nullptr, (*read)->changes);
    spaceWatch().rememberStoredSnapshot(wholeDisk(*source_), stored.entry.id, stored.snapshot);
    if (!stored.stands) return false;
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
    // New entries rebuild the tree from the snapshot, which takes long for a large disk: the worker does it
    // with the listings kept now, and the rebuilt tree is taken while no other listing was kept meanwhile.
    auto kept = std::make_shared<const std::vector<ResultSession::Listing>>(session_->liveListings);
    auto task = BackgroundWork::run<FolderCheck>(
        WorkPriority::utility, this,
        [url, known, tree, folder, recorded, threshold, relative, kept, snapshot = session_->snapshot(),
         rootURL = source_ ? std::optional(source_->scope().scanRoot) : std::nullopt,
         calendar = environment_.calendar](std::stop_token stop) {
            FolderCheck check;
            auto entries = sablemere::FolderListing().entries(url, known, tree.get(), folder);
            if (!entries || stop.stop_requested()) return check;
            check.listed = true;
            if (recorded) check.difference = sablemere::SnapshotCheck::differences(*entries, known, threshold);
            for (auto& entry : *entries) {
                if (!known.contains(entry.name)) check.newEntries.push_back(std::move(entry));
            }
            if (!check.newEntries.empty() && rootURL && !stop.stop_requested()) {
                std::vector<sablemere::LiveListing> listings;
                listings.reserve(kept->size() + 1);
                for (const auto& [path, listed] : *kept) listings.push_back(sablemere::LiveListing{path, listed});
                listings.push_back(sablemere::LiveListing{relative, check.newEntries});
                // Given up once the quit has begun, it is none, which the delivery would rebuild anew.
                check.rebuilt = sablemere::coloredScanTree(*snapshot, *rootURL, listings, calendar,
                                                           sablemere::SnapshotReadingBudget::process().workHereStopsCheck());
            }
            return check;
        },
        [self, session, relative, url, keptBefore = kept->size()](FolderCheck check) {
            if (!self || !session || !check.listed) return;
            if (self->session_.get() != session.data() || !self->source_) return;
            if (!check.newEntries.empty()) {
                std::shared_ptr<const sablemere::ScanTree> rebuilt;
                if (session->addListing(ResultSession::Listing{relative, check.newEntries}, check.rebuilt, keptBefore)) {
                    rebuilt = check.rebuilt;
                } else {
                    rebuilt = session->addListing(std::move(check.newEntries), relative,
                                                  self->source_->scope().scanRoot, self->environment_.calendar);
                }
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
