#pragma once
#include <cstdint>

namespace sablemere {

/// What reading one snapshot costs in memory, from unpacking its file to the steps that use it (its columns,
/// a comparison that spells out the changed places' paths, the rebuilt tree and its breakdowns): a fixed
/// number of bytes per unpacked byte, per node, per part of the nodes' rests, per byte of the nodes' paths and
/// per byte that the header's strings and lists take in memory. A file is refused, and a snapshot is not
/// written, when this cost exceeds the budget, so that what is written always reads back and no file takes
/// more memory than a real snapshot of its node count, path bytes and header.
struct SnapshotReadingCost {
    /// The unpacked payload and the names copied out of it into the snapshot's name column.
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
    /// The header's lists and strings as read, and the coverage again as it is normalised beside them. Text
    /// of a few bytes can stand for far more memory (an empty string is two characters and a 32-byte
    /// object), so they are counted at what they take, not by the text that holds them.
    static constexpr std::uint64_t perHeaderByte = 2;

    std::uint64_t payloadBytes = 0;
    std::uint64_t nodes = 0;
    std::uint64_t restParts = 0;
    /// Every node's path summed: the root path, then "/" and a name for each level below.
    std::uint64_t pathBytes = 0;
    /// What the header's strings and lists take in memory (`SnapshotHeaderJSON::memoryBytes`).
    std::uint64_t headerBytes = 0;

    /// Saturates instead of wrapping.
    std::uint64_t bytes() const;
    bool fits(std::uint64_t budget) const { return bytes() <= budget; }

    /// The most that reading one snapshot may cost on this machine, and all readings of the process at once
    /// (`SnapshotReadingBudget`): half its physical memory. The scanner's tree of a disk costs more per
    /// folder than the reading of its snapshot costs per node, and a snapshot keeps only folders, so a
    /// snapshot whose reading would take more than half the memory comes from no scan this machine could
    /// hold beside it; the writer refuses such a snapshot before it writes.
    static std::uint64_t budget();
};

}  // namespace sablemere
