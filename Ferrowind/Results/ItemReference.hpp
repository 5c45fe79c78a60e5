#pragma once
#include <memory>
#include <optional>
#include <string>

#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// An item taken for an action that runs later (a menu entry, a button): its tree's identity, its node,
/// path and kind as they were then. By the time the action runs the tree on screen may be another one, in
/// which the node number names another item or none: the action then finds the item by its path, or does
/// nothing.
class ItemReference {
public:
    /// Nothing when the node does not lie in the tree.
    static std::optional<ItemReference> make(const std::shared_ptr<const sablemere::ScanTree>& tree,
                                             sablemere::NodeID node);

    /// The item in `current`: the node itself in the tree it was taken from, else the node at the same path
    /// (none when that tree has nothing there).
    std::optional<sablemere::NodeID> resolve(const std::shared_ptr<const sablemere::ScanTree>& current) const;
    bool isIn(const std::shared_ptr<const sablemere::ScanTree>& tree) const;

    sablemere::NodeID node() const { return node_; }
    /// The item's file-system path, as the tree gave it.
    const std::string& path() const { return path_; }
    sablemere::NodeKind kind() const { return kind_; }

private:
    ItemReference() = default;

    std::weak_ptr<const sablemere::ScanTree> tree_;
    sablemere::NodeID node_;
    std::string path_;
    sablemere::NodeKind kind_ = sablemere::NodeKind::file;
};

}  // namespace ferrowind
