#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace sablemere {

class ScanTree;

/// One folder's direct children with the largest listed and the rest folded into a count.
struct FolderSummary {
    struct Entry {
        NodeID node;
        std::string name;
        NodeKind kind = NodeKind::file;
        std::int64_t allocated = 0;
        std::int64_t logical = 0;
        /// The child's allocated bytes over the folder's; 0 when the folder holds nothing.
        double share = 0;
        bool incomplete = false;
        bool hasIssue = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    NodeID node;
    std::int64_t allocated = 0;
    std::int64_t logical = 0;
    bool incomplete = false;
    std::int64_t childCount = 0;
    std::vector<Entry> entries;
    std::int64_t otherCount = 0;
    std::int64_t otherAllocated = 0;
    /// Some child left out of `entries` holds a size only known as a lower bound.
    bool otherIncomplete = false;

    /// Lists at most `limit` children (a negative limit lists none).
    FolderSummary(const ScanTree& tree, NodeID folder, std::int64_t limit);

    /// Every node below `start` of at least `minimumAllocated` bytes whose kind is one of `kinds` (any kind but
    /// a mount point when none are given) and whose name matches the glob `pattern` ignoring case, largest
    /// first, equal sizes by row. Nodes that fail the tests are still looked into.
    static std::vector<NodeID> matching(NodeID start, const std::optional<std::set<NodeKind>>& kinds,
                                        std::int64_t minimumAllocated, const std::optional<std::string>& pattern,
                                        const ScanTree& tree);

    /// `rootName` for the root, the stored name for every other node.
    static std::string displayName(NodeID node, const ScanTree& tree, std::string_view rootName);

    friend bool operator==(const FolderSummary&, const FolderSummary&) = default;
};

}  // namespace sablemere
