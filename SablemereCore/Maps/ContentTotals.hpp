#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "SablemereCore/Maps/ContentCategory.hpp"

namespace sablemere {

/// A node's bytes per content category, indexed by the category's raw value.
struct ContentTotals {
    std::array<std::int64_t, kContentCategoryCount> bytes{};

    /// The category holding at least half of the bytes, ties to the lower raw value; none when
    /// no category does or nothing holds a byte.
    std::optional<ContentCategory> dominantCategory() const;

    friend bool operator==(const ContentTotals&, const ContentTotals&) = default;
};

} // namespace sablemere
