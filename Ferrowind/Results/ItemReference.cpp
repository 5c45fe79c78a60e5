/*
 * Pins an item to the tree it came from and finds it again later. make copies node, path and kind;
 * resolve returns the same node for the same tree and otherwise looks up the copied path.
 */
#include "Ferrowind/Results/ItemReference.hpp"

#include "Ferrowind/Model/TreeIdentity.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeID;
using sablemere::ScanTree;

namespace {

bool contains(const ScanTree& tree, NodeID node) { return node.rawValue >= 0 && node.rawValue < tree.nodeCount(); }

}  // namespace

std::optional<ItemReference> ItemReference::make(const std::shared_ptr<const ScanTree>& tree, NodeID node) {
    if (!tree || !contains(*tree, node)) return std::nullopt;
    ItemReference reference;
    // Held weakly, so a waiting action does not keep an old tree alive.
    reference.tree_ = tree;
    reference.node_ = node;
    reference.path_ = tree->path(node);
    reference.kind_ = tree->kind(node);
    return reference;
}

bool ItemReference::isIn(const std::shared_ptr<const ScanTree>& tree) const { return isSameTree(tree_, tree); }

std::optional<NodeID> ItemReference::resolve(const std::shared_ptr<const ScanTree>& current) const {
    if (!current) return std::nullopt;
    if (isIn(current)) return node_;
    return current->node(path_);
}

}  // namespace ferrowind
