#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace sablemere {

/// An item's row in every column of its tree. The root is always row 0.
struct NodeID {
    std::int32_t rawValue = 0;

    static const NodeID root;

    friend constexpr auto operator<=>(NodeID, NodeID) = default;
};

inline constexpr NodeID NodeID::root{0};

[[noreturn]] void failNodeCheck(NodeID node, std::int64_t count, const char* function);

/// Stops the process with a message naming `function` when `node` is not a row of a tree of `count` rows.
/// A row outside its tree is a programming error of the caller, never a value to carry on with; the check
/// stays in release builds because it costs one comparison.
inline void checkNode(NodeID node, std::int64_t count, const char* function) {
    if (node.rawValue < 0 || node.rawValue >= count) [[unlikely]] {
        failNodeCheck(node, count, function);
    }
}

}  // namespace sablemere

template <> struct std::hash<sablemere::NodeID> {
    std::size_t operator()(sablemere::NodeID node) const noexcept { return std::hash<std::int32_t>{}(node.rawValue); }
};
