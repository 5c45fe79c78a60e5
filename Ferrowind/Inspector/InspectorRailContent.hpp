#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ferrowind/Map/PaintPart.hpp"
#include "SablemereCore/History/PlaceChange.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace ferrowind {

struct InspectorInput;

/// What the folded inspector shows: the inspected item's icon, size, change and composition, or the count
/// and total of a selection of several items.
struct InspectorRailContent {
    static constexpr double barHeight = 80;

    bool isSeveral = false;
    // One item.
    sablemere::NodeID node;
    sablemere::NodeKind kind = sablemere::NodeKind::file;
    std::string name;
    std::string size;
    /// The folder's change when the badge shows.
    std::optional<sablemere::PlaceChange> change;
    /// The folder's path, which the badge's hover focuses.
    std::string changePath;
    /// The folder's parts in the map's colours, top to bottom; empty: no bar.
    std::vector<PaintPart> parts;
    // Several items.
    /// "12 items".
    std::string count;
    std::string total;

    static InspectorRailContent make(const InspectorInput& input);
    /// The height of each part in a bar `height` tall: its share less the 1-point gap, never below 0. The
    /// parts' bytes are added up without overflow; a total below 1 counts as 1.
    static std::vector<double> partHeights(const std::vector<PaintPart>& parts, double height = barHeight);

    friend bool operator==(const InspectorRailContent&, const InspectorRailContent&) = default;
};

}  // namespace ferrowind
