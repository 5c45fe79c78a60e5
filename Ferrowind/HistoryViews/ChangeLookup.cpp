/*
 * Finds the change that belongs to a tree node by way of the node's relative path. The constructor
 * builds a sorted index of path hashes, a lookup searches it, and the labels found are kept per
 * node for the next redraw. For a map, the same labels first feed the projection and are then
 * collected for the pieces it yields. The index holds positions in the comparison's list of
 * changes, so it is valid only while that list stays as it was.
 */
#include "Ferrowind/HistoryViews/ChangeLookup.hpp"

#include <algorithm>

#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeID;

ChangeLookup::ChangeLookup(std::shared_ptr<const sablemere::SnapshotComparison> comparison,
                           std::shared_ptr<const sablemere::ScanTree> tree)
    : comparison_(std::move(comparison)), tree_(std::move(tree)) {
    const auto& changes = comparison_->changes();
    byPath_.reserve(changes.size());
    const std::hash<std::string_view> hash;
    for (std::uint32_t i = 0; i < changes.size(); ++i) byPath_.emplace_back(hash(changes[i].relativePath), i);
    std::sort(byPath_.begin(), byPath_.end());
}

const sablemere::SnapshotChange* ChangeLookup::change(std::string_view relativePath) const {
    const std::size_t key = std::hash<std::string_view>{}(relativePath);
    const auto& changes = comparison_->changes();
    // Equal hashes sort by position, so the first match is the first change at the path.
    for (auto at = std::lower_bound(byPath_.begin(), byPath_.end(), std::pair<std::size_t, std::uint32_t>{key, 0});
         at != byPath_.end() && at->first == key; ++at) {
        // Different paths can share a hash, so the path itself decides and the search goes on
        // through the run of equal hashes.
        if (changes[at->second].relativePath == relativePath) return &changes[at->second];
    }
    return nullptr;
}

std::optional<MapChanges::Label> ChangeLookup::label(NodeID node) {
    if (const auto known = labels_.find(node); known != labels_.end()) return known->second;
    std::optional<MapChanges::Label> result;
    // A layout of another tree could name rows this tree does not have.
    const bool inTree = node.rawValue >= 0 && node.rawValue < tree_->nodeCount();
    if (inTree && sablemere::isFolderLike(tree_->kind(node))) {
        // The root stands for the whole compared place, so it asks the comparison directly and
        // bypasses the index.
        if (node == NodeID::root) {
            const auto place = comparison_->change("");
            if (!place.unknown && place.bytes != 0) result = MapChanges::Label{place.bytes, place.isUncertain};
        } else if (const auto* listed = change(tree_->relativePath(node))) {
            result = MapChanges::Label{listed->difference(), listed->isUncertain};
        }
    }
    // An empty answer is kept too, so a node without a change is not looked up again.
    labels_.emplace(node, result);
    return result;
}

std::optional<MapChanges> ChangeLookup::mapChanges(const sablemere::SunburstLayout& layout,
                                                   const std::string& focusPath) {
    // The flag tells "never asked" from an empty focus path, which would equal the initial value
    // of focusPath_.
    if (!hasFocus_ || focusPath != focusPath_) {
        // Looking a path up may ask the disk for real paths; the focus stays put over many redraws.
        focusPath_ = focusPath;
        // A path that is not found is remembered as well, so it is not looked up again until the
        // focus path changes.
        focusNode_ = tree_->node(focusPath);
        hasFocus_ = true;
    }
    if (!focusNode_ || !sablemere::isFolderLike(tree_->kind(*focusNode_))) return std::nullopt;

    const NodeID focus = *focusNode_;
    const sablemere::ScanTree& tree = *tree_;
    auto projection = sablemere::ChangeProjection::make(
        layout, focus,
        [&tree](NodeID node, NodeID inside) {
            // The range is tested first because the layout may hold nodes of another tree, which
            // must not reach isAncestor.
            return node.rawValue >= 0 && node.rawValue < tree.nodeCount() && tree.isAncestor(inside, node);
        },
        [this](NodeID node) -> std::optional<std::int64_t> {
            if (const auto found = label(node)) return found->bytes;
            return std::nullopt;
        });
    if (!projection) return std::nullopt;

    MapChanges result;
    for (const auto& piece : projection->pieces) {
        if (const auto found = label(piece.node)) result.labels.emplace(piece.node, *found);
    }
    // Moved only after the loop, which still reads the pieces from the projection.
    result.projection = std::move(*projection);
    return result;
}

}  // namespace ferrowind
