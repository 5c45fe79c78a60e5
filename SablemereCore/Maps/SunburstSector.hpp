#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

/// One piece of a ring of the map. Angles are fractions of a turn, 0 at twelve o'clock, growing clockwise.
struct SunburstSector {
    /// Half-open range of child positions in the tree's child order.
    struct PositionRange {
        std::int64_t lowerBound = 0;
        std::int64_t upperBound = 0;
        friend bool operator==(const PositionRange&, const PositionRange&) = default;
    };
    /// The small children of `parent` in `range`, drawn together as one sector.
    struct SmallObjects {
        NodeID parent;
        PositionRange range;
        friend bool operator==(const SmallObjects&, const SmallObjects&) = default;
    };
    /// Space of the volume in use but not found by the scan.
    struct Unaccounted {
        friend bool operator==(Unaccounted, Unaccounted) = default;
    };
    /// Free space of the volume.
    struct Available {
        friend bool operator==(Available, Available) = default;
    };
    using Content = std::variant<NodeID, SmallObjects, Unaccounted, Available>;

    Content content = NodeID::root;
    std::int64_t ring = 0;
    double start = 0;
    double end = 0;
    std::int64_t bytes = 0;
    /// For a node sector, the position among the root's children of its ancestor in ring 0; −1 otherwise.
    std::int64_t branch = -1;

    bool isVolumeSector() const {
        return std::holds_alternative<Unaccounted>(content) || std::holds_alternative<Available>(content);
    }
    std::optional<NodeID> node() const {
        if (const auto* id = std::get_if<NodeID>(&content)) return *id;
        return std::nullopt;
    }
    double span() const { return end - start; }

    friend bool operator==(const SunburstSector&, const SunburstSector&) = default;
};

}  // namespace sablemere

template <> struct std::hash<sablemere::SunburstSector::SmallObjects> {
    std::size_t operator()(const sablemere::SunburstSector::SmallObjects& value) const noexcept {
        std::size_t h = std::hash<std::int32_t>{}(value.parent.rawValue);
        h = h * 1000003u ^ std::hash<std::int64_t>{}(value.range.lowerBound);
        return h * 1000003u ^ std::hash<std::int64_t>{}(value.range.upperBound);
    }
};
template <> struct std::hash<sablemere::SunburstSector::Unaccounted> {
    std::size_t operator()(sablemere::SunburstSector::Unaccounted) const noexcept { return 0x5a17; }
};
template <> struct std::hash<sablemere::SunburstSector::Available> {
    std::size_t operator()(sablemere::SunburstSector::Available) const noexcept { return 0xa7a1; }
};
