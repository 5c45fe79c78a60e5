#pragma once
#include <cstdint>

namespace sablemere {

/// Eight bits about an item's sizes and reading, one byte per row in trees and snapshots.
struct NodeFlags {
    std::uint8_t rawValue = 0;

    /// The file system reported no allocated size; it counts as 0.
    static const NodeFlags allocatedUnknown;
    /// The file system reported no logical size; it counts as 0.
    static const NodeFlags logicalUnknown;
    /// The allocated total may be too small (something in it unknown, unread, still being read, or overflowed).
    static const NodeFlags allocatedLowerBound;
    static const NodeFlags logicalLowerBound;
    /// The folder's contents were not read completely.
    static const NodeFlags contentsUnread;
    /// Reading this item failed; the tree holds an issue for it.
    static const NodeFlags readFailed;
    /// A size sum into this folder exceeded the largest signed 64-bit value and is held there.
    static const NodeFlags overflowed;
    /// Live previews only: the folder is still being read.
    static const NodeFlags stillScanning;

    constexpr bool contains(NodeFlags other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool intersects(NodeFlags other) const { return (rawValue & other.rawValue) != 0; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr void insert(NodeFlags other) { rawValue = static_cast<std::uint8_t>(rawValue | other.rawValue); }
    constexpr void remove(NodeFlags other) { rawValue = static_cast<std::uint8_t>(rawValue & ~other.rawValue); }

    friend constexpr NodeFlags operator|(NodeFlags a, NodeFlags b) {
        return NodeFlags{static_cast<std::uint8_t>(a.rawValue | b.rawValue)};
    }
    friend constexpr NodeFlags operator&(NodeFlags a, NodeFlags b) {
        return NodeFlags{static_cast<std::uint8_t>(a.rawValue & b.rawValue)};
    }
    friend constexpr NodeFlags operator~(NodeFlags a) { return NodeFlags{static_cast<std::uint8_t>(~a.rawValue)}; }
    friend constexpr NodeFlags& operator|=(NodeFlags& a, NodeFlags b) { a.insert(b); return a; }
    friend constexpr bool operator==(NodeFlags, NodeFlags) = default;
};

inline constexpr NodeFlags NodeFlags::allocatedUnknown{1};
inline constexpr NodeFlags NodeFlags::logicalUnknown{2};
inline constexpr NodeFlags NodeFlags::allocatedLowerBound{4};
inline constexpr NodeFlags NodeFlags::logicalLowerBound{8};
inline constexpr NodeFlags NodeFlags::contentsUnread{16};
inline constexpr NodeFlags NodeFlags::readFailed{32};
inline constexpr NodeFlags NodeFlags::overflowed{64};
inline constexpr NodeFlags NodeFlags::stillScanning{128};

}  // namespace sablemere
