/*
 * Lets a test set what a map view sees and then read back what the view did. The getters return
 * public fields, which the test assigns directly and without a signal, so a view learns of such an
 * assignment only when it next asks. The hover and colour mode setters store the value first and
 * then emit changed(), so a listener reads the new state. Layouts are built from the shown tree
 * and kept until the tree, root, geometry or volume differs. The shown tree must be set before a
 * layout is requested, because it is dereferenced without a check.
 */
#pragma once
// A stand-in for the application model as the map's views see it: plain fields, with the navigator's
// one-entry layout cache and counters of what the views asked.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Ferrowind/Map/MapModel.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind::maptest {

class FakeMapModel final : public MapModel {
public:
    std::shared_ptr<const sablemere::ScanTree> shownTree;
    std::shared_ptr<const sablemere::ContentMap> content;
    sablemere::NodeID inspected = sablemere::NodeID::root;
    std::optional<sablemere::VolumeCapacity> capacity;
    std::optional<HoverTarget> hover;
    bool onMap = false;
    bool uncovered = true;
    bool searchOpen = false;
    std::optional<sablemere::NodeID> selection;
    sablemere::InaccessibleSummary summary;
    std::optional<MapChanges> changes;
    /// Made for each layout when set, instead of `changes`.
    std::function<std::optional<MapChanges>(const sablemere::SunburstLayout&)> changesFor;
    /// Paints in its mode when set, else by content type.
    std::shared_ptr<const sablemere::ColorMap> colorMap;
    std::set<sablemere::NodeID> unlisted;
    bool preview = false;
    sablemere::ColorMode mode = sablemere::ColorMode::contentType;
    // Empty at first, so isAvailable() refuses all modes until a test fills it.
    std::vector<sablemere::ColorMode> availableModes;

    int layoutsMade = 0;
    int hoverWrites = 0;
    int goUps = 0;
    // Sectors are stored as copies, so a record stays readable after the layout it came from has
    // been replaced.
    std::vector<sablemere::SunburstSector> opened;
    std::vector<sablemere::NodeID> menus;
    std::vector<sablemere::ColorMode> modeWrites;

    std::shared_ptr<const sablemere::ScanTree> tree() const override { return shownTree; }
    sablemere::NodeID inspectedNode() const override { return inspected; }
    std::optional<sablemere::VolumeCapacity> volumeCapacity() const override { return capacity; }
    std::shared_ptr<const sablemere::SunburstLayout> layout(const sablemere::SunburstGeometry& geometry,
                                                            sablemere::NodeID root,
                                                            std::optional<sablemere::VolumeCapacity> volume) override {
        // Neither pointer ordering before the other means that both share one owner. The test
        // needs no lock, and a new tree at a freed tree's address isn't taken for the old one,
        // because the weak pointer still holds the old control block. The null check on cached_
        // covers the first call.
        if (cached_ && !cachedTree_.owner_before(shownTree) && !shownTree.owner_before(cachedTree_) &&
            cachedRoot_ == root && cachedGeometry_ == geometry && cachedVolume_ == volume) {
            return cached_;
        }
        // Counts misses alone, so a view that asks twice with the same arguments raises it once.
        ++layoutsMade;
        cachedTree_ = shownTree;
        cachedRoot_ = root;
        cachedGeometry_ = geometry;
        cachedVolume_ = volume;
        // The limits 1500 and 1.5 are the same as in MapFixture::layout(), so for the same tree,
        // root, geometry and volume both give the same sectors.
        cached_ = std::make_shared<sablemere::SunburstLayout>(sablemere::SunburstLayout::make(
            *shownTree, root, geometry.ringCount, 1500, volume,
            [&](std::int64_t ring) { return geometry.minimumSpan(ring, 1.5); }));
        return cached_;
    }
    std::optional<HoverTarget> detailHover() const override { return hover; }
    void setDetailHover(std::optional<HoverTarget> target) override {
        // Writes are counted even when the value stays the same, so a test can notice needless
        // ones.
        ++hoverWrites;
        hover = std::move(target);
        emit changed();
    }
    bool pointerOnMap() const override { return onMap; }
    void setPointerOnMap(bool on) override { onMap = on; }
    bool isContentUncovered() const override { return uncovered; }
    bool isFolderSearchOpen() const override { return searchOpen; }
    std::optional<sablemere::NodeID> commandSelection() const override { return selection; }
    sablemere::InaccessibleSummary inaccessibleSummary() const override { return summary; }
    MapPaint mapPaint(const std::shared_ptr<const sablemere::ScanTree>& tree, bool isDark) const override {
        // The paint's mode comes from colorMap and not from `mode`. After setColorMode() the paint
        // stays as it was until the test replaces colorMap.
        return MapPaint{tree, colorMap ? colorMap->mode() : sablemere::ColorMode::contentType, content, colorMap, isDark};
    }
    std::optional<MapChanges> mapChanges(const sablemere::SunburstLayout& layout) const override {
        return changesFor ? changesFor(layout) : changes;
    }
    bool isUnlisted(sablemere::NodeID folder) const override { return unlisted.contains(folder); }
    bool showsPreview() const override { return preview; }
    sablemere::ColorMode colorMode() const override { return mode; }
    // Accepts modes that isAvailable() refuses; the check is left to the caller, and modeWrites
    // shows what was asked for.
    void setColorMode(sablemere::ColorMode newMode) override {
        modeWrites.push_back(newMode);
        mode = newMode;
        emit changed();
    }
    bool isAvailable(sablemere::ColorMode candidate) const override {
        return std::find(availableModes.begin(), availableModes.end(), candidate) != availableModes.end();
    }
    std::int64_t rowCount() const override { return 0; }
    void reportFirstFrame(std::int64_t, std::int64_t) override {}
    void goUp() override { ++goUps; }
    void openMapTarget(const sablemere::SunburstSector& sector) override { opened.push_back(sector); }
    void showItemMenu(sablemere::NodeID node, QPoint) override { menus.push_back(node); }

private:
    // Weak, so the cache doesn't prolong a tree's life when a test drops it.
    std::weak_ptr<const sablemere::ScanTree> cachedTree_;
    sablemere::NodeID cachedRoot_;
    sablemere::SunburstGeometry cachedGeometry_;
    std::optional<sablemere::VolumeCapacity> cachedVolume_;
    std::shared_ptr<const sablemere::SunburstLayout> cached_;
};

}  // namespace ferrowind::maptest
