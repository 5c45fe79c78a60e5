/*
 * Works out the fill, emphasis group and byte shares of a tree node for the colour mode in force.
 * The per-node queries first check that the node lies in the tree, then take their data through
 * currentMap() or currentContent(), which give null for a map of another tree, so an outdated map
 * shows as neutral or as nothing. The static functions turn a group, share or ratio into a hue and
 * saturation, and standard() shades these for ring depth and appearance.
 */
#include "Ferrowind/Map/MapPaint.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Owners/OwnerMap.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::ColorGroup;
using sablemere::ColorMode;
using sablemere::ContentCategory;
using sablemere::DateGroup;
using sablemere::NodeColor;
using sablemere::NodeID;

namespace {

struct HueSaturation {
    double hue;
    double saturation;
};

// Indexed by the category's raw value, so the rows must keep the order of the enum: two swapped
// rows would swap two colours without an error. A row missing at the end would still compile and
// read as zeros, which is grey.
constexpr std::array<HueSaturation, sablemere::kContentCategoryCount> categoryTable{{
    {0.78, 0.6},   // video
    {0.88, 0.55},  // photos
    {0.98, 0.6},   // music
    {0.58, 0.6},   // documents
    {0.48, 0.6},   // apps
    {0.35, 0.6},   // developer
    {0.13, 0.6},   // ai
    {0.66, 0.5},   // virtualMachines
    {0.08, 0.6},   // archives
    {0.09, 0.25},  // caches
    {0.16, 0.22},  // logs
    {0.6, 0.14},   // system
    {0, 0},        // other
}};

// Indexed by the raw value of the date group, so the order matters here too.
constexpr std::array<HueSaturation, sablemere::kDateGroupCount> dateTable{{
    {0.06, 0.72},  // today
    {0.09, 0.48},  // past7Days
    {0.13, 0.28},  // past30Days
    {0.57, 0.3},   // pastYear
    {0.6, 0.56},   // older
}};

// ln 1.1 and ln 4: below the first a ratio counts as "about the same", at the second the colour is full.
constexpr double ratioThreshold = 0.09531017980432493;
constexpr double ratioFull = 1.3862943611198906;

double saturationFactor(int depth) { return std::max(1.0 - 0.15 * depth, 0.45); }

}  // namespace

// Saturation falls and brightness rises with depth until both reach their limits at depth 4. In
// the light appearance a base saturation of 0.6 stays 0.6 at brightness 0.80 for depth 0, and
// becomes 0.27 at brightness 0.96 from depth 4 on.
HSBColor MapPaint::standard(double hue, double saturation, int depth, bool isDark) {
    depth = std::max(depth, 0);
    const double brightness = isDark ? std::min(0.74 + 0.05 * depth, 0.90) : std::min(0.80 + 0.05 * depth, 0.96);
    return {hue, saturation * saturationFactor(depth), brightness, 1};
}

// Saturation is fixed here, so brightness alone tells the rings apart. In the dark appearance it
// falls with depth, from 0.50 to 0.34, the opposite of standard().
HSBColor MapPaint::neutral(int depth, bool isDark) {
    depth = std::max(depth, 0);
    const double brightness = isDark ? std::max(0.50 - 0.04 * depth, 0.34) : std::min(0.72 + 0.05 * depth, 0.90);
    return {0.6, 0.06, brightness, 1};
}

HSBColor MapPaint::ownerColor(std::string_view key, int depth, bool isDark) {
    const std::uint32_t h = sablemere::OwnerMap::stableHash(key);
    double whole = 0;
    // Multiplying by the golden ratio's fraction and keeping the part after the point sends
    // neighbouring remainders far apart on the hue circle: remainder 1 gives 0.618, remainder 2
    // gives 0.236.
    const double hue = std::modf(static_cast<double>(h % 1009) * 0.61803398875, &whole);
    constexpr std::array<double, 3> saturations{0.5, 0.62, 0.42};
    // The quotient picks the saturation, so hashes with the same hue can still differ: 1 gives
    // 0.5, 1010 gives 0.62.
    return standard(hue, saturations[(h / 1009) % 3], depth, isDark);
}

HSBColor MapPaint::categoryColor(std::optional<ContentCategory> category, int depth, bool isDark) {
    if (!category) return neutral(depth, isDark);
    const auto [hue, saturation] = categoryTable[sablemere::rawValue(*category)];
    return standard(hue, saturation, depth, isDark);
}

// The owner value and the date group are dereferenced unchecked, which relies on the kind naming
// the value that the group holds.
HSBColor MapPaint::groupColor(const ColorGroup& group, int depth, bool isDark) {
    switch (group.kind()) {
        case ColorGroup::Kind::owner: return ownerColor(group.ownerValue()->key, depth, isDark);
        case ColorGroup::Kind::content: return categoryColor(group.contentCategory(), depth, isDark);
        case ColorGroup::Kind::date: {
            const auto [hue, saturation] = dateTable[sablemere::rawValue(*group.dateGroup())];
            return standard(hue, saturation, depth, isDark);
        }
        case ColorGroup::Kind::macOS: return categoryColor(ContentCategory::system, depth, isDark);
        case ColorGroup::Kind::otherApps: return neutral(depth, isDark);
        case ColorGroup::Kind::hidden: return standard(0.76, 0.6, depth, isDark);
        case ColorGroup::Kind::visible: return standard(0.6, 0.04, depth, isDark);
        case ColorGroup::Kind::noOwner:
        case ColorGroup::Kind::unknown: break;
    }
    return standard(0, 0, depth, isDark);
}

HSBColor MapPaint::ratioColor(double ratio, int depth, bool isDark) {
    // Written as !(ratio > 0) so that NaN is caught along with zero and negatives, before the
    // logarithm is taken. A ratio of 1.05 has a logarithm of about 0.049, below the threshold, and
    // gets the same faint tone.
    if (!(ratio > 0) || !std::isfinite(ratio) || std::abs(std::log(ratio)) < ratioThreshold) {
        return standard(0.6, 0.04, depth, isDark);
    }
    // The logarithm makes half and double equally strong in opposite hues. A ratio of 2 gives v =
    // 0.5 and saturation 0.395; a ratio of 0.25 gives v = -1 and the full 0.67.
    const double v = std::clamp(std::log(ratio) / ratioFull, -1.0, 1.0);
    return standard(v < 0 ? 0.58 : 0.07, std::abs(v) * 0.55 + 0.12, depth, isDark);
}

HSBColor MapPaint::shareColor(double share, ColorMode mode, int depth, bool isDark) {
    // A share that is not a number says nothing: it counts as none.
    if (!std::isfinite(share)) share = 0;
    // Half a share gives 0.35 and a whole one 0.66; anything above 1 is held at 1.
    const double saturation = share <= 0 ? 0.04 : std::min(share, 1.0) * 0.62 + 0.04;
    return standard(mode == ColorMode::caches ? 0.08 : 0.76, saturation, depth, isDark);
}

// Raw values count from 0, so the node count itself is already outside. A null tree contains
// nothing, which lets callers dereference `tree` once this has passed.
bool MapPaint::contains(NodeID node) const {
    return tree && node.rawValue >= 0 && node.rawValue < tree->nodeCount();
}

// The model sets a new tree before the maps made for it, and keeps the old maps on screen meanwhile. Those
// must not be read with the new tree: a rescan of an unchanged folder gives a tree of as many rows, where a
// file's row may be a folder's in the old map. So a map counts only for the tree it was made from.
const sablemere::ColorMap* MapPaint::currentMap() const {
    if (!map || map->mode() != mode || !tree || !map->isFor(*tree)) return nullptr;
    const sablemere::BucketMap* buckets = map->bucketMap();
    if (buckets && !buckets->isFor(*tree)) return nullptr;
    return map.get();
}

// There is no test of the mode, unlike in currentMap(), because parts() reads the content classes
// in the caches mode too.
const sablemere::ContentMap* MapPaint::currentContent() const {
    if (!content || !tree || !content->isFor(*tree)) return nullptr;
    return content.get();
}

HSBColor MapPaint::color(NodeID node, int depth) const {
    if (!contains(node)) return neutral(depth, isDark);
    if (mode == ColorMode::contentType) {
        const sablemere::ContentMap* classes = currentContent();
        return categoryColor(classes ? classes->category(node) : std::nullopt, depth, isDark);
    }
    const sablemere::ColorMap* current = currentMap();
    if (!current) return neutral(depth, isDark);
    const NodeColor nodeColor = current->color(node, *tree);
    switch (nodeColor.kind()) {
        case NodeColor::Kind::group: return groupColor(*nodeColor.colorGroup(), depth, isDark);
        case NodeColor::Kind::share: return shareColor(*nodeColor.value(), mode, depth, isDark);
        case NodeColor::Kind::ratio: return ratioColor(*nodeColor.value(), depth, isDark);
        // Mixed looks like a node whose map is not ready, while unknown falls through to the plain
        // grey without any hue.
        case NodeColor::Kind::mixed: return neutral(depth, isDark);
        case NodeColor::Kind::unknown: break;
    }
    return standard(0, 0, depth, isDark);
}

std::optional<ColorGroup> MapPaint::group(NodeID node) const {
    if (!contains(node)) return std::nullopt;
    if (mode == ColorMode::contentType) {
        const sablemere::ContentMap* classes = currentContent();
        if (!classes) return std::nullopt;
        const auto category = classes->category(node);
        if (!category) return std::nullopt;
        return ColorGroup::content(*category);
    }
    const sablemere::ColorMap* current = currentMap();
    return current ? current->group(node) : std::nullopt;
}

std::vector<PaintPart> MapPaint::parts(NodeID node) const {
    std::vector<PaintPart> parts;
    if (!contains(node)) return parts;
    // Every part is added through here, which keeps PaintPart::bytes at 1 or more.
    const auto add = [&](ColorGroup group, std::int64_t bytes, HSBColor color) {
        if (bytes >= 1) parts.push_back({std::move(group), bytes, color});
    };
    switch (mode) {
        case ColorMode::contentType: {
            const sablemere::ContentMap* classes = currentContent();
            if (!classes) break;
            for (const auto& share : sablemere::ContentMap::shares(classes->totals(node, *tree))) {
                add(ColorGroup::content(share.category), share.bytes, categoryColor(share.category, 0, isDark));
            }
            break;
        }
        case ColorMode::owner: {
            const sablemere::ColorMap* current = currentMap();
            if (!current) break;
            for (auto& [group, bytes] : current->groupShares(node, *tree)) {
                // The colour must be taken before the group is moved into the part, since the
                // moved-from group can no longer be relied on.
                const HSBColor flat = groupColor(group, 0, isDark);
                add(std::move(group), bytes, flat);
            }
            break;
        }
        case ColorMode::lastModified:
        case ColorMode::created:
        case ColorMode::hiddenFromFinder: {
            const sablemere::ColorMap* current = currentMap();
            if (!current) break;
            const auto totals = current->bucketTotals(node, *tree);
            if (!totals) break;
            const auto& groups = current->groups();
            // Groups and totals are matched by position, so the shorter list sets the limit.
            const std::size_t count = std::min(groups.size(), totals->bytes.size());
            for (std::size_t i = 0; i < count; ++i) add(groups[i], totals->bytes[i], groupColor(groups[i], 0, isDark));
            if (mode == ColorMode::hiddenFromFinder) std::reverse(parts.begin(), parts.end());
            break;
        }
        // Reads the content map, whereas color() needs the colour map in this mode, so parts and
        // fill can become available at different times.
        case ColorMode::caches: {
            const sablemere::ContentMap* classes = currentContent();
            if (!classes) break;
            const auto totals = classes->totals(node, *tree);
            std::int64_t all = 0;
            for (const std::int64_t bytes : totals.bytes) all = sablemere::saturatingAdd(all, bytes);
            const std::int64_t cacheBytes = sablemere::ContentMap::totals(ContentCategory::caches, totals);
            // The two saturations are the ends of shareColor() for this mode, so a change there
            // belongs here too. With 100 bytes in all, 30 of them caches, the parts are 30 and 70.
            add(ColorGroup::content(ContentCategory::caches), cacheBytes, standard(0.08, 0.66, 0, isDark));
            add(ColorGroup::unknown(), sablemere::saturatingSubtract(all, cacheBytes),
                standard(0.08, 0.04, 0, isDark));
            break;
        }
        case ColorMode::onDiskVsSize: break;
    }
    return parts;
}

}  // namespace ferrowind
