#include "SablemereCore/History/AlertCheck.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include "SablemereCore/History/HistoryReader.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"

namespace sablemere::AlertCheck {

namespace {

using State = AlertReading::State;
using Shared = std::shared_ptr<const Snapshot>;

/// Where a reading takes the snapshots of a place from: copies from a reader of the history, or the shared
/// ones of a reader that holds whole decoded files.
struct Source {
    std::function<Shared(const HistorySource& place)> current;
    std::function<Shared(const HistorySource& place, HistoryPeriod period, Date reference)> dated;
};

Shared shared(std::optional<Snapshot> snapshot) {
    return snapshot ? std::make_shared<const Snapshot>(std::move(*snapshot)) : nullptr;
}

Source copying(const HistoryReader& reader) {
    return {[&reader](const HistorySource& place) { return shared(reader.currentSnapshot(place)); },
            [&reader](const HistorySource& place, HistoryPeriod period, Date reference) {
                return shared(reader.snapshot(place, period, reference));
            }};
}

Source sharing(const SharedDecodeReader& reader) {
    return {[&reader](const HistorySource& place) { return reader.sharedCurrentSnapshot(place); },
            [&reader](const HistorySource& place, HistoryPeriod period, Date reference) {
                return reader.sharedSnapshot(place, period, reference);
            }};
}

std::int64_t placeSize(const Snapshot& snapshot) { return snapshot.allocated().empty() ? 0 : snapshot.allocated()[0]; }

/// Whether the current scan left unread a place that yesterday's scan read, so that a size below the
/// threshold might only look that small.
bool mayBeTooSmall(const HistorySource& place, const Snapshot& current, const Source& history) {
    const Shared earlier = history.dated(place, HistoryPeriod::yesterday, current.date());
    if (!earlier || !(earlier->date() < current.date())) return false;
    // A place unread now is a folder whose contents the current scan did not read, as the comparison sees
    // the current snapshot: when the comparison keeps that snapshot as it is (the earlier scan read all that
    // the current one did) and no folder of it is unread, there is none, and the comparison of every folder
    // of two whole disks is spared.
    const bool keptAsItIs = current.nodeCount() == 0 ||
                            ScanCoverage::overlap(current.coverage(), earlier->coverage()).roots == current.coverage().roots;
    const auto& flags = current.flags();
    const bool anyUnread = std::any_of(flags.begin(), flags.end(),
                                       [](NodeFlags node) { return node.intersects(NodeFlags::contentsUnread); });
    if (keptAsItIs && !anyUnread) return false;
    // Not compared for want of room, it may be. The comparison's room goes back with it.
    const SnapshotReadingBudget::Turn::Step step;
    const std::optional<SnapshotComparison> comparison = SnapshotComparison::withinBudget(*earlier, current);
    return !comparison || comparison->hasPlacesUnreadNow();
}

/// Exceeded above the threshold; otherwise below, or unknown when the scan may have missed something.
AlertReading sizeReading(double value, double threshold, const HistorySource& place, const Snapshot& current,
                         const Source& history) {
    if (value > threshold) return AlertReading{State::exceeded, value, current.date(), std::nullopt};
    if (mayBeTooSmall(place, current, history)) return AlertReading::unknown();
    return AlertReading{State::below, value, current.date(), std::nullopt};
}

AlertReading diskUsedReading(std::int64_t percent, const std::optional<Disk>& disk, Date now) {
    const std::optional<double> used = disk ? disk->usedPercent() : std::nullopt;
    if (!used) return AlertReading::unknown();
    return AlertReading{*used > static_cast<double>(percent) ? State::exceeded : State::below, *used, now, std::nullopt};
}

/// The place's own change as `HistoryQueries::changes` measures it, from the snapshots as the source holds them:
/// the rest of what that query lists (the changes inside, the places that grew most) no rule reads.
AlertReading growthReading(const SpaceAlert::Condition::Growth& growth, const HistorySource& place,
                           const Source& history) {
    const Shared current = history.current(place);
    if (!current) return AlertReading::unknown();
    const Shared earlier = history.dated(place, growth.period, current->date());
    if (!earlier || !(earlier->date() < current->date())) return AlertReading::unknown();
    // The comparison's room goes back with it; what was read stays with the group's.
    const SnapshotReadingBudget::Turn::Step step;
    const std::optional<SnapshotComparison> comparison = SnapshotComparison::withinBudget(*earlier, *current);
    if (!comparison) return AlertReading::unknown();
    const PlaceChange change = comparison->change("");
    if (change.unknown) return AlertReading::unknown();
    State state = State::below;
    // A growth that may be the folders' own blocks, which only the later snapshot counts, is not notified as
    // the files' growth: it stays unknown until both ends of the period count them.
    const bool leavesOutFolderBlocks = comparison->countsFolderBlocksInOneOnly();
    if (change.bytes > growth.bytes) {
        state = change.isUncertain || leavesOutFolderBlocks ? State::unknown : State::exceeded;
    }
    return AlertReading{state, static_cast<double>(change.bytes), comparison->to(), comparison->from(),
                        leavesOutFolderBlocks};
}

}  // namespace

std::optional<double> Disk::usedPercent() const {
    if (total < 1) return std::nullopt;
    // In doubles: the difference of two damaged counts could leave the 64-bit range.
    return (static_cast<double>(total) - static_cast<double>(available)) / static_cast<double>(total) * 100.0;
}

namespace {

AlertReading readingFrom(const SpaceAlert::Condition& condition, const std::optional<HistorySource>& place,
                         const std::optional<Disk>& disk, const Source* history, Date now) {
    if (const auto* diskUsed = std::get_if<SpaceAlert::Condition::DiskUsed>(&condition.value)) {
        return diskUsedReading(diskUsed->percent, disk, now);
    }
    if (!place || !history) return AlertReading::unknown();
    if (const auto* growth = std::get_if<SpaceAlert::Condition::Growth>(&condition.value)) {
        return growthReading(*growth, *place, *history);
    }
    if (const auto* size = std::get_if<SpaceAlert::Condition::Size>(&condition.value)) {
        const Shared current = history->current(*place);
        if (!current) return AlertReading::unknown();
        return sizeReading(static_cast<double>(placeSize(*current)), static_cast<double>(size->bytes), *place,
                           *current, *history);
    }
    const auto& share = std::get<SpaceAlert::Condition::Share>(condition.value);
    if (!disk || disk->total < 1) return AlertReading::unknown();
    const Shared current = history->current(*place);
    if (!current) return AlertReading::unknown();
    const double percent = static_cast<double>(placeSize(*current)) / static_cast<double>(disk->total) * 100.0;
    return sizeReading(percent, static_cast<double>(share.percent), *place, *current, *history);
}

}  // namespace

AlertReading reading(const SpaceAlert::Condition& condition, const std::optional<HistorySource>& place,
                     const std::optional<Disk>& disk, const HistoryReader* history, Date now) {
    if (!history) return readingFrom(condition, place, disk, nullptr, now);
    const Source source = copying(*history);
    return readingFrom(condition, place, disk, &source, now);
}

AlertReading reading(const SpaceAlert::Condition& condition, const std::optional<HistorySource>& place,
                     const std::optional<Disk>& disk, const HistoryStore* store, Date now) {
    if (!store) return reading(condition, place, disk, static_cast<const HistoryReader*>(nullptr), now);
    const HistoryStoreReader history(*store);
    return reading(condition, place, disk, &history, now);
}

std::optional<std::vector<AlertReading>> readings(const std::vector<Measure>& rules,
                                                  const std::shared_ptr<const HistoryStore>& store,
                                                  const std::vector<SharedDecodeReader::KnownFile>& known, Date now,
                                                  ParallelPass& pass, std::stop_token stop) {
    std::vector<AlertReading> result(rules.size(), AlertReading::unknown());
    // The snapshots a group of rules reads are held together until the group is measured: within a turn, so that
    // no other work holding snapshots waits for them while they wait for it. A rule whose snapshots do not fit
    // beside what the process keeps reads unknown.
    const SnapshotReadingBudget::Turn turn(SnapshotReadingCost::Use::compare, stop);
    // A volume's places read only that volume's files, so the rules are measured a few disks at a time.
    std::map<std::string, std::vector<std::size_t>> byVolume;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Measure& rule = rules[i];
        if (!store || !rule.place || std::holds_alternative<SpaceAlert::Condition::DiskUsed>(rule.condition.value)) {
            result[i] = reading(rule.condition, rule.place, rule.disk, store.get(), now);
        } else {
            byVolume[rule.place->volume].push_back(i);
        }
    }
    // What every rule reads first: the current snapshot, and a growth rule's snapshot of its period.
    // Yesterday's, which a size rule reads only below its limit, comes when asked.
    const auto question = [&](std::size_t i) {
        const auto* growth = std::get_if<SpaceAlert::Condition::Growth>(&rules[i].condition.value);
        return SharedDecodeReader::Question{*rules[i].place, growth ? std::optional(growth->period) : std::nullopt};
    };
    // Disks are taken together while their files to decode first fit the pass's threads (one disk at least):
    // the files are decoded side by side, and no more of them are held at once than there are threads to
    // decode them, unless one disk's rules read more. What was decoded for some disks is let go before the next.
    struct Group {
        std::vector<std::size_t> members;
        std::vector<SharedDecodeReader::Question> questions;
        std::size_t files = 0;
    };
    std::vector<Group> groups;
    const SharedDecodeReader planner(store, known);
    for (const auto& [volume, members] : byVolume) {
        std::vector<SharedDecodeReader::Question> questions;
        for (const std::size_t i : members) questions.push_back(question(i));
        const std::size_t files = planner.filesToDecode(questions);
        if (groups.empty() || groups.back().files + files > static_cast<std::size_t>(pass.threads())) groups.emplace_back();
        Group& group = groups.back();
        group.members.insert(group.members.end(), members.begin(), members.end());
        group.questions.insert(group.questions.end(), questions.begin(), questions.end());
        group.files += files;
    }
    for (const Group& group : groups) {
        if (stop.stop_requested()) return std::nullopt;
        // What the group's reader decodes is given back once the group is measured and the reader dropped.
        const SnapshotReadingBudget::Turn::Step step;
        // Rules read sizes and compare places, nothing else a file holds.
        const SharedDecodeReader history(store, known, Snapshot::Columns::sizes);
        history.decodeAhead(group.questions, pass, stop);
        SnapshotReadingBudget::Turn* const within = SnapshotReadingBudget::Turn::current(SnapshotReadingBudget::process());
        SnapshotReadingBudget::Turn::Step* const inStep =
            SnapshotReadingBudget::Turn::Step::current(SnapshotReadingBudget::process());
        pass.run(group.members.size(), [&](std::size_t k) {
            // A rule may read a file the reader has not decoded yet (a size rule's yesterday): on the pass's
            // thread, for this group.
            const SnapshotReadingBudget::Turn::Joined joined(within, inStep);
            if (stop.stop_requested()) return;
            const Measure& rule = rules[group.members[k]];
            // The snapshots of a whole source are read as decoded, without a copy each.
            const Source source = sharing(history);
            result[group.members[k]] = readingFrom(rule.condition, rule.place, rule.disk, &source, now);
        });
    }
    if (stop.stop_requested()) return std::nullopt;
    return result;
}

Announcement rulesToNotify(const std::map<std::string, AlertReading>& readings, const std::set<std::string>& announced) {
    Announcement result;
    for (const std::string& id : announced) {
        if (readings.contains(id)) result.announced.insert(id);
    }
    // The map walks the identifiers' texts in ascending order.
    for (const auto& [id, reading] : readings) {
        switch (reading.state) {
            case State::exceeded:
                if (result.announced.insert(id).second) result.toAnnounce.push_back(id);
                break;
            case State::below: result.announced.erase(id); break;
            case State::unknown: break;
        }
    }
    return result;
}

}  // namespace sablemere::AlertCheck
