// At quit the model stores the scan still on its way into the history and starts no work doing so, and once
// the process's last wait for background work has begun nothing runs: what work would read is torn down
// after it. Each case runs in a child process, whose exit (its handlers included) must be clean.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Sidebar/FolderFavorites.hpp"
#include "Ferrowind/Sidebar/FolderSizes.hpp"
#include "SablemereCore/History/HistoryFileSystem.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SharedDecodeReader.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;

constexpr std::int64_t MB = 1'000'000;

/// The real files, except that once armed a worker's read inside a snapshot file (past its first bytes) waits
/// until let go: a decode is kept midway for as long as the test needs, whatever the machine's load.
class MidwayReads final : public sablemere::HistoryFileSystem {
public:
    void arm() {
        const std::lock_guard lock(mutex_);
        armed_ = true;
    }
    void letGo() {
        {
            const std::lock_guard lock(mutex_);
            armed_ = false;
        }
        changed_.notify_all();
    }
    void waitForAHeldRead() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_ > 0; });
    }

    sablemere::Expected<std::unique_ptr<OpenedFile>, sablemere::PlatformError> openFile(
        const std::filesystem::path& file) const override {
        auto real = HistoryFileSystem::openFile(file);
        if (!real || file.extension() != ".snap") return real;
        return std::unique_ptr<OpenedFile>(std::make_unique<Held>(std::move(*real), *this));
    }

private:
    class Held final : public OpenedFile {
    public:
        Held(std::unique_ptr<OpenedFile> real, const MidwayReads& reads) : real_(std::move(real)), reads_(reads) {}
        const FileIdentity& identity() const override { return real_->identity(); }
        sablemere::Expected<FileIdentity, sablemere::PlatformError> identityNow() const override {
            return real_->identityNow();
        }
        sablemere::Expected<void, sablemere::PlatformError> readAt(std::uint64_t offset,
                                                                   std::span<std::uint8_t> into) const override {
            if (offset > 0) {
                std::unique_lock lock(reads_.mutex_);
                ++reads_.held_;
                reads_.changed_.notify_all();
                reads_.changed_.wait(lock, [this] { return !reads_.armed_; });
                --reads_.held_;
            }
            return real_->readAt(offset, into);
        }

    private:
        std::unique_ptr<OpenedFile> real_;
        const MidwayReads& reads_;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int held_ = 0;
    bool armed_ = false;
};

class QuitTeardownTest : public testing::AppModelTest {
protected:
    QuitTeardownTest() {
        std::filesystem::create_directories(path("scanned/big"));
        (*machine.capacities)[path("scanned")] = sablemere::VolumeStatistics{500'000 * MB, 100'000 * MB};
    }

    /// A store as the application's: on the real file system, posting its changes to every observer.
    std::shared_ptr<sablemere::HistoryStore> openStore() const {
        return std::make_shared<sablemere::HistoryStore>(root.path() / "History", sablemere::Calendar::utc(),
                                                         sablemere::HistoryStore::defaultSizeLimit,
                                                         [clock = clock] { return clock->now(); });
    }

    /// A model that follows its store, with a favourite whose size the history gives, and a write on its way.
    void leaveAWritePending() {
        model().setHistory(openStore());
        model().connectHistory();
        model().folderFavorites().write({path("scanned/big")}, model().homeDirectory().fileSystemPath());
        BackgroundWork::waitForAll();
        auto tree = makeTree({folder(-1, "scanned"), folder(0, "big"), file(1, "movie", 60 * MB),
                              file(0, "disk.img", 25 * MB)});
        model().writeHistory(std::move(tree), nullptr, folderSource(path("scanned"), "ROOT"), nullptr);
        if (model().pendingHistoryWrites() != 1) std::_Exit(3);
    }

    /// The pending write was stored whole: a store opened afresh reads back the snapshot of its date.
    bool historyReadsBack() const {
        const auto store = openStore();
        const sablemere::HistorySource disk{"ROOT", ""};
        const auto current = store->currentSnapshot(disk);
        return current.has_value() && current->date() == clock->now() && current->total() > 0;
    }

    // The model's end answers the store's notice of the stored write with no work at all, even while work
    // may still start.
    [[noreturn]] void destroyTheModelWithAPendingWrite() {
        leaveAWritePending();
        const auto started = BackgroundWork::startedCount();
        destroyModel();
        if (BackgroundWork::startedCount() != started) std::_Exit(4);
        BackgroundWork::waitForAll();
        if (!historyReadsBack()) std::_Exit(5);
        std::exit(0);
    }

    // As the program ends: the last wait, then the model, then the exit handlers. Work asked for after the
    // last wait never runs.
    [[noreturn]] void quitAsTheProgramDoes() {
        leaveAWritePending();
        BackgroundWork::closeAndWait();
        destroyModel();
        bool ran = false;
        const auto refused = BackgroundWork::run<int>(
            WorkPriority::utility, nullptr, std::function<int()>([&ran] {
                ran = true;
                return 0;
            }),
            std::function<void(int)>([](int) {}));
        refused.waitUntilFinished();
        if (ran || !refused.isCancelled()) std::_Exit(6);
        if (!historyReadsBack()) std::_Exit(7);
        std::exit(0);
    }

    // As a quit while one answer decodes in its turn and another waits in line for its own: the last wait
    // refuses the turn in line, whose work then reads nothing, and ends once the running turn's work has.
    [[noreturn]] void quitWithATurnInLine() {
        leaveAWritePending();
        std::atomic<bool> running{false}, lineReadAfterQuit{false};
        std::atomic<int> refusedInLine{0};
        const auto decoding = BackgroundWork::run<int>(
            WorkPriority::userInitiated, nullptr, std::function<int()>([&running] {
                const sablemere::SnapshotReadingBudget::Turn turn;
                running = true;
                // What a decode under way takes: it ends by itself.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return 0;
            }),
            std::function<void(int)>([](int) {}));
        while (!running) std::this_thread::yield();
        const auto inLine = BackgroundWork::run<int>(
            WorkPriority::userInitiated, nullptr, std::function<int()>([&lineReadAfterQuit, &refusedInLine] {
                const sablemere::SnapshotReadingBudget::Turn turn;
                if (!sablemere::SnapshotReadingBudget::process().reserve(1)) ++refusedInLine;
                else lineReadAfterQuit = true;
                return 0;
            }),
            std::function<void(int)>([](int) {}));
        // Whether it asks for its turn before the last wait or after, it waits behind the running one unless the
        // last wait refuses it.
        BackgroundWork::closeAndWait();
        if (lineReadAfterQuit || refusedInLine != 1) std::_Exit(8);
        destroyModel();
        if (!historyReadsBack()) std::_Exit(9);
        std::exit(0);
    }

    // As a quit while the sidebar's folder sizes decode a large snapshot: the last wait stops the decode where
    // it is, the work ends without an answer, and the file is neither kept as read nor taken for a damaged one.
    [[noreturn]] void quitWhileFolderSizesDecode() {
        // Only a safety net: a decode that never stops would hold the last wait, and this child, for good.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(120));
            std::_Exit(10);
        }).detach();
        const auto reads = std::make_shared<MidwayReads>();
        const sablemere::HistorySource disk{"ROOT", ""};
        const auto store = std::make_shared<sablemere::HistoryStore>(
            root.path() / "History", sablemere::Calendar::utc(), sablemere::HistoryStore::defaultSizeLimit,
            [clock = clock] { return clock->now(); }, reads);
        const auto snapshot = sablemere::storefixture::snapshotAt(clock->now(), {{"", 900 * MB}, {"big", 85 * MB}});
        if (!store->save(sablemere::storefixture::encoded(snapshot), disk, std::nullopt, std::nullopt)) std::_Exit(11);
        const std::shared_ptr<const sablemere::HistoryStore> frozen = store->readingCopy();
        reads->arm();
        std::atomic<bool> loaded{false}, ended{false};
        const auto work = BackgroundWork::run<int>(
            WorkPriority::userInitiated, nullptr, std::function<int(std::stop_token)>([&, frozen](std::stop_token stop) {
                FolderSizes sizes;
                sizes.loadSnapshots(disk, *frozen, sablemere::HistoryPeriod::all,
                                    sablemere::SharedDecodeReader(frozen), stop);
                loaded = sizes.cachedSnapshots(disk, frozen.get(), sablemere::HistoryPeriod::all) != nullptr;
                ended = true;
                return 0;
            }),
            std::function<void(int)>([](int) {}));
        reads->waitForAHeldRead();
        // The read goes on once the quit has begun, as a block read under way would.
        std::thread letGo([&reads] {
            while (!sablemere::SnapshotReadingBudget::process().isClosed()) std::this_thread::yield();
            reads->letGo();
        });
        BackgroundWork::closeAndWait();
        letGo.join();
        if (!ended) std::_Exit(12);
        if (loaded) std::_Exit(13);
        if (!frozen->unreadableFiles(disk).empty()) std::_Exit(14);
        std::exit(0);
    }
};

TEST_F(QuitTeardownTest, TheModelsEndStoresThePendingWriteAndStartsNoWork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(destroyTheModelWithAPendingWrite(), ::testing::ExitedWithCode(0), "");
}

TEST_F(QuitTeardownTest, TheLastWaitRefusesTheTurnsInLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWithATurnInLine(), ::testing::ExitedWithCode(0), "");
}

TEST_F(QuitTeardownTest, TheLastWaitStopsADecodeUnderWayWithoutAnAnswer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileFolderSizesDecode(), ::testing::ExitedWithCode(0), "");
}

TEST_F(QuitTeardownTest, NothingRunsAfterTheLastWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitAsTheProgramDoes(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ferrowind
