// Thinning a source by age and trimming the whole store to its byte limit.
#include <algorithm>
#include <unordered_set>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {
namespace {

/// The calendar period an entry stands for: a day, a week of a week-numbering year, or a month.
struct ThinningKey {
    char kind = 'd';
    int year = 0;
    int first = 0;
    int second = 0;

    std::uint64_t packed() const {
        return (std::uint64_t{static_cast<unsigned char>(kind)} << 56) |
               (std::uint64_t{static_cast<std::uint32_t>(year)} << 16) |
               (std::uint64_t{static_cast<std::uint8_t>(first)} << 8) | static_cast<std::uint8_t>(second);
    }

    std::string text() const {
        std::string out(1, kind);
        out += std::to_string(year);
        out += '-';
        out += std::to_string(first);
        if (kind == 'd') {
            out += '-';
            out += std::to_string(second);
        }
        return out;
    }
};

ThinningKey thinningKeyOf(Date date, std::int32_t today, const Calendar& calendar) {
    const std::int64_t age = std::int64_t{today} - calendar.dayNumber(date);
    const Calendar::DateComponents parts = calendar.components(date);
    if (age <= HistoryStore::dailyAgeLimit) return {'d', parts.year, parts.month, parts.day};
    if (age <= HistoryStore::weeklyAgeLimit) {
        const int week = calendar.weekOfYear(date);
        // Early January days can belong to the last week of the year before, late December days to the
        // first week of the next.
        int weekYear = parts.year;
        if (parts.month == 1 && week >= 52) --weekYear;
        if (parts.month == 12 && week == 1) ++weekYear;
        return {'w', weekYear, week, 0};
    }
    return {'m', parts.year, parts.month, 0};
}

}  // namespace

std::string HistoryStore::thinningKey(Date date, Date today) const {
    return thinningKeyOf(date, calendar_.dayNumber(today), calendar_).text();
}

auto HistoryStore::thin(SourceRecord& record) const -> std::vector<RemovedFile> {
    const std::int32_t today = calendar_.dayNumber(calendar_.startOfDay(now_()));
    std::vector<const HistoryEntry*> ordered;
    ordered.reserve(record.entries.size());
    for (const HistoryEntry& entry : record.entries) ordered.push_back(&entry);
    std::stable_sort(ordered.begin(), ordered.end(), [](const HistoryEntry* a, const HistoryEntry* b) {
        if (a->date != b->date) return a->date < b->date;
        return a->id < b->id;
    });

    std::unordered_set<std::uint64_t> seen;
    std::unordered_set<std::int64_t> removedIDs;
    for (const HistoryEntry* entry : ordered) {
        // A kept entry neither stays by a key nor takes one from the others.
        if (entry->isKept) continue;
        if (!seen.insert(thinningKeyOf(entry->date, today, calendar_).packed()).second) removedIDs.insert(entry->id);
    }
    if (removedIDs.empty()) return {};

    std::vector<RemovedFile> removed;
    std::erase_if(record.entries, [&](const HistoryEntry& entry) {
        if (!removedIDs.contains(entry.id)) return false;
        removed.push_back({record.folder, entry.file});
        return true;
    });
    return removed;
}

std::int64_t HistoryStore::storedBytes(const Index& index) {
    std::int64_t total = 0;
    for (const SourceRecord& record : index.sources) {
        for (const HistoryEntry& entry : record.entries) total = saturatingAdd(total, entry.bytes);
        if (record.current) total = saturatingAdd(total, record.current->bytes);
    }
    return total;
}

auto HistoryStore::trimToSizeLimit(Index& index, std::int64_t sparing) const -> std::vector<RemovedFile> {
    // Summed wide, so that counts of a hand-edited index cannot wrap or stick at the 64-bit limit.
    __int128 stored = 0;
    for (const SourceRecord& record : index.sources) {
        for (const HistoryEntry& entry : record.entries) stored += entry.bytes;
        if (record.current) stored += record.current->bytes;
    }
    if (stored <= sizeLimit_) return {};

    struct Candidate {
        std::int64_t id;
        std::uint32_t record;
        std::uint32_t entry;
    };
    std::vector<Candidate> candidates;
    // Per record, its entries' positions ordered by id, to find every entry of one id at once.
    std::vector<std::vector<std::pair<std::int64_t, std::uint32_t>>> byID(index.sources.size());
    for (std::size_t r = 0; r < index.sources.size(); ++r) {
        const auto& entries = index.sources[r].entries;
        byID[r].reserve(entries.size());
        for (std::size_t e = 0; e < entries.size(); ++e) {
            byID[r].emplace_back(entries[e].id, static_cast<std::uint32_t>(e));
            if (entries[e].isKept || entries[e].id == sparing) continue;
            candidates.push_back({entries[e].id, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(e)});
        }
        std::sort(byID[r].begin(), byID[r].end());
    }
    // Lowest id first; of equal ids the one found first in index order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.id < b.id; });

    std::vector<std::vector<bool>> gone(index.sources.size());
    std::vector<RemovedFile> removed;
    for (const Candidate& candidate : candidates) {
        if (stored <= sizeLimit_) break;
        SourceRecord& record = index.sources[candidate.record];
        std::vector<bool>& marks = gone[candidate.record];
        if (marks.empty()) marks.assign(record.entries.size(), false);
        if (marks[candidate.entry]) continue;
        // Removing an entry takes every entry of its id out of the record, as the plain removal does.
        const auto& positions = byID[candidate.record];
        auto it = std::lower_bound(positions.begin(), positions.end(), std::pair{candidate.id, std::uint32_t{0}});
        for (; it != positions.end() && it->first == candidate.id; ++it) {
            if (marks[it->second]) continue;
            marks[it->second] = true;
            const HistoryEntry& entry = record.entries[it->second];
            stored -= entry.bytes;
            removed.push_back({record.folder, entry.file});
        }
    }
    for (std::size_t r = 0; r < index.sources.size(); ++r) {
        if (gone[r].empty()) continue;
        auto& entries = index.sources[r].entries;
        std::size_t kept = 0;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (!gone[r][e]) {
                if (kept != e) entries[kept] = std::move(entries[e]);
                ++kept;
            }
        }
        entries.resize(kept);
    }
    return removed;
}

}  // namespace sablemere
