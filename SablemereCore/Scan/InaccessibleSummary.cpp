#include "SablemereCore/Scan/InaccessibleSummary.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

namespace {

constexpr std::size_t exampleCount = 3;

std::size_t componentCount(std::string_view path) {
    std::size_t count = 0;
    bool inComponent = false;
    for (const char c : path) {
        if (c == '/') {
            inComponent = false;
        } else if (!inComponent) {
            inComponent = true;
            ++count;
        }
    }
    return count;
}

/// Whether `node` is `top` or lies below it; parents always have smaller rows, so the walk stops early.
bool isAtOrBelow(const ScanTree& tree, std::int32_t node, std::int32_t top) {
    const auto& parents = tree.parents();
    std::int32_t row = node;
    while (row > top) row = parents[static_cast<std::size_t>(row)];
    return row == top;
}

}  // namespace

InaccessibleSummary::InaccessibleSummary(std::span<const InaccessibleItem> items, std::string_view home,
                                         bool fullAccess) {
    const std::string_view strippedHome = strippingDataVolume(home);
    std::map<InaccessibleArea, std::vector<std::string>> pathsByArea;
    for (const auto& item : items) {
        const std::string_view path = strippingDataVolume(item.path);
        pathsByArea[inaccessibleArea(path, item.code, strippedHome, fullAccess)].emplace_back(path);
    }
    for (auto& [area, paths] : pathsByArea) {
        Group group;
        group.area = area;
        group.count = static_cast<std::int64_t>(paths.size());
        std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
            const std::size_t depthA = componentCount(a);
            const std::size_t depthB = componentCount(b);
            if (depthA != depthB) return depthA < depthB;
            return compareComposed(a, b) < 0;
        });
        for (std::size_t i = 0; i < std::min(paths.size(), exampleCount); ++i) {
            group.examples.push_back(abbreviatingHome(paths[i], strippedHome));
        }
        groups.push_back(std::move(group));
    }
}

const std::vector<InaccessibleSummary::Group>& InaccessibleSummary::emptyGroupsStatic() {
    static const std::vector<Group> empty;
    return empty;
}

bool InaccessibleSummary::hasOpenableAreas() const {
    return std::any_of(groups.begin(), groups.end(), [](const Group& group) { return isOpenable(group.area); });
}

bool InaccessibleSummary::contains(InaccessibleArea area) const {
    return std::any_of(groups.begin(), groups.end(), [area](const Group& group) { return group.area == area; });
}

bool permissionIssueCheck(const ScanTree& tree, std::string_view home) {
    std::unordered_set<std::int32_t> denied;
    for (const auto& issue : tree.issues()) {
        if (issue.kind == IssueKind::permissionDenied) denied.insert(issue.node.rawValue);
    }
    const std::string base = home == "/" ? std::string() : std::string(home);
    bool someReadable = false;
    for (const std::string_view folder : {"Library/Safari", "Library/Mail", "Library/Messages"}) {
        const auto node = tree.node(base + "/" + std::string(folder));
        if (!node) continue;
        if (denied.contains(node->rawValue)) return false;
        someReadable = true;
    }
    return someReadable;
}

std::vector<InaccessibleItem> inaccessibleItems(const ScanTree& tree, NodeID under) {
    checkNode(under, tree.nodeCount(), "inaccessibleItems");
    std::vector<InaccessibleItem> items;
    for (const auto& issue : tree.issues()) {
        if (issue.kind != IssueKind::permissionDenied) continue;
        if (issue.node.rawValue < 0 || issue.node.rawValue >= tree.nodeCount()) continue;
        if (!isAtOrBelow(tree, issue.node.rawValue, under.rawValue)) continue;
        items.push_back(InaccessibleItem{tree.path(issue.node), issue.code});
    }
    return items;
}

InaccessibleSummary inaccessibleSummary(const ScanTree& tree, NodeID under, std::string_view home) {
    const auto items = inaccessibleItems(tree, under);
    return InaccessibleSummary(items, home, permissionIssueCheck(tree, home));
}

std::unordered_set<NodeID> InaccessibleSummary::forModel(const ScanTree& tree, std::string_view home) {
    const bool fullAccess = permissionIssueCheck(tree, home);
    std::unordered_set<NodeID> leading;
    for (const auto& issue : tree.issues()) {
        if (issue.kind != IssueKind::permissionDenied) continue;
        if (issue.node.rawValue < 0 || issue.node.rawValue >= tree.nodeCount()) continue;
        if (!isOpenable(inaccessibleArea(tree.path(issue.node), issue.code, home, fullAccess))) continue;
        for (std::optional<NodeID> node = issue.node; node; node = tree.parent(*node)) {
            if (!leading.insert(*node).second) break;
        }
    }
    return leading;
}

}  // namespace sablemere
