// A snapshot file cannot make the reader take memory for records it does not hold.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/OverstatedSnapshot.hpp"
#include "tests/SablemereCore/History/PeakAllocation.hpp"
#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"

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
