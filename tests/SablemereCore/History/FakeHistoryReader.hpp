/*
 * Answers history queries from public members that a test fills in beforehand. Lookups by period
 * use a map with one shared fallback, while lookups by entry search the stored sources, first by
 * source and then by id. Periods asked for are recorded, so a test can also check which question
 * was put.
 */
#pragma once
// A history that answers from snapshots held in memory, for the history analysis tests.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/History/HistoryReader.hpp"

namespace sablemere::analysisfixture {

class FakeHistoryReader final : public HistoryReader {
public:
    // Keeps the entry apart from its snapshot, so a file can be listed and still fail to load.
    struct StoredEntry {
        HistoryEntry entry;
        /// None: the entry's file cannot be read.
        std::optional<Snapshot> snapshot;
    };
    struct StoredSource {
        HistorySource source;
        std::vector<StoredEntry> entries;
    };

    std::optional<Snapshot> current;
    /// The snapshot each period names; `earlier` for the periods not listed.
    std::map<HistoryPeriod, Snapshot> byPeriod;
    std::optional<Snapshot> earlier;
    std::vector<StoredSource> stored;
    std::vector<VolumeMeasurement> measurements;
    // Mutable because the lookup that fills it is const. There is no lock, so one reader must not
    // be asked from several threads at once.
    mutable std::vector<HistoryPeriod> periodsAsked;

    // The source is ignored: each place gets the same snapshot.
    std::optional<Snapshot> currentSnapshot(const HistorySource&) const override { return current; }

    // The period is recorded before the lookup, so one without an answer is recorded too. The date
    // plays no part.
    std::optional<Snapshot> snapshot(const HistorySource&, HistoryPeriod period, Date) const override {
        periodsAsked.push_back(period);
        if (const auto found = byPeriod.find(period); found != byPeriod.end()) return found->second;
        return earlier;
    }

    // Returns the stored sources whatever place is asked about, so a test stores just those that
    // should cover it.
    std::vector<HistorySource> sourcesCovering(const HistorySource&) const override {
        std::vector<HistorySource> sources;
        for (const auto& source : stored) sources.push_back(source.source);
        return sources;
    }

    std::vector<HistoryEntry> entries(const HistorySource& source) const override {
        std::vector<HistoryEntry> entries;
        for (const auto& candidate : stored) {
            if (!(candidate.source == source)) continue;
            for (const auto& stored : candidate.entries) entries.push_back(stored.entry);
        }
        return entries;
    }

    // The first entry with a matching id ends the search, even when its snapshot is empty. An
    // unreadable file and an unknown entry therefore both give nullopt.
    std::optional<Snapshot> snapshot(const HistorySource& source, const HistoryEntry& entry) const override {
        for (const auto& candidate : stored) {
            if (!(candidate.source == source)) continue;
            for (const auto& stored : candidate.entries) {
                if (stored.entry.id == entry.id) return stored.snapshot;
            }
        }
        return std::nullopt;
    }

    std::vector<VolumeMeasurement> volumeMeasurements(std::string_view) const override { return measurements; }
};

// The file name follows from the id: 7 gives "7.snap".
inline HistoryEntry entry(std::int64_t id, Date date) {
    HistoryEntry result;
    result.id = id;
    result.date = date;
    result.file = std::to_string(id) + ".snap";
    return result;
}

}  // namespace sablemere::analysisfixture
