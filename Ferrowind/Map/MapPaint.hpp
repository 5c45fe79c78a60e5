#pragma once
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Ferrowind/Map/HSBColor.hpp"
#include "Ferrowind/Map/PaintPart.hpp"
#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Maps/ContentCategory.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ColorMap;
class ContentMap;
class ScanTree;
}  // namespace sablemere

namespace ferrowind {

/// The colours of the nodes of one tree in the colour mode in force, for one appearance. A plain value,
/// made anew for every render by the model (`AppModel::mapPaint`); it shares the tree and the maps and
/// keeps no cache, so a new colour map shows at the next render.
///
/// Node ids that do not lie in `tree` are answered as if the node had no colour (neutral, no parts), since a
/// view may still hold an id of the tree it showed before.
struct MapPaint {
    std::shared_ptr<const sablemere::ScanTree> tree;
    sablemere::ColorMode mode = sablemere::ColorMode::contentType;
    /// None while the content classes are being worked out.
    std::shared_ptr<const sablemere::ContentMap> content;
    /// The model's colour map; ignored when it was made for another mode.
    std::shared_ptr<const sablemere::ColorMap> map;
    bool isDark = false;

    /// The coloured shares of the node's bytes in this mode, possibly none.
    std::vector<PaintPart> parts(sablemere::NodeID node) const;
    /// The fill of the node's segment at a ring depth (0 for the innermost ring and for swatches).
    HSBColor color(sablemere::NodeID node, int depth) const;
    /// The colour group the map's emphasis compares: the content category in the content mode, the colour
    /// map's group otherwise; none without one.
    std::optional<sablemere::ColorGroup> group(sablemere::NodeID node) const;
    /// The colour map when it belongs to this mode and this tree.
    const sablemere::ColorMap* currentMap() const;
    /// The content map when it belongs to this tree.
    const sablemere::ContentMap* currentContent() const;
    bool contains(sablemere::NodeID node) const;

    static HSBColor categoryColor(std::optional<sablemere::ContentCategory> category, int depth, bool isDark);
    static HSBColor groupColor(const sablemere::ColorGroup& group, int depth, bool isDark);
    static HSBColor ratioColor(double ratio, int depth, bool isDark);
    /// The colour of a fraction of caches (caches mode) or hidden bytes (hidden mode).
    static HSBColor shareColor(double share, sablemere::ColorMode mode, int depth, bool isDark);
    /// The quiet blue-grey of what has no colour of its own yet.
    static HSBColor neutral(int depth, bool isDark);
    /// A hue and base saturation shaded for a depth.
    static HSBColor standard(double hue, double saturation, int depth, bool isDark);
    static HSBColor ownerColor(std::string_view key, int depth, bool isDark);
};

}  // namespace ferrowind
