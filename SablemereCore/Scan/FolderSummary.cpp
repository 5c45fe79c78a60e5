/*
 * Answers two questions about a scanned tree: what one folder holds directly, and which nodes
 * below a folder match a filter. The constructor makes a single pass over the children, listing
 * the first ones and folding the rest into totals. `matching` walks the whole branch with its own
 * stack and sorts at the end. Names are copied, so a summary does not point into the tree's text.
 */
#include "SablemereCore/Scan/FolderSummary.hpp"

#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

#include <fnmatch.h>

#include <algorithm>

namespace sablemere {

FolderSummary::FolderSummary(const ScanTree& tree, NodeID folder, std::int64_t limit)
    : node(folder),
      allocated(tree.allocated(folder)),
      logical(tree.logical(folder)),
      incomplete(tree.isAllocatedLowerBound(folder)) {
    const auto children = tree.children(folder);
    childCount = static_cast<std::int64_t>(children.count());
    // The clamp keeps the reservation within the real child count: a limit of 10 with 3 children
    // lists 3. The entries are the first children in the tree's order, with no sorting here.
    const auto listed = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, childCount));
    entries.reserve(listed);
    for (std::size_t position = 0; position < children.count(); ++position) {
        const NodeID child = children[position];
        if (position < listed) {
            const std::int64_t childAllocated = tree.allocated(child);
            const NodeFlags flags = tree.flags(child);
            entries.push_back(Entry{
                .node = child,
                .name = std::string(tree.name(child)),
                .kind = tree.kind(child),
                .allocated = childAllocated,
                .logical = tree.logical(child),
                .share = allocated < 1 ? 0.0 : static_cast<double>(childAllocated) / static_cast<double>(allocated),
                .incomplete = flags.contains(NodeFlags::allocatedLowerBound),
                .hasIssue = flags.contains(NodeFlags::readFailed),
            });
        } else {
            ++otherCount;
            // The sum stops at the largest value instead of wrapping to a negative size.
            otherAllocated = saturatingAdd(otherAllocated, tree.allocated(child));
            otherIncomplete = otherIncomplete || tree.isAllocatedLowerBound(child);
        }
    }
}

std::vector<NodeID> FolderSummary::matching(NodeID start, const std::optional<std::set<NodeKind>>& kinds,
                                            std::int64_t minimumAllocated, const std::optional<std::string>& pattern,
                                            const ScanTree& tree) {
    std::vector<NodeID> results;
    std::vector<std::int32_t> stack;
    const auto pushChildren = [&](NodeID folder) {
        const auto slice = tree.childSlice(folder);
        stack.insert(stack.end(), slice.begin(), slice.end());
    };
    pushChildren(start);
    std::string name;  // fnmatch wants a terminated string; one buffer serves every node
    while (!stack.empty()) {
        const NodeID node{stack.back()};
        stack.pop_back();
        const NodeKind kind = tree.kind(node);
        // This comes before the tests because a folder that is too small, of another kind or
        // differently named may still contain matches.
        if (isFolderLike(kind)) pushChildren(node);

        if (tree.allocated(node) < minimumAllocated) continue;
        // Mount points appear only when `kinds` names them.
        if (kinds ? !kinds->contains(kind) : kind == NodeKind::mountPoint) continue;
        if (pattern) {
            name.assign(tree.name(node));
            // Any nonzero answer, an error included, leaves the node out. Without further flags
            // "*" also matches a leading dot, so "*.LOG" finds ".log".
            if (fnmatch(pattern->c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        }
        results.push_back(node);
    }
    std::sort(results.begin(), results.end(), [&](NodeID a, NodeID b) {
        const std::int64_t sizeA = tree.allocated(a), sizeB = tree.allocated(b);
        // Rows differ, so the tie-break fixes the order of equal sizes whatever order the stack
        // gave them.
        return sizeA != sizeB ? sizeA > sizeB : a < b;
    });
    return results;
}

std::string FolderSummary::displayName(NodeID node, const ScanTree& tree, std::string_view rootName) {
    if (node == NodeID::root) return std::string(rootName);
    return std::string(tree.name(node));
}

}  // namespace sablemere
