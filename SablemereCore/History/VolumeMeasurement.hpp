#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

/// One capacity reading of a volume, stored as one line of the volume's log.
struct VolumeMeasurement {
    Date date;
    std::int64_t total = 0;
    std::int64_t available = 0;
    /// The allocated bytes a scan of the whole volume found; none for a partial scan.
    std::optional<std::int64_t> scanned;

    /// `total` minus `available`, held at the 64-bit range for readings of a damaged log.
    std::int64_t used() const;

    /// Unix seconds rounded down, total, available and scanned (empty when none), tab-separated, with the
    /// final line feed.
    std::string logLine() const;
    /// A reading from one line without its line feed: none unless the first three fields are decimal
    /// integers; a fourth field that is not one reads as no scanned value; further fields are ignored.
    static std::optional<VolumeMeasurement> fromLogLine(std::string_view line);

    /// An optional sign and one or more digits, nothing else, within the signed 64-bit range.
    static std::optional<std::int64_t> decimalInteger(std::string_view text);

    friend bool operator==(const VolumeMeasurement&, const VolumeMeasurement&) = default;
};

}  // namespace sablemere
