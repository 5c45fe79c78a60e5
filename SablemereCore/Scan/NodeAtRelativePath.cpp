#include "SablemereCore/Scan/NodeAtRelativePath.hpp"

#include <algorithm>
#include <cstdint>

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

namespace {

/// The first child of `folder` in child order whose name has the bytes of `name`.
std::optional<NodeID> childNamed(const ScanTree& tree, NodeID folder, std::string_view name) {
    const auto children = tree.childSlice(folder);
    constexpr std::size_t fewChildren = 4096;
    if (children.size() > fewChildren) {
        // Child order is by size, so reading the names in that order jumps through the name column and costs
        // a cache miss per child. A folder's children were mostly read together and lie close in id: reading
        // their range in id order streams through the columns, and child order decides between matches.
        const auto [lowest, highest] = std::minmax_element(children.begin(), children.end());
        const std::int64_t span = static_cast<std::int64_t>(*highest) - *lowest + 1;
        if (span <= 4 * static_cast<std::int64_t>(children.size())) {
            const auto& parents = tree.parents();
            const auto& names = tree.names();
            std::optional<NodeID> found;
            bool several = false;
            for (std::int32_t row = *lowest; row <= *highest; ++row) {
                const auto at = static_cast<std::size_t>(row);
                if (parents[at] != folder.rawValue || names[at] != name) continue;
                several = several || found.has_value();
                if (!found) found = NodeID{row};
            }
            if (!several) return found;
        }
    }
    for (const std::int32_t child : children) {
        if (tree.name(NodeID{child}) == name) return NodeID{child};
    }
    return std::nullopt;
}

/// The one child of `folder` whose name differs from `name` only in Unicode normalisation.
std::optional<NodeID> onlyChildEquivalentTo(const ScanTree& tree, NodeID folder, std::string_view name) {
    std::optional<NodeID> found;
    for (const std::int32_t child : tree.childSlice(folder)) {
        if (!equalComposed(tree.name(NodeID{child}), name)) continue;
        if (found) return std::nullopt;
        found = NodeID{child};
    }
    return found;
}

}  // namespace

std::optional<NodeID> nodeAtRelativePath(const ScanTree& tree, std::string_view relativePath, NameMatch match) {
    NodeID current = NodeID::root;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        const std::string_view component = relativePath.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::optional<NodeID> next = childNamed(tree, current, component);
        if (!next && match == NameMatch::typed) next = onlyChildEquivalentTo(tree, current, component);
        if (!next) return std::nullopt;
        current = *next;
    }
    return current;
}

}  // namespace sablemere
