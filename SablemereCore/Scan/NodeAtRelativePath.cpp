#include "SablemereCore/Scan/NodeAtRelativePath.hpp"

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

std::optional<NodeID> nodeAtRelativePath(const ScanTree& tree, std::string_view relativePath) {
    NodeID current = NodeID::root;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        const std::string_view component = relativePath.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::optional<NodeID> next;
        for (const std::int32_t child : tree.childSlice(current)) {
            if (equalComposed(tree.name(NodeID{child}), component)) {
                next = NodeID{child};
                break;
            }
        }
        if (!next) return std::nullopt;
        current = *next;
    }
    return current;
}

}  // namespace sablemere
