// Finished scans reach the history one after the other, in the order they finished, and nothing meant for a
// store that was replaced or cleared meanwhile reaches it.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <QThreadPool>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::Date;
using sablemere::HistorySource;
using sablemere::HistoryStore;
using sablemere::ScanCoverage;
using testing::AppModelTest;
using Tree = std::shared_ptr<const sablemere::ScanTree>;
using SnapshotPointer = std::shared_ptr<const sablemere::Snapshot>;

constexpr std::int64_t MB = 1'000'000;

// scanned 90 MB: big 60 MB (with a 60 MB file), small 5 MB, a 25 MB file
Tree scannedTree(ScanCoverage coverage = ScanCoverage::whole()) {
    return makeTree({folder(-1, "scanned"), folder(0, "big"), file(1, "movie", 60 * MB), folder(0, "small"),
                     file(3, "note", 5 * MB), file(0, "disk.img", 25 * MB)},
                    true, nullptr, std::move(coverage));
}

class HistoryWriteTest : public AppModelTest {
protected:
    HistoryWriteTest() {
        setCapacity(500'000 * MB, 100'000 * MB);
        model().setHistory(store);
    }

    void setCapacity(std::int64_t total, std::int64_t available) {
        (*machine.capacities)[path("scanned")] = sablemere::VolumeStatistics{total, available};
    }

    /// Asks for a write and keeps what its completion gets.
    void write(Tree tree = scannedTree()) {
        if (!source) source = folderSource(path("scanned"), "ROOT");
        model().writeHistory(std::move(tree), nullptr, source, [this](SnapshotPointer snapshot) {
            completions.push_back(std::move(snapshot));
        });
    }
    bool waitForWrites() {
        return testing::processEventsUntil([this] { return model().pendingHistoryWrites() == 0; });
    }

    std::vector<sablemere::VolumeMeasurement> measurements() const { return store->volumeMeasurements("ROOT"); }
    std::optional<sablemere::HistoryEntry> current() const { return store->currentEntry(disk); }
    /// The total of the snapshot the last write saved, once its callbacks ran; none before.
    std::optional<std::int64_t> writtenTotal() {
        const auto known = model().spaceWatch().knownStoredSnapshots();
        if (known.size() != 1) return std::nullopt;
        return known[0].snapshot->total();
    }

    const HistorySource disk{"ROOT", ""};
    sablemere::storefixture::StoreHarness harness{Date{800000000}};
    std::shared_ptr<HistoryStore> store = harness.open();
    std::shared_ptr<ScanSource> source;
    std::vector<SnapshotPointer> completions;
};

TEST_F(HistoryWriteTest, ACompletedScanLeavesTheCurrentSnapshotADaySnapshotAndOneReading) {
    source = folderSource(path("scanned"), "ROOT");
    model().setSource(source);
    model().startScan();
    scanners.last().finish(testing::completed(scannedTree(), 6));
    ASSERT_TRUE(waitForScanToEnd());

    ASSERT_NE(model().session(), nullptr);
    const auto entry = current();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->date, Date{800000000});
    EXPECT_EQ(entry->issueCount, 0);
    EXPECT_EQ(entry->hasAllowableIssues, false);
    EXPECT_EQ(store->entries(disk).size(), 1u);
    const auto readings = measurements();
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].total, 500'000 * MB);
    EXPECT_EQ(readings[0].available, 100'000 * MB);
    EXPECT_EQ(readings[0].scanned, 90 * MB) << "a whole scan gives the snapshot's root size";
    ASSERT_NE(model().session()->snapshot(), nullptr) << "the result shows the snapshot the write built";
    EXPECT_EQ(model().session()->snapshot()->total(), 90 * MB);
    const auto stored = store->currentSnapshot(disk);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->hasColors());
    EXPECT_EQ(stored->nodeCount(), 2) << "the root and the one folder of at least 10 MB";
}

// The alert checks read the result on screen from memory: it must be exactly what the file just written holds.
TEST_F(HistoryWriteTest, TheSnapshotWrittenIsKnownForTheCurrentFileItIs) {
    source = folderSource(path("scanned"), "ROOT");
    model().setSource(source);
    model().startScan();
    scanners.last().finish(testing::completed(scannedTree(), 6));
    ASSERT_TRUE(waitForScanToEnd());
    ASSERT_NE(model().session(), nullptr);
    const auto known = model().spaceWatch().knownStoredSnapshots();
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].source, disk);
    EXPECT_EQ(known[0].entryID, current()->id);
    EXPECT_EQ(known[0].snapshot, model().session()->snapshot());
    EXPECT_EQ(*known[0].snapshot, *store->snapshot(disk, *current()));
}

// Saving syncs every file it writes, which takes tens of milliseconds: the GUI thread must not wait for it.
// What follows a write stays in the order it had when the GUI thread saved: the reading's notice while the
// store does not hold the snapshot yet, the save's notice once it does, the written snapshot known to the
// space watch, then the write's completion.
TEST_F(HistoryWriteTest, TheFilesOfAWriteAreWrittenOffTheGUIThreadAndItsEffectsFollowInTheirOrder) {
    std::vector<std::string> effects;
    const auto token = harness.center.subscribe(std::string(HistoryStore::didChangeNotification),
                                                [&](const sablemere::Notification&) {
                                                    effects.push_back(current() ? "notice, saved" : "notice");
                                                });
    harness.files->forgetCalls();
    source = folderSource(path("scanned"), "ROOT");
    model().writeHistory(scannedTree(), nullptr, source, [&](SnapshotPointer snapshot) {
        effects.push_back(model().spaceWatch().knownStoredSnapshots().size() == 1 ? "completion, known"
                                                                                  : "completion");
        completions.push_back(std::move(snapshot));
    });
    ASSERT_TRUE(waitForWrites());
    harness.center.unsubscribe(token);

    EXPECT_EQ(effects, (std::vector<std::string>{"notice", "notice, saved", "completion, known"}));
    EXPECT_TRUE(std::all_of(harness.senders.begin(), harness.senders.end(),
                            [this](HistoryStore* sender) { return sender == store.get(); }))
        << "the notices come from the model's store";
    for (const char* operation : {"lockFolder", "writeFileAtomically", "writeSourceFile", "createSourceFolder"}) {
        SCOPED_TRACE(operation);
        const auto threads = harness.files->threadsOf(operation);
        EXPECT_FALSE(threads.empty());
        EXPECT_FALSE(threads.contains(std::this_thread::get_id())) << "the GUI thread waited for the disk";
    }
    EXPECT_EQ(measurements().size(), 1u);
    EXPECT_EQ(store->index(), HistoryStore::Index::fromJSON(harness.indexOnDisk()));
    harness.expectIndexNamesOnlyExistingFiles();

    // The store's own next change goes on from what the write saved.
    ASSERT_TRUE(store->markCurrentOutOfDate(disk));
    EXPECT_TRUE(current()->isOutOfDate());
    EXPECT_EQ(store->entries(disk).size(), 1u);
}

// A scan of some folders is no picture of the disk: saved as the disk's, it took the place of the disk's
// current snapshot and of its day, and every place it did not read vanished from the history.
TEST_F(HistoryWriteTest, AScanOfSomeFoldersGoesToEachFoldersOwnHistoryAndLeavesTheDisksAlone) {
    const HistorySource big{"ROOT", "big"};
    const HistorySource small{"ROOT", "small"};
    constexpr double day = 86'400;
    const auto at = [this](double seconds) {
        clock->set(Date{800000000 + seconds});
        harness.clock.set(Date{800000000 + seconds});
    };

    write();
    ASSERT_TRUE(waitForWrites());
    const auto wholeCurrent = current();
    ASSERT_TRUE(wholeCurrent.has_value());

    // Two days of one week later (the first scan fell on a Saturday): each folder read on its own.
    at(2 * day);
    write(scannedTree(ScanCoverage{{"big", "small"}}));
    ASSERT_TRUE(waitForWrites());
    at(3 * day);
    write(scannedTree(ScanCoverage{{"big"}}));
    ASSERT_TRUE(waitForWrites());

    EXPECT_EQ(store->sources(), (std::vector<HistorySource>{disk, big, small}));
    EXPECT_EQ(current(), wholeCurrent) << "the disk's current snapshot is still its whole scan";
    EXPECT_EQ(store->entries(disk).size(), 1u) << "no folder scan took a day of the disk";
    EXPECT_EQ(store->currentSnapshot(disk)->total(), 90 * MB);
    EXPECT_TRUE(store->currentSnapshot(disk)->coverage().isComplete());
    EXPECT_EQ(store->entries(big).size(), 2u) << "the folder has a day of its own for each day it was read";
    EXPECT_EQ(store->entries(small).size(), 1u);

    // A folder's own snapshot is the folder, read in full, kept even below the folder threshold.
    const auto ownBig = store->currentSnapshot(big);
    ASSERT_TRUE(ownBig.has_value());
    EXPECT_EQ(ownBig->date(), Date{800000000 + 3 * day}) << "the newest scan that read the folder answers";
    EXPECT_EQ(ownBig->total(), 60 * MB);
    EXPECT_TRUE(ownBig->rootPath().ends_with("/big")) << ownBig->rootPath();
    EXPECT_TRUE(ownBig->coverage().isComplete());
    const auto ownSmall = store->currentSnapshot(small);
    ASSERT_TRUE(ownSmall.has_value());
    EXPECT_EQ(ownSmall->nodeCount(), 1) << "the folder itself, its size rounded down to the threshold";

    // The disk's answers still come from its whole scans: one snapshot, so nothing to compare yet.
    const auto points = sablemere::HistoryQueries::sizeHistory(disk, *store);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].bytes, 90 * MB);
    EXPECT_FALSE(sablemere::HistoryQueries::changes(disk, sablemere::HistoryPeriod::all, *store, 5).has_value());
    const auto bigChanges = sablemere::HistoryQueries::changes(big, sablemere::HistoryPeriod::all, *store, 5);
    ASSERT_TRUE(bigChanges.has_value()) << "the folder compares its day with the disk's whole scan";
    EXPECT_EQ(bigChanges->from, Date{800000000});
    EXPECT_EQ(bigChanges->sizeBefore, 60 * MB);
    EXPECT_FALSE(bigChanges->sizeBeforeIsLowerBound);

    const auto readings = measurements();
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[1].scanned, std::nullopt) << "a folder scan gives no scanned size of the disk";

    // Weeks later the folder's days are thinned among themselves; the disk's next whole scan takes a day of
    // the disk, and the disk's day stays beside the folders' days.
    at(40 * day);
    write(scannedTree(ScanCoverage{{"big"}}));
    ASSERT_TRUE(waitForWrites());
    at(40 * day + 60);
    write();
    ASSERT_TRUE(waitForWrites());
    EXPECT_EQ(store->entries(disk).size(), 2u);
    EXPECT_EQ(store->entries(big).size(), 2u) << "the two days of the same week became one";
    const auto diskChanges = sablemere::HistoryQueries::changes(disk, sablemere::HistoryPeriod::all, *store, 5);
    ASSERT_TRUE(diskChanges.has_value());
    EXPECT_EQ(diskChanges->from, Date{800000000});
    EXPECT_EQ(diskChanges->sizeBefore, 90 * MB);
    EXPECT_EQ(diskChanges->sizeAfter, 90 * MB);
    EXPECT_FALSE(diskChanges->sizeBeforeIsLowerBound);
}

// The quit closes the reading budget before its last wait, while a write may still be worked out on its worker
// (its content map of the tree, a step that stops other work there): the write runs whole and is stored. In a
// process of its own, since the process's budget closes once.
TEST_F(HistoryWriteTest, AWriteWorkedOutAfterTheQuitBeganIsStoredWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sablemere::SnapshotReadingBudget::process().close();
            write();
            std::_Exit(waitForWrites() && current() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HistoryWriteTest, WritesReachTheStoreInTheOrderTheyWereAskedFor) {
    // The first tree is far larger, so that a write that did not wait would overtake it.
    std::vector<Row> rows{folder(-1, "scanned")};
    for (int i = 0; i < 3000; ++i) {
        rows.push_back(folder(0, "f" + std::to_string(i)));
        rows.push_back(file(static_cast<std::int32_t>(rows.size() - 1), "x", 11 * MB));
    }
    write(makeTree(rows));
    setCapacity(400'000 * MB, 1 * MB);
    clock->set(Date{800000100});
    write();
    EXPECT_EQ(model().pendingHistoryWrites(), 2u);
    ASSERT_TRUE(waitForWrites());

    const auto readings = measurements();
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0].total, 500'000 * MB);
    EXPECT_EQ(readings[1].total, 400'000 * MB);
    EXPECT_EQ(current()->date, Date{800000100}) << "the later scan is the current one";
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions[0]->nodeCount(), 3001);
    EXPECT_EQ(completions[1]->nodeCount(), 2);
}

TEST_F(HistoryWriteTest, AFailedWriteDoesNotStopTheOneAfterIt) {
    // The first scan is of another disk, whose log cannot be written.
    harness.files->fail("writeSourceFile", "STICK.log", EIO);
    const auto url = sablemere::FileURL::directory(path("scanned"));
    sablemere::ScanScope scope;
    scope.selectedURL = url;
    scope.scanRoot = url;
    scope.kind = sablemere::SourceKind::folder;
    const auto stick = ScanSource::make(testing::volumeEntry("/media/stick", "Stick", false, "STICK"), scope,
                                        ScanCoverage::whole(), std::nullopt, std::set<std::string>{},
                                        std::vector<ScanSource::Access>{}, machine.environment());
    model().writeHistory(scannedTree(), nullptr, stick, [this](SnapshotPointer s) { completions.push_back(s); });
    clock->set(Date{800000100});
    write();
    ASSERT_TRUE(waitForWrites());

    EXPECT_EQ(log.linesContaining("history: ").size(), 1u);
    EXPECT_EQ(store->currentEntry(HistorySource{"STICK", ""}), std::nullopt);
    ASSERT_EQ(measurements().size(), 1u);
    EXPECT_EQ(measurements()[0].date, Date{800000100});
    EXPECT_EQ(current()->date, Date{800000100});
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_NE(completions[0], nullptr) << "a failed write still hands back its snapshot";
}

TEST_F(HistoryWriteTest, AReadingThatCannotBeRecordedKeepsTheSnapshotOut) {
    harness.files->fail("writeSourceFile", ".log", ENOSPC);
    write();
    ASSERT_TRUE(waitForWrites());

    const auto lines = log.linesContaining("history: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << lines[0];
    for (const auto& entry : log.sink->entries()) {
        if (entry.message.starts_with("history: ")) {
            EXPECT_EQ(entry.level, sablemere::LogLevel::error);
            EXPECT_EQ(entry.category, sablemere::LogCategory::performance);
        }
    }
    EXPECT_EQ(current(), std::nullopt);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_NE(completions[0], nullptr);
}

// A write that could not keep its snapshot, whatever step failed, leaves the model saying why until a later
// write keeps one; the reason is told from the system's error number. A write that failed for a store no
// longer the model's says nothing.
TEST_F(HistoryWriteTest, ASnapshotNotKeptIsToldWithWhyUntilOneIsKept) {
    using Reason = SnapshotSaveFailure::Reason;
    struct Case {
        std::string operation;
        std::string suffix;
        int error;
        Reason reason;
    };
    int changes = 0;
    QObject::connect(&model(), &AppModel::snapshotSaveFailureChanged, [&changes] { ++changes; });
    int day = 0;
    for (const Case& fault : {Case{"writeSourceFile", ".log", ENOSPC, Reason::noSpace},
                              Case{"writeSourceFile", ".snap", EDQUOT, Reason::noSpace},
                              Case{"writeFileAtomically", "index.json", EACCES, Reason::permission},
                              Case{"writeSourceFile", ".snap", EROFS, Reason::permission},
                              Case{"writeSourceFile", ".snap", EIO, Reason::other}}) {
        SCOPED_TRACE(fault.operation + " " + fault.suffix);
        const std::optional<sablemere::HistoryEntry> before = current();
        harness.files->fail(fault.operation, fault.suffix, fault.error);
        clock->set(Date{800000000 + 86400.0 * ++day});
        write();
        ASSERT_TRUE(waitForWrites());
        const auto& failure = model().snapshotSaveFailure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->reason, fault.reason);
        EXPECT_NE(failure->detail.find(strerrordesc_np(fault.error)), std::string::npos) << failure->detail;
        EXPECT_EQ(failure->date, clock->now());
        EXPECT_EQ(current(), before) << "the snapshots kept before stay as they were";
        EXPECT_EQ(changes, 1);

        harness.files->heal();
        clock->set(Date{800000000 + 86400.0 * ++day});
        write();
        ASSERT_TRUE(waitForWrites());
        EXPECT_EQ(model().snapshotSaveFailure(), std::nullopt);
        EXPECT_EQ(current()->date, clock->now());
        EXPECT_EQ(changes, 2);
        changes = 0;
    }
    // The store is cleared while a failing write is under way: what it came to is no longer the model's.
    harness.files->fail("writeSourceFile", ".snap", ENOSPC);
    clock->set(Date{800000000 + 86400.0 * ++day});
    write();
    ++model().historyWriteGeneration;
    ASSERT_TRUE(waitForWrites());
    EXPECT_EQ(model().snapshotSaveFailure(), std::nullopt);
}

TEST_F(HistoryWriteTest, AWriteOvertakenByAClearedOrReplacedStoreStoresNothing) {
    struct Case {
        const char* what;
        std::function<void(AppModel&, std::shared_ptr<HistoryStore>)> meanwhile;
        bool intoOther;
    };
    for (const auto& c : {Case{"cleared", [](AppModel& m, auto) { ++m.historyWriteGeneration; }, false},
                          Case{"replaced", [](AppModel& m, auto other) { m.setHistory(other); }, false},
                          Case{"taken away", [](AppModel& m, auto) { m.setHistory(nullptr); }, false}}) {
        SCOPED_TRACE(c.what);
        sablemere::storefixture::StoreHarness otherHarness{Date{800000000}};
        std::shared_ptr<HistoryStore> other = otherHarness.open();
        destroyModel();
        completions.clear();
        model().setHistory(store);
        write();
        c.meanwhile(model(), other);
        ASSERT_TRUE(waitForWrites());
        EXPECT_EQ(current(), std::nullopt);
        EXPECT_TRUE(measurements().empty());
        EXPECT_EQ(other->currentEntry(disk), std::nullopt);
        ASSERT_EQ(completions.size(), 1u);
        ASSERT_NE(completions[0], nullptr) << "the write still hands back the snapshot it built";
        EXPECT_EQ(completions[0]->total(), 90 * MB);
        EXPECT_TRUE(log.linesContaining("history: ").empty()) << "a stale write is no failure";
    }
}

TEST_F(HistoryWriteTest, WithoutAStoreTheSnapshotIsStillBuilt) {
    model().setHistory(nullptr);
    write();
    ASSERT_TRUE(waitForWrites());
    ASSERT_EQ(completions.size(), 1u);
    ASSERT_NE(completions[0], nullptr);
    EXPECT_TRUE(completions[0]->hasColors());
    EXPECT_FALSE(std::filesystem::exists(harness.directory()));
}

TEST_F(HistoryWriteTest, WithoutAReadableCapacityTheSnapshotIsSavedWithoutAReading) {
    machine.capacities->clear();
    write();
    ASSERT_TRUE(waitForWrites());
    EXPECT_TRUE(current().has_value());
    EXPECT_TRUE(measurements().empty());
    EXPECT_TRUE(log.linesContaining("history: ").empty());
}

TEST_F(HistoryWriteTest, ADailySnapshotJoinsTheSameChain) {
    write();
    setCapacity(400'000 * MB, 1 * MB);
    clock->set(Date{800000100});
    bool dailyEnded = false;
    model().storeDailySnapshot(scannedTree(), nullptr, folderSource(path("scanned"), "ROOT"),
                               [&dailyEnded] { dailyEnded = true; });
    EXPECT_EQ(model().pendingHistoryWrites(), 2u);
    ASSERT_TRUE(waitForWrites());
    EXPECT_TRUE(dailyEnded);
    ASSERT_EQ(measurements().size(), 2u);
    EXPECT_EQ(measurements()[1].total, 400'000 * MB);
    EXPECT_EQ(current()->date, Date{800000100});
}

TEST_F(HistoryWriteTest, WritesStillPendingAreStoredBeforeTheModelGoes) {
    write();
    clock->set(Date{800000100});
    write();
    destroyModel();
    EXPECT_TRUE(completions.empty()) << "nothing calls back into a model that is going";
    ASSERT_EQ(measurements().size(), 2u);
    EXPECT_EQ(measurements()[0].date, Date{800000000});
    EXPECT_EQ(measurements()[1].date, Date{800000100});
    EXPECT_EQ(current()->date, Date{800000100});
    testing::processPendingEvents();
    EXPECT_TRUE(completions.empty());
}

/// Holds every thread of the pool the model works out a result's changes on, so that the work waits in its
/// queue until the test lets it go.
class HeldPool {
public:
    HeldPool() {
        QThreadPool& pool = BackgroundWork::pool(WorkPriority::userInitiated);
        const int threads = std::max(1, pool.maxThreadCount());
        for (int i = 0; i < threads; ++i) {
            pool.start([this] {
                std::unique_lock lock(mutex_);
                ++holding_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
                --holding_;
                changed_.notify_all();
            });
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this, threads] { return holding_ == threads; });
    }
    // The held threads wake on this object's lock: it stays until the last of them has left.
    ~HeldPool() {
        release();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return holding_ == 0; });
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int holding_ = 0;
    bool released_ = false;
};

// A finished scan appears with its changes: the window never shows the new result without them, nor the
// changes of the result before with it.
TEST_F(HistoryWriteTest, AScanEndsWithItsResultAndItsChangesTogether) {
    ASSERT_TRUE(store->save(sablemere::storefixture::encoded(sablemere::storefixture::snapshotAt(
                                Date{800000000}.addingSeconds(-86400), {{"", 50 * MB}})),
                            disk, std::nullopt, std::nullopt));
    std::vector<std::string> seen;
    const auto look = [&] {
        const auto* session = model().session();
        if (!session || !session->snapshot()) return;
        const auto& changes = model().historyChanges();
        seen.push_back(!changes ? "result without changes"
                       : changes->comparison->to() == session->snapshot()->date() &&
                               changes->comparison->change("").bytes == 40 * MB
                           ? "result with its changes"
                           : "result with other changes");
    };
    QObject::connect(&model(), &AppModel::historyChangesChanged, &model(), look);
    QObject::connect(&model(), &AppModel::folderItemsChanged, &model(), look);
    source = folderSource(path("scanned"), "ROOT");
    model().setSource(source);
    model().startScan();
    scanners.last().finish(testing::completed(scannedTree(), 6));
    ASSERT_TRUE(waitForScanToEnd());
    ASSERT_NE(model().session(), nullptr);
    ASSERT_TRUE(model().historyChanges());
    EXPECT_EQ(model().historyBaselineDate(), Date{800000000}.addingSeconds(-86400));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::string& s) { return s == "result with its changes"; }))
        << seen.front();
}

// The first scan's result is still being worked out when a second scan of the place ends: only the second
// is shown, whichever work delivers first.
TEST_F(HistoryWriteTest, AResultOvertakenWhileItsChangesAreWorkedOutIsNeverShown) {
    ASSERT_TRUE(store->save(sablemere::storefixture::encoded(sablemere::storefixture::snapshotAt(
                                Date{800000000}.addingSeconds(-86400), {{"", 50 * MB}})),
                            disk, std::nullopt, std::nullopt));
    std::vector<std::int64_t> shownTotals;
    QObject::connect(&model(), &AppModel::sessionChanged, &model(), [&] {
        if (model().session() && model().session()->snapshot()) shownTotals.push_back(model().session()->snapshot()->total());
    });
    source = folderSource(path("scanned"), "ROOT");
    {
        HeldPool held;
        model().setSource(source);
        model().startScan();
        scanners.last().finish(testing::completed(scannedTree(), 6));
        // The first snapshot is written; its changes wait for a thread.
        ASSERT_TRUE(testing::processEventsUntil([this] { return writtenTotal() == 90 * MB; }));
        EXPECT_EQ(model().session(), nullptr);
        model().closeResult();
        clock->set(Date{800000100});
        model().setSource(source);
        model().startScan();
        ASSERT_TRUE(testing::processEventsUntil([this] { return scanners.count() == 2; }));
        // The image is gone and the small folder is below the snapshot's threshold: 60 MB.
        scanners.last().finish(testing::completed(
            makeTree({folder(-1, "scanned"), folder(0, "big"), file(1, "movie", 60 * MB), folder(0, "small"),
                      file(3, "note", 5 * MB)}),
            5));
        ASSERT_TRUE(testing::processEventsUntil([this] { return writtenTotal() == 60 * MB; }));
        EXPECT_EQ(model().session(), nullptr);
    }
    ASSERT_TRUE(waitForScanToEnd());
    BackgroundWork::waitForAll();
    testing::processPendingEvents();
    EXPECT_EQ(shownTotals, std::vector<std::int64_t>{60 * MB});
    ASSERT_TRUE(model().historyChanges());
    EXPECT_EQ(model().historyChanges()->comparison->to(), Date{800000100});
}

TEST_F(HistoryWriteTest, AScanCompletedJustBeforeTheModelGoesIsInTheStore) {
    source = folderSource(path("scanned"), "ROOT");
    model().setSource(source);
    model().startScan();
    scanners.last().finish(testing::completed(scannedTree(), 6));
    // The outcome is handled, which asks for the write, but the write has not ended.
    ASSERT_TRUE(testing::processEventsUntil([this] { return model().pendingHistoryWrites() == 1; }));
    destroyModel();
    EXPECT_TRUE(current().has_value());
    EXPECT_EQ(measurements().size(), 1u);
}

}  // namespace
}  // namespace ferrowind
