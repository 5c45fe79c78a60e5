#pragma once
#include <memory>

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// Whether two pointers name the same tree object. Decided by their shared owner, which a weak pointer
/// keeps alive: a new tree allocated where a freed one stood never matches. Empty pointers match nothing.
inline bool isSameTree(const std::weak_ptr<const sablemere::ScanTree>& a,
                       const std::weak_ptr<const sablemere::ScanTree>& b) {
    const std::weak_ptr<const sablemere::ScanTree> none;
    const bool aEmpty = !a.owner_before(none) && !none.owner_before(a);
    if (aEmpty) return false;
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace ferrowind
