#pragma once
#include <cstdint>
#include <unordered_map>

#include "SablemereCore/Maps/ChangeProjection.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace ferrowind {

/// The change overlay of the map: the bands of the changed sectors and the change that each band's badge
/// names. A node without a known change has no label, and its band no badge.
struct MapChanges {
    struct Label {
        /// Later size minus earlier size.
        std::int64_t bytes = 0;
        bool isUncertain = false;
        friend bool operator==(const Label&, const Label&) = default;
    };

    sablemere::ChangeProjection projection;
    std::unordered_map<sablemere::NodeID, Label> labels;

    friend bool operator==(const MapChanges&, const MapChanges&) = default;
};

}  // namespace ferrowind
