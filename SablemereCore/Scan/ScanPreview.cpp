/*
 * Keeps a preview's tree together with its item count, unreadable items and per-node flags, and
 * looks up the flag of a single node.
 */
#include "SablemereCore/Scan/ScanPreview.hpp"

#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

ScanPreview::ScanPreview(std::shared_ptr<const ScanTree> tree, std::int64_t itemCount,
                         std::vector<InaccessibleItem> inaccessible, std::vector<bool> unlisted)
    : tree_(std::move(tree)), itemCount_(itemCount), inaccessible_(std::move(inaccessible)),
      unlisted_(std::move(unlisted)) {}

bool ScanPreview::isUnlisted(NodeID node) const {
    checkNode(node, tree_->nodeCount(), "ScanPreview::isUnlisted");
    // The flags may be fewer than the tree's nodes; a node past their end answers false.
    return static_cast<std::size_t>(node.rawValue) < unlisted_.size() && unlisted_[node.rawValue];
}

}  // namespace sablemere
