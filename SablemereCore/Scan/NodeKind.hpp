#pragma once
#include <cstdint>
#include <optional>

namespace sablemere {

/// What an item of a tree is, stored as one byte in trees and snapshots.
enum class NodeKind : std::uint8_t {
    directory = 0,
    package = 1,
    file = 2,
    symlink = 3,
    alias = 4,
    mountPoint = 5,
    other = 6,
};

/// None for the bytes 7 to 255.
constexpr std::optional<NodeKind> nodeKindFromRawValue(std::uint8_t rawValue) {
    if (rawValue > static_cast<std::uint8_t>(NodeKind::other)) return std::nullopt;
    return static_cast<NodeKind>(rawValue);
}

constexpr std::uint8_t rawValue(NodeKind kind) { return static_cast<std::uint8_t>(kind); }

/// Directories and packages. A mount point is not folder-like: it is never read below.
constexpr bool isFolderLike(NodeKind kind) { return kind == NodeKind::directory || kind == NodeKind::package; }

/// Files, symlinks, aliases and others: the kinds whose sizes and creation dates count for their folders.
constexpr bool isLeafKind(NodeKind kind) {
    return kind == NodeKind::file || kind == NodeKind::symlink || kind == NodeKind::alias || kind == NodeKind::other;
}

/// Whether the URL of an item of this kind is marked as a directory.
constexpr bool hasDirectoryURL(NodeKind kind) {
    return kind == NodeKind::directory || kind == NodeKind::package || kind == NodeKind::mountPoint;
}

}  // namespace sablemere
