/*
 * Works out how much each disk changed between two of its snapshots and hands the result to the
 * tray. refresh() picks the snapshot pairs, compares them and publishes one DiskChanges per disk
 * through setDisks. menuBarDisks() reads no snapshots: it joins the published list to the volumes
 * present now, by mount path. Finished comparisons stay in comparisonCache_ from one refresh to
 * the next, so a pair of snapshots already compared is not read again.
 */
#include "Ferrowind/MenuBar/DailyScans.hpp"

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

#include <algorithm>

namespace ferrowind {
namespace {

// The empty path asks for the change of the whole disk. An unknown change becomes no value rather
// than zero, so that it is not mistaken for a disk that stayed the same.
std::optional<DiskChanges::Change> wholeDiskChange(const sablemere::SnapshotComparison& comparison) {
    const sablemere::PlaceChange change = comparison.change("");
    if (change.unknown) return std::nullopt;
    return DiskChanges::Change{change.bytes, comparison.from(), change.isUncertain};
}

/// The disks whose changes the tray tells: the daily ones, and the disk images that are listed, which the
/// daily pass leaves to the user's own scans but whose snapshots are theirs all the same.
std::vector<VolumeEntry> summarisedVolumes(const Disks& disks) {
    std::vector<VolumeEntry> volumes;
    for (const auto& volume : disks.volumes()) {
        if (!volume.unsupportedReason && disks.hasWholeDiskAccess(volume)) volumes.push_back(volume);
    }
    return volumes;
}

}  // namespace

void DailyScans::refresh() {
    sablemere::assertMainThread("DailyScans::refresh");
    const auto store = model_ ? model_->history() : nullptr;
    // The summaries serve the tray item as well as the daily pass, so either switch keeps them
    // going. With both off, or without a history, the published lists and the cache are emptied,
    // and switching on again compares afresh.
    if ((!isEnabled_ && !showsMenuBarItem_) || !store) {
        setDisks({});
        setWaitingDisks({});
        comparisonCache_.clear();
        return;
    }
    std::vector<std::string> waiting;
    // Only the daily pass waits for the user, so with daily scans off the list is published empty
    // even while the tray item is shown.
    if (isEnabled_) {
        for (const auto& volume : dailyVolumes()) {
            if (waitsForUser(volume)) waiting.push_back(volume.name);
        }
    }
    setWaitingDisks(std::move(waiting));

    // Filled only with the pairs this refresh uses, then put in place of comparisonCache_ at the
    // end, so pairs that are no longer selected drop out and the cache does not grow with the
    // history.
    std::map<std::string, Compared> cache;
    std::vector<DiskChanges> summaries;
    // On the GUI thread the readings never wait: one that does not fit beside the snapshots held now is
    // refused, its change left unknown until a later refresh reads it.
    const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compare);
    for (const auto& volume : summarisedVolumes(model_->disks())) {
        const sablemere::HistorySource disk{volume.historyKey(), ""};
        const auto current = store->currentEntry(disk);
        // A disk without a snapshot gets no summary; menuBarDisks() still lists it, with its
        // change left unset.
        if (!current) continue;
        auto comparisonFor = [&](sablemere::HistoryPeriod period) -> std::optional<Compared> {
            const auto older = store->selectedEntries(disk, period, current->date);
            // The older snapshot must be strictly earlier. A disk with a single snapshot therefore
            // has no change, instead of a change of zero from comparing it with itself.
            if (!older || !(older->date < current->date)) return std::nullopt;
            // Snapshots 12 and 15 of disk D give the key "D 12 15". When yesterday and the month
            // select the same older snapshot, the second call finds the first one's result under
            // this key.
            const std::string key = disk.volume + " " + std::to_string(older->id) + " " + std::to_string(current->id);
            if (auto found = cache.find(key); found != cache.end()) return found->second;
            Compared compared;
            if (auto kept = comparisonCache_.find(key); kept != comparisonCache_.end()) {
                compared = kept->second;
            } else {
                // Both snapshots and their comparison are dropped before the next are read.
                const sablemere::SnapshotReadingBudget::Turn::Step step;
                auto before = readSnapshot(*store, disk, *older);
                // A failed or refused reading returns before anything is cached, so the next
                // refresh tries this pair again.
                if (!before) return std::nullopt;
                auto after = readSnapshot(*store, disk, *current);
                if (!after) return std::nullopt;
                const auto comparison = sablemere::SnapshotComparison::withinBudget(*before, *after);
                if (!comparison) return std::nullopt;
                // Only these few results outlive the block; both snapshots are released at its
                // end.
                compared = Compared{wholeDiskChange(*comparison), comparison->grewMost("", 3), comparison->from()};
            }
            cache.emplace(key, compared);
            return compared;
        };
        const auto day = comparisonFor(sablemere::HistoryPeriod::yesterday);
        const auto month = comparisonFor(sablemere::HistoryPeriod::month);

        DiskChanges summary;
        summary.volume = volume;
        summary.scannedAt = current->date;
        if (day) summary.day = day->change;
        if (month) summary.month = month->change;
        // The month is preferred whenever its comparison exists, even if its whole-disk change is
        // unknown. Places and start date come from the same comparison, so the date shown fits the
        // places.
        if (const auto& hotspots = month ? month : day) {
            summary.hotspots = hotspots->grewMost;
            summary.hotspotsSince = hotspots->from;
        }
        summaries.push_back(std::move(summary));
    }
    comparisonCache_ = std::move(cache);
    setDisks(std::move(summaries));
}

std::vector<sablemere::MenuBarDisk> DailyScans::menuBarDisks(const std::vector<sablemere::SpaceAlert>& exceeded) const {
    std::vector<sablemere::MenuBarDisk> result;
    if (!model_) return result;
    const Disks& disks = model_->disks();
    for (const auto& volume : disks.volumes()) {
        if (volume.unsupportedReason) continue;
        const std::string path = volume.url.fileSystemPath();
        sablemere::MenuBarDisk disk;
        disk.id = volume.volumeUUID.value_or(path);
        disk.name = volume.name;
        disk.isDiskImage = volume.isDiskImage;
        disk.capacity = volume.totalBytes;
        disk.available = volume.availableBytes;
        // The summaries date from the last refresh, while the volumes are the current ones. A disk
        // with no summary, or with no day change, keeps its default change.
        const auto summary = std::find_if(disks_.begin(), disks_.end(),
                                          [&path](const DiskChanges& changes) { return changes.volume.url.fileSystemPath() == path; });
        if (summary != disks_.end() && summary->day) {
            disk.change = summary->day->bytes;
            disk.changeIsUncertain = summary->day->isUncertain;
        }
        // Only a rule on used disk space set at exactly this mount path marks the disk; an
        // exceeded rule on a folder inside it does not.
        disk.isAlerted = std::any_of(exceeded.begin(), exceeded.end(), [&path](const sablemere::SpaceAlert& rule) {
            return rule.condition.isDiskUsed() && rule.path == path;
        });
        disk.number = disks.number(volume);
        result.push_back(std::move(disk));
    }
    return result;
}

}  // namespace ferrowind
