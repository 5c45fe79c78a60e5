#pragma once
#include <cstdint>

namespace sablemere {

/// What reading one snapshot costs in memory, from unpacking its file to the steps that use it (its columns,
/// a comparison that spells out the changed places' paths, the rebuilt tree and its breakdowns): for the use the
/// reading is put to, a fixed number of bytes per unpacked byte, per node, per part of the nodes' rests, per byte
/// of the nodes' paths, per byte that the header's strings and lists take in memory and per node of the current
/// form. A file is refused, and a snapshot is not written, when this cost exceeds the budget, so that what is
/// written always reads back and no file takes more memory than a real snapshot of its node count, path bytes
/// and header.
struct SnapshotReadingCost {
    /// What the work that reads a snapshot puts it to, each use counted at what bench/snapshot_reading_cost
    /// measures it to take at most on its shapes, with a tenth to spare. A reading is counted for the use of
    /// the turn it is read within (`SnapshotReadingBudget::Turn`); outside any turn, and for what the writer
    /// checks, for every use at once.
    enum class Use : std::uint8_t {
        /// Held as read: sizes looked up, a place's subtree cut out.
        decode,
        /// Compared with another snapshot read within the same turn, or with the result on screen (`shown`),
        /// one comparison at a time; or held as read. The changes, which only the comparison finds, are not
        /// counted here: it takes room for them once it has found how many there are, and the paths they spell
        /// out (`SnapshotReadingBudget::growHere`).
        compare,
        /// Rebuilt into a tree and broken down by content.
        rebuild,
        /// Compared with another reading of the turn, then each rebuilt in turn while the comparison is held;
        /// the changes counted as `compare` counts them.
        compareAndRebuild,
        /// The result on screen: rebuilt into a tree with its colours, held with the tree, and mapped by content
        /// and by colour as the window shows it; compared, while it is held, with a snapshot read in a turn
        /// counted for `compare` (the one before it, a baseline), whose reading counts that snapshot's part.
        shown,
        /// Any of these at once, also compared with a snapshot that no reading of the turn counts.
        everything,
        /// A place measured at every stored snapshot: one reading held, the others read one at a time, each cut
        /// to the place, compared with the held one for the place's size and let go; or held as read. The
        /// changes are taken as `compare` takes them.
        history,
    };
    /// Quarters of a byte per term of a use: some terms of a use take well under a byte each.
    struct Rates {
        std::uint64_t payloadByte;
        std::uint64_t node;
        std::uint64_t restPart;
        std::uint64_t pathByte;
        std::uint64_t headerByte;
        /// A node's sizes and hidden bit that only the current form keeps.
        std::uint64_t colorNode;
        /// Whole bytes a reading takes whatever its size: the columns' first room, for thousands of rows.
        std::uint64_t reading = 0;
    };

    /// The rates of every use at once follow from what each step holds, not from a fit, so that no shape
    /// the benchmarks leave out can read for more than it is counted; the writer refuses by them.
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

    /// What a tree rebuilt from a snapshot, and its map by content, take beyond what a turn that rebuilds
    /// counts for each node: as much again for every folder that holds any bytes, which the file's terms cannot
    /// tell from one that holds none (bench/snapshot_reading_cost measures 196). The rebuild takes it once the
    /// snapshot is read (`SnapshotReadingBudget::growHere`).
    static constexpr std::uint64_t perRebuiltFolderHoldingBytes = 200;

    /// Fitted to the measured peaks of each use (bench/snapshot_reading_cost) with a twentieth to spare, and
    /// never below what a term holds for certain: the unpacked payload and the names copied out of it, a rest
    /// part in the snapshot (and again in a rebuilt tree), the current form's three columns of a node, the
    /// header as every use counts it. A turn of any use may read a snapshot and only hold it, so each use's
    /// rates also count a reading at least at the peak of a decode alone. Where the turn's use says what its
    /// readings are put to, a comparison's changes are left out and taken as the comparison finds them;
    /// counted for every use, as if every place changed.
    static Rates rates(Use use);
    /// The use that covers both: the wider where one holds the other, every use otherwise.
    static constexpr Use widest(Use a, Use b) {
        if (a == b || b == Use::decode) return a;
        if (a == Use::decode) return b;
        return Use::everything;
    }

    std::uint64_t payloadBytes = 0;
    std::uint64_t nodes = 0;
    std::uint64_t restParts = 0;
    /// Every node's path summed: the root path, then "/" and a name for each level below.
    std::uint64_t pathBytes = 0;
    /// What the header's strings and lists take in memory (`SnapshotHeaderJSON::memoryBytes`).
    std::uint64_t headerBytes = 0;
    /// The nodes of a snapshot in the current form, which keeps more columns of each.
    std::uint64_t colorNodes = 0;
    Use use = Use::everything;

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
