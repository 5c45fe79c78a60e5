#include "SablemereCore/History/AlertCheck.hpp"

#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistoryReader.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"

namespace sablemere::AlertCheck {

namespace {

using State = AlertReading::State;

std::int64_t placeSize(const Snapshot& snapshot) { return snapshot.allocated().empty() ? 0 : snapshot.allocated()[0]; }

/// Whether the current scan left unread a place that yesterday's scan read, so that a size below the
/// threshold might only look that small.
bool mayBeTooSmall(const HistorySource& place, const Snapshot& current, const HistoryReader& history) {
    const std::optional<Snapshot> earlier = history.snapshot(place, HistoryPeriod::yesterday, current.date());
    if (!earlier || !(earlier->date() < current.date())) return false;
    return SnapshotComparison(*earlier, current).hasPlacesUnreadNow();
}

/// Exceeded above the threshold; otherwise below, or unknown when the scan may have missed something.
AlertReading sizeReading(double value, double threshold, const HistorySource& place, const Snapshot& current,
                         const HistoryReader& history) {
    if (value > threshold) return AlertReading{State::exceeded, value, current.date(), std::nullopt};
    if (mayBeTooSmall(place, current, history)) return AlertReading::unknown();
    return AlertReading{State::below, value, current.date(), std::nullopt};
}

AlertReading diskUsedReading(std::int64_t percent, const std::optional<Disk>& disk, Date now) {
    const std::optional<double> used = disk ? disk->usedPercent() : std::nullopt;
    if (!used) return AlertReading::unknown();
    return AlertReading{*used > static_cast<double>(percent) ? State::exceeded : State::below, *used, now, std::nullopt};
}

AlertReading growthReading(const SpaceAlert::Condition::Growth& growth, const HistorySource& place,
                           const HistoryReader& history) {
    const std::optional<HistoryQueries::Changes> changes =
        HistoryQueries::changes(place, growth.period, history, 0, HistoryQueries::TypeBreakdown::skip);
    if (!changes || changes->change.unknown) return AlertReading::unknown();
    const std::int64_t bytes = changes->change.bytes;
    State state = State::below;
    if (bytes > growth.bytes) state = changes->change.isUncertain ? State::unknown : State::exceeded;
    return AlertReading{state, static_cast<double>(bytes), changes->to, changes->from};
}

}  // namespace

std::optional<double> Disk::usedPercent() const {
    if (total < 1) return std::nullopt;
    // In doubles: the difference of two damaged counts could leave the 64-bit range.
    return (static_cast<double>(total) - static_cast<double>(available)) / static_cast<double>(total) * 100.0;
}

AlertReading reading(const SpaceAlert::Condition& condition, const std::optional<HistorySource>& place,
                     const std::optional<Disk>& disk, const HistoryReader* history, Date now) {
    if (const auto* diskUsed = std::get_if<SpaceAlert::Condition::DiskUsed>(&condition.value)) {
        return diskUsedReading(diskUsed->percent, disk, now);
    }
    if (!place || !history) return AlertReading::unknown();
    if (const auto* growth = std::get_if<SpaceAlert::Condition::Growth>(&condition.value)) {
        return growthReading(*growth, *place, *history);
    }
    if (const auto* size = std::get_if<SpaceAlert::Condition::Size>(&condition.value)) {
        const std::optional<Snapshot> current = history->currentSnapshot(*place);
        if (!current) return AlertReading::unknown();
        return sizeReading(static_cast<double>(placeSize(*current)), static_cast<double>(size->bytes), *place,
                           *current, *history);
    }
    const auto& share = std::get<SpaceAlert::Condition::Share>(condition.value);
    if (!disk || disk->total < 1) return AlertReading::unknown();
    const std::optional<Snapshot> current = history->currentSnapshot(*place);
    if (!current) return AlertReading::unknown();
    const double percent = static_cast<double>(placeSize(*current)) / static_cast<double>(disk->total) * 100.0;
    return sizeReading(percent, static_cast<double>(share.percent), *place, *current, *history);
}

AlertReading reading(const SpaceAlert::Condition& condition, const std::optional<HistorySource>& place,
                     const std::optional<Disk>& disk, const HistoryStore* store, Date now) {
    if (!store) return reading(condition, place, disk, static_cast<const HistoryReader*>(nullptr), now);
    const HistoryStoreReader history(*store);
    return reading(condition, place, disk, &history, now);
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
