#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "SablemereCore/History/HistoryEntry.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"

namespace sablemere {

class HistoryStore;

/// What the history analysis reads of the history store, and nothing more: entries, snapshots and
/// volume readings. The queries and alert checks take it so that tests can hand in a fake.
class HistoryReader {
public:
    virtual ~HistoryReader() = default;

    /// The place as the newest current snapshot that holds it shows it, cut down to the place.
    virtual std::optional<Snapshot> currentSnapshot(const HistorySource& place) const = 0;
    /// The place as the dated snapshot that stands for the start of the period before `reference` shows it.
    virtual std::optional<Snapshot> snapshot(const HistorySource& place, HistoryPeriod period, Date reference) const = 0;
    /// The stored sources that hold the place, the most specific first.
    virtual std::vector<HistorySource> sourcesCovering(const HistorySource& place) const = 0;
    /// The dated entries of a stored source, oldest first.
    virtual std::vector<HistoryEntry> entries(const HistorySource& source) const = 0;
    /// The snapshot of one entry of a stored source; none when it cannot be read.
    virtual std::optional<Snapshot> snapshot(const HistorySource& source, const HistoryEntry& entry) const = 0;
    /// Every reading logged for a volume, in the log's order.
    virtual std::vector<VolumeMeasurement> volumeMeasurements(std::string_view volumeKey) const = 0;
};

/// The history store as a `HistoryReader`.
class HistoryStoreReader final : public HistoryReader {
public:
    explicit HistoryStoreReader(const HistoryStore& store) : store_(store) {}

    std::optional<Snapshot> currentSnapshot(const HistorySource& place) const override;
    std::optional<Snapshot> snapshot(const HistorySource& place, HistoryPeriod period, Date reference) const override;
    std::vector<HistorySource> sourcesCovering(const HistorySource& place) const override;
    std::vector<HistoryEntry> entries(const HistorySource& source) const override;
    std::optional<Snapshot> snapshot(const HistorySource& source, const HistoryEntry& entry) const override;
    std::vector<VolumeMeasurement> volumeMeasurements(std::string_view volumeKey) const override;

private:
    const HistoryStore& store_;
};

}  // namespace sablemere
