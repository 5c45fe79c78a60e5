#pragma once
// The shape of the synthetic home folder the map benchmarks build on: grown breadth-first from one
// seeded random sequence, so that their figures speak of the same tree. Each benchmark gives the
// children its own names, sizes and dates.

#include <cstdint>
#include <deque>
#include <random>

#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere::bench {

/// Appends children to `builder` until it holds `nodes` nodes: every folder gets 4 to 27 children, about
/// one in eight of them a folder. `append(parent, pick, folder)` appends one child of `parent`, a folder
/// or a file as `folder` says, shaped by the random number `pick`, and returns its ID.
template <typename Append>
void growSyntheticTree(TreeBuilder& builder, std::int32_t nodes, Append append) {
    std::mt19937_64 random(7);
    std::deque<NodeID> open{NodeID::root};
    while (builder.count() < nodes && !open.empty()) {
        const NodeID parent = open.front();
        open.pop_front();
        const int children = 4 + static_cast<int>(random() % 24);
        for (int i = 0; i < children && builder.count() < nodes; ++i) {
            const std::uint64_t pick = random();
            // While no other folder waits, the next child is one, so the tree keeps growing.
            const bool folder = pick % 100 < 12 || open.empty();
            const NodeID child = append(parent, pick, folder);
            if (folder) open.push_back(child);
        }
    }
}

}  // namespace sablemere::bench
