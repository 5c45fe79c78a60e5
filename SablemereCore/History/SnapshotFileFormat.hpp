#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// The snapshot file: "FRWZ", a version byte (6 written, 5 and 6 read) and one LZFSE stream holding the
/// payload: a varint header length, the compact JSON header and one record per node in preorder.
///
/// Records store sizes in 100000-byte units (the root to the byte) in the current form and in whole
/// thresholds in the day form, dates as day differences, and integers as unsigned LEB128 varints.
/// Reading refuses every malformed input with a `Snapshot::DecodingError`, and takes memory as records are
/// read rather than for the count the header declares; a file denser than `DensityLimits` allow is damaged.
struct SnapshotFileFormat {
    static constexpr std::array<std::uint8_t, 4> magic{'F', 'R', 'W', 'Z'};
    /// The largest payload read or written. A snapshot of a few million folders stays far below it;
    /// a stream that claims more is refused before it is decompressed.
    static constexpr std::size_t maximumPayloadBytes = std::size_t{1} << 30;
    /// A scanned tree's records hold names, sizes and dates that compress a few times at most, so a file
    /// that unpacks into far more payload, nodes or path text than its compressed size holds was made to
    /// take memory: every step that reads a snapshot (the columns, the comparison's paths, the rebuilt
    /// tree and its breakdowns) costs a fixed number of bytes per node and per byte of path, and these
    /// bounds tie both to the bytes on disk. Each is 16 to 18 times the densest snapshot measured
    /// (bench/snapshot_density: scans of "/", a home folder and "/usr" and the synthetic million-item
    /// folder, at the application's threshold and at 1 byte, both forms); below the floors every file
    /// reads, whatever its compression.
    struct DensityLimits {
        /// Unpacked payload bytes per compressed byte; the densest snapshot measured unpacks to 11.2.
        static constexpr std::size_t payloadPerByte = 200;
        /// Nodes per compressed byte; the densest snapshot measured holds 0.19.
        static constexpr std::size_t nodesPerByte = 3;
        /// Bytes of the nodes' paths (the root path, then "/" and a name for each level below, as
        /// comparisons spell them out) per compressed byte; the densest snapshot measured holds 18.6.
        static constexpr std::size_t pathBytesPerByte = 320;
        static constexpr std::size_t payloadFloor = std::size_t{1} << 20;
        static constexpr std::size_t nodeFloor = std::size_t{1} << 14;
        static constexpr std::size_t pathBytesFloor = std::size_t{4} << 20;

        static constexpr std::size_t payloadBytes(std::size_t compressedBytes) {
            return bounded(compressedBytes, payloadPerByte, payloadFloor);
        }
        static constexpr std::size_t nodes(std::size_t compressedBytes) {
            return bounded(compressedBytes, nodesPerByte, nodeFloor);
        }
        static constexpr std::size_t pathBytes(std::size_t compressedBytes) {
            return bounded(compressedBytes, pathBytesPerByte, pathBytesFloor);
        }

    private:
        static constexpr std::size_t bounded(std::size_t compressedBytes, std::size_t perByte,
                                             std::size_t floor) {
            const std::size_t most = SIZE_MAX / perByte;
            const std::size_t scaled = compressedBytes > most ? SIZE_MAX : compressedBytes * perByte;
            return scaled > floor ? scaled : floor;
        }
    };
    /// Size units of the current form for every node but the root.
    static constexpr std::int64_t preciseUnit = 100'000;
    static constexpr std::int64_t megabyte = 1'000'000;

    /// The whole file. `withColors` chooses the current form (the snapshot must have colours) or the day
    /// form (its threshold must be at least 1).
    static Expected<std::vector<std::uint8_t>, Snapshot::EncodingError> encode(const Snapshot& snapshot,
                                                                               bool withColors);
    static Expected<Snapshot, Snapshot::DecodingError> decode(std::span<const std::uint8_t> file,
                                                              std::size_t payloadLimit = maximumPayloadBytes,
                                                              Snapshot::Columns columns = Snapshot::Columns::all);

    /// The payload before compression.
    static Expected<std::vector<std::uint8_t>, Snapshot::EncodingError> encodePayload(const Snapshot& snapshot,
                                                                                      bool withColors);
    /// Reads a decompressed payload as the given version (5 or 6). The node count and the paths are bounded
    /// by `DensityLimits` for a stream of `compressedBytes`; without it, for a payload stored uncompressed.
    static Expected<Snapshot, Snapshot::DecodingError> decodePayload(std::span<const std::uint8_t> payload,
                                                                     std::uint8_t version,
                                                                     std::optional<std::size_t> compressedBytes = {},
                                                                     Snapshot::Columns columns = Snapshot::Columns::all);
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
