#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SablemereCore/Scan/DirectoryQueue.hpp"
#include "SablemereCore/Scan/ListingQueue.hpp"

namespace sablemere {
namespace {

std::vector<DirectoryTask> tasks(std::initializer_list<std::int32_t> rows) {
    std::vector<DirectoryTask> list;
    for (auto row : rows) list.push_back(DirectoryTask{NodeID{row}, nullptr, "n", FolderPath::root("/p"), 0});
    return list;
}

TEST(DirectoryQueue, HandsOutTheNewestTaskFirstAndDrainsWhenClosed) {
    DirectoryQueue queue;
    EXPECT_EQ(queue.setWorkerTarget(1), 1);
    auto list = tasks({1, 2, 3});
    queue.push(list);
    EXPECT_TRUE(list.empty());
    queue.close();
    std::vector<std::int32_t> order;
    while (auto task = queue.take()) order.push_back(task->node.rawValue);
    EXPECT_EQ(order, (std::vector<std::int32_t>{3, 2, 1}));
    EXPECT_EQ(queue.workerCount(), 0);
}

TEST(DirectoryQueue, RunsShortWhenFewerTasksWaitThanThereAreWorkers) {
    DirectoryQueue queue;
    EXPECT_FALSE(queue.isRunningShort());
    queue.setWorkerTarget(2);
    EXPECT_TRUE(queue.isRunningShort());
    auto list = tasks({1, 2});
    queue.push(list);
    EXPECT_FALSE(queue.isRunningShort());
    ASSERT_TRUE(queue.take());
    EXPECT_TRUE(queue.isRunningShort());
    // A retiring worker counts no more.
    queue.setWorkerTarget(1);
    EXPECT_FALSE(queue.take());
    EXPECT_FALSE(queue.isRunningShort());
}

TEST(DirectoryQueue, SurplusWorkersRetireBeforeTakingWork) {
    DirectoryQueue queue;
    EXPECT_EQ(queue.setWorkerTarget(3), 3);
    EXPECT_EQ(queue.setWorkerTarget(5), 2);
    EXPECT_EQ(queue.setWorkerTarget(2), 0);
    auto list = tasks({1, 2});
    queue.push(list);
    EXPECT_FALSE(queue.take());
    EXPECT_FALSE(queue.take());
    EXPECT_FALSE(queue.take());
    EXPECT_EQ(queue.workerCount(), 2);
    EXPECT_TRUE(queue.take());
    EXPECT_EQ(queue.queuedCount(), 1u);
    // Raising the target again only starts what is missing.
    EXPECT_EQ(queue.setWorkerTarget(4), 2);
}

TEST(DirectoryQueue, LoweringTheTargetWakesWaitingWorkersToRetire) {
    DirectoryQueue queue;
    const int started = queue.setWorkerTarget(6);
    std::atomic<int> ended{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < started; ++i) {
        workers.emplace_back([&] {
            while (queue.take()) {
            }
            ++ended;
        });
    }
    queue.setWorkerTarget(2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ended < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(ended, 4);
    EXPECT_EQ(queue.workerCount(), 2);
    queue.close();
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(ended, 6);
    EXPECT_EQ(queue.workerCount(), 0);
}

TEST(DirectoryQueue, EveryTaskIsTakenOnceUnderContention) {
    DirectoryQueue queue;
    ListingQueue listings;
    const int started = queue.setWorkerTarget(8);
    std::vector<std::thread> workers;
    for (int i = 0; i < started; ++i) {
        workers.emplace_back([&] {
            ListingStorage spare;
            while (auto task = queue.take()) {
                DirectoryListing listing;
                listing.entries = std::move(spare.entries);
                listing.names = std::move(spare.names);
                spare = ListingStorage{};
                // Storage handed back comes empty.
                EXPECT_TRUE(listing.entries.empty());
                EXPECT_TRUE(listing.names.empty());
                listing.entries.emplace_back();
                listing.names = "name";
                listing.task = std::move(*task);
                listing.isFinal = true;
                listings.push(std::move(listing), spare);
            }
        });
    }
    constexpr int total = 20000;
    std::thread producer([&] {
        for (int i = 0; i < total; i += 4) {
            auto several = tasks({i, i + 1, i + 2});
            queue.push(several);
            auto single = tasks({i + 3});
            queue.push(single);
        }
    });
    std::set<std::int32_t> seen;
    std::vector<DirectoryListing> round;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.size() < static_cast<std::size_t>(total) && std::chrono::steady_clock::now() < deadline) {
        listings.takeAll(round, std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
        for (const auto& listing : round) EXPECT_TRUE(seen.insert(listing.task.node.rawValue).second);
        listings.recycle(round);
        EXPECT_TRUE(round.empty());
    }
    producer.join();
    queue.close();
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(queue.workerCount(), 0);
}

TEST(ListingQueue, WaitsAtMostUntilTheDeadlineAndTakesEverythingInOrder) {
    ListingQueue listings;
    std::vector<DirectoryListing> round;
    const auto begin = std::chrono::steady_clock::now();
    listings.takeAll(round, begin + std::chrono::milliseconds(50));
    EXPECT_TRUE(round.empty());
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(50));
    ListingStorage spare;
    for (std::int32_t row : {4, 5, 6}) {
        DirectoryListing listing;
        listing.task.node = NodeID{row};
        listings.push(std::move(listing), spare);
    }
    listings.takeAll(round, std::chrono::steady_clock::now());
    ASSERT_EQ(round.size(), 3u);
    EXPECT_EQ(round[0].task.node, NodeID{4});
    EXPECT_EQ(round[2].task.node, NodeID{6});
    listings.takeAll(round, std::chrono::steady_clock::now());
    EXPECT_EQ(round.size(), 3u);
}

TEST(ListingQueue, AWaitingTakerIsWokenByAnUrgentPushOrAFullBatchOnly) {
    using Wake = ListingQueue::Wake;
    struct Case {
        const char* name;
        Wake wake;
        std::size_t listings;
        std::size_t entriesEach;
        bool wakes;
    };
    const Case cases[] = {
        {"one urgent listing", Wake::now, 1, 1, true},
        {"a batch of listings", Wake::inBatch, ListingQueue::wakeListings, 1, true},
        {"one listing of a batch's entries", Wake::inBatch, 1, ListingQueue::wakeEntries, true},
        // One push: the age of the batch cannot reach the delay on the way.
        {"fewer entries than a batch", Wake::inBatch, 1, ListingQueue::wakeEntries - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListingQueue listings;
        std::atomic<bool> returned{false};
        std::vector<DirectoryListing> round;
        std::thread taker([&] {
            listings.takeAll(round, std::chrono::steady_clock::now() + std::chrono::seconds(60));
            returned = true;
        });
        while (!listings.isTakerWaiting()) std::this_thread::yield();
        ListingStorage spare;
        for (std::size_t i = 0; i < c.listings; ++i) {
            DirectoryListing listing;
            listing.entries.resize(c.entriesEach);
            listings.push(std::move(listing), spare, c.wake);
        }
        if (!c.wakes) {
            // Still asleep a while later (the batch's age is only looked at by a push)...
            std::this_thread::sleep_for(ListingQueue::wakeDelay * 20);
            EXPECT_FALSE(returned);
            EXPECT_TRUE(listings.isTakerWaiting());
            // ...until a push finds the first listing old enough.
            listings.push(DirectoryListing{}, spare, Wake::inBatch);
        }
        // Woken, not let go by its distant deadline.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!returned && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
        EXPECT_TRUE(returned);
        taker.join();
        // A slow batch may have woken the taker by its age before it was complete.
        listings.takeAll(round, std::chrono::steady_clock::now());
        EXPECT_EQ(round.size(), c.listings + (c.wakes ? 0 : 1));
        EXPECT_FALSE(listings.isTakerWaiting());
    }
}

// A folder's final listing wakes the scan thread by the folders waiting as it goes in, not as its worker saw
// them before: the other workers may have taken the last folders and handed in their listings meanwhile.
TEST(ListingQueue, AFinalListingWakesTheTakerWhenFewerFoldersWaitThanWorkersAsItGoesIn) {
    DirectoryQueue folders;
    folders.setWorkerTarget(2);
    auto waiting = tasks({1, 2});
    folders.push(waiting);
    ListingQueue listings(&folders);
    std::vector<DirectoryListing> round;
    std::thread taker([&] { listings.takeAll(round, std::chrono::steady_clock::now() + std::chrono::hours(1)); });
    while (!listings.isTakerWaiting()) std::this_thread::yield();
    ListingStorage spare;
    // As many folders wait as there are workers: the batch may wait for the next listing.
    listings.push(DirectoryListing{}, spare, ListingQueue::Wake::whenFoldersRunShort);
    EXPECT_TRUE(listings.isTakerWaiting());
    ASSERT_TRUE(folders.take());
    // Now one worker may soon wait: the next final listing wakes the scan thread at once.
    listings.push(DirectoryListing{}, spare, ListingQueue::Wake::whenFoldersRunShort);
    EXPECT_FALSE(listings.isTakerWaiting());
    // A taker still asleep is let go, so that a fault fails rather than hangs.
    listings.wake();
    taker.join();
    EXPECT_EQ(round.size(), 2u);
}

// A cancel has no listing to bring: the scan thread must not wait for its distant deadline to see it, nor
// miss a wake that comes just before it waits.
TEST(ListingQueue, AWakeLetsTheTakerGoWithoutAListingWhetherItWaitsAlreadyOrNot) {
    for (const bool waitsFirst : {true, false}) {
        SCOPED_TRACE(waitsFirst ? "woken while it waits" : "woken before it waits");
        ListingQueue listings;
        if (!waitsFirst) listings.wake();
        std::atomic<bool> returned{false};
        std::vector<DirectoryListing> round;
        std::thread taker([&] {
            listings.takeAll(round, std::chrono::steady_clock::now() + std::chrono::hours(1));
            returned = true;
        });
        if (waitsFirst) {
            while (!listings.isTakerWaiting()) std::this_thread::yield();
            listings.wake();
        }
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!returned && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
        EXPECT_TRUE(returned);
        // A taker still asleep is let go by a listing, so that a fault fails rather than hangs.
        ListingStorage spare;
        if (!returned) listings.push(DirectoryListing{}, spare, ListingQueue::Wake::now);
        taker.join();
        EXPECT_FALSE(listings.isTakerWaiting());
        if (returned) {
            EXPECT_TRUE(round.empty());
        }
    }
}

TEST(ListingQueue, HandledStorageGoesBackEmptyToAWorkerUpToTheLimit) {
    ListingQueue listings;
    ListingStorage spare;
    DirectoryListing small;
    small.entries.resize(100);
    small.names.assign(1000, 'x');
    const ListedEntry* smallEntries = small.entries.data();
    DirectoryListing large;
    large.entries.resize(ListingQueue::spareBytesLimit / sizeof(ListedEntry) + 1);
    listings.push(std::move(small), spare);
    listings.push(std::move(large), spare);
    // Nothing was handled yet: nothing to hand back.
    EXPECT_EQ(spare.entries.capacity(), 0u);

    std::vector<DirectoryListing> round;
    listings.takeAll(round, std::chrono::steady_clock::now());
    ASSERT_EQ(round.size(), 2u);
    listings.recycle(round);
    EXPECT_TRUE(round.empty());

    listings.push(DirectoryListing{}, spare);
    EXPECT_EQ(spare.entries.data(), smallEntries);
    EXPECT_TRUE(spare.entries.empty());
    EXPECT_GE(spare.entries.capacity(), 100u);
    EXPECT_TRUE(spare.names.empty());
    EXPECT_GE(spare.names.capacity(), 1000u);

    // The storage over the limit was not kept: a worker that asks again gets none.
    ListingStorage another;
    listings.push(DirectoryListing{}, another);
    EXPECT_EQ(another.entries.capacity(), 0u);
}

}  // namespace
}  // namespace sablemere
