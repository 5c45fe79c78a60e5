#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "SablemereCore/Scan/InaccessibleItem.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ScanTree;

/// What a running scan shows of itself: a bounded tree of the part read so far, the number of items
/// counted, and the first unreadable items. Immutable once made, so the main thread reads it without a lock.
class ScanPreview {
public:
    ScanPreview(std::shared_ptr<const ScanTree> tree, std::int64_t itemCount,
                std::vector<InaccessibleItem> inaccessible, std::vector<bool> unlisted);

    const ScanTree& tree() const { return *tree_; }
    const std::shared_ptr<const ScanTree>& sharedTree() const { return tree_; }
    std::int64_t itemCount() const { return itemCount_; }
    const std::vector<InaccessibleItem>& inaccessible() const { return inaccessible_; }
    /// Per preview node: whether entries below it have no node of their own.
    const std::vector<bool>& unlisted() const { return unlisted_; }

    /// Whether entries below the node have no node of their own. The node must be one of the preview tree.
    bool isUnlisted(NodeID node) const;

private:
    std::shared_ptr<const ScanTree> tree_;
    std::int64_t itemCount_;
    std::vector<InaccessibleItem> inaccessible_;
    std::vector<bool> unlisted_;
};

}  // namespace sablemere
