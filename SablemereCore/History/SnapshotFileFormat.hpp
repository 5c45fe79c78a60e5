#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingCost.hpp"
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"

namespace sablemere {

/// The snapshot file: "FRWZ", a version byte (6 written, 5 and 6 read) and one LZFSE stream holding the
/// payload: a varint header length, the compact JSON header and one record per node in preorder.
///
/// Records store sizes in 100000-byte units (the root to the byte) in the current form and in whole
/// thresholds in the day form, dates as day differences, and integers as unsigned LEB128 varints.
/// Reading refuses every malformed input with a `Snapshot::DecodingError`, and takes memory as records are
/// read rather than for the count the header declares. A file whose reading would cost more than the budget
/// (`SnapshotReadingCost`) is refused before the memory is taken; writing refuses the same snapshots, with
/// `tooLarge`, so that whatever is written reads back. Every reading reserves its cost, as it learns it, from
/// the process's `SnapshotReadingBudget` before it takes the memory, and waits while other readings hold
/// too much of it. A file on disk is read in parts: its first bytes and block headers, which are checked
/// against the budget before anything more is read, then its blocks one at a time, never the whole file.
/// Once `shared` closes (the process quits), a worker's reading under way gives up within a block of records,
/// and one not begun reads nothing: both return `stopped`, never `damaged`. The main thread's go on: the quit
/// stores its last snapshot there.
struct SnapshotFileFormat {
    static constexpr std::array<std::uint8_t, 4> magic{'F', 'R', 'W', 'Z'};
    /// The largest payload read or written. A snapshot of a few million folders stays far below it;
    /// a stream that claims more is refused before it is decompressed.
    static constexpr std::size_t maximumPayloadBytes = std::size_t{1} << 30;
    /// The largest file read or written: the largest payload stored as it is, when nothing compresses it
    /// (magic and version, one stored block's header, the payload and the end block).
    static constexpr std::size_t maximumFileBytes = maximumPayloadBytes + 17;
    /// The longest root path read or written, in bytes as the header holds it (each invalid sequence
    /// written as a replacement character): a scan opens its root by its path, which Linux bounds.
    static constexpr std::size_t maximumRootPathBytes = 4096;
    /// Size units of the current form for every node but the root.
    static constexpr std::int64_t preciseUnit = 100'000;
    static constexpr std::int64_t megabyte = 1'000'000;

    /// The whole file. `withColors` chooses the current form (the snapshot must have colours) or the day
    /// form (its threshold must be at least 1). `budget` is the reading budget the file must fit.
    static Expected<std::vector<std::uint8_t>, Snapshot::EncodingError> encode(
        const Snapshot& snapshot, bool withColors, std::uint64_t budget = SnapshotReadingCost::budget());
    /// `budget` bounds this reading alone; `shared` holds what all readings at once take.
    static Expected<Snapshot, Snapshot::DecodingError> decode(
        std::span<const std::uint8_t> file, std::size_t payloadLimit = maximumPayloadBytes,
        Snapshot::Columns columns = Snapshot::Columns::all, std::uint64_t budget = SnapshotReadingCost::budget(),
        SnapshotReadingBudget& shared = SnapshotReadingBudget::process());

    /// Reads `into.size()` bytes of a file from `offset` on; false when they cannot all be read.
    using ReadAt = LzfseReadAt;
    /// A file of `fileSize` bytes kept elsewhere, read through `read`: refuses what the other `decode` would
    /// refuse, and refuses a file whose framing claims more than the budget, or is damaged, from its first
    /// bytes and block headers before it reads more. What it holds of the file at once (a block) is reserved
    /// with the payload. A failing `read` fails the decode as damaged; the caller knows why.
    static Expected<Snapshot, Snapshot::DecodingError> decode(
        std::uint64_t fileSize, const ReadAt& read, std::size_t payloadLimit = maximumPayloadBytes,
        Snapshot::Columns columns = Snapshot::Columns::all, std::uint64_t budget = SnapshotReadingCost::budget(),
        SnapshotReadingBudget& shared = SnapshotReadingBudget::process());

    /// The payload before compression.
    static Expected<std::vector<std::uint8_t>, Snapshot::EncodingError> encodePayload(
        const Snapshot& snapshot, bool withColors, std::uint64_t budget = SnapshotReadingCost::budget());
    /// Reads a decompressed payload as the given version (5 or 6).
    static Expected<Snapshot, Snapshot::DecodingError> decodePayload(
        std::span<const std::uint8_t> payload, std::uint8_t version, Snapshot::Columns columns = Snapshot::Columns::all,
        std::uint64_t budget = SnapshotReadingCost::budget(),
        SnapshotReadingBudget& shared = SnapshotReadingBudget::process());
    /// What reading a file of the snapshot costs, given its form, its payload's size and the rest parts its
    /// records hold.
    static SnapshotReadingCost readingCost(const Snapshot& snapshot, bool withColors, std::size_t payloadBytes,
                                           std::size_t restParts);
    /// What a snapshot held in memory apart from any reading of it (a copy kept, a part cut from one) is
    /// counted at: what reading it from a file would cost, its payload taken as its names and 16 bytes a node.
    static std::uint64_t heldCost(const Snapshot& snapshot);
    /// Magic, version byte and the compressed payload.
    static std::vector<std::uint8_t> fileFromPayload(std::span<const std::uint8_t> payload, std::uint8_t version);

    /// Unsigned LEB128 in its shortest form.
    static void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t value);
    static constexpr std::uint64_t zigzag(std::int64_t n) {
        return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
    }
    static constexpr std::int64_t unzigzag(std::uint64_t u) {
        return static_cast<std::int64_t>((u >> 1) ^ (0 - (u & 1)));
    }
};

}  // namespace sablemere
