#pragma once
#include <cstdint>
#include <variant>

#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Maps/SunburstSector.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace ferrowind {

/// What the pointer points at: a sector of the map, the centre disc, or a colour group of the legend.
/// Written by the map and the legend, read by the renderer and the hover card.
struct HoverTarget {
    struct Node {
        sablemere::NodeID id;
        friend bool operator==(const Node&, const Node&) = default;
    };
    /// The grouped small children of `parent`; the length of `range` is the number of items.
    struct SmallObjects {
        sablemere::NodeID parent;
        sablemere::SunburstSector::PositionRange range;
        std::int64_t bytes = 0;
        friend bool operator==(const SmallObjects&, const SmallObjects&) = default;
    };
    struct Unaccounted {
        std::int64_t bytes = 0;
        friend bool operator==(const Unaccounted&, const Unaccounted&) = default;
    };
    struct Available {
        std::int64_t bytes = 0;
        friend bool operator==(const Available&, const Available&) = default;
    };
    struct Category {
        sablemere::ColorGroup group;
        friend bool operator==(const Category&, const Category&) = default;
    };
    struct Center {
        friend bool operator==(const Center&, const Center&) = default;
    };

    std::variant<Node, SmallObjects, Unaccounted, Available, Category, Center> value;

    static HoverTarget node(sablemere::NodeID id) { return {Node{id}}; }
    static HoverTarget smallObjects(sablemere::NodeID parent, sablemere::SunburstSector::PositionRange range,
                                    std::int64_t bytes) {
        return {SmallObjects{parent, range, bytes}};
    }
    static HoverTarget unaccounted(std::int64_t bytes) { return {Unaccounted{bytes}}; }
    static HoverTarget available(std::int64_t bytes) { return {Available{bytes}}; }
    static HoverTarget category(sablemere::ColorGroup group) { return {Category{std::move(group)}}; }
    static HoverTarget center() { return {Center{}}; }

    template <typename Case> const Case* as() const { return std::get_if<Case>(&value); }
    template <typename Case> bool is() const { return std::holds_alternative<Case>(value); }

    friend bool operator==(const HoverTarget&, const HoverTarget&) = default;
};

}  // namespace ferrowind
