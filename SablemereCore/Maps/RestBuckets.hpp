#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "SablemereCore/Maps/BucketShare.hpp"
#include "SablemereCore/Maps/RowShares.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

class Calendar;
class ContentMap;
class ScanTree;
struct ContentShare;
struct NodeID;

/// Which breakdown of a rest a part belongs to; stored as one byte.
enum class RestMode : std::uint8_t {
    content = 0,   ///< key: a content category, 0 to 12
    modified = 1,  ///< key: a local day number standing for a span of modification dates; INT32_MIN: no date
    created = 2,   ///< the same for creation dates
    hidden = 3,    ///< key: 0 visible, 1 hidden from the file manager
};

inline constexpr std::array<RestMode, 4> kAllRestModes{RestMode::content, RestMode::modified, RestMode::created,
                                                       RestMode::hidden};

constexpr std::uint8_t rawValue(RestMode mode) { return static_cast<std::uint8_t>(mode); }

/// The mode of a stored byte: 0 to 3, none for anything else.
constexpr std::optional<RestMode> restMode(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<RestMode>(raw);
}

/// The allocated bytes of one bucket of one breakdown.
struct RestPart {
    RestMode mode = RestMode::content;
    std::int32_t key = 0;
    std::int64_t bytes = 0;

    friend bool operator==(const RestPart&, const RestPart&) = default;
};

/// Per-entry bucket shares: entry index -> shares sorted by bucket (the form a bucket map takes them in).
using RestShares = RowShares;

/// The bytes of small items that have no row of their own (the "rest" of a kept folder), for a list
/// of entries, in two flat lists so that a snapshot's rests cost two allocations whatever its size.
/// Entry i owns `values[starts[i] ..< starts[i + 1]]`.
struct RestBuckets {
    std::vector<std::int32_t> starts{0};
    std::vector<RestPart> values;

    RestBuckets() = default;

    /// The rests of `entries` (distinct nodes of the tree): everything below entry j, itself included,
    /// that lies in none of `keptChildren[j]`, by content, by modification and creation span around
    /// `referenceDate` and by hidden state, in whole megabytes. One entry per node of `entries`, in order.
    /// `content` is the tree's content map; one made for another tree is replaced by a map made here.
    RestBuckets(const ScanTree& tree, const ContentMap& content, std::span<const NodeID> entries,
                const std::vector<std::vector<NodeID>>& keptChildren, Date referenceDate, const Calendar& calendar);

    std::int64_t entryCount() const { return static_cast<std::int64_t>(starts.size()) - 1; }
    /// Empty for an index outside the entries.
    std::span<const RestPart> parts(std::int64_t entry) const;
    /// Adds one entry made of the parts of at least 1 byte.
    void append(std::span<const RestPart> parts);

    RestShares shares(RestMode mode) const;
    RestShares shares(RestMode mode, const std::function<std::int64_t(std::int32_t key)>& mappingKeys) const;
    /// Date keys regrouped into the date groups of `days` (newest first): buckets 0 to 4 are the
    /// groups today to older, 5 is "no date".
    RestShares dateGroupShares(RestMode mode, std::span<const std::int32_t> days) const;

    /// The distinct keys of all modified and created parts, ascending.
    static std::vector<std::int32_t> dateKeys(std::span<const RestPart> values);

    std::vector<ContentShare> contentShares(std::int64_t entry) const;
    void appendContentShares(std::span<const ContentShare> shares);

    friend bool operator==(const RestBuckets&, const RestBuckets&) = default;
};

}  // namespace sablemere
