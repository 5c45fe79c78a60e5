// One reading budget for the whole process: readings reserve their counted cost before they take the
// memory, wait while others hold it, and are refused only when they alone exceed it; several threads reading
// one large snapshot at once keep the process within it.
#include "SablemereCore/History/SnapshotReadingBudget.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/PeakAllocation.hpp"
#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"

namespace sablemere {
namespace {

TEST(SnapshotReadingBudget, ReservesGrowsAndRefuses) {
    SnapshotReadingBudget budget(100);
    auto first = budget.reserve(60);
    ASSERT_TRUE(first);
    EXPECT_EQ(budget.reserved(), 60u);
    // More than the whole budget is refused at once, however much is free.
    EXPECT_FALSE(budget.reserve(101));
    // Growing never waits: it fails while the others hold the room.
    auto second = budget.reserve(30);
    ASSERT_TRUE(second);
    EXPECT_FALSE(first->tryGrowTo(80));
    EXPECT_TRUE(first->tryGrowTo(70));
    EXPECT_EQ(budget.reserved(), 100u);
    second->release();
    EXPECT_TRUE(first->tryGrowTo(100));
    EXPECT_FALSE(first->tryGrowTo(101));
    first.reset();
    EXPECT_EQ(budget.reserved(), 0u);
    EXPECT_EQ(budget.peakReserved(), 100u);
}

TEST(SnapshotReadingBudget, AReadingThatDoesNotFitWaitsForTheOthers) {
    SnapshotReadingBudget budget(100);
    auto held = budget.reserve(70);
    ASSERT_TRUE(held);
    std::atomic<bool> reserved{false};
    std::thread waiting([&] {
        auto mine = budget.reserve(50);
        reserved = mine.has_value();
    });
    // However long it is given, it cannot have its room while the first holds it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(reserved);
    EXPECT_EQ(budget.reserved(), 70u);
    held.reset();
    waiting.join();
    EXPECT_TRUE(reserved);
    EXPECT_EQ(budget.reserved(), 0u);
    EXPECT_LE(budget.peakReserved(), 100u);
}

TEST(SnapshotReadingBudget, AReadingAloneAboveTheSharedBudgetIsDamaged) {
    const auto file = snapshotfixture::sample().encode(true).value();
    SnapshotReadingBudget small(1'000);
    const auto decoded = SnapshotFileFormat::decode(file, SnapshotFileFormat::maximumPayloadBytes,
                                                    Snapshot::Columns::all, SnapshotReadingCost::budget(), small);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), Snapshot::DecodingError::damaged());
    EXPECT_EQ(small.reserved(), 0u);
}

TEST(SnapshotReadingBudget, SeveralThreadsReadingOneLargeSnapshotStayWithinIt) {
    // 150,000 folders in a current-form file: each reading counts at some hundred megabytes.
    std::vector<snapshotfixture::Node> nodes{{.parent = -1, .name = "Disk", .bytes = 900'000'000'000}};
    for (int i = 1; i < 150'000; ++i) {
        nodes.push_back({.parent = i % 50 == 1 ? 0 : i - 1, .name = "folder " + std::to_string(i),
                         .bytes = 20'000'000, .lastChange = 8'000 + i % 50, .oldest = 7'000,
                         .rests = {snapshotfixture::content(ContentCategory::documents, 20)}});
    }
    const Snapshot snapshot = snapshotfixture::make(nodes);
    const auto file = snapshot.encode(true).value();
    const auto payload = SnapshotFileFormat::encodePayload(snapshot, true).value();
    const std::uint64_t cost = SnapshotFileFormat::readingCost(snapshot, true, payload.size(), nodes.size()).bytes();

    // Room for one reading and a half: readings of the others wait, or start again once they outgrow it.
    SnapshotReadingBudget budget(cost + cost / 2);
    constexpr int threads = 6;
    std::atomic<int> read{0};
#ifdef FERROWIND_ALLOCATOR_HOOKS
    testing::PeakAllocation measure;
    // What one reading alone takes, beside what the readings at once take.
    std::int64_t alone = 0;
    if (measure.available()) {
        measure.start();
        ASSERT_TRUE(SnapshotFileFormat::decode(file, SnapshotFileFormat::maximumPayloadBytes, Snapshot::Columns::all,
                                               SnapshotReadingCost::budget(), budget));
        alone = measure.stop();
        measure.start();
    }
#endif
    {
        std::vector<std::jthread> readers;
        for (int t = 0; t < threads; ++t) {
            readers.emplace_back([&] {
                const auto decoded = SnapshotFileFormat::decode(file, SnapshotFileFormat::maximumPayloadBytes,
                                                                Snapshot::Columns::all, SnapshotReadingCost::budget(),
                                                                budget);
                if (decoded && decoded->nodeCount() == snapshot.nodeCount()) ++read;
            });
        }
    }
    EXPECT_EQ(read, threads);
    EXPECT_EQ(budget.reserved(), 0u);
    EXPECT_GE(budget.peakReserved(), cost);
    EXPECT_LE(budget.peakReserved(), budget.total());
#ifdef FERROWIND_ALLOCATOR_HOOKS
    if (measure.available()) {
        const std::int64_t peak = measure.stop();
        RecordProperty("peakBytesOfConcurrentReadings", std::to_string(peak));
        RecordProperty("peakBytesOfOneReading", std::to_string(alone));
        RecordProperty("sharedBudget", std::to_string(budget.total()));
        EXPECT_LE(static_cast<std::uint64_t>(peak), budget.total())
            << threads << " readings of a file counted at " << cost << " bytes each";
    }
#endif
}

}  // namespace
}  // namespace sablemere
