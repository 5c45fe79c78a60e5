#pragma once
#include <cstdint>
#include <optional>

#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {

/// Whether an alert rule's condition is exceeded, with the quantity measured and when.
struct AlertReading {
    enum class State : std::uint8_t { below, exceeded, unknown };

    State state = State::unknown;
    /// A percentage for the used-disk and share rules, bytes for the size and growth rules.
    std::optional<double> value;
    std::optional<Date> measuredAt;
    /// The start of the compared stretch, for growth rules only.
    std::optional<Date> since;
    /// For growth rules: the snapshot at `since` was made before folders' own blocks were counted, so part of
    /// the growth is those blocks; an unknown state above the limit is for that, not for a place read in part.
    bool leavesOutFolderBlocks = false;

    /// The reading when the data for a check is missing.
    static AlertReading unknown() { return AlertReading{}; }

    /// The value as whole bytes, truncated toward zero. A size held at the largest value becomes 2^63 as a
    /// double, which no longer fits 64 bits: it is held at the largest value again instead of overflowing.
    std::optional<std::int64_t> bytes() const {
        if (!value) return std::nullopt;
        return clampedInt64(*value);
    }

    friend bool operator==(const AlertReading&, const AlertReading&) = default;
};

}  // namespace sablemere
