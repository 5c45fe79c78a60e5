#pragma once
#include <cstdint>

namespace sablemere {

/// What reading one snapshot costs in memory, from unpacking its file to the steps that use it (its columns,
/// a comparison that spells out the changed places' paths, the rebuilt tree and its breakdowns): a fixed
/// number of bytes per unpacked byte, per node, per part of the nodes' rests and per byte of the nodes' paths. A file is refused, and a
/// snapshot is not written, when this cost exceeds the budget, so that what is written always reads back and
/// no file takes more memory than a real snapshot of its node count and path bytes.
struct SnapshotReadingCost {
    /// The unpacked payload, the names copied out of it into the snapshot's name column, and the header's
    /// lists as they grow.
    static constexpr std::uint64_t perPayloadByte = 4;
    /// The decoded columns and their growth, the comparison's marks, matches, sibling index and change
    /// records, the rebuilt tree's columns and the content breakdown: bench/snapshot_reading_cost measures
    /// all of it at 200 to 1,200 bytes a node, of which the other terms here count all but 430 at most.
    static constexpr std::uint64_t perNode = 640;
    /// A part of a rest in the snapshot's rests and again in the rebuilt tree's. A record may repeat its
    /// modified parts as created ones with one byte, so parts are counted apart from the payload.
    static constexpr std::uint64_t perRestPart = 40;
    /// A changed place's relative and full paths and the set of uncertain paths.
    static constexpr std::uint64_t perPathByte = 3;

    std::uint64_t payloadBytes = 0;
    std::uint64_t nodes = 0;
    std::uint64_t restParts = 0;
    /// Every node's path summed: the root path, then "/" and a name for each level below.
    std::uint64_t pathBytes = 0;

    /// Saturates instead of wrapping.
    std::uint64_t bytes() const;
    bool fits(std::uint64_t budget) const { return bytes() <= budget; }

    /// The most that reading one snapshot may cost on this machine: half its physical memory. The scanner's
    /// tree of a disk costs more per folder than the reading of its snapshot costs per node, and a snapshot
    /// keeps only folders, so a snapshot whose reading would take more than half the memory comes from no
    /// scan this machine could hold beside it; the writer refuses such a snapshot before it writes.
    static std::uint64_t budget();
};

}  // namespace sablemere
