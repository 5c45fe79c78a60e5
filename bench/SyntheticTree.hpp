#pragma once
// The shape of the synthetic home folder the map benchmarks build on: grown breadth-first from one
// seeded random sequence, so that their figures speak of the same tree. Each benchmark gives the
// children its own names, sizes and dates.

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>

#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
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

/// A disk of `nodes` nodes in that shape: folders and files of six kinds, sizes from 1 byte to 4 MB, dated
/// over three years before `now`; the tree the window's colour-mode and result benchmarks show.
inline std::shared_ptr<const ScanTree> datedDiskTree(std::int32_t nodes, Date now) {
    static constexpr const char* extensions[] = {"jpg", "mp4", "pdf", "zip", "cpp", "log"};
    TreeBuilder builder("disk", NodeKind::directory, std::nullopt, nodes);
    std::int32_t serial = 0;
    growSyntheticTree(builder, nodes, [&](NodeID parent, std::uint64_t pick, bool folder) {
        ++serial;
        const auto date = now.addingSeconds(-static_cast<double>(pick % 100'000'000));
        if (folder) {
            return builder.append(parent, "folder " + std::to_string(serial), NodeKind::directory, std::nullopt,
                                  std::nullopt, std::nullopt, date, date, false);
        }
        const auto bytes = static_cast<std::int64_t>(1) << ((pick >> 20) % 23);
        return builder.append(parent, "file " + std::to_string(serial) + "." + extensions[(pick >> 8) % 6],
                              NodeKind::file, bytes, bytes, std::nullopt, date, date, false);
    });
    return builder.finish(FileURL::directory("/disk"), ScanCoverage::whole(), true);
}


}  // namespace sablemere::bench
