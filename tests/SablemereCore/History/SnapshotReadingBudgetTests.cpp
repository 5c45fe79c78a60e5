// One reading budget for the whole process: readings reserve their counted cost before they take the
// memory, wait in line while others hold it, and are refused when they alone exceed it or cannot fit beside
// what long-lived holders keep; what work reads within a turn stays counted until the turn ends; several
// threads reading one large snapshot, or many answers comparing large snapshots, keep the process within it.
#include "SablemereCore/History/SnapshotReadingBudget.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <stop_token>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/Support/StoppedLockHolder.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/History/PeakAllocation.hpp"
#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/AlertCheck.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotReadingRefused.hpp"
#include "SablemereCore/History/HistoryReader.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"

namespace sablemere {
namespace {

/// Waits for `done` as long as a hang takes to show; false when it never came. Nothing is timed by it: a
/// correct run meets the condition whatever the machine's speed.
template <class Condition>
bool eventually(const Condition& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::yield();
    }
    return true;
}

/// A file of `folders` folders in the current form, and what reading it counts; the fourth folder named
/// `fourth`.
struct LargeFile {
    Snapshot snapshot;
    std::vector<std::uint8_t> file;
    std::uint64_t cost = 0;
};

LargeFile largeFile(int folders, Date date, int salt, const std::string& fourth = "folder 4") {
    std::vector<snapshotfixture::Node> nodes{{.parent = -1, .name = "Disk", .bytes = 900'000'000'000}};
    for (int i = 1; i < folders; ++i) {
        nodes.push_back({.parent = i % 50 == 1 ? 0 : i - 1, .name = i == 4 ? fourth : "folder " + std::to_string(i),
                         .bytes = 20'000'000 + (i + salt) % 7 * 10'000'000, .lastChange = 8'000 + i % 50,
                         .oldest = 7'000, .rests = {snapshotfixture::content(ContentCategory::documents, 20)}});
    }
    LargeFile large{snapshotfixture::make(nodes, {.threshold = 1'000'000, .rootPath = "/", .date = date}), {}, 0};
    large.file = large.snapshot.encode(true).value();
    const auto payload = SnapshotFileFormat::encodePayload(large.snapshot, true).value();
    // Every folder but the root holds a rest part.
    large.cost = SnapshotFileFormat::readingCost(large.snapshot, true, payload.size(), nodes.size() - 1).bytes();
    return large;
}

/// What reading the file counts within a turn of `use`; `large.cost` is what it counts for every use.
std::uint64_t costFor(const LargeFile& large, SnapshotReadingCost::Use use) {
    const auto payload = SnapshotFileFormat::encodePayload(large.snapshot, true).value();
    SnapshotReadingCost cost = SnapshotFileFormat::readingCost(
        large.snapshot, true, payload.size(), static_cast<std::size_t>(large.snapshot.nodeCount() - 1));
    cost.use = use;
    return cost.bytes();
}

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

// Want of memory never makes a file damaged: a sound file whose reading costs more than the whole budget is
// refused as one that does not fit, whichever stage finds its cost (the framing, for the payload alone, or
// the header and records), and the turn's work learns that it can never fit, so that it says so.
TEST(SnapshotReadingBudget, AReadingAloneAboveTheSharedBudgetNeverFitsAndIsNotDamaged) {
    const LargeFile large = largeFile(2'000, {}, 0);
    // What unpacking holds: past it, the header and records find the cost.
    const auto framing = lzfseFraming(std::span(large.file).subspan(SnapshotFileFormat::magic.size() + 1), SIZE_MAX);
    ASSERT_TRUE(framing);
    const std::uint64_t unpacking = SnapshotReadingCost{framing->decodedBytes}.bytes() + framing->heldStreamBytes();
    for (const std::uint64_t total : {std::uint64_t{1'000}, unpacking / 2, unpacking + 1}) {
        for (const bool inParts : {false, true}) {
            SCOPED_TRACE(std::to_string(total) + (inParts ? " read in parts" : " in memory"));
            SnapshotReadingBudget small(total);
            std::optional<SnapshotReadingBudget::Refusal> refusal;
            std::jthread([&] {
                const SnapshotReadingBudget::Turn turn(small);
                const auto decoded =
                    inParts ? SnapshotFileFormat::decode(
                                  large.file.size(),
                                  [&](std::uint64_t offset, std::span<std::uint8_t> into) {
                                      if (offset > large.file.size() || into.size() > large.file.size() - offset) return false;
                                      std::copy_n(large.file.begin() + static_cast<std::ptrdiff_t>(offset), into.size(),
                                                  into.begin());
                                      return true;
                                  },
                                  SnapshotFileFormat::maximumPayloadBytes, Snapshot::Columns::all,
                                  SnapshotReadingCost::budget(), small)
                            : SnapshotFileFormat::decode(large.file, SnapshotFileFormat::maximumPayloadBytes,
                                                         Snapshot::Columns::all, SnapshotReadingCost::budget(), small);
                ASSERT_FALSE(decoded);
                EXPECT_EQ(decoded.error(), Snapshot::DecodingError::noRoom());
                refusal = turn.refusal();
            }).join();
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->reason, SnapshotReadingBudget::Refusal::Reason::neverFits);
            EXPECT_GT(refusal->needed, total);
            EXPECT_EQ(refusal->total, total);
            EXPECT_EQ(small.refusals(), 1u);
            EXPECT_EQ(small.reserved(), 0u);
        }
    }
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


TEST(SnapshotReadingBudget, ALargeReadingWaitsOnlyForTheReadingsThatAskedBeforeIt) {
    SnapshotReadingBudget budget(100);
    // Everything is held while the small readings take their places in line.
    auto held = budget.reserve(100);
    ASSERT_TRUE(held);
    constexpr int smallThreads = 3;
    std::atomic<bool> stop{false};
    std::atomic<int> smallServed{0};
    std::vector<std::jthread> small;
    for (int t = 0; t < smallThreads; ++t) {
        small.emplace_back([&] {
            while (!stop) {
                auto mine = budget.reserve(10);
                if (mine) ++smallServed;
            }
        });
    }
    ASSERT_TRUE(eventually([&] { return budget.waiting() == smallThreads; }));
    std::promise<int> servedBeforeLarge;
    std::jthread large([&] {
        auto mine = budget.reserve(100);
        // Nothing else can be served while this holds the whole budget.
        servedBeforeLarge.set_value(mine ? smallServed.load() : -1);
        stop = true;
    });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == smallThreads + 1; }));
    held.reset();
    auto served = servedBeforeLarge.get_future();
    ASSERT_TRUE(eventually([&] { return served.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        << "the large reading never had its turn";
    // Each small thread asked once before it; none may ask again and go first.
    const int first = served.get();
    EXPECT_GE(first, 0);
    EXPECT_LE(first, smallThreads);
}

TEST(SnapshotReadingBudget, AReadingThatStartsAgainKeepsItsPlaceInLine) {
    SnapshotReadingBudget budget(100);
    auto held = budget.reserve(60);
    auto restarting = budget.reserve(10);
    ASSERT_TRUE(held && restarting);
    // A later reading waits for 60; the first cannot grow to 50 beside what is held, and waits for it anew.
    std::atomic<bool> laterServed{false};
    std::jthread later([&] {
        auto mine = budget.reserve(60);
        laterServed = mine.has_value();
    });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
    EXPECT_FALSE(restarting->tryGrowTo(50));
    std::atomic<bool> grown{false};
    std::jthread again([&] { grown = restarting->waitToGrowTo(50); });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 2; }));
    EXPECT_EQ(budget.reserved(), 60u) << "it gave back what it held while it waits";
    held.reset();
    // Only one of the two fits: the one that asked first.
    ASSERT_TRUE(eventually([&] { return grown || laterServed; }));
    EXPECT_TRUE(grown);
    EXPECT_FALSE(laterServed);
    again.join();
    restarting.reset();
    later.join();
    EXPECT_TRUE(laterServed);
}

TEST(SnapshotReadingBudget, AReadingThatCannotFitBesideALongLivedHolderIsRefusedNotKeptWaiting) {
    SnapshotReadingBudget budget(100);
    auto transient = budget.reserve(70);
    ASSERT_TRUE(transient);
    // A reading that waits for memory which is certain to come back...
    std::promise<bool> answered;
    std::jthread waiting([&] { answered.set_value(budget.reserve(50).has_value()); });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
    // ...is refused once its holder turns out to keep it.
    transient->keep();
    auto result = answered.get_future();
    ASSERT_TRUE(eventually([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        << "a reading waits for memory a long-lived holder keeps";
    EXPECT_FALSE(result.get());
    EXPECT_EQ(budget.kept(), 70u);
    // Readings that fit beside it go on; so do larger ones once it is dropped.
    EXPECT_TRUE(budget.reserve(30));
    EXPECT_FALSE(budget.reserve(31));
    transient.reset();
    EXPECT_EQ(budget.kept(), 0u);
    EXPECT_TRUE(budget.reserve(100));
}

TEST(SnapshotReadingBudget, WhatATurnReadsStaysCountedUntilItEndsOrIsKept) {
    const LargeFile large = largeFile(20'000, {}, 0);
    SnapshotReadingBudget budget(large.cost * 3 / 2);
    std::promise<bool> outside;
    std::jthread other;
    {
        SnapshotReadingBudget::Turn turn(budget);
        const auto decoded = SnapshotFileFormat::decode(large.file, SnapshotFileFormat::maximumPayloadBytes,
                                                        Snapshot::Columns::all, SnapshotReadingCost::budget(), budget);
        ASSERT_TRUE(decoded);
        EXPECT_GE(turn.held(), large.cost);
        EXPECT_EQ(budget.reserved(), turn.held()) << "the decode returned, what it read is still held";
        // A second reading of the turn cannot fit beside the first, and nothing else will give back: refused.
        const auto second = SnapshotFileFormat::decode(large.file, SnapshotFileFormat::maximumPayloadBytes,
                                                       Snapshot::Columns::all, SnapshotReadingCost::budget(), budget);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), Snapshot::DecodingError::noRoom());
        EXPECT_TRUE(turn.refusedReading());
        {
            // A turn asked for within one is that one.
            const SnapshotReadingBudget::Turn inner(budget);
            EXPECT_EQ(inner.held(), turn.held());
        }
        EXPECT_GE(turn.held(), large.cost);
        // A reading outside the turn waits for it to end.
        other = std::jthread([&] {
            outside.set_value(SnapshotFileFormat::decode(large.file, SnapshotFileFormat::maximumPayloadBytes,
                                                         Snapshot::Columns::all, SnapshotReadingCost::budget(), budget)
                                  .hasValue());
        });
        ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
        EXPECT_EQ(budget.reserved(), turn.held());
    }
    auto read = outside.get_future();
    ASSERT_TRUE(eventually([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(read.get()) << "a reading outside the turn reads once the turn ends";
    other.join();
    EXPECT_EQ(budget.reserved(), 0u);

    // Handed to a long-lived holder, it stays counted as kept after the turn.
    SnapshotReadingBudget::Reservation keeper;
    {
        SnapshotReadingBudget::Turn turn(budget);
        ASSERT_TRUE(SnapshotFileFormat::decode(large.file, SnapshotFileFormat::maximumPayloadBytes,
                                               Snapshot::Columns::all, SnapshotReadingCost::budget(), budget));
        keeper = turn.keep();
        EXPECT_EQ(turn.held(), 0u);
    }
    EXPECT_GE(budget.kept(), large.cost);
    EXPECT_EQ(budget.reserved(), budget.kept());
    // Nothing can read it again beside what is kept, and the refusal comes at once.
    const auto refused = SnapshotFileFormat::decode(large.file, SnapshotFileFormat::maximumPayloadBytes,
                                                    Snapshot::Columns::all, SnapshotReadingCost::budget(), budget);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Snapshot::DecodingError::noRoom());
    keeper.release();
    EXPECT_EQ(budget.reserved(), 0u);
    EXPECT_TRUE(SnapshotFileFormat::decode(large.file, SnapshotFileFormat::maximumPayloadBytes, Snapshot::Columns::all,
                                           SnapshotReadingCost::budget(), budget));
}

TEST(SnapshotReadingBudget, AReadingIsCountedForWhatItsTurnPutsItTo) {
    using Use = SnapshotReadingCost::Use;
    const LargeFile large = largeFile(20'000, {}, 0);
    ASSERT_EQ(costFor(large, Use::everything), large.cost);
    for (const Use use : {Use::decode, Use::compare, Use::rebuild, Use::compareAndRebuild, Use::shown, Use::history}) {
        SCOPED_TRACE(static_cast<int>(use));
        const std::uint64_t cost = costFor(large, use);
        ASSERT_LT(cost, large.cost);
        // Room for this use's reading, not for one counted for every use.
        SnapshotReadingBudget budget(cost + (large.cost - cost) / 2);
        const auto read = [&] {
            return SnapshotFileFormat::decode(large.file, SnapshotFileFormat::maximumPayloadBytes, Snapshot::Columns::all,
                                              SnapshotReadingCost::budget(), budget);
        };
        {
            const SnapshotReadingBudget::Turn turn(use, {}, budget);
            EXPECT_EQ(budget.useHere(), use);
            ASSERT_TRUE(read());
            EXPECT_EQ(turn.held(), cost) << "what the turn holds of a reading is what it counts, room taken ahead given back";
        }
        EXPECT_EQ(budget.reserved(), 0u);
        // Outside a turn, and within one that says nothing of its use, a reading is counted for every use.
        EXPECT_EQ(budget.useHere(), Use::everything);
        const auto outside = read();
        ASSERT_FALSE(outside);
        EXPECT_EQ(outside.error(), Snapshot::DecodingError::noRoom());
        const SnapshotReadingBudget::Turn unsaid(budget);
        EXPECT_FALSE(read());
    }
    {
        // A file read only to tell whether it decodes, outside a turn, is counted for a decode alone, and gives
        // its room back as it returns; within a turn the turn's use stands.
        SnapshotReadingBudget budget(costFor(large, Use::decode));
        const SnapshotReadingBudget::DroppedAsRead dropped;
        EXPECT_EQ(budget.useHere(), Use::decode);
        EXPECT_TRUE(SnapshotFileFormat::decode(large.file, SnapshotFileFormat::maximumPayloadBytes,
                                               Snapshot::Columns::all, SnapshotReadingCost::budget(), budget));
        EXPECT_EQ(budget.reserved(), 0u);
        const SnapshotReadingBudget::Turn turn(Use::compare, {}, budget);
        EXPECT_EQ(budget.useHere(), Use::compare);
    }
    EXPECT_EQ(SnapshotReadingBudget(large.cost).useHere(), Use::everything) << "the scope ended";

    // A turn asked for within another widens what the other's readings are put to from then on.
    struct Nested {
        Use outer, inner, then;
    };
    const std::vector<Nested> nested{{Use::decode, Use::rebuild, Use::rebuild},
                                     {Use::compare, Use::decode, Use::compare},
                                     {Use::compare, Use::rebuild, Use::everything},
                                     {Use::shown, Use::decode, Use::shown},
                                     {Use::shown, Use::compare, Use::everything},
                                     {Use::compareAndRebuild, Use::compareAndRebuild, Use::compareAndRebuild},
                                     {Use::everything, Use::decode, Use::everything}};
    SnapshotReadingBudget budget(large.cost);
    for (const Nested& n : nested) {
        const SnapshotReadingBudget::Turn turn(n.outer, {}, budget);
        { const SnapshotReadingBudget::Turn inner(n.inner, {}, budget); }
        EXPECT_EQ(turn.use(), n.then) << static_cast<int>(n.outer) << " then " << static_cast<int>(n.inner);
        EXPECT_EQ(budget.useHere(), n.then);
    }
}

TEST(SnapshotReadingBudget, NothingWaitsOnTheMainThreadNorWithinATurnAskedForThere) {
    SnapshotReadingBudget budget(100);
    // A worker's turn holds most of the budget, and will give it back only when told.
    std::promise<void> holding;
    std::promise<void> end;
    std::jthread worker([&] {
        SnapshotReadingBudget::Turn turn(budget);
        auto mine = budget.reserve(70);
        turn.hold(std::move(*mine));
        holding.set_value();
        end.get_future().wait();
    });
    holding.get_future().wait();
    {
        // The test runs on the main thread: its turn is given at once, beside the worker's, and a reading that
        // does not fit now is refused rather than kept waiting for the worker.
        SnapshotReadingBudget::Turn mine(budget);
        EXPECT_FALSE(budget.reserve(50));
        EXPECT_TRUE(mine.refusedReading());
        auto fits = budget.reserve(30);
        ASSERT_TRUE(fits);
        mine.hold(std::move(*fits));
        EXPECT_EQ(mine.held(), 30u);
        // A thread joined to it reads as it does: never waiting.
        auto helper = std::async(std::launch::async, [&] {
            const SnapshotReadingBudget::Turn::Joined within(&mine);
            return budget.reserve(10).has_value();
        });
        ASSERT_TRUE(eventually([&] { return helper.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
            << "a reading within the main thread's turn waits";
        EXPECT_FALSE(helper.get());
        EXPECT_EQ(budget.waiting(), 0u);
    }
    // Outside any turn, likewise.
    EXPECT_FALSE(budget.reserve(50));
    EXPECT_EQ(budget.refusals(), 3u);
    end.set_value();
    worker.join();
    EXPECT_EQ(budget.reserved(), 0u);
    EXPECT_TRUE(budget.reserve(100));
}

TEST(SnapshotReadingBudget, WorkNoLongerWantedLeavesTheLineOfTurnsAndTheRestAreServedInOrder) {
    SnapshotReadingBudget budget(100);
    std::promise<void> running;
    std::promise<void> end;
    std::jthread first([&] {
        const SnapshotReadingBudget::Turn turn(budget);
        running.set_value();
        end.get_future().wait();
    });
    running.get_future().wait();
    // Two more ask for turns; one of them is cancelled, before or while it waits.
    std::stop_source cancel;
    std::promise<bool> leftWithout;
    std::atomic<int> order{0};
    std::jthread cancelled([&] {
        const SnapshotReadingBudget::Turn turn(cancel.get_token(), budget);
        leftWithout.set_value(SnapshotReadingBudget::Turn::current(budget) == nullptr);
    });
    std::promise<int> servedAt;
    std::jthread later([&] {
        const SnapshotReadingBudget::Turn turn(budget);
        servedAt.set_value(++order);
    });
    cancel.request_stop();
    auto left = leftWithout.get_future();
    ASSERT_TRUE(eventually([&] { return left.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        << "a cancelled work keeps its thread waiting for a turn";
    EXPECT_TRUE(left.get()) << "it reads outside any turn, holding none";
    end.set_value();
    auto served = servedAt.get_future();
    ASSERT_TRUE(eventually([&] { return served.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        << "the place it left stops the line";
    EXPECT_EQ(served.get(), 1);
}

TEST(SnapshotReadingBudget, WhatALongLivedHolderKeepsIsCountedWhileAnythingHoldsIt) {
    SnapshotReadingBudget budget(100);
    std::shared_ptr<const std::string> shown;
    SnapshotReadingBudget::Reservation fromStep;
    {
        SnapshotReadingBudget::Turn turn(budget);
        const auto read = [&](std::uint64_t bytes) { turn.hold(std::move(*budget.reserve(bytes))); };
        {
            // One snapshot of several, kept by a holder with the cost its step read.
            SnapshotReadingBudget::Turn::Step step(budget);
            read(20);
            EXPECT_EQ(step.held(), 20u);
            fromStep = step.keep();
        }
        {
            // The one the work was looking for: held by the turn after its step.
            SnapshotReadingBudget::Turn::Step step(budget);
            read(30);
            step.leaveToTurn();
        }
        {
            // Only looked at: given back with its step.
            SnapshotReadingBudget::Turn::Step step(budget);
            read(40);
        }
        EXPECT_EQ(turn.held(), 30u);
        shown = SnapshotReadingBudget::holding(std::string("result"), turn.keep());
        EXPECT_EQ(turn.held(), 0u);
    }
    EXPECT_EQ(fromStep.bytes(), 20u);
    EXPECT_TRUE(fromStep.isKept());
    EXPECT_EQ(budget.kept(), 50u);
    EXPECT_EQ(budget.reserved(), 50u);
    // Shared by a second holder, it stays counted until the last one drops it.
    std::shared_ptr<const std::string> alsoShown = shown;
    shown.reset();
    EXPECT_EQ(budget.kept(), 50u);
    EXPECT_FALSE(budget.reserve(51)) << "refused at once beside what is kept";
    fromStep.release();
    EXPECT_EQ(budget.kept(), 30u);
    EXPECT_EQ(*alsoShown, "result");
    std::weak_ptr<const std::string> gone = alsoShown;
    alsoShown.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(budget.kept(), 0u);
    EXPECT_EQ(budget.reserved(), 0u);
}

/// The process's budget set smaller for a test, and the machine's again after it.
class SmallerProcessBudget {
public:
    explicit SmallerProcessBudget(std::uint64_t total) { SnapshotReadingBudget::process().setTotal(total); }
    ~SmallerProcessBudget() { SnapshotReadingBudget::process().setTotal(SnapshotReadingCost::budget()); }
};

TEST(SnapshotReadingBudget, ManyAnswersAtOnceOverLargeSnapshotsKeepTheProcessWithinIt) {
    using namespace storefixture;
    StoreHarness h;
    auto store = h.open();
    constexpr int folders = 40'000;
    std::uint64_t cost = 0;
    int salt = 0;
    for (const Date date : {utc(2024, 1, 10), utc(2024, 2, 14), utc(2024, 3, 8), utc(2024, 3, 14, 9), utc(2024, 3, 15, 9)}) {
        h.clock.set(date);
        const LargeFile large = largeFile(folders, date, ++salt);
        cost = std::max(cost, large.cost);
        ASSERT_TRUE(store->save(encoded(large.snapshot), kDisk, std::nullopt, std::nullopt));
    }
    const std::shared_ptr<const HistoryStore> copy = store->readingCopy();
    // Room for one answer's two snapshots, not for two answers'.
    const SmallerProcessBudget small(2 * cost + cost / 2);
    const std::uint64_t total = SnapshotReadingBudget::process().total();
    SnapshotReadingBudget::process().resetPeak();

    // Four comparisons over four periods, four size histories, four content breakdowns, all at once, each
    // within its turn as the agent's answers read.
    const HistoryPeriod periods[] = {HistoryPeriod::yesterday, HistoryPeriod::week, HistoryPeriod::month, HistoryPeriod::all};
    std::atomic<int> answered{0};
#ifdef FERROWIND_ALLOCATOR_HOOKS
    testing::PeakAllocation measure;
    if (measure.available()) measure.start();
#endif
    {
        std::vector<std::jthread> answers;
        for (int i = 0; i < 12; ++i) {
            answers.emplace_back([&, i] {
                const SnapshotReadingBudget::Turn turn;
                const HistoryStoreReader reader(*copy);
                bool read = false;
                if (i % 3 == 0) read = HistoryQueries::changes(kDisk, periods[i / 3], reader, 15).has_value();
                if (i % 3 == 1) read = HistoryQueries::sizeHistory(kDisk, reader).size() == 5;
                if (i % 3 == 2) read = HistoryQueries::contentTypes(kDisk, reader, 8).has_value();
                if (read && !turn.refusedReading()) ++answered;
            });
        }
    }
    EXPECT_EQ(answered, 12);
    EXPECT_EQ(SnapshotReadingBudget::process().reserved(), 0u);
    EXPECT_LE(SnapshotReadingBudget::process().peakReserved(), total);
#ifdef FERROWIND_ALLOCATOR_HOOKS
    if (measure.available()) {
        const std::int64_t peak = measure.stop();
        RecordProperty("peakBytesOfTwelveAnswers", std::to_string(peak));
        RecordProperty("sharedBudget", std::to_string(total));
        EXPECT_LE(static_cast<std::uint64_t>(peak), total) << "12 answers over snapshots counted at " << cost << " bytes each";
    }
#endif
}

// A place's history holds the current snapshot while it reads each stored one after it. Counted at what its
// decode took at its peak, the held snapshot made a history count twice what it took, so that it left out
// snapshots that fitted: it is counted at what it holds once read, each stored one at its reading, and the
// count stays above what the history holds at once.
TEST(SnapshotReadingBudget, APlacesHistoryCountsTheSnapshotItHoldsAtWhatItHolds) {
    using namespace storefixture;
    using Use = SnapshotReadingCost::Use;
    StoreHarness h;
    auto store = h.open();
    constexpr int folders = 20'000;
    std::uint64_t current = 0;
    std::uint64_t stored = 0;
    // The same folders each day: no comparison spells out changes, which take room of their own.
    for (const Date date : {utc(2024, 3, 8), utc(2024, 3, 14, 9), utc(2024, 3, 15, 9)}) {
        h.clock.set(date);
        const LargeFile large = largeFile(folders, date, 0);
        current = costFor(large, Use::history);
        // Dated snapshots are kept in the form without colours.
        const auto payload = SnapshotFileFormat::encodePayload(large.snapshot, false).value();
        SnapshotReadingCost day = SnapshotFileFormat::readingCost(large.snapshot, false, payload.size(), folders - 1);
        day.use = Use::history;
        stored = std::max(stored, day.bytes());
        ASSERT_TRUE(store->save(encoded(large.snapshot), kDisk, std::nullopt, std::nullopt));
    }
    const std::shared_ptr<const HistoryStore> copy = store->readingCopy();
    std::size_t points = 0;
    std::uint64_t counted = 0;
    bool refused = true;
    std::int64_t peak = -1;
    std::jthread([&] {
#ifdef FERROWIND_ALLOCATOR_HOOKS
        testing::PeakAllocation measure;
        if (measure.available()) measure.start();
#endif
        {
            const SnapshotReadingBudget::Turn turn(Use::history);
            points = HistoryQueries::sizeHistory(kDisk, HistoryStoreReader(*copy)).size();
            counted = turn.mostHeld();
            refused = turn.refusedReading();
        }
#ifdef FERROWIND_ALLOCATOR_HOOKS
        if (measure.available()) peak = measure.stop();
#endif
    }).join();
    EXPECT_EQ(points, 3u);
    EXPECT_FALSE(refused);
    EXPECT_GE(counted, current) << "the current snapshot is counted at its reading while it is read";
    EXPECT_LT(counted, current + stored) << "then at what it holds, beside each stored reading";
    if (peak >= 0) {
        EXPECT_LE(static_cast<std::uint64_t>(peak), counted);
    }
    EXPECT_EQ(SnapshotReadingBudget::process().reserved(), 0u);
}

// A comparison's changes are as many as the places that changed, which no reading's count can know: counted as
// if every place changed, an answer over two days that differ in a few folders was refused at several times
// what it took. Within a turn that says its use, the comparison takes room for what it finds before it spells
// any of it out, and is refused, the turn telling why, when the budget has none.
TEST(SnapshotReadingBudget, AComparisonTakesRoomForTheChangesItFindsOrIsRefused) {
    using Use = SnapshotReadingCost::Use;
    using storefixture::utc;
    const Snapshot before = largeFile(3'000, utc(2024, 3, 14, 9), 0).snapshot;
    const Snapshot same = largeFile(3'000, utc(2024, 3, 15, 9), 0).snapshot;
    const Snapshot changed = largeFile(3'000, utc(2024, 3, 15, 9), 3).snapshot;
    ASSERT_EQ(SnapshotComparison(before, same).changes().size(), 0u);

    struct Taken {
        std::uint64_t held = 0;
        std::size_t changes = 0;
        std::uint64_t pathBytes = 0;
        bool refused = false;
        std::optional<SnapshotReadingBudget::Refusal> refusal;
    };
    // Compared on a thread of its own, within a turn of `use` (none: outside any turn).
    const auto compare = [](const Snapshot& from, const Snapshot& to, std::optional<Use> use) {
        Taken taken;
        std::jthread([&] {
            std::optional<SnapshotReadingBudget::Turn> turn;
            if (use) turn.emplace(*use);
            const std::optional<SnapshotComparison> comparison = SnapshotComparison::withinBudget(from, to);
            taken.refused = !comparison;
            if (comparison) {
                taken.changes = comparison->changes().size();
                for (const SnapshotChange& change : comparison->changes()) {
                    taken.pathBytes += change.relativePath.size() + change.path.size();
                }
            }
            if (turn) {
                taken.held = turn->held();
                taken.refusal = turn->refusal();
            }
        }).join();
        return taken;
    };

    const Taken none = compare(before, same, Use::compare);
    EXPECT_EQ(none.held, 0u) << "nothing changed, nothing to hold";
    const Taken all = compare(before, changed, Use::compare);
    ASSERT_GT(all.changes, 2'000u);
    EXPECT_GE(all.held, all.pathBytes + all.changes * sizeof(SnapshotChange)) << "at least the changes as they are kept";
    EXPECT_EQ(compare(before, changed, Use::compareAndRebuild).held, all.held);
    // Counted for every use, or outside any turn, the readings' count holds the changes already.
    EXPECT_EQ(compare(before, changed, Use::everything).held, 0u);
    EXPECT_FALSE(compare(before, changed, std::nullopt).refused);
    EXPECT_EQ(SnapshotReadingBudget::process().reserved(), 0u);

    {
        const SmallerProcessBudget small(all.held / 2);
        const Taken refused = compare(before, changed, Use::compare);
        EXPECT_TRUE(refused.refused);
        ASSERT_TRUE(refused.refusal);
        EXPECT_EQ(refused.refusal->reason, SnapshotReadingBudget::Refusal::Reason::neverFits);
        EXPECT_EQ(refused.refusal->reading, all.held);
        // What changed nothing still compares, and the constructor says why it could not.
        EXPECT_FALSE(compare(before, same, Use::compare).refused);
        std::jthread([&] {
            const SnapshotReadingBudget::Turn turn(Use::compare);
            EXPECT_THROW(SnapshotComparison(before, changed), SnapshotReadingRefused);
            EXPECT_FALSE(SnapshotComparison::change("", before, changed).has_value());
        }).join();
    }
    EXPECT_EQ(SnapshotReadingBudget::process().reserved(), 0u);

    // A comparison of two scans that read different parts copies what both read of each before it compares: the
    // copies are room taken as well.
    Snapshot::Fields partial = changed.fields();
    partial.coverage.roots = {"folder 1", "folder 51"};
    const Snapshot narrower(std::move(partial));
    const Taken cut = compare(before, narrower, Use::compare);
    EXPECT_FALSE(cut.refused);
    EXPECT_GT(cut.held, compare(before.restricted(narrower.coverage().roots), narrower, Use::compare).held)
        << "the copy of the earlier day cut to what both read is counted";
}

// A folder read out of a file of its whole disk stands beside that file only while it is copied: once the file
// goes, its reading holds the folder, and the copy's room had counted the same bytes twice for the rest of the
// answer (`types` of a folder of two million refused at twice what it took).
TEST(SnapshotReadingBudget, AFolderCutOutOfAFileIsHeldByThatFilesReadingAlone) {
    const LargeFile large = largeFile(3'000, storefixture::utc(2024, 3, 15, 9), 0);
    struct Cut {
        std::int32_t nodes = 0;
        std::uint64_t reading = 0;
        std::uint64_t held = 0;
        std::uint64_t peak = 0;
    };
    const auto cut = [&](std::string_view folder) {
        Cut result;
        std::jthread([&] {
            const SnapshotReadingBudget::Turn turn(SnapshotReadingCost::Use::decode);
            auto whole = Snapshot::decode(large.file);
            ASSERT_TRUE(whole);
            result.reading = turn.held();
            SnapshotReadingBudget::process().resetPeak();
            const std::optional<Snapshot> found = Snapshot::cutOut(std::move(*whole), folder);
            ASSERT_TRUE(found);
            result.nodes = found->nodeCount();
            result.held = turn.held();
            result.peak = SnapshotReadingBudget::process().peakReserved();
        }).join();
        return result;
    };
    const Cut root = cut("");
    EXPECT_EQ(root.nodes, large.snapshot.nodeCount());
    EXPECT_EQ(root.peak, root.reading) << "the root is the file itself, not a copy";
    const Cut folder = cut("folder 1");
    EXPECT_GT(folder.nodes, 1);
    EXPECT_LT(folder.nodes, large.snapshot.nodeCount());
    EXPECT_GT(folder.peak, folder.reading) << "the copy stands beside the file while it is made";
    EXPECT_EQ(folder.held, folder.reading);
    EXPECT_EQ(SnapshotReadingBudget::process().reserved(), 0u);

    // Read within a step of its own, as readers read a file to cut it: the reading counts the decode's peak,
    // which is over, and the whole and a small folder's copy fit within it.
    std::jthread([&] {
        const SnapshotReadingBudget::Turn turn(SnapshotReadingCost::Use::decode);
        const SnapshotReadingBudget::Turn::Step step;
        auto whole = Snapshot::decode(large.file);
        ASSERT_TRUE(whole);
        const std::uint64_t reading = step.held();
        SnapshotReadingBudget::process().resetPeak();
        ASSERT_TRUE(Snapshot::cutOut(std::move(*whole), "folder 1"));
        EXPECT_EQ(SnapshotReadingBudget::process().peakReserved(), reading);
        EXPECT_EQ(step.held(), reading);
    }).join();
    EXPECT_EQ(SnapshotReadingBudget::process().reserved(), 0u);
}

// A folder scanned alone, then gone from a later scan of its whole disk: its changes are looked for in each
// folder above it, every one of them read from the same large file of the disk. Each was held by the turn
// until the answer ended, so that the fourth did not fit beside three dropped ones and the answer was refused,
// "more than it may use", over snapshots that fit one at a time. A step that finds what it looked for inside
// a larger one leaves it to that one, never to the turn.
TEST(SnapshotReadingBudget, AnAnswerGivesBackWhatItReadOfEachFolderAboveThePlaceBeforeTheNext) {
    using namespace storefixture;
    StoreHarness h;
    auto store = h.open();
    const HistorySource place{kDisk.volume, "folder 1/folder 2/folder 3/folder 4"};
    h.clock.set(utc(2024, 3, 14, 9));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 14, 9))), place, std::nullopt, std::nullopt));
    h.clock.set(utc(2024, 3, 15, 9));
    // The place is gone from the disk's scan, renamed.
    const LargeFile large = largeFile(20'000, utc(2024, 3, 15, 9), 0, "renamed 4");
    ASSERT_FALSE(large.snapshot.node(place.path));
    ASSERT_TRUE(large.snapshot.node("folder 1/folder 2/folder 3/renamed 4"));
    ASSERT_TRUE(store->save(encoded(large.snapshot), kDisk, std::nullopt, std::nullopt));
    const std::shared_ptr<const HistoryStore> copy = store->readingCopy();
    // Room for two readings of the disk's file, not for three.
    const SmallerProcessBudget small(large.cost * 5 / 2);

    for (const HistoryPeriod period : {HistoryPeriod::all, HistoryPeriod::week}) {
        SCOPED_TRACE(static_cast<int>(period));
        std::optional<SnapshotReadingBudget::Refusal> refusal;
        std::jthread([&] {
            const SnapshotReadingBudget::Turn turn;
            (void)HistoryQueries::changes(place, period, HistoryStoreReader(*copy), 15);
            refusal = turn.refusal();
            // Of what the answer dropped, nothing is still counted: it holds the place's own small snapshot.
            EXPECT_LT(turn.held(), large.cost);
        }).join();
        EXPECT_EQ(refusal, std::nullopt);
        EXPECT_EQ(SnapshotReadingBudget::process().reserved(), 0u);
    }
}

TEST(SnapshotReadingBudget, AnAlertCheckGivesBackEachGroupOfDisksBeforeTheNextAndItsPassThreadsReadWithinIt) {
    using namespace storefixture;
    StoreHarness h;
    auto store = h.open();
    const std::vector<std::string> volumes{"FIRST-UUID", "SECOND-UUID", "THIRD-UUID"};
    for (const Date date : {utc(2024, 2, 10, 9), utc(2024, 3, 14, 9), utc(2024, 3, 15, 9)}) {
        h.clock.set(date);
        // A disk's folders are as large on the day its growth rule compares with as they are now: what the
        // comparison finds takes next to nothing beside the files it reads. Yesterday's differ.
        int salt = date == utc(2024, 3, 14, 9) ? 3 : 0;
        for (const std::string& volume : volumes) {
            const LargeFile large = largeFile(30'000, date, ++salt);
            ASSERT_TRUE(store->save(encoded(large.snapshot), HistorySource{volume, ""}, std::nullopt, std::nullopt));
        }
    }
    // Each disk's rules read three files: the current one and the month's first, decoded ahead, and yesterday's,
    // which a size rule below its limit reads on a pass thread when it gets there.
    std::vector<AlertCheck::Measure> rules;
    for (const std::string& volume : volumes) {
        const HistorySource disk{volume, ""};
        rules.push_back({SpaceAlert::Condition::growth(1, HistoryPeriod::month), disk, std::nullopt});
        rules.push_back({SpaceAlert::Condition::size(std::int64_t{1} << 60), disk, std::nullopt});
    }
    const Date now = utc(2024, 3, 15, 12);
    std::vector<AlertReading> alone;
    for (const auto& rule : rules) alone.push_back(AlertCheck::reading(rule.condition, rule.place, rule.disk, store.get(), now));
    ASSERT_NE(alone[0], AlertReading::unknown());
    ASSERT_NE(alone[1], AlertReading::unknown());

    const std::shared_ptr<const HistoryStore> copy = store->readingCopy();
    // On a worker, as the application checks its rules: there the turn waits in line and its readings may wait.
    const auto check = [&](const std::vector<AlertCheck::Measure>& measured) {
        std::promise<std::optional<std::vector<AlertReading>>> readings;
        std::jthread worker([&] {
            ParallelPass pass(2);
            readings.set_value(AlertCheck::readings(measured, copy, {}, now, pass, {}));
        });
        auto result = readings.get_future();
        const bool ended =
            eventually([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(ended) << "the check waits for memory that only it holds";
        if (!ended) std::abort();
        return result.get();
    };
    // What one disk's rules hold at most, checked alone; and without its size rule, which reads yesterday's.
    const auto peakOf = [&](const std::vector<AlertCheck::Measure>& measured) {
        SnapshotReadingBudget::process().resetPeak();
        EXPECT_TRUE(check(measured));
        return SnapshotReadingBudget::process().peakReserved();
    };
    const std::uint64_t oneDisk = peakOf({rules[0], rules[1]});
    const std::uint64_t withoutYesterday = peakOf({rules[0]});
    ASSERT_GT(oneDisk, withoutYesterday);
    const std::uint64_t yesterday = oneDisk - withoutYesterday;
    {
        // One disk's files fit; two disks' do not.
        const SmallerProcessBudget small(oneDisk + yesterday / 2);
        SnapshotReadingBudget::process().resetPeak();
        const auto together = check(rules);
        ASSERT_TRUE(together);
        EXPECT_EQ(*together, alone) << "a disk's rules were refused: the groups before it were not given back";
        EXPECT_EQ(SnapshotReadingBudget::process().reserved(), 0u);
        EXPECT_LE(SnapshotReadingBudget::process().peakReserved(), SnapshotReadingBudget::process().total());
    }
    {
        // Room for two of a disk's files only: yesterday's, read on a pass thread beside the two decoded ahead,
        // is refused at once, once for each disk, and the check ends all the same.
        const SmallerProcessBudget smaller(withoutYesterday + yesterday / 2);
        const std::uint64_t refusedBefore = SnapshotReadingBudget::process().refusals();
        const auto together = check(rules);
        ASSERT_TRUE(together);
        for (std::size_t i = 0; i < rules.size(); i += 2) EXPECT_EQ((*together)[i], alone[i]) << i;
        EXPECT_EQ(SnapshotReadingBudget::process().refusals() - refusedBefore, volumes.size());
        EXPECT_EQ(SnapshotReadingBudget::process().reserved(), 0u);
    }
}

/// A wait for other processes' turns that tells `descriptor` at once that it waits, and never gives up.
SnapshotReadingBudget::OtherProcessWait toldAtOnce(int descriptor) {
    SnapshotReadingBudget::OtherProcessWait wait;
    wait.reportAfter = std::chrono::milliseconds(0);
    wait.runningBound = std::chrono::hours(1);
    wait.waiting = [descriptor](const std::optional<SnapshotReadingBudget::TurnHolder>&) {
        (void)!::write(descriptor, "w", 1);
    };
    return wait;
}

TEST(SnapshotReadingBudget, ProcessesSharingTheLockFileTakeTurnsWithEachOther) {
    const testing::TemporaryFolder folder("reading-turns");
    const std::filesystem::path lock = folder.path() / "snapshot-readings.lock";
    const std::filesystem::path log = folder.path() / "turns.log";
    // The first process holds its turn until told to end it; the second asks for one meanwhile.
    int release[2];
    int entered[2];
    ASSERT_EQ(::pipe(release), 0);
    ASSERT_EQ(::pipe(entered), 0);
    int waited[2];
    ASSERT_EQ(::pipe(waited), 0);
    const auto child = [&](char name, bool waitForRelease) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        SnapshotReadingBudget budget(1'000);
        budget.shareTurnsThrough(lock, toldAtOnce(waited[1]));
        const int out = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        // Off the main thread, where turns wait in line; the main thread's are given beside it.
        std::thread([&] {
            const SnapshotReadingBudget::Turn turn(budget);
            const char in[] = {name, '+'};
            (void)!::write(out, in, 2);
            (void)!::write(entered[1], &name, 1);
            char go = 0;
            if (waitForRelease) (void)!::read(release[0], &go, 1);
            const char done[] = {name, '-'};
            (void)!::write(out, done, 2);
        }).join();
        ::_exit(0);
    };
    const pid_t first = child('a', true);
    char who = 0;
    ASSERT_EQ(::read(entered[0], &who, 1), 1);
    ASSERT_EQ(who, 'a');
    const pid_t second = child('b', false);
    // However the checks below end, the first child is told to end its turn.
    struct Release {
        int fd;
        bool done = false;
        bool now() { return !std::exchange(done, true) && ::write(fd, "x", 1) == 1; }
        ~Release() { now(); }
    } releaseFirst{release[1]};
    // The second waits for the lock, and says so.
    char told = 0;
    ASSERT_EQ(::read(waited[0], &told, 1), 1) << "the second process did not wait";
    ASSERT_TRUE(releaseFirst.now());
    ASSERT_EQ(::read(entered[0], &who, 1), 1);
    EXPECT_EQ(who, 'b');
    int exit = 0;
    ::waitpid(first, &exit, 0);
    ::waitpid(second, &exit, 0);
    releaseFirst.done = true;
    for (int fd : {release[0], release[1], entered[0], entered[1], waited[0], waited[1]}) ::close(fd);
    std::ifstream written(log);
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), "a+a-b+b-");
}

// A command line answering in its own process measures the alerts as the application does: within a turn,
// which takes the lock that such processes share, so that they keep within one budget between them.
TEST(SnapshotReadingBudget, AnAlertCheckOfAProcessSharingTheLockFileWaitsForTheLock) {
    using namespace storefixture;
    StoreHarness h;
    auto store = h.open();
    h.clock.set(utc(2024, 3, 15, 9));
    ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, 15, 9))), kDisk, std::nullopt, std::nullopt));
    const std::shared_ptr<const HistoryStore> copy = store->readingCopy();
    const std::vector<AlertCheck::Measure> rules{{SpaceAlert::Condition::size(1), kDisk, std::nullopt}};
    const Date now = utc(2024, 3, 15, 12);
    const AlertReading alone = AlertCheck::reading(rules[0].condition, rules[0].place, rules[0].disk, store.get(), now);
    ASSERT_EQ(alone.state, AlertReading::State::exceeded);

    const testing::TemporaryFolder folder("reading-turns-alerts");
    const std::filesystem::path lock = folder.path() / "snapshot-readings.lock";
    // Another process's turn: this one holds the lock until the check is seen waiting for it.
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    int waited[2];
    ASSERT_EQ(::pipe2(waited, O_NONBLOCK), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        SnapshotReadingBudget::process().shareTurnsThrough(lock, toldAtOnce(waited[1]));
        std::optional<std::vector<AlertReading>> measured;
        // On a worker, as the model measures: the main thread's turns are given beside the line.
        std::thread([&] {
            ParallelPass pass(1);
            measured = AlertCheck::readings(rules, copy, {}, now, pass, {});
        }).join();
        ::_exit(measured && measured->size() == 1 && (*measured)[0] == alone ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int exit = 0;
    bool endedFirst = false;
    const bool sawWaiting = eventually([&] {
        endedFirst = ::waitpid(child, &exit, WNOHANG) == child;
        char told = 0;
        return endedFirst || ::read(waited[0], &told, 1) == 1;
    });
    EXPECT_FALSE(endedFirst) << "the check read without waiting for the lock";
    EXPECT_TRUE(sawWaiting) << "the check neither ended nor waited for the lock";
    if (!sawWaiting) ::kill(child, SIGKILL);
    ::flock(held, LOCK_UN);
    ::close(held);
    if (!endedFirst) ::waitpid(child, &exit, 0);
    ::close(waited[0]);
    ::close(waited[1]);
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << "the check did not read as it does alone";
}

// A process stopped in its turn would hold every other for good: a turn waits for it only while it stays
// stopped less than its bound, names it once it has waited a while, and gives up, not given, saying why; a
// stop request ends the wait at once. Only a watchdog bounds the waits here.
TEST(SnapshotReadingBudget, ATurnWaitsForAnotherProcessStoppedInItsTurnForABoundedTimeOrUntilStopped) {
    const testing::TemporaryFolder folder("reading-turns-stopped");
    const std::filesystem::path lock = folder.path() / "snapshot-readings.lock";
    testing::StoppedLockHolder holder(lock);
    ASSERT_TRUE(holder.stopped());
    const pid_t holderPid = holder.pid();
    std::string command;
    std::getline(std::ifstream("/proc/" + std::to_string(holderPid) + "/comm"), command);

    using GiveUp = SnapshotReadingBudget::OtherProcessWait::GiveUp;
    std::mutex mutex;
    std::vector<std::string> told;
    const auto named = [](const std::optional<SnapshotReadingBudget::TurnHolder>& holder) {
        return holder ? std::to_string(holder->pid) + " " + holder->name : std::string("none");
    };
    for (const bool stopRequested : {false, true}) {
        SCOPED_TRACE(stopRequested ? "stopped" : "bounded");
        told.clear();
        SnapshotReadingBudget budget(1'000);
        SnapshotReadingBudget::OtherProcessWait wait;
        wait.reportAfter = std::chrono::milliseconds(0);
        wait.stoppedBound = stopRequested ? std::chrono::milliseconds(std::chrono::hours(1)) : std::chrono::milliseconds(200);
        wait.runningBound = std::chrono::hours(1);
        wait.waiting = [&](const std::optional<SnapshotReadingBudget::TurnHolder>& holder) {
            const std::lock_guard lock(mutex);
            told.push_back("waiting " + named(holder));
        };
        wait.gaveUp = [&](const std::optional<SnapshotReadingBudget::TurnHolder>& holder, GiveUp why) {
            const std::lock_guard lock(mutex);
            told.push_back(std::string(why == GiveUp::holderStopped ? "stopped " : "past bound ") + named(holder));
        };
        budget.shareTurnsThrough(lock, std::move(wait));
        std::stop_source stop;
        auto given = std::async(std::launch::async, [&] {
            const SnapshotReadingBudget::Turn turn(stop.get_token(), budget);
            return SnapshotReadingBudget::Turn::current(budget) == &turn;
        });
        if (stopRequested) {
            ASSERT_TRUE(eventually([&] {
                const std::lock_guard lock(mutex);
                return !told.empty();
            }));
            stop.request_stop();
        }
        const bool ended = given.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
        // The turn may not outlive the budget: a wait without end is ended by the holder's.
        if (!ended) holder.end();
        ASSERT_TRUE(ended) << "the turn waited past its bound";
        EXPECT_FALSE(given.get()) << "a turn was given while another process held the lock";
        const std::string expectedName = std::to_string(holderPid) + " " + command;
        std::vector<std::string> expected{"waiting " + expectedName};
        if (!stopRequested) expected.push_back("stopped " + expectedName);
        const std::lock_guard lock(mutex);
        EXPECT_EQ(told, expected);
    }
}

// A process that runs in its turn ends it by itself, however long it reads: a turn waits for it far past the
// bound for a stopped one, and is given once it ends. It waits asleep between its looks at the holder: its
// processor time over the wait is a small part of it. Only a watchdog bounds the wait here.
TEST(SnapshotReadingBudget, ATurnWaitsForAnotherProcessThatRunsPastTheBoundForAStoppedOne) {
    const testing::TemporaryFolder folder("reading-turns-running");
    const std::filesystem::path lock = folder.path() / "snapshot-readings.lock";
    int release[2];
    int holding[2];
    ASSERT_EQ(::pipe(release), 0);
    ASSERT_EQ(::pipe(holding), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int descriptor = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) ::_exit(1);
        (void)!::write(holding[1], "h", 1);
        char go = 0;
        // Blocked in a read: sleeping, as a process that decodes or waits on the disk, never stopped.
        (void)!::read(release[0], &go, 1);
        ::_exit(0);
    }
    ::close(release[0]);
    ::close(holding[1]);
    char held = 0;
    ASSERT_EQ(::read(holding[0], &held, 1), 1);

    std::atomic<int> waits{0}, givenUp{0};
    SnapshotReadingBudget budget(1'000);
    SnapshotReadingBudget::OtherProcessWait wait;
    wait.reportAfter = std::chrono::milliseconds(0);
    wait.stoppedBound = std::chrono::milliseconds(20);
    wait.runningBound = std::chrono::hours(1);
    wait.waiting = [&](const std::optional<SnapshotReadingBudget::TurnHolder>&) { ++waits; };
    wait.gaveUp = [&](const std::optional<SnapshotReadingBudget::TurnHolder>&, SnapshotReadingBudget::OtherProcessWait::GiveUp) {
        ++givenUp;
    };
    budget.shareTurnsThrough(lock, std::move(wait));
    double spent = 0;
    auto given = std::async(std::launch::async, [&] {
        const auto used = [] {
            rusage usage{};
            ::getrusage(RUSAGE_THREAD, &usage);
            return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        const double before = used();
        const SnapshotReadingBudget::Turn turn(budget);
        spent = used() - before;
        return SnapshotReadingBudget::Turn::current(budget) == &turn;
    });
    ASSERT_TRUE(eventually([&] { return waits.load() == 1; }));
    // Many times the bound for a stopped holder, by the turn's own clock: it still waits.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(given.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "given up on a holder that runs";
    (void)!::write(release[1], "g", 1);
    const bool ended = given.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    if (!ended) ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(release[1]);
    ::close(holding[0]);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(given.get());
    EXPECT_EQ(givenUp.load(), 0);
    EXPECT_LT(spent, 0.3) << "the turn used " << spent << " s of processor waiting 2 s";
}

// Closing the budget at the quit refuses the turns waiting in line as it refuses the readings waiting for
// memory: work asked for before the quit leaves the line at once, and reads nothing.
TEST(SnapshotReadingBudget, OnceClosedNoTurnWaitsAndARefusedTurnReadsNothing) {
    SnapshotReadingBudget budget(1'000);
    std::promise<void> release;
    std::promise<void> running;
    std::jthread first([&] {
        const SnapshotReadingBudget::Turn turn(budget);
        running.set_value();
        release.get_future().wait();
    });
    running.get_future().wait();
    std::promise<std::pair<bool, bool>> second;
    std::jthread inLine([&] {
        const SnapshotReadingBudget::Turn turn(budget);
        const bool read = budget.reserve(10).has_value();
        second.set_value({turn.refusedReading(), read});
    });
    auto result = second.get_future();
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "the turn did not wait in line";
    budget.close();
    ASSERT_TRUE(eventually([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        << "the turn in line was not refused at the close";
    const auto [refused, read] = result.get();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(read) << "work refused its turn at the quit still read";
    release.set_value();
    first.join();
    EXPECT_EQ(budget.reserved(), 0u);
    // Asked for after the close, a turn is refused at once.
    std::jthread([&] {
        const SnapshotReadingBudget::Turn turn(budget);
        EXPECT_FALSE(budget.reserve(10));
    }).join();
}

// A rebuild shares its work out to threads of its own, which ask whether the work stops: they answer for
// the thread whose work it is, so that the main thread's, which the quit needs, never stops.
TEST(SnapshotReadingBudget, TheCheckOfWorkHereAnswersForTheThreadThatTookItWhereverItIsAsked) {
    SnapshotReadingBudget budget(1'000);
    std::function<bool()> workers;
    std::jthread([&] { workers = budget.workHereStopsCheck(); }).join();
    const std::function<bool()> mains = budget.workHereStopsCheck();
    const auto askedElsewhere = [](const std::function<bool()>& check) {
        bool answer = false;
        std::jthread([&] { answer = check(); }).join();
        return answer;
    };
    ASSERT_TRUE(workers);
    EXPECT_FALSE(askedElsewhere(workers)) << "a worker's work stopped before the close";
    budget.close();
    EXPECT_TRUE(askedElsewhere(workers));
    EXPECT_TRUE(workers());
    EXPECT_FALSE(mains) << "the main thread's work would stop";
}

// The process's last wait for its work: a reading waiting for memory that work which will not run any more
// holds is refused, and none waits from then on.
TEST(SnapshotReadingBudget, OnceClosedNoReadingWaits) {
    SnapshotReadingBudget budget(100);
    auto held = budget.reserve(70);
    ASSERT_TRUE(held);
    std::promise<bool> answered;
    std::jthread waiting([&] { answered.set_value(budget.reserve(50).has_value()); });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
    budget.close();
    auto result = answered.get_future();
    ASSERT_TRUE(eventually([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(result.get());
    // What fits now is still given.
    std::jthread([&] { EXPECT_TRUE(budget.reserve(30)); }).join();
}

// Why a turn's reading was refused is what its answer says: never fitting, even beside nothing kept, or not
// beside what long-lived holders keep, with the figures of the refusal. A reading that can never fit tells
// more than one refused beside what is kept. The log line names the parts of what was needed, this reading's
// cost and what its turn held, so that a refusal that should not have been says which of them was wrong.
TEST(SnapshotReadingBudget, ATurnKnowsWhyItsReadingsWereRefused) {
    using Reason = SnapshotReadingBudget::Refusal::Reason;
    struct Case {
        const char* name;
        std::uint64_t kept;
        std::vector<std::uint64_t> readings;
        std::optional<SnapshotReadingBudget::Refusal> expected;
        /// The log line of the refusal the turn tells, when one is.
        const char* logged;
    };
    const std::vector<Case> cases{
        {"all fit", 0, {40, 50}, std::nullopt, nullptr},
        {"one alone above the budget", 0, {120}, SnapshotReadingBudget::Refusal{Reason::neverFits, 120, 100, 0, 120, 0},
         "which it never fits: this reading takes 120 bytes and its work holds 0 bytes, together 120 bytes of the "
         "100 bytes"},
        {"two of one turn above it", 0, {60, 50}, SnapshotReadingBudget::Refusal{Reason::neverFits, 110, 100, 0, 50, 60},
         "which it never fits: this reading takes 50 bytes and its work holds 60 bytes, together 110 bytes of the "
         "100 bytes"},
        {"beside what is kept", 30, {60, 20}, SnapshotReadingBudget::Refusal{Reason::besideKept, 80, 100, 30, 20, 60},
         "not beside what long-lived holders keep: this reading takes 20 bytes and its work holds 60 bytes, together "
         "80 bytes of the 100 bytes that snapshot readings may take; long-lived holders keep 30 bytes"},
        {"beside what is kept, then never", 30, {75, 130},
         SnapshotReadingBudget::Refusal{Reason::neverFits, 130, 100, 30, 130, 0},
         "not beside what long-lived holders keep: this reading takes 75 bytes and its work holds 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto logs = std::make_shared<CapturingLogSink>();
        const ScopedLogSink logging(logs);
        SnapshotReadingBudget budget(100);
        auto kept = budget.reserve(c.kept);
        ASSERT_TRUE(kept);
        kept->keep();
        std::optional<SnapshotReadingBudget::Refusal> refusal;
        std::jthread([&] {
            SnapshotReadingBudget::Turn turn(budget);
            for (const std::uint64_t bytes : c.readings) {
                if (auto reading = budget.reserve(bytes)) turn.hold(std::move(*reading));
            }
            refusal = turn.refusal();
        }).join();
        EXPECT_EQ(refusal, c.expected);
        if (c.logged) EXPECT_TRUE(logs->contains(c.logged)) << ::testing::PrintToString(logs->lines());
        else EXPECT_FALSE(logs->contains("for want of memory")) << ::testing::PrintToString(logs->lines());
    }
}

// Readings share a decode only within one turn. A turn that ends and the next one asked for on the same thread
// may sit at the same address: keyed by it, the next turn's readings would join a decode that the first one's
// work still holds and is charged for, so each turn has an identity no later one takes.
TEST(SnapshotReadingBudget, EveryTurnSharesDecodesWithinItselfAlone) {
    SnapshotReadingBudget budget(100);
    std::vector<std::string> groups;
    std::jthread([&] {
        EXPECT_EQ(budget.sharingGroup(), "");
        std::optional<SnapshotReadingBudget::Turn> turn;
        for (int i = 0; i < 3; ++i) {
            // In place, at one address each time.
            turn.emplace(budget);
            groups.push_back(budget.sharingGroup());
            {
                // A turn asked for within it is that one.
                const SnapshotReadingBudget::Turn inner(budget);
                EXPECT_EQ(budget.sharingGroup(), groups.back());
            }
            turn.reset();
        }
        EXPECT_EQ(budget.sharingGroup(), "");
    }).join();
    ASSERT_EQ(groups.size(), 3u);
    for (const std::string& group : groups) EXPECT_TRUE(group.starts_with("turn ")) << group;
    EXPECT_NE(groups[0], groups[1]);
    EXPECT_NE(groups[1], groups[2]);
    EXPECT_NE(groups[0], groups[2]);
}

}  // namespace
}  // namespace sablemere
