// A small snapshot file cannot unpack into a large snapshot: files that pack far more payload, nodes or path
// text into their bytes than scans produce are refused as damaged, within a small memory budget.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/AmplifiedSnapshot.hpp"
#include "tests/SablemereCore/History/PeakAllocation.hpp"
#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"

namespace sablemere {
namespace {

using Limits = SnapshotFileFormat::DensityLimits;
constexpr std::int64_t MiB = 1 << 20;

/// The bound a case crosses, the first that the reader checks.
enum class Crosses { payload, nodes, paths };

struct AmplifiedCase {
    const char* what;
    testing::AmplifiedSnapshot snapshot;
    /// Most bytes held at once while refusing it, beyond the payload that the stream unpacks to.
    std::int64_t budget;
    Crosses crosses;
};

std::vector<AmplifiedCase> amplifiedCases() {
    // 64 KiB of letters in the root's name make a file of about 40 KB that holds few nodes.
    const std::string padding = testing::incompressibleName(64 << 10);
    std::vector<AmplifiedCase> cases;
    // Tens of millions of eight-byte records: refused from the block headers, before anything unpacks.
    cases.push_back({"20 million tiny records", {.repeats = 20'000'000}, 1 * MiB, Crosses::payload});
    cases.push_back({"8 million records with names",
                     {.record = testing::chainRecord("node_modules"), .repeats = 8'000'000}, 1 * MiB,
                     Crosses::payload});
    // Within the unpacked bound, several times the nodes its bytes allow: refused from the header, before
    // any column.
    cases.push_back(
        {"nodes beyond the file's bytes", {.rootName = padding, .repeats = 700'000}, 1 * MiB, Crosses::nodes});
    // A chain within both bounds whose paths (every node repeats its ancestors' names) grow with the square
    // of its depth: refused while the records are read, having taken columns for a few thousand nodes.
    cases.push_back({"a deep chain", {.rootName = padding, .record = testing::chainRecord("a"), .repeats = 100'000},
                     2 * MiB, Crosses::paths});
    // A root path of 2 MB that every node's path repeats; the header's copy of it counts beyond the payload.
    cases.push_back({"a long root path",
                     {.rootPath = "/" + std::string(2'000'000, 'r'), .rootName = padding, .repeats = 1'000}, 4 * MiB,
                     Crosses::paths});
    return cases;
}

TEST(SnapshotDensity, AmplifiedFilesAreRefusedWithinASmallBudget) {
    const std::vector<AmplifiedCase> cases = amplifiedCases();
    for (const AmplifiedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> file = c.snapshot.file();
        const std::size_t stream = file.size() - 5;
        const std::size_t unpacked =
            c.snapshot.head().size() + static_cast<std::size_t>(c.snapshot.repeats) * c.snapshot.record.size();
        // Each case is a small file within the reader's fixed limit, and crosses the bound it names first.
        const auto nodes = static_cast<std::size_t>(c.snapshot.repeats) + 1;
        const bool unpacks = c.crosses != Crosses::payload;
        EXPECT_LT(file.size(), 400u << 10);
        EXPECT_LE(unpacked, SnapshotFileFormat::maximumPayloadBytes);
        EXPECT_EQ(unpacked <= Limits::payloadBytes(stream), unpacks) << unpacked << " bytes from " << stream;
        if (unpacks) {
            EXPECT_EQ(nodes <= Limits::nodes(stream), c.crosses == Crosses::paths) << nodes << " nodes in " << stream;
        }

#ifdef FERROWIND_ALLOCATOR_HOOKS
        testing::PeakAllocation measure;
        if (measure.available()) measure.start();
#endif
        const auto decoded = Snapshot::decode(file);
#ifdef FERROWIND_ALLOCATOR_HOOKS
        if (measure.available()) {
            const std::int64_t peak = measure.stop();
            RecordProperty(std::string("peakBytes") + std::to_string(&c - &*cases.begin()), std::to_string(peak));
            const std::int64_t allowed = c.budget + (unpacks ? static_cast<std::int64_t>(unpacked) : 0);
            EXPECT_LT(peak, allowed) << "bytes held at once while refusing " << c.snapshot.repeats + 1
                                     << " nodes in a file of " << file.size() << " bytes";
        }
#endif
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), Snapshot::DecodingError::damaged());
    }
}

TEST(SnapshotDensity, TheBoundsFollowTheCompressedSize) {
    // The same payload read as if it came from streams of different sizes: the bounds move with the stream.
    const testing::AmplifiedSnapshot flat{.rootName = "Disk", .record = testing::chainRecord("a"), .repeats = 30'000};
    const std::vector<std::uint8_t> payload = flat.payload();
    struct Row {
        std::size_t stream;
        bool reads;
    };
    // 30001 nodes; paths of 1 + 2 + ... in a chain sum to about 9 * 10^8 bytes with the root path.
    const std::uint64_t pathBytes = [&] {
        std::uint64_t total = flat.rootPath.size(), length = flat.rootPath.size();
        for (std::int64_t i = 0; i < flat.repeats; ++i) total += (length += 2);
        return total;
    }();
    for (const Row row : {Row{1'000, false}, Row{30'000 / Limits::nodesPerByte, false},
                          Row{static_cast<std::size_t>(pathBytes / Limits::pathBytesPerByte) - 1, false},
                          Row{static_cast<std::size_t>(pathBytes / Limits::pathBytesPerByte) + 1, true}}) {
        SCOPED_TRACE(row.stream);
        const auto decoded = SnapshotFileFormat::decodePayload(payload, Snapshot::formatVersion, row.stream);
        EXPECT_EQ(static_cast<bool>(decoded), row.reads);
        if (decoded) {
            EXPECT_EQ(decoded->nodeCount(), 30'001);
        }
    }
}

TEST(SnapshotDensity, RegularSnapshotsOfManyFoldersRead) {
    // Folders with names and sizes as regular as a generated tree's compress far better than a scan's do,
    // and read all the same.
    for (const int count : {1'000, 100'000}) {
        std::vector<snapshotfixture::Node> nodes{{.parent = -1, .name = "Disk", .bytes = 900'000'000'000}};
        for (int i = 1; i < count; ++i) {
            nodes.push_back({.parent = i < 100 ? 0 : (i - 100) / 12 + 1, .name = "Folder " + std::to_string(i),
                             .bytes = 20'000'000, .lastChange = 8'000, .oldest = 8'000});
        }
        const Snapshot snapshot = snapshotfixture::make(nodes, {.timestamps = false});
        for (const bool colors : {true, false}) {
            SCOPED_TRACE(std::to_string(count) + (colors ? " current" : " day"));
            const auto file = snapshot.encode(colors);
            ASSERT_TRUE(file);
            const auto decoded = Snapshot::decode(*file);
            ASSERT_TRUE(decoded) << count << " nodes in " << file->size() << " bytes";
            EXPECT_EQ(decoded->nodeCount(), count);
            RecordProperty(std::string(colors ? "current" : "day") + "NodesPerKiB" + std::to_string(count),
                           std::to_string(count * 1024 / static_cast<int>(file->size())));
        }
    }
}

}  // namespace
}  // namespace sablemere
