#pragma once
#include <optional>
#include <string_view>

#include "SablemereCore/Platform/NameMatch.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ScanTree;

/// The node at a path relative to the tree's root ("" for the root), matched by names alone: unlike
/// `ScanTree::node`, it never asks the disk, so it may be read while painting.
std::optional<NodeID> nodeAtRelativePath(const ScanTree& tree, std::string_view relativePath,
                                         NameMatch match = NameMatch::exact);

}  // namespace sablemere
