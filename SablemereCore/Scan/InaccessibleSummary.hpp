#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "SablemereCore/Scan/InaccessibleArea.hpp"
#include "SablemereCore/Scan/InaccessibleItem.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ScanTree;

/// A scan's permission failures grouped by what would open them, with a count and a few example paths.
struct InaccessibleSummary {
    struct Group {
        InaccessibleArea area = InaccessibleArea::system;
        std::int64_t count = 0;
        /// At most three paths, shallowest first, the home folder written "~".
        std::vector<std::string> examples;

        friend bool operator==(const Group&, const Group&) = default;
    };

    /// The areas that occur, in ascending area order, at most one group each.
    std::vector<Group> groups;

    InaccessibleSummary() = default;
    InaccessibleSummary(std::span<const InaccessibleItem> items, std::string_view home, bool fullAccess);

    /// The shared empty group list for an empty summary.
    static const std::vector<Group>& emptyGroupsStatic();

    bool isEmpty() const { return groups.empty(); }
    bool hasOpenableAreas() const;
    bool contains(InaccessibleArea area) const;

    /// The nodes of a tree that lead to openable failures: each such failure and all its ancestors.
    static std::unordered_set<NodeID> forModel(const ScanTree& tree, std::string_view home);

    friend bool operator==(const InaccessibleSummary&, const InaccessibleSummary&) = default;
};

/// Whether protected application data (Safari, Mail, Messages in the home's Library) was readable: at
/// least one of them is in the tree and none of those present failed with a permission error.
bool permissionIssueCheck(const ScanTree& tree, std::string_view home);

/// The permission failures of the tree at or below `under`, in the order they were recorded.
std::vector<InaccessibleItem> inaccessibleItems(const ScanTree& tree, NodeID under);

/// The summary of the permission failures at or below `under` (the whole tree for the root).
InaccessibleSummary inaccessibleSummary(const ScanTree& tree, NodeID under, std::string_view home);

}  // namespace sablemere
