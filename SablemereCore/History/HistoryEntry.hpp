#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

/// One stored snapshot file of a source: its current snapshot or one of its dated snapshots.
struct HistoryEntry {
    /// Unique in the whole store; never reused.
    std::int64_t id = 0;
    /// The date of the scan.
    Date date;
    /// Allocated bytes of the snapshot's root.
    std::int64_t total = 0;
    std::optional<std::int64_t> volumeTotal;
    std::optional<std::int64_t> volumeAvailable;
    /// Thinning and the size limit pass over a kept dated snapshot.
    bool isKept = false;
    std::optional<std::string> note;
    /// "current.snap", or the decimal id and ".snap".
    std::string file;
    /// Size of that file.
    std::int64_t bytes = 0;
    std::optional<bool> outOfDate;
    /// Unreadable items of the scan, as the saving caller passed them.
    std::optional<std::int64_t> issueCount;
    std::optional<bool> hasAllowableIssues;
    std::optional<std::vector<std::string>> outOfDatePaths;

    /// Known to differ from the disk now: marked so, or with paths recorded as out of date.
    bool isOutOfDate() const;

    /// Absent optional fields are left out.
    nlohmann::json toJSON() const;
    /// None when a required member is missing, null or mistyped, or an optional one mistyped.
    static std::optional<HistoryEntry> fromJSON(const nlohmann::json& value, std::string* failure = nullptr);

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

}  // namespace sablemere
