// The history queries and alert checks against a real history store in a temporary folder.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "SablemereCore/History/AlertCheck.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"
#include "Support/TemporaryFolder.hpp"

namespace sablemere {
namespace {

using namespace analysisfixture;
namespace fs = std::filesystem;

// Both are on one volume and Ann's home lies inside the disk, so a snapshot of either can tell the
// size of her home.
const HistorySource kDisk{"VOLUME-UUID", ""};
const HistorySource kAnn{"VOLUME-UUID", "home/ann"};

Date utc(int year, int month, int day, int hour, int minute = 0) {
    return Calendar::utc().date({year, month, day, hour, minute, 0});
}

const Date kToday = utc(2025, 3, 7, 10);

// Gives each test an empty store in its own temporary folder, with a clock that stands still until
// save moves it. The store counts days in UTC, like the dates the tests build, so day limits fall
// the same on any machine.
class HistoryStoreQueries : public ::testing::Test {
protected:
    HistoryStoreQueries() {
        store_ = std::make_unique<HistoryStore>(folder_.path() / "History", Calendar::utc(),
                                                HistoryStore::defaultSizeLimit, [this] { return clock_.now(); },
                                                nullptr, &center_);
    }
    // The store reads clock_ through its callback and was given the address of center_, so it is
    // destroyed while both still exist, whatever the order of the members.
    ~HistoryStoreQueries() override { store_.reset(); }

    /// Saves a scan of Ann's home (or of the whole disk, holding it) as the store would after a scan.
    void save(const HistorySource& source, Date date, std::int64_t annBytes, std::int64_t projectsBytes) {
        Options options;
        options.threshold = 10 * MB;
        options.date = date;
        options.colors = true;
        options.volume = VolumeCapacity{1000 * GB, 400 * GB};
        std::vector<Item> items;
        // Paths are relative to the scanned root. In a scan of the disk Ann's home is "home/ann",
        // in a scan of her home it is "". The sizes of the folders above her stay fixed, so they
        // do not follow annBytes.
        if (source.path.empty()) {
            options.rootPath = "/";
            items = {{"", 900 * GB}, {"home", 800 * GB}, {"home/ann", annBytes}, {"home/ann/Projects", projectsBytes}};
        } else {
            options.rootPath = "/home/ann";
            items = {{"", annBytes}, {"Projects", projectsBytes}};
        }
        // Set before saving, so the store takes the scan's own date as the present. A test can
        // also move the clock back by saving an earlier date.
        clock_.set(date);
        const auto saved = store_->save(snapshot(items, options), source, std::nullopt, std::nullopt);
        // A failed ASSERT only leaves this helper; the test that called it runs on with the
        // snapshot missing.
        ASSERT_TRUE(saved) << "save failed";
    }

    // Queries and alert checks need only this const view. The writable one is for tests that save
    // or record without the helper above.
    const HistoryStore& store() const { return *store_; }
    HistoryStore& writableStore() { return *store_; }

private:
    testing::TemporaryFolder folder_{"history-analysis"};
    FixedClock clock_;
    NotificationCenter center_;
    std::unique_ptr<HistoryStore> store_;
};

// A comparison needs two snapshots, so every period gives nothing, while the size history already
// has its one point.
TEST_F(HistoryStoreQueries, APlaceScannedOnceHasNoChanges) {
    save(kAnn, kToday, 500 * MB, 100 * MB);
    for (const HistoryPeriod period : kAllHistoryPeriods) {
        EXPECT_FALSE(HistoryQueries::changes(kAnn, period, store(), 15)) << rawValue(period);
    }
    EXPECT_EQ(HistoryQueries::sizeHistory(kAnn, store()).size(), 1u);
}

// A folder that appeared or vanished between two whole scans was taken for a place without two snapshots,
// while the folder above it listed it as new or gone.
TEST_F(HistoryStoreQueries, AFolderMissingFromOneOfTwoSnapshotsIsNewOrGone) {
    const auto saveDisk = [this](Date date, std::vector<Item> inAnn) {
        Options options;
        options.threshold = 10 * MB;
        options.date = date;
        options.colors = true;
        options.rootPath = "/";
        std::vector<Item> items{{"", 900 * GB}, {"home", 800 * GB}, {"home/ann", 100 * GB}};
        // Appended after "home/ann" because snapshot() looks for a parent only among the items
        // before it. For the same reason New stands before New/deep in the list below.
        items.insert(items.end(), inAnn.begin(), inAnn.end());
        const auto saved = writableStore().save(snapshot(items, options), kDisk, std::nullopt, std::nullopt);
        ASSERT_TRUE(saved);
    };
    saveDisk(utc(2025, 3, 6, 10), {{"home/ann/Old", 10 * GB}, {"home/ann/Kept", 20 * GB}});
    saveDisk(kToday, {{"home/ann/New", 270 * MB}, {"home/ann/New/deep", 150 * MB}, {"home/ann/Kept", 20 * GB}});

    struct Case {
        std::string path;
        PlaceChange::Kind kind;
        std::int64_t before;
        std::int64_t after;
    };
    // The change carries a sign: Old goes from 10 GB to 0, a change of -10 GB. A folder inside a
    // new folder is reported as new by itself, with 0 before and 150 MB after.
    for (const Case& c : {Case{"home/ann/New", PlaceChange::Kind::appeared, 0, 270 * MB},
                          Case{"home/ann/New/deep", PlaceChange::Kind::appeared, 0, 150 * MB},
                          Case{"home/ann/Old", PlaceChange::Kind::disappeared, 10 * GB, 0},
                          Case{"home/ann/Kept", PlaceChange::Kind::unchanged, 20 * GB, 20 * GB}}) {
        SCOPED_TRACE(c.path);
        // None of these folders was scanned alone; both sides of the comparison come from the
        // snapshots of the disk.
        const auto found = HistoryQueries::changes({"VOLUME-UUID", c.path}, HistoryPeriod::all, store(), 15);
        ASSERT_TRUE(found.has_value()) << "two snapshots were there to compare";
        EXPECT_EQ(found->change.kind, c.kind);
        // The missing side is a known 0, not an unknown size, because the scan covered the folder
        // above.
        EXPECT_FALSE(found->change.unknown.has_value());
        EXPECT_EQ(found->from, utc(2025, 3, 6, 10));
        EXPECT_EQ(found->to, kToday);
        EXPECT_EQ(found->sizeBefore, c.before);
        EXPECT_EQ(found->sizeAfter, c.after);
        EXPECT_EQ(found->change.bytes, c.after - c.before);
    }
    EXPECT_FALSE(HistoryQueries::changes({"VOLUME-UUID", "home/ann/Never"}, HistoryPeriod::all, store(), 15))
        << "a place in neither snapshot has nothing to compare";
    // The same path on another volume finds nothing: the volume has to match too.
    EXPECT_FALSE(HistoryQueries::changes({"OTHER", "home/ann/New"}, HistoryPeriod::all, store(), 15));
}

// A folder scanned alone after a whole-disk scan that did not hold it: only its own snapshot was newer than
// the disk's, and the folder above was not asked.
TEST_F(HistoryStoreQueries, AFolderScannedAloneAfterTheDiskIsNew) {
    Options whole;
    whole.threshold = 10 * MB;
    whole.date = utc(2025, 3, 6, 10);
    whole.colors = true;
    whole.rootPath = "/";
    ASSERT_TRUE(writableStore().save(snapshot({{"", 900 * GB}, {"home", 800 * GB}, {"home/ann", 100 * GB}}, whole),
                                     kDisk, std::nullopt, std::nullopt));
    // A copy, so that whole.date stays at 6 March for the check of the earlier side below.
    Options alone = whole;
    alone.date = kToday;
    alone.rootPath = "/home/ann/Alone";
    ASSERT_TRUE(writableStore().save(snapshot({{"", 40 * MB}, {"inner", 30 * MB}}, alone), {"VOLUME-UUID", "home/ann/Alone"},
                                     std::nullopt, std::nullopt));

    // The two sides come from different sources. The disk's snapshot of 6 March lists home/ann
    // without Alone, which gives 0; the folder's own snapshot of 7 March gives 40 MB.
    const auto found = HistoryQueries::changes({"VOLUME-UUID", "home/ann/Alone"}, HistoryPeriod::all, store(), 15);
    ASSERT_TRUE(found.has_value()) << "the disk's snapshot before it read the place";
    EXPECT_EQ(found->change.kind, PlaceChange::Kind::appeared);
    EXPECT_FALSE(found->change.unknown.has_value());
    EXPECT_EQ(found->change.bytes, 40 * MB);
    EXPECT_EQ(found->from, whole.date);
    EXPECT_EQ(found->to, kToday);
    EXPECT_EQ(found->sizeBefore, 0);
    EXPECT_EQ(found->sizeAfter, 40 * MB);
}

// A week before 7 March 10:00 is 28 February 10:00, and no snapshot is that old. The oldest one,
// of 4 March, is used instead of giving no answer, so callers must read the true start from
// "from".
TEST_F(HistoryStoreQueries, AWeekWithoutAWeekOfHistoryFallsBackToTheOldest) {
    save(kAnn, utc(2025, 3, 4, 10), 300 * MB, 100 * MB);
    save(kAnn, kToday, 500 * MB, 150 * MB);
    const auto changes = HistoryQueries::changes(kAnn, HistoryPeriod::week, store(), 15);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->from, utc(2025, 3, 4, 10));
    EXPECT_EQ(changes->to, kToday);
    EXPECT_EQ(changes->change.bytes, 200 * MB);
    EXPECT_EQ(changes->sizeBefore, 300 * MB);
    EXPECT_EQ(changes->sizeAfter, 500 * MB);
    ASSERT_EQ(changes->inside.size(), 1u);
    EXPECT_EQ(changes->inside[0].path, "/home/ann/Projects");
    // Ann's home grew by 200 MB and Projects by 50 MB of that, which leaves 150 MB that no listed
    // folder explains.
    EXPECT_EQ(changes->rest, 150 * MB);
}

// 6 March 20:00 is only 14 hours before now, yet it lies before the start of today and counts as
// yesterday. The day before yesterday needs something from before 6 March 00:00, which leads to 4
// March.
TEST_F(HistoryStoreQueries, YesterdayAndTheDayBeforeCountCalendarDays) {
    save(kAnn, utc(2025, 3, 4, 10), 100 * MB, 10 * MB);
    save(kAnn, utc(2025, 3, 6, 20), 300 * MB, 10 * MB);
    save(kAnn, kToday, 500 * MB, 10 * MB);
    EXPECT_EQ(HistoryQueries::changes(kAnn, HistoryPeriod::yesterday, store(), 5)->from, utc(2025, 3, 6, 20));
    EXPECT_EQ(HistoryQueries::changes(kAnn, HistoryPeriod::dayBeforeYesterday, store(), 5)->from, utc(2025, 3, 4, 10));
    EXPECT_EQ(HistoryQueries::changes(kAnn, HistoryPeriod::all, store(), 5)->from, utc(2025, 3, 4, 10));
}

// On 4 March both sources have a size, and Ann's own 300 MB wins over the disk's 200 MB. On 5
// March only the disk was scanned, so its 250 MB fills the date. The points run from oldest to
// newest.
TEST_F(HistoryStoreQueries, SizeHistoryTakesEachDateFromTheMostSpecificSource) {
    save(kDisk, utc(2025, 3, 4, 10), 200 * MB, 100 * MB);
    save(kAnn, utc(2025, 3, 4, 10), 300 * MB, 100 * MB);
    save(kDisk, utc(2025, 3, 5, 10), 250 * MB, 100 * MB);
    save(kAnn, kToday, 500 * MB, 100 * MB);
    EXPECT_EQ(HistoryQueries::sizeHistory(kAnn, store()),
              (std::vector<HistoryQueries::SizePoint>{
                  {utc(2025, 3, 4, 10), 300 * MB}, {utc(2025, 3, 5, 10), 250 * MB}, {kToday, 500 * MB}}));
}

// A scan made while the clock read a year back left the current snapshot older than three stored ones: only
// entries older than it were looked at, so the history held one point and no period had two snapshots.
TEST_F(HistoryStoreQueries, ACurrentSnapshotDatedBeforeStoredOnesHidesNone) {
    save(kAnn, utc(2026, 3, 1, 10), 300 * MB, 100 * MB);
    save(kAnn, utc(2026, 3, 5, 10), 400 * MB, 100 * MB);
    save(kAnn, utc(2026, 3, 7, 10), 500 * MB, 100 * MB);
    save(kAnn, utc(2025, 3, 7, 10), 200 * MB, 100 * MB);
    ASSERT_EQ(store().entries(kAnn).size(), 4u) << "thinning keeps every day, whatever the clock read";

    EXPECT_EQ(HistoryQueries::sizeHistory(kAnn, store()),
              (std::vector<HistoryQueries::SizePoint>{{utc(2025, 3, 7, 10), 200 * MB},
                                                       {utc(2026, 3, 1, 10), 300 * MB},
                                                       {utc(2026, 3, 5, 10), 400 * MB},
                                                       {utc(2026, 3, 7, 10), 500 * MB}}));
    // Counted from 7 March 2026, yesterday finds 5 March: 500 - 400 = 100 MB. A week reaches back
    // to 28 February 10:00, so 1 March is too recent and only the snapshot of 2025 is old enough:
    // 500 - 200 = 300 MB.
    struct Case {
        HistoryPeriod period;
        Date from;
        std::int64_t change;
    };
    // The later side is the snapshot dated latest; the period is counted back from it.
    for (const Case& c : {Case{HistoryPeriod::yesterday, utc(2026, 3, 5, 10), 100 * MB},
                          Case{HistoryPeriod::week, utc(2025, 3, 7, 10), 300 * MB},
                          Case{HistoryPeriod::all, utc(2025, 3, 7, 10), 300 * MB}}) {
        SCOPED_TRACE(rawValue(c.period));
        const auto changes = HistoryQueries::changes(kAnn, c.period, store(), 15);
        ASSERT_TRUE(changes) << "four snapshots are there to compare";
        EXPECT_EQ(changes->from, c.from);
        EXPECT_EQ(changes->to, utc(2026, 3, 7, 10));
        EXPECT_EQ(changes->change.bytes, c.change);
        EXPECT_EQ(changes->sizeAfter, 500 * MB);
    }
    // Covers the periods the table leaves out too. The comparison is strict, so a snapshot may not
    // be compared with itself either.
    for (const HistoryPeriod period : kAllHistoryPeriods) {
        const auto changes = HistoryQueries::changes(kAnn, period, store(), 15);
        ASSERT_TRUE(changes) << rawValue(period);
        EXPECT_LT(changes->from, changes->to) << rawValue(period) << ": a period is never negative";
    }
}

// Each day gives one point, its last measurement: of the three on 6 March the one from 20:00
// stays, with 3 available. The log is kept per volume, so another volume has no days.
TEST_F(HistoryStoreQueries, DiskHistoryReadsTheVolumeLog) {
    for (const auto& [date, available] : {std::pair{utc(2025, 3, 6, 8), 1}, std::pair{utc(2025, 3, 6, 12), 2},
                                          std::pair{utc(2025, 3, 6, 20), 3}, std::pair{utc(2025, 3, 7, 9), 4}}) {
        ASSERT_TRUE(writableStore().record(VolumeMeasurement{date, 1000, available, std::nullopt}, "VOLUME-UUID"));
    }
    const auto days = HistoryQueries::diskHistory("VOLUME-UUID", store(), Calendar::utc());
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].available, 3);
    EXPECT_EQ(days[1].available, 4);
    EXPECT_TRUE(HistoryQueries::diskHistory("OTHER", store(), Calendar::utc()).empty());
}

// Exactly 500 MB against a limit of 500 MB is still below, as a limit has to be passed. Growth
// uses the same fallback as the queries: with no snapshot a week old it counts from 4 March, and
// 200 MB is more than 199 MB.
TEST_F(HistoryStoreQueries, AlertChecksReadTheStore) {
    save(kAnn, utc(2025, 3, 4, 10), 300 * MB, 100 * MB);
    save(kAnn, kToday, 500 * MB, 100 * MB);
    using Condition = SpaceAlert::Condition;
    EXPECT_EQ(AlertCheck::reading(Condition::size(500 * MB), kAnn, std::nullopt, &store(), kToday).state,
              AlertReading::State::below);
    EXPECT_EQ(AlertCheck::reading(Condition::growth(199 * MB, HistoryPeriod::week), kAnn, std::nullopt, &store(), kToday),
              (AlertReading{AlertReading::State::exceeded, 200e6, kToday, utc(2025, 3, 4, 10)}));
    // Without a snapshot of the place the reading is unknown, not below, even though the limit is
    // a single byte.
    EXPECT_EQ(AlertCheck::reading(Condition::size(1), HistorySource{"VOLUME-UUID", "home/bob"}, std::nullopt, &store(),
                                  kToday),
              AlertReading::unknown());
}

}  // namespace
}  // namespace sablemere
