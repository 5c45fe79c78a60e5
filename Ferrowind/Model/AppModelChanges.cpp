// The history side of the model: the period that changes cover, the comparison of the shown result's
// snapshot with the baseline the period selects, the store's did-change link, the used-space timelines
// of the listed volumes with their chart scales, and clearing the history.

#include <algorithm>
#include <any>
#include <utility>

#include <QPointer>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/History/FolderListing.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotText.hpp"
#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

void AppModel::connectHistory() {
    sablemere::assertMainThread("AppModel::connectHistory");
    auto& center = sablemere::NotificationCenter::shared();
    if (historyObserver_) center.unsubscribe(*historyObserver_);
    historyObserver_.reset();
    if (history_) {
        const QPointer<AppModel> self(this);
        const sablemere::HistoryStore* store = history_.get();
        historyObserver_ = center.subscribe(std::string(sablemere::HistoryStore::didChangeNotification),
                                            [self, store](const sablemere::Notification& notification) {
            const auto* sender = std::any_cast<sablemere::HistoryStore*>(&notification.payload);
            if (!sender || *sender != store) return;
            // The store posts where it changed, which is the main thread; no hop is made.
            sablemere::assertMainThread("AppModel history observer");
            if (!self) return;
            self->reloadVolumeTimelines();
            self->reloadHistoryChanges();
        });
    }
    reloadVolumeTimelines();
    reloadHistoryChanges();
}

void AppModel::setHistoryPeriod(sablemere::HistoryPeriod period) {
    sablemere::assertMainThread("AppModel::setHistoryPeriod");
    setChangeSelection({});
    viewPreferenceWritten(preferences_.set("HistoryPeriod", sablemere::rawValue(period)).failure);
    setChosenPeriod(period);
}

auto AppModel::comparedEntries(const sablemere::HistoryStore& store, const sablemere::HistorySource& whole,
                               sablemere::HistoryPeriod period, const sablemere::Snapshot& current) -> ComparedEntries {
    // From the index alone: the stored entry dated latest, when it is dated after the result on screen and after
    // now, and the baseline the period selects before the later of the two. Dated after now, it was made while
    // the clock read later than it does: ordered by date it is the later side, as in the agent's changes. One
    // dated up to now is a snapshot taken since the result was shown (the daily snapshot), which the result on
    // screen is still compared without.
    ComparedEntries sides;
    sablemere::Date reference = current.date();
    const auto entries = store.entries(whole);
    const auto newest = std::max_element(entries.begin(), entries.end(),
                                         [](const auto& a, const auto& b) { return a.date < b.date; });
    if (newest != entries.end() && reference < newest->date && store.now() < newest->date) {
        sides.laterID = newest->id;
        reference = newest->date;
    }
    if (const auto entry = store.selectedEntries(whole, period, reference)) sides.baselineID = entry->id;
    return sides;
}

auto AppModel::prepareChanges(const sablemere::HistoryStore& store, const sablemere::HistorySource& whole,
                              sablemere::HistoryPeriod period, std::shared_ptr<const sablemere::Snapshot> current)
    -> PreparedChanges {
    PreparedChanges prepared;
    prepared.current = std::move(current);
    prepared.period = period;
    if (prepared.current) {
        const auto sides = comparedEntries(store, whole, period, *prepared.current);
        prepared.baselineID = sides.baselineID;
        prepared.laterID = sides.laterID;
        // The comparison is shown for as long as the result is: the baseline is read within a turn, and its
        // counted cost, with the room the comparison took for its changes, is kept with the comparison. A
        // baseline, or changes, that do not fit beside what is held now leave the result without changes, as
        // an unreadable baseline does.
        sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compare);
        std::optional<sablemere::SnapshotComparison> comparison;
        // A scan made while the clock read earlier leaves the result older than stored snapshots: ordered by
        // date, the newest of them is the later side, as in the agent's changes, so that none is hidden.
        std::optional<sablemere::Snapshot> newer;
        if (sides.laterID) {
            sablemere::SnapshotReadingBudget::Turn::Step step;
            newer = sablemere::HistoryQueries::newestStoredAfter(whole, store, prepared.current->date());
            if (newer) step.leaveToTurn();
        }
        const sablemere::Snapshot& later = newer ? *newer : *prepared.current;
        std::optional<sablemere::Snapshot> baseline;
        if (!sides.laterID || newer) baseline = store.snapshot(whole, period, later.date());
        if (baseline && baseline->date() < later.date()) {
            prepared.baselineDate = baseline->date();
            comparison = sablemere::SnapshotComparison::withinBudget(*baseline, later);
            // A folder one side lacks may only have crossed the size below which snapshots keep no folder: the
            // disk tells, here on the worker, once for the table, the inspector and the map alike.
            if (comparison) comparison->settleThresholdCrossings(*sablemere::systemDirectoryLister());
        }
        if (comparison) {
            prepared.changes = HistoryChanges{sablemere::SnapshotReadingBudget::holding(std::move(*comparison), turn.keep())};
        } else {
            prepared.baselineDate.reset();
            prepared.refusal = turn.refusal();
        }
    }
    // Asked after the read, which notes a baseline it could not read.
    prepared.unreadable = store.unreadableFiles(whole);
    return prepared;
}

void AppModel::reloadHistoryChanges(std::optional<PreparedChanges> handedIn) {
    sablemere::assertMainThread("AppModel::reloadHistoryChanges");
    ++changesGeneration_;
    changesWork_.cancel();
    changesWork_ = {};
    const auto current = session_ ? session_->snapshot() : nullptr;
    if (!history_ || !source_ || !current) {
        applyChanges(PreparedChanges{nullptr, effectivePeriod(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt});
        return;
    }
    const sablemere::HistorySource wholeDisk{source_->disk().historyKey(), ""};
    const auto period = effectivePeriod();
    const ComparedEntries sides = comparedEntries(*history_, wholeDisk, period, *current);
    const std::optional<std::int64_t>& baselineID = sides.baselineID;
    const std::optional<std::int64_t>& laterID = sides.laterID;
    const auto madeFrom = [&](const PreparedChanges& prepared) {
        return prepared.current == current && prepared.period == period && prepared.baselineID == baselineID &&
               prepared.laterID == laterID;
    };
    if (!baselineID) {
        applyChanges(
            PreparedChanges{current, period, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt});
        return;
    }
    if (handedIn && madeFrom(*handedIn)) {
        applyChanges(std::move(*handedIn));
        return;
    }
    // The store changed without touching what is compared (a write of another snapshot): nothing to redo.
    if (changesShown_ && madeFrom(*changesShown_) && changesShown_->changes && historyChanges_ &&
        historyChanges_->comparison == changesShown_->changes->comparison) {
        reloadFolderItems();
        reloadUnreadableSnapshots();
        return;
    }
    // Decoding the baseline and comparing take long for a large disk: a worker does both from a frozen copy
    // of the store. Changes of another snapshot go at once; those of this one stay until the new ones come.
    if (!changesShown_ || changesShown_->current != current) {
        changesShown_.reset();
        setHistoryChanges(std::nullopt);
        setComparisonRefusal(std::nullopt);
        setHistoryBaselineDate(std::nullopt);
    }
    std::shared_ptr<const sablemere::HistoryStore> frozen = history_->readingCopy();
    const QPointer<AppModel> self(this);
    const std::int64_t generation = changesGeneration_;
    changesWork_ = BackgroundWork::run<PreparedChanges>(
        WorkPriority::userInitiated, this,
        std::function<PreparedChanges()>([frozen = std::move(frozen), wholeDisk, period, current] {
            return prepareChanges(*frozen, wholeDisk, period, current);
        }),
        std::function<void(PreparedChanges)>([self, generation](PreparedChanges prepared) {
            if (!self || self->changesGeneration_ != generation) return;
            self->changesWork_ = {};
            self->applyChanges(std::move(prepared));
        }));
}

void AppModel::applyChanges(PreparedChanges prepared) {
    setHistoryChanges(prepared.changes);
    setComparisonRefusal(prepared.refusal);
    setHistoryBaselineDate(prepared.baselineDate);
    if (prepared.unreadable && source_) {
        unreadableSnapshotsDisk_ = source_->disk().historyKey();
        setUnreadableSnapshots(*prepared.unreadable);
    } else {
        reloadUnreadableSnapshots();
    }
    changesShown_ = prepared.current ? std::optional(std::move(prepared)) : std::nullopt;
    reloadFolderItems();
}

void AppModel::reloadUnreadableSnapshots() {
    sablemere::assertMainThread("AppModel::reloadUnreadableSnapshots");
    const std::string disk = history_ && source_ ? source_->disk().historyKey() : std::string();
    // Another disk's files go at once; this disk's stay until the store has been asked again.
    if (disk.empty() || disk != unreadableSnapshotsDisk_) {
        unreadableSnapshotsDisk_.clear();
        setUnreadableSnapshots({});
    }
    if (disk.empty()) return;
    // Listing the source folder waits for the disk: a worker asks a frozen copy of the store.
    const QPointer<AppModel> self(this);
    const std::int64_t generation = changesGeneration_;
    changesWork_ = BackgroundWork::run<std::vector<std::string>>(
        WorkPriority::userInitiated, this,
        std::function<std::vector<std::string>()>([frozen = history_->readingCopy(), disk] {
            return frozen->unreadableFiles(sablemere::HistorySource{disk, ""});
        }),
        std::function<void(std::vector<std::string>)>([self, generation, disk](std::vector<std::string> files) {
            if (!self || self->changesGeneration_ != generation) return;
            self->changesWork_ = {};
            self->unreadableSnapshotsDisk_ = disk;
            self->setUnreadableSnapshots(std::move(files));
        }));
}

namespace {

using DiskKeys = std::vector<std::pair<std::string, std::string>>;

std::map<std::string, sablemere::VolumeTimeline> readTimelines(const sablemere::HistoryStore& store,
                                                               const DiskKeys& disks,
                                                               const sablemere::Calendar& calendar) {
    std::map<std::string, sablemere::VolumeTimeline> timelines;
    for (const auto& [path, key] : disks) {
        const auto measurements = store.volumeMeasurements(key);
        if (measurements.empty()) continue;
        timelines.emplace(path, sablemere::VolumeTimeline(measurements, calendar));
    }
    return timelines;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> AppModel::listedDiskKeys() const {
    DiskKeys keys;
    keys.reserve(disks_->volumes().size());
    for (const auto& volume : disks_->volumes()) keys.emplace_back(volume.url.fileSystemPath(), volume.historyKey());
    return keys;
}

void AppModel::reloadVolumeTimelines() {
    sablemere::assertMainThread("AppModel::reloadVolumeTimelines");
    // What this reads is newer than any read under way.
    ++timelinesGeneration_;
    timelinesWork_.cancel();
    timelinesWork_ = {};
    timelineKeys_ = listedDiskKeys();
    setVolumeTimelines(history_ ? readTimelines(*history_, timelineKeys_, environment_.calendar)
                                : std::map<std::string, sablemere::VolumeTimeline>{});
}

void AppModel::loadVolumeTimelines() {
    sablemere::assertMainThread("AppModel::loadVolumeTimelines");
    const auto generation = ++timelinesGeneration_;
    timelinesWork_.cancel();
    timelineKeys_ = listedDiskKeys();
    if (!history_) {
        timelinesWork_ = {};
        setVolumeTimelines({});
        return;
    }
    const QPointer<AppModel> self(this);
    timelinesWork_ = BackgroundWork::run<std::map<std::string, sablemere::VolumeTimeline>>(
        WorkPriority::userInitiated, this,
        std::function<std::map<std::string, sablemere::VolumeTimeline>()>(
            [frozen = history_->readingCopy(), keys = timelineKeys_, calendar = environment_.calendar] {
                return readTimelines(*frozen, keys, calendar);
            }),
        std::function<void(std::map<std::string, sablemere::VolumeTimeline>)>(
            [self, generation](std::map<std::string, sablemere::VolumeTimeline> timelines) {
                if (!self || self->timelinesGeneration_ != generation) return;
                self->timelinesWork_ = {};
                self->setVolumeTimelines(std::move(timelines));
            }));
}

std::optional<sablemere::VolumeTimeline> AppModel::currentVolumeTimeline() const {
    sablemere::assertMainThread("AppModel::currentVolumeTimeline");
    if (!source_ || source_->scope().kind == sablemere::SourceKind::folder) return std::nullopt;
    const std::string diskPath = source_->disk().url.fileSystemPath();
    const auto& volumes = disks_->volumes();
    const bool listed = std::any_of(volumes.begin(), volumes.end(),
                                    [&](const VolumeEntry& volume) { return volume.url.fileSystemPath() == diskPath; });
    if (!listed) return std::nullopt;
    const auto found = volumeTimelines_.find(diskPath);
    if (found == volumeTimelines_.end() || !found->second.hasEnoughPoints()) return std::nullopt;
    return found->second;
}

std::optional<sablemere::VolumeTimeline::Scale> AppModel::chartScale(const VolumeEntry& volume) const {
    const auto found = chartScales_.find(volume.historyKey());
    if (found == chartScales_.end()) return std::nullopt;
    return found->second;
}

void AppModel::setChartScale(std::optional<sablemere::VolumeTimeline::Scale> scale, const VolumeEntry& volume) {
    sablemere::assertMainThread("AppModel::setChartScale");
    auto scales = chartScales_;
    if (scale) {
        scales[volume.historyKey()] = *scale;
    } else {
        scales.erase(volume.historyKey());
    }
    setChartScales(std::move(scales));
    // Only this volume's scale is changed, in the dictionary as stored at the time of the write: another
    // process's scales, and ones a newer version wrote, stay. One that is not all texts counts as empty.
    const auto change = [scale, key = volume.historyKey()](const std::optional<nlohmann::json>& stored) {
        const auto isString = [](const nlohmann::json& value) { return value.is_string(); };
        const bool readable =
            stored && stored->is_object() && std::all_of(stored->begin(), stored->end(), isString);
        nlohmann::json dictionary = readable ? *stored : nlohmann::json::object();
        if (scale) {
            dictionary[key] = std::string(sablemere::VolumeTimeline::rawValue(*scale));
        } else {
            dictionary.erase(key);
        }
        return std::optional<nlohmann::json>(std::move(dictionary));
    };
    viewPreferenceWritten(preferences_.update("ChartScales", change).failure);
}

void AppModel::askToClearHistory() {
    sablemere::assertMainThread("AppModel::askToClearHistory");
    const std::int64_t bytes = history_ ? history_->storedBytes() + history_->volumeLogsBytes() : 0;
    const std::string size = sablemere::ByteFormat::string(bytes, TextLocale::current().numbers);
    setAlert(AppAlert::make("Clear the history of scans?",
                            "Ferrowind deletes what it kept of earlier scans (" + size +
                                "), including the record of each volume's space, so the next scan of each place has "
                                "nothing to compare with. Your files aren't touched.",
                            AppAlert::Action::clearHistory));
}

void AppModel::clearHistory() {
    sablemere::assertMainThread("AppModel::clearHistory");
    // Every write under way is dropped before it stores anything.
    ++historyWriteGeneration;
    setShowsChanges(false);
    if (!history_) return;
    if (auto removed = history_->removeAll(); !removed) {
        sablemere::log(sablemere::LogCategory::history, sablemere::LogLevel::error,
                       "history: clearing failed; what remains is shown again");
        return;
    }
    sablemere::log(sablemere::LogCategory::history, sablemere::LogLevel::notice,
                   "every snapshot and volume log was deleted at the user's request");
}

std::optional<std::string> AppModel::textForCopy() const {
    sablemere::assertMainThread("AppModel::textForCopy");
    if (!source_) return std::nullopt;
    const std::string folder = joinedPath(currentFolderComponents());
    if (showsChanges_ && historyChanges_ && historyChanges_->comparison) {
        return sablemere::SnapshotText::changes(*historyChanges_->comparison, folder, source_->displayName());
    }
    if (session_ && session_->snapshot()) {
        return sablemere::SnapshotText::listing(*session_->snapshot(), folder, source_->displayName());
    }
    return std::nullopt;
}

void AppModel::loadDatedListing() {
    sablemere::assertMainThread("AppModel::loadDatedListing");
    const auto tree = this->tree();
    if (!tree || !session_) return;
    const auto folder = navigator_->currentRoot();
    if (folder.rawValue < 0 || folder.rawValue >= tree->nodeCount()) return;
    const std::string path = joinedPath(currentFolderComponents());
    if (session_->datedListing() && session_->datedListing()->first == path) return;

    const auto url = tree->url(folder);
    std::unordered_map<std::string, std::int64_t> knownSizes;
    std::unordered_set<std::string> knownNames;
    for (const auto child : tree->children(folder)) {
        if (!sablemere::isFolderLike(tree->kind(child))) continue;
        knownSizes.emplace(std::string(tree->name(child)), tree->allocated(child));
        knownNames.emplace(tree->name(child));
    }
    using Entries = std::vector<sablemere::LiveEntry>;
    const QPointer<AppModel> self(this);
    const QPointer<ResultSession> session(session_.get());
    auto task = BackgroundWork::run<Entries>(
        WorkPriority::userInitiated, this,
        [tree, folder, url, knownSizes = std::move(knownSizes), knownNames = std::move(knownNames)]() -> Entries {
            auto listed = sablemere::FolderListing().entries(url, knownNames, tree.get(), folder);
            // An unreadable folder lists nothing; nothing is reported.
            if (!listed) return {};
            Entries entries = std::move(*listed);
            for (auto& entry : entries) {
                const auto known = knownSizes.find(entry.name);
                if (known == knownSizes.end()) continue;
                entry = sablemere::LiveEntry(entry.name, entry.kind, known->second, entry.modified, std::nullopt,
                                             std::nullopt, known->second, false, sablemere::NodeFlags{}, std::nullopt);
            }
            std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                // An entry without a date counts as the most distant past.
                if (!b.modified) return a.modified.has_value();
                return a.modified && *a.modified > *b.modified;
            });
            return entries;
        },
        [self, session, path](Entries entries) {
            if (!self || !session || self->session() != session.data()) return;
            if (joinedPath(self->currentFolderComponents()) != path) return;
            session->setDatedListing(ResultSession::Listing{path, std::move(entries)});
        });
    session_->addTask(std::move(task));
}

}  // namespace ferrowind
