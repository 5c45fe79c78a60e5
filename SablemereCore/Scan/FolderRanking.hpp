#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ColorGroup;
class ColorMap;
class ContentMap;
class ScanTree;
enum class ContentCategory : std::uint8_t;

/// Which folders below a folder hold its space, without listing every folder: the walks stop at folders
/// that stand for their branch (no subfolder dominates them, or one colour group does).
namespace FolderRanking {

/// A subfolder holding at least this share of its parent continues the dominant chain.
inline constexpr double dominantShare = 0.9;
/// A subfolder holding at least this share of its parent sends the large-folders walk below the parent.
inline constexpr double descendShare = 0.5;

/// The size below which a folder under `node` is too small to rank.
std::int64_t minimumSize(NodeID node, const ScanTree& tree);
/// The folders that stand for the space below `start`, largest first, at most `limit`.
std::vector<NodeID> largeFolders(const ScanTree& tree, NodeID start, std::int64_t minimum, std::int64_t limit);
/// The folders below `start` where `group` dominates, with the group's bytes, most first, at most `limit`.
/// None when the map was made for another tree.
std::vector<std::pair<NodeID, std::int64_t>> groupFolders(const ColorGroup& group, const ScanTree& tree,
                                                          const ColorMap& colors, NodeID start,
                                                          std::int64_t minimum, std::int64_t limit);
std::vector<std::pair<NodeID, std::int64_t>> categoryFolders(ContentCategory category, const ScanTree& tree,
                                                             const ContentMap& content, NodeID start,
                                                             std::int64_t minimum, std::int64_t limit);
/// The chain of subfolders into which the node's bytes are concentrated, outermost first (node excluded).
std::vector<NodeID> dominantPath(NodeID from, const ScanTree& tree);
/// The node's directory and package children in child order.
std::vector<NodeID> subfolders(const ScanTree& tree, NodeID node);

}  // namespace FolderRanking

}  // namespace sablemere
