/*
 * Answers the history analysis by passing each read to the `HistoryStore` given at construction;
 * the reader keeps only a const reference, so the store must outlive it.
 */
#include "SablemereCore/History/HistoryReader.hpp"

#include "SablemereCore/History/HistoryStore.hpp"

namespace sablemere {

std::optional<Snapshot> HistoryStoreReader::currentSnapshot(const HistorySource& place) const {
    return store_.currentSnapshot(place);
}

std::optional<Snapshot> HistoryStoreReader::snapshot(const HistorySource& place, HistoryPeriod period,
                                                     Date reference) const {
    return store_.snapshot(place, period, reference);
}

std::vector<HistorySource> HistoryStoreReader::sourcesCovering(const HistorySource& place) const {
    return store_.sourcesCovering(place);
}

std::vector<HistoryEntry> HistoryStoreReader::entries(const HistorySource& source) const {
    return store_.entries(source);
}

std::optional<Snapshot> HistoryStoreReader::snapshot(const HistorySource& source, const HistoryEntry& entry) const {
    // An entry whose file is gone or damaged is passed over by every caller alike.
    auto result = store_.snapshot(source, entry);
    // A failed read ends here as an empty optional, so callers can skip the entry but cannot learn
    // from the return value why it failed.
    if (!result) return std::nullopt;
    // `result` is a local not used again, so its snapshot is moved out instead of copied.
    return std::move(*result);
}

std::vector<VolumeMeasurement> HistoryStoreReader::volumeMeasurements(std::string_view volumeKey) const {
    return store_.volumeMeasurements(volumeKey);
}

}  // namespace sablemere
