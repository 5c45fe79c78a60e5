/*
 * Writes and reads an entry as one flat JSON object, whose member names must stay the same in
 * `toJSON` and `fromJSON`, and tells from two optional fields whether the entry is out of date.
 */
#include "SablemereCore/History/HistoryEntry.hpp"

#include <nlohmann/json.hpp>

#include "SablemereCore/History/HistoryJSONReader.hpp"

namespace sablemere {

// Either sign is enough: a flag of false with one recorded path still gives true, while an absent
// flag with an empty list gives false.
bool HistoryEntry::isOutOfDate() const {
    return outOfDate.value_or(false) || (outOfDatePaths && !outOfDatePaths->empty());
}

nlohmann::json HistoryEntry::toJSON() const {
    nlohmann::json object{
        {"id", id}, {"date", date.secondsSinceReferenceDate}, {"total", total}, {"isKept", isKept},
        {"file", file}, {"bytes", bytes},
    };
    if (volumeTotal) object["volumeTotal"] = *volumeTotal;
    if (volumeAvailable) object["volumeAvailable"] = *volumeAvailable;
    if (note) object["note"] = *note;
    if (outOfDate) object["outOfDate"] = *outOfDate;
    if (issueCount) object["issueCount"] = *issueCount;
    if (hasAllowableIssues) object["hasAllowableIssues"] = *hasAllowableIssues;
    if (outOfDatePaths) object["outOfDatePaths"] = *outOfDatePaths;
    return object;
}

std::optional<HistoryEntry> HistoryEntry::fromJSON(const nlohmann::json& value, std::string* failure) {
    HistoryJSONReader reader(value);
    HistoryEntry entry;
    entry.id = reader.int64("id");
    entry.date = reader.date("date");
    entry.total = reader.int64("total");
    entry.volumeTotal = reader.optionalInt64("volumeTotal");
    entry.volumeAvailable = reader.optionalInt64("volumeAvailable");
    entry.isKept = reader.boolean("isKept");
    entry.note = reader.optionalString("note");
    entry.file = reader.string("file");
    entry.bytes = reader.int64("bytes");
    entry.outOfDate = reader.optionalBoolean("outOfDate");
    entry.issueCount = reader.optionalInt64("issueCount");
    entry.hasAllowableIssues = reader.optionalBoolean("hasAllowableIssues");
    entry.outOfDatePaths = reader.optionalStrings("outOfDatePaths");
    // Checked once, after all members were asked for. Until then `entry` may be half filled, so it
    // must not be used earlier; on failure it is dropped, and on success `failure` is left
    // untouched.
    if (!reader.ok()) {
        if (failure) *failure = reader.failure();
        return std::nullopt;
    }
    return entry;
}

}  // namespace sablemere
