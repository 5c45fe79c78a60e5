/*
 * Assigns each node of a scan tree to an owner and totals the bytes per owner. The constructor
 * takes or makes a layout of places, matches each place against the owner index, settles one name
 * per owner key and sorts the owners by key. An owner's position in that order is also its group's
 * position and its bucket number, so these must not be reordered apart. Nodes take the bucket of
 * the place enclosing them, and the bucket map, built last from those numbers, serves `owner` and
 * `places`. The maker keeps an index and perhaps a layout, and builds such a map for a tree on
 * request.
 */
#include "SablemereCore/Owners/OwnerMap.hpp"

#include <algorithm>
#include <map>

#include "SablemereCore/Scan/NodeKind.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {
namespace {

// Needs `owners` sorted by key and the key present: a missing key is not reported but yields the
// position where it would be inserted. The constructor's lookups meet this, since the resolved
// keys and the three system keys have been added before.
std::int32_t positionOf(const std::vector<OwnerIndex::Owner>& owners, const std::string& key) {
    const auto found = std::lower_bound(owners.begin(), owners.end(), key,
                                        [](const OwnerIndex::Owner& owner, const std::string& k) { return owner.key < k; });
    return static_cast<std::int32_t>(found - owners.begin());
}

}  // namespace

OwnerMap::OwnerMap(const ScanTree& tree, const OwnerIndex& index, std::optional<PlaceOwner::Layout> layout,
                   const PlaceOwner::Environment& environment) {
    const std::int32_t count = tree.nodeCount();
    // A layout of another tree or of another length is dropped and computed afresh. The length
    // test keeps the per-row reads of `boundaries` below in range.
    if (layout && layout->isFor(tree) && layout->boundaries.size() == static_cast<std::size_t>(count)) {
        layout_ = std::move(*layout);
    } else {
        layout_ = PlaceOwner::Layout(tree, environment);
    }

    // The matching runs once per place, never per node.
    resolutions_.reserve(layout_.places.size());
    std::map<std::string, std::map<std::string, std::int64_t>> namesByKey;
    for (const auto& place : layout_.places) {
        resolutions_.push_back(index.match(place.candidate, tree.path(place.node)));
        const auto& owner = *resolutions_.back().owner;
        ++namesByKey[owner.key][owner.name];
    }
    // The name given most often; on a tie the first in code-point order, which the map's order gives.
    for (const auto& [key, names] : namesByKey) {
        const auto best = std::max_element(names.begin(), names.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        owners_.push_back(OwnerIndex::Owner{key, best->first});
    }
    // Added even when no place resolved to them, because rows without a place look up `noOwner`
    // and collection folders may look up `otherApps`.
    for (const auto* system : {&OwnerIndex::macOS, &OwnerIndex::noOwner, &OwnerIndex::otherApps}) {
        if (!namesByKey.contains(system->key)) owners_.push_back(*system);
    }
    // The map gave key order, but the system owners were appended after it. `positionOf` searches
    // by this same comparison.
    std::sort(owners_.begin(), owners_.end(),
              [](const OwnerIndex::Owner& a, const OwnerIndex::Owner& b) { return a.key < b.key; });
    groups_.reserve(owners_.size());
    for (const auto& owner : owners_) groups_.push_back(group(owner));

    std::vector<std::int32_t> placeOwners;
    placeOwners.reserve(resolutions_.size());
    for (const auto& resolution : resolutions_) placeOwners.push_back(positionOf(owners_, resolution.owner->key));
    const std::int32_t noOwner = positionOf(owners_, OwnerIndex::noOwner.key);
    const std::int32_t otherApps = positionOf(owners_, OwnerIndex::otherApps.key);

    std::vector<std::int32_t> categories(static_cast<std::size_t>(count));
    for (std::size_t row = 0; row < categories.size(); ++row) {
        const std::int32_t boundary = layout_.boundaries[row];
        // A negative boundary means no enclosing place. With placeOwners {0, 3, 1}, a boundary of
        // 2 puts the row in bucket 1.
        categories[row] = boundary >= 0 ? placeOwners[static_cast<std::size_t>(boundary)] : noOwner;
    }
    // A tree that keeps its smallest items only as per-folder rests has bytes in collection folders that
    // no listed member holds: they belong to other applications rather than to nobody.
    if (tree.rests() && count > 0) {
        for (const NodeID folder : PlaceOwner::collectionFolders(tree, environment)) {
            const auto row = static_cast<std::size_t>(folder.rawValue);
            // A collection folder that lies inside a place keeps that place's owner.
            if (layout_.boundaries[row] < 0) categories[row] = otherApps;
        }
    }
    // Engages the optional that the other methods dereference without a test.
    buckets_.emplace(tree, static_cast<std::int64_t>(owners_.size()), noOwner, std::move(categories));
}

std::optional<OwnerIndex::Owner> OwnerMap::owner(NodeID node) const {
    const auto bucket = buckets_->bucket(node);
    if (!bucket || *bucket < 0 || *bucket >= static_cast<std::int64_t>(owners_.size())) return std::nullopt;
    return owners_[static_cast<std::size_t>(*bucket)];
}

std::vector<std::pair<NodeID, std::int64_t>> OwnerMap::places(const ColorGroup& group, NodeID start,
                                                              const ScanTree& tree, std::size_t limit) const {
    const auto found = std::find(groups_.begin(), groups_.end(), group);
    if (found == groups_.end() || limit == 0) return {};
    const auto position = static_cast<std::int64_t>(found - groups_.begin());
    // A node outside the map is not tested as a place, but its children are still visited.
    const auto inMap = [this](NodeID node) {
        return node.rawValue >= 0 && node.rawValue < buckets_->nodeCount() &&
               static_cast<std::size_t>(node.rawValue) < layout_.boundaries.size();
    };

    std::vector<std::pair<NodeID, std::int64_t>> records;
    std::vector<NodeID> stack{start};
    while (!stack.empty()) {
        const NodeID node = stack.back();
        stack.pop_back();
        if (inMap(node)) {
            const std::int32_t boundary = layout_.boundaries[static_cast<std::size_t>(node.rawValue)];
            // `start` counts even when it merely lies inside a place, so a search begun deep in an
            // application's folder still lists it.
            if (boundary >= 0 && (layout_.places[static_cast<std::size_t>(boundary)].node == node || node == start) &&
                buckets_->bucket(node) == position) {
                const std::int64_t bytes = buckets_->bytes(position, node, tree);
                if (bytes >= 1) records.emplace_back(node, bytes);
                // Stopping here keeps a nested place of the same owner from being listed again, as
                // its bytes are already in this folder's total.
                continue;
            }
        }
        for (const NodeID child : tree.children(node)) {
            if (isFolderLike(tree.kind(child))) stack.push_back(child);
        }
    }
    // Ties go by node, so the order does not depend on the walk. The cut to `limit` must follow
    // the sort to keep the largest.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (records.size() > limit) records.resize(limit);
    return records;
}

ColorGroup OwnerMap::group(const OwnerIndex::Owner& owner) {
    if (owner.key == OwnerIndex::macOS.key) return ColorGroup::macOS();
    if (owner.key == OwnerIndex::noOwner.key) return ColorGroup::noOwner();
    if (owner.key == OwnerIndex::otherApps.key) return ColorGroup::otherApps();
    return ColorGroup::owner(owner);
}

std::uint32_t OwnerMap::stableHash(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char byte : text) {
        // The cast matters where char is signed: byte 0xC3 would otherwise widen to 0xFFFFFFC3 and
        // change the hash. The multiplication wraps modulo 2^32; "a" gives 0xE40C292C.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    return hash;
}

std::optional<std::uint32_t> OwnerMap::ownerHash(const ColorGroup& group) {
    const auto key = group.ownerKey();
    if (!key) return std::nullopt;
    return stableHash(*key);
}

OwnerMap::Maker::Maker(OwnerIndex index, std::shared_ptr<const PlaceOwner::Layout> layout,
                       PlaceOwner::Environment environment)
    : index_(std::move(index)), layout_(std::move(layout)), environment_(std::move(environment)) {}

std::shared_ptr<const OwnerMap> OwnerMap::Maker::ownerMap(const ScanTree& tree) const {
    std::optional<PlaceOwner::Layout> layout;
    // Tested before copying, so an unrelated tree does not cost a copy of the layout.
    if (layout_ && layout_->isFor(tree)) layout = *layout_;
    return std::make_shared<const OwnerMap>(tree, index_, std::move(layout), environment_);
}

std::shared_ptr<const OwnerMapping> OwnerMap::Maker::ownerMapping(const ScanTree& tree) const { return ownerMap(tree); }

}  // namespace sablemere
