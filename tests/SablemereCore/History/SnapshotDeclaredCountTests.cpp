// A snapshot file cannot make the reader take memory for records it does not hold, nor for header lists
// beyond what it counts them at.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/OverstatedSnapshot.hpp"
#include "tests/SablemereCore/History/PeakAllocation.hpp"
#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/History/SnapshotHeaderJSON.hpp"

namespace sablemere {
namespace {

TEST(SnapshotDeclaredCount, MemoryFollowsTheRecordsPresentNotTheCountDeclared) {
#ifndef FERROWIND_ALLOCATOR_HOOKS
    GTEST_SKIP() << "memory is counted through a sanitizer's allocator hooks; this build has none";
#else
    testing::PeakAllocation measure;
    if (!measure.available()) GTEST_SKIP() << "the sanitizer refused to install allocator hooks";
    // Two million records declared in 16 MB of payload, ten present.
    const auto payload = testing::overstatedPayload(snapshotfixture::sample(), 2'000'000);
    measure.start();
    const auto decoded = SnapshotFileFormat::decodePayload(payload, Snapshot::formatVersion);
    const std::int64_t peak = measure.stop();
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), Snapshot::DecodingError::damaged());
    RecordProperty("peakBytesOfTruncatedFile", std::to_string(peak));
    // Declared, the records would take well over 60 MB of columns.
    EXPECT_LT(peak, 4 << 20) << "bytes held at once while refusing a payload of " << payload.size() << " bytes";
#endif
}

/// A valid day-form file of one root node whose header lists the coverage as `roots` empty strings: a few
/// kilobytes on disk, three bytes of payload and a 32-byte string in memory for each root.
struct CoverageBomb {
    Snapshot::Header header;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> file;

    explicit CoverageBomb(std::size_t roots) {
        header.date = Date{700'000'000};
        header.threshold = 1;
        header.rootPath = "/";
        header.nodeCount = 1;
        std::string text = SnapshotHeaderJSON::encode(header).value();
        text.pop_back();
        text += ",\"coverage\":[\"\"";
        text.reserve(text.size() + 3 * roots + 2);
        for (std::size_t i = 1; i < roots; ++i) text += ",\"\"";
        text += "]}";
        SnapshotFileFormat::appendVarint(payload, text.size());
        payload.insert(payload.end(), text.begin(), text.end());
        // The root: no parent, a folder, no flags, size 0, no name, no days, an empty content list.
        payload.insert(payload.end(), {0, 0, 0, 0, 0, 0, 0, 0});
        file = SnapshotFileFormat::fileFromPayload(payload, Snapshot::formatVersion);
    }

    /// What the reader counts the file at: its payload, one node of path "/", and the empty roots.
    std::uint64_t countedCost(std::size_t roots) const {
        Snapshot::Header counted = header;
        counted.coverage = std::vector<std::string>(roots);
        return SnapshotReadingCost{payload.size(), 1, 0, 1, SnapshotHeaderJSON::memoryBytes(counted)}.bytes();
    }
};

TEST(SnapshotDeclaredCount, HeaderListsAreCountedBeforeTheyAreBuilt) {
#ifndef FERROWIND_ALLOCATOR_HOOKS
    GTEST_SKIP() << "memory is counted through a sanitizer's allocator hooks; this build has none";
#else
    testing::PeakAllocation measure;
    if (!measure.available()) GTEST_SKIP() << "the sanitizer refused to install allocator hooks";
    // Each just past a power of two, where a list grown as it is read doubles its room. Counted by their
    // payload alone they cost 50 MB and 403 MB; built, the roots take 134 MB and 1,074 MB, and the list
    // grown element by element 270 MB and 2,150 MB at its last move.
    struct Case {
        std::size_t roots;
        std::uint64_t budget;
    };
    for (const Case c : {Case{4'194'305, std::uint64_t{256} << 20}, Case{33'554'433, std::uint64_t{1} << 30}}) {
        SCOPED_TRACE(c.roots);
        const CoverageBomb bomb(c.roots);
        RecordProperty("fileBytes" + std::to_string(c.roots), std::to_string(bomb.file.size()));
        EXPECT_LT(bomb.file.size(), 128u << 10);
        ASSERT_GT(bomb.countedCost(c.roots), c.budget);
        ASSERT_LT(SnapshotReadingCost{bomb.payload.size()}.bytes(), c.budget);

        measure.start();
        const auto decoded = SnapshotFileFormat::decode(bomb.file, SnapshotFileFormat::maximumPayloadBytes,
                                                        Snapshot::Columns::all, c.budget);
        const std::int64_t peak = measure.stop();
        ASSERT_FALSE(decoded);
        // More than the budget lets it take, it never reads here; that says nothing of damage.
        EXPECT_EQ(decoded.error(), Snapshot::DecodingError::noRoom());
        RecordProperty("peakBytesOfCoverageBomb" + std::to_string(c.roots), std::to_string(peak));
        // The unpacked payload and little else: not a byte for any root.
        EXPECT_LT(peak, static_cast<std::int64_t>(bomb.payload.size() + (4 << 20)))
            << "bytes held at once while refusing a payload of " << bomb.payload.size() << " bytes";
    }
#endif
}

TEST(SnapshotDeclaredCount, HeaderListsWithinTheBudgetTakeNoMoreThanTheirCount) {
#ifndef FERROWIND_ALLOCATOR_HOOKS
    GTEST_SKIP() << "memory is counted through a sanitizer's allocator hooks; this build has none";
#else
    testing::PeakAllocation measure;
    if (!measure.available()) GTEST_SKIP() << "the sanitizer refused to install allocator hooks";
    constexpr std::size_t roots = 4'194'305;
    const CoverageBomb bomb(roots);
    const std::uint64_t cost = bomb.countedCost(roots);
    measure.start();
    {
        const auto decoded = SnapshotFileFormat::decode(bomb.file, SnapshotFileFormat::maximumPayloadBytes,
                                                        Snapshot::Columns::all, cost);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->coverage().isComplete());
    }
    const std::int64_t peak = measure.stop();
    RecordProperty("peakBytesOfReadCoverage", std::to_string(peak));
    EXPECT_LE(static_cast<std::uint64_t>(peak), cost);
    EXPECT_FALSE(SnapshotFileFormat::decode(bomb.file, SnapshotFileFormat::maximumPayloadBytes, Snapshot::Columns::all,
                                            cost - 1));
#endif
}

TEST(SnapshotDeclaredCount, AHeaderOfManyRootsStillReads) {
    // Distinct roots of every length around a string's inline room, in a current-form file with timestamps:
    // writer and reader count the header alike, to the byte.
    std::vector<snapshotfixture::Node> nodes{{.parent = -1, .name = "Disk", .bytes = 900'000'000'000}};
    std::vector<std::string> roots;
    for (int i = 0; i < 3'000; ++i) {
        roots.push_back("Users/u" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 24), 'x'));
    }
    std::sort(roots.begin(), roots.end());
    for (int i = 1; i < 300; ++i) nodes.push_back({.parent = 0, .name = "f" + std::to_string(i), .bytes = 20'000'000});
    const Snapshot snapshot = snapshotfixture::make(nodes, {.coverage = roots});
    ASSERT_FALSE(snapshot.timestamps().empty());
    for (const bool colors : {true, false}) {
        SCOPED_TRACE(colors);
        const auto file = snapshot.encode(colors);
        ASSERT_TRUE(file);
        const auto decoded = Snapshot::decode(*file);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->coverage(), snapshot.coverage());
        EXPECT_EQ(decoded->encode(colors).value(), *file);

        const auto payload = SnapshotFileFormat::encodePayload(snapshot, colors);
        ASSERT_TRUE(payload);
        std::size_t parts = 0;
        for (std::int32_t i = 0; i < decoded->nodeCount(); ++i) parts += decoded->restContent().parts(i).size();
        const SnapshotReadingCost cost = SnapshotFileFormat::readingCost(snapshot, colors, payload->size(), parts);
        EXPECT_GT(cost.headerBytes, 3'000u * sizeof(std::string));
        EXPECT_TRUE(SnapshotFileFormat::encodePayload(snapshot, colors, cost.bytes()));
        EXPECT_TRUE(SnapshotFileFormat::decodePayload(*payload, Snapshot::formatVersion, Snapshot::Columns::all,
                                                      cost.bytes()));
        EXPECT_EQ(SnapshotFileFormat::encodePayload(snapshot, colors, cost.bytes() - 1).error(),
                  Snapshot::EncodingError::tooLarge);
        EXPECT_FALSE(SnapshotFileFormat::decodePayload(*payload, Snapshot::formatVersion, Snapshot::Columns::all,
                                                       cost.bytes() - 1));
    }
}

TEST(SnapshotDeclaredCount, ACountThatTheRecordsFillStillReads) {
    // Many records, each growing the columns in steps, read back as they were written.
    std::vector<snapshotfixture::Node> nodes{{.parent = -1, .name = "Disk", .bytes = 900'000'000'000}};
    for (int i = 1; i < 70'000; ++i) {
        nodes.push_back({.parent = i % 7 == 1 ? 0 : i - 1, .name = "f" + std::to_string(i), .bytes = 20'000'000,
                         .lastChange = 8'000 + i % 50, .oldest = 7'000,
                         .rests = {snapshotfixture::content(ContentCategory::documents, 20)}});
    }
    const Snapshot snapshot = snapshotfixture::make(nodes);
    for (const bool colors : {true, false}) {
        const auto file = snapshot.encode(colors);
        ASSERT_TRUE(file);
        const auto decoded = Snapshot::decode(*file);
        ASSERT_TRUE(decoded) << colors;
        EXPECT_EQ(decoded->encode(colors).value(), *file) << colors;
        EXPECT_EQ(decoded->nodeCount(), 70'000);
    }
}

}  // namespace
}  // namespace sablemere
