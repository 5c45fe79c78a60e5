// Scans that must end: many runs of the two queues between the scan thread and its workers, and many scans
// of a tree shaped like a hard-link backup set, with random delays where the last folders are handed out
// and handed back. A lost wake-up there leaves every worker asleep while the scan thread waits for a folder
// nobody reads: a watchdog reports that hang and frees the threads, so the test fails instead of hanging.
//
// FERROWIND_STRESS_RUNS=N runs N times as many rounds as by default, for a long run by hand.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "SablemereCore/Scan/DirectoryQueue.hpp"
#include "SablemereCore/Scan/ListingQueue.hpp"
#include "ScannerFixture.hpp"

namespace sablemere::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

int stressFactor() {
    const char* text = std::getenv("FERROWIND_STRESS_RUNS");
    const int factor = text ? std::atoi(text) : 1;
    return factor > 0 ? factor : 1;
}

/// Calls `onHang` once when `finished` has not been called within the bound. It waits on the steady clock
/// alone, and only for a hang: a run that ends returns at once, whatever it took.
class Watchdog {
public:
    Watchdog(SteadyClock::duration bound, std::function<void()> onHang)
        : thread_([this, bound, onHang = std::move(onHang)] {
              std::unique_lock lock(mutex_);
              if (changed_.wait_for(lock, bound, [this] { return finished_; })) return;
              fired_ = true;
              lock.unlock();
              onHang();
          }) {}
    ~Watchdog() {
        finished();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void finished() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }
    bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    bool fired_ = false;
    std::thread thread_;
};

constexpr auto hangBound = 60s;

/// Nothing, a yield or a short sleep, more often and longer where `nearTheEnd`.
void jitter(std::minstd_rand& random, bool nearTheEnd) {
    const unsigned roll = random() % 100;
    if (roll < (nearTheEnd ? 30u : 70u)) return;
    if (roll < (nearTheEnd ? 60u : 95u)) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (nearTheEnd ? 400 : 50)));
}

std::minstd_rand seededRandom() {
    static std::atomic<unsigned> next{12345};
    return std::minstd_rand(next.fetch_add(7919));
}

// ---------------------------------------------------------------------------------------------------------
// The queues, driven as the scanner drives them

struct QueueRun {
    int workers;
    bool retargets;
    int topFolders;
    int subfolders;
};

/// One scan of a tree of `topFolders` × `subfolders` leaf folders through the queues, as the scanner's
/// threads use them, but with a scan thread that never looks at the clock: it waits for listings with a
/// deadline an hour away, so only the queues' wake-ups can move it on. Answers an empty text, or what the
/// watchdog saw.
std::string runThroughQueues(const QueueRun& shape, unsigned seed) {
    DirectoryQueue queue;
    ListingQueue listings(&queue);
    std::vector<std::thread> threads;
    auto startWorkers = [&](int count) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&queue, &listings, seed, i, size = threads.size()] {
                std::minstd_rand random(seed * 31 + static_cast<unsigned>(size + static_cast<std::size_t>(i)));
                ListingStorage spare;
                while (auto task = queue.take()) {
                    jitter(random, queue.queuedCount() == 0);
                    DirectoryListing listing;
                    listing.task = std::move(*task);
                    listing.isFinal = true;
                    // Where a worker that decided on its wake-up before its push was overtaken by the others.
                    jitter(random, queue.queuedCount() == 0);
                    listings.push(std::move(listing), spare, ListingQueue::Wake::whenFoldersRunShort);
                }
            });
        }
    };
    startWorkers(queue.setWorkerTarget(shape.workers));

    std::atomic<bool> hung{false};
    std::atomic<std::int64_t> pendingSeen{0};
    std::string report;
    Watchdog watchdog(hangBound, [&] {
        std::ostringstream text;
        text << "hang: " << pendingSeen.load() << " folders still pending, " << queue.queuedCount()
             << " queued, " << queue.workerCount() << " workers, the scan thread "
             << (listings.isTakerWaiting() ? "waiting for listings" : "not waiting");
        report = text.str();
        hung = true;
        listings.wake();
    });

    std::minstd_rand random(seed);
    // The depth of each folder, by row: 0 the root, 1 a top folder, 2 a leaf.
    std::vector<std::uint8_t> depths{0};
    std::int64_t pending = 1;
    std::vector<DirectoryTask> newTasks{DirectoryTask{NodeID{0}, nullptr, "root", FolderPath::root("/root"), 0}};
    queue.push(newTasks);
    std::vector<DirectoryListing> round;
    while (pending > 0 && !hung) {
        listings.takeAll(round, SteadyClock::now() + 1h);
        for (const DirectoryListing& listing : round) {
            if (listing.isFinal) --pending;
            const std::uint8_t depth = depths[static_cast<std::size_t>(listing.task.node.rawValue)];
            const int children = depth == 0 ? shape.topFolders : depth == 1 ? shape.subfolders : 0;
            for (int i = 0; i < children; ++i) {
                newTasks.push_back(DirectoryTask{NodeID{static_cast<std::int32_t>(depths.size())}, nullptr, "f",
                                                 listing.task.path, 0});
                depths.push_back(static_cast<std::uint8_t>(depth + 1));
            }
        }
        listings.recycle(round);
        pending += static_cast<std::int64_t>(newTasks.size());
        pendingSeen = pending;
        jitter(random, pending < shape.workers);
        queue.push(newTasks);
        if (shape.retargets && random() % 8 == 0) {
            // As the tuner does: between 4 and 16 workers.
            startWorkers(queue.setWorkerTarget(4 << (random() % 3)));
        }
        jitter(random, pending < shape.workers);
    }
    queue.close();
    listings.close();
    for (auto& thread : threads) thread.join();
    watchdog.finished();
    if (!hung && depths.size() != static_cast<std::size_t>(1 + shape.topFolders * (1 + shape.subfolders))) {
        return "the tree was not read whole";
    }
    return hung ? report : std::string();
}

TEST(ScanEnding, EveryRunOfTheQueuesEndsOnTheirWakeUpsAloneWhateverTheWorkersAndDelays) {
    const QueueRun shapes[] = {
        {1, false, 20, 5},  {2, false, 20, 5},  {3, false, 10, 10}, {4, false, 1, 1},
        {8, false, 30, 3},  {16, false, 16, 1}, {16, false, 3, 40}, {4, true, 25, 8},
    };
    const int rounds = 40 * stressFactor();
    int runs = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QueueRun& shape : shapes) {
            const std::string failure = runThroughQueues(shape, static_cast<unsigned>(r * 131 + runs));
            ++runs;
            ASSERT_EQ(failure, "") << "run " << runs << ": " << shape.workers << " workers"
                                   << (shape.retargets ? ", retargeted" : "") << ", " << shape.topFolders << " × "
                                   << shape.subfolders << " folders";
        }
    }
    RecordProperty("runs", runs);
}

// ---------------------------------------------------------------------------------------------------------
// The scanner, over a hard-link backup set

/// The real lister with random delays where a folder is opened and where its reading ends, so that the
/// last folders' listings reach the scan thread in ever different orders.
class DelayingLister final : public DirectoryLister {
public:
    int openDirectory(int parent, const char* name) const override {
        delay(false);
        return real_->openDirectory(parent, name);
    }
    void closeDirectory(int descriptor) const override { real_->closeDirectory(descriptor); }
    long readEntries(int descriptor, char* buffer, std::size_t size) const override {
        const long read = real_->readEntries(descriptor, buffer, size);
        // The end of a folder: its final listing goes to the scan thread next.
        delay(read == 0);
        return read;
    }
    int statEntry(int directory, const char* name, EntryStatus& status) const override {
        return real_->statEntry(directory, name, status);
    }
    int statDescriptor(int descriptor, EntryStatus& status) const override {
        return real_->statDescriptor(descriptor, status);
    }
    int readSmallFile(int directory, const char* name, std::size_t limit, std::string& contents) const override {
        return real_->readSmallFile(directory, name, limit, contents);
    }

private:
    void delay(bool atTheEnd) const {
        thread_local std::minstd_rand random = seededRandom();
        jitter(random, atTheEnd);
    }

    std::shared_ptr<const DirectoryLister> real_ = systemDirectoryLister();
};

TEST(ScanEnding, EveryScanOfAHardLinkBackupSetEndsWithEveryItemWhateverTheWorkersAndDelays) {
    // Snapshots of one folder tree made with hard links, as rsync-style backups are: every snapshot holds
    // the same folders, and each folder one file, a link to the same one.
    constexpr int snapshots = 40;
    constexpr int folders = 25;
    TemporaryTree root;
    root.makeFile("original", 4096);
    for (int s = 0; s < snapshots; ++s) {
        const std::string snapshot = numbered("snapshot-", s);
        root.makeFolder(snapshot);
        for (int f = 0; f < folders; ++f) {
            const std::string folder = snapshot + "/" + numbered("folder-", f);
            root.makeFolder(folder);
            ASSERT_EQ(::link((root / "original").c_str(), (root / (folder + "/file")).c_str()), 0);
        }
    }
    constexpr std::int64_t items = 1 + snapshots * (1 + 2 * folders);

    const ScanWorkers workerChoices[] = {ScanWorkers::fixed(1), ScanWorkers::fixed(2), ScanWorkers::fixed(5),
                                         ScanWorkers::fixed(16), ScanWorkers::adaptive()};
    const auto lister = std::make_shared<DelayingLister>();
    const int rounds = 8 * stressFactor();
    int scans = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const ScanWorkers workers : workerChoices) {
            ++scans;
            auto scanner = makeScanner(root.path(), withLister(lister), workers);
            auto outcome = std::async(std::launch::async, [&scanner] { return scanner->run(); });
            if (outcome.wait_for(hangBound) != std::future_status::ready) {
                const std::int64_t seen = scanner->progress().snapshot().itemCount;
                ADD_FAILURE() << "scan " << scans << " hung at " << seen << " of " << items << " items";
                // A cancel wakes the scan thread, which then wakes any worker asleep beside waiting folders.
                scanner->cancel();
                if (outcome.wait_for(hangBound) != std::future_status::ready) {
                    std::fprintf(stderr, "scan %d hung at %lld of %lld items and did not stop when cancelled\n", scans,
                                 static_cast<long long>(seen), static_cast<long long>(items));
                    std::fflush(stderr);
                    std::_Exit(EXIT_FAILURE);
                }
                return;
            }
            const ScanOutcome result = outcome.get();
            ASSERT_TRUE(result.isCompleted()) << "scan " << scans;
            ASSERT_EQ(result.itemCount, items) << "scan " << scans;
        }
    }
    RecordProperty("scans", scans);
}

}  // namespace
}  // namespace sablemere::testing
