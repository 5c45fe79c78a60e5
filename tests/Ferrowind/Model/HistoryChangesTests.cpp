// The history side of the model: periods and baselines, the store's did-change link, the volume timelines,
// chart scales and clearing the history.

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "SablemereCore/Platform/Logger.hpp"

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingCost.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::Date;
using sablemere::HistoryPeriod;
using sablemere::storefixture::encoded;
using sablemere::storefixture::snapshotAt;
using testing::AppModelTest;
using testing::processEventsUntil;

constexpr double day = 86400;

class HistoryChangesTest : public AppModelTest {
protected:
    HistoryChangesTest() {
        store = std::make_shared<sablemere::HistoryStore>(root.path() / "History", sablemere::Calendar::utc(),
                                                          sablemere::HistoryStore::defaultSizeLimit,
                                                          [c = clock] { return c->now(); });
        model().disks().refresh();
        volume = model().disks().volumes().front();
    }

    /// The startup disk as the open source, scanned whole.
    void openDisk() {
        sablemere::ScanScope scope;
        scope.selectedURL = sablemere::FileURL::directory("/");
        scope.scanRoot = scope.selectedURL;
        scope.kind = sablemere::SourceKind::volume;
        scope.mount.mountPoint = "/";
        model().setSource(ScanSource::make(volume, scope, sablemere::ScanCoverage::whole(), std::nullopt,
                                           std::set<std::string>{}, std::vector<ScanSource::Access>{},
                                           machine.environment()));
    }
    void save(Date date) {
        ASSERT_TRUE(store->save(encoded(snapshotAt(date)), {volume.historyKey(), ""}, std::nullopt, std::nullopt));
    }
    void showSnapshotAt(Date date) {
        ResultState state;
        state.tree = makeTree({folder(-1, "/"), folder(0, "A")});
        model().showResult(state, std::make_shared<const sablemere::Snapshot>(snapshotAt(date)), nullptr);
    }
    void measure(Date date) {
        ASSERT_TRUE(store->record(sablemere::VolumeMeasurement{date, 1000, 400, std::nullopt}, volume.historyKey()));
    }

    std::shared_ptr<sablemere::HistoryStore> store;
    VolumeEntry volume;
};

TEST_F(HistoryChangesTest, ChoosingAPeriodStoresItAndWorksTheChangesOutAgain) {
    model().setChosenPeriod(HistoryPeriod::week);
    model().setChangeSelection({"A"});
    QSignalSpy period(&model(), &AppModel::chosenPeriodChanged);
    QSignalSpy changes(&model(), &AppModel::historyChangesChanged);
    model().setHistoryPeriod(HistoryPeriod::week);
    EXPECT_TRUE(model().changeSelection().empty());
    EXPECT_EQ(model().preferences().string("HistoryPeriod"), "week");
    EXPECT_EQ(period.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    model().setHistoryPeriod(HistoryPeriod::month);
    EXPECT_EQ(period.count(), 1);
    EXPECT_EQ(model().effectivePeriod(), HistoryPeriod::month);
}

TEST_F(HistoryChangesTest, TheBaselineFallsBackToTheOldestEarlierSnapshot) {
    openDisk();
    model().setHistory(store);
    model().connectHistory();
    const Date now = clock->now();
    const Date startOfToday = sablemere::Calendar::utc().startOfDay(now);
    showSnapshotAt(now);
    EXPECT_FALSE(model().historyChanges());
    EXPECT_FALSE(model().historyBaselineDate());

    save(startOfToday.addingSeconds(60));
    save(startOfToday.addingSeconds(120));
    for (const auto period : {HistoryPeriod::yesterday, HistoryPeriod::week, HistoryPeriod::all}) {
        model().setHistoryPeriod(period);
        testing::settleBackgroundWork();
        ASSERT_TRUE(model().historyChanges()) << sablemere::rawValue(period);
        EXPECT_EQ(model().historyBaselineDate(), startOfToday.addingSeconds(60)) << sablemere::rawValue(period);
        EXPECT_EQ(model().historyChanges()->comparison->to(), now);
    }
}

TEST_F(HistoryChangesTest, AResultDatedBeforeStoredSnapshotsHidesNoneOfThem) {
    openDisk();
    model().setHistory(store);
    model().connectHistory();
    const Date now = clock->now();
    const Date latest = now.addingSeconds(-day);
    const Date tenDays = latest.addingSeconds(-10 * day);
    const Date fortyDays = latest.addingSeconds(-40 * day);
    for (const Date date : {fortyDays, tenDays, latest}) save(date);
    // The clock is set back a year and more: the scan on screen, saved as the others are, is dated before them.
    const Date shown = latest.addingSeconds(-400 * day);
    clock->set(shown);
    save(shown);
    showSnapshotAt(shown);
    struct Case {
        HistoryPeriod period;
        Date from;
    };
    for (const auto& [period, from] : {Case{HistoryPeriod::week, tenDays}, Case{HistoryPeriod::month, fortyDays},
                                       Case{HistoryPeriod::year, shown}, Case{HistoryPeriod::all, shown}}) {
        model().setHistoryPeriod(period);
        testing::settleBackgroundWork();
        ASSERT_TRUE(model().historyChanges()) << sablemere::rawValue(period);
        const auto& comparison = *model().historyChanges()->comparison;
        // Ordered by date: the snapshot dated latest is the later side, and the period counts back from it.
        EXPECT_EQ(comparison.to(), latest) << sablemere::rawValue(period);
        EXPECT_EQ(comparison.from(), from) << sablemere::rawValue(period);
        EXPECT_EQ(model().historyBaselineDate(), from) << sablemere::rawValue(period);
        EXPECT_FALSE(model().comparisonRefusal()) << sablemere::rawValue(period);
    }

    // A scan dated after them again is the later side, as before.
    clock->set(now);
    save(now);
    showSnapshotAt(now);
    model().setHistoryPeriod(HistoryPeriod::week);
    testing::settleBackgroundWork();
    ASSERT_TRUE(model().historyChanges());
    EXPECT_EQ(model().historyChanges()->comparison->to(), now);
    EXPECT_EQ(model().historyChanges()->comparison->from(), tenDays);

    // A snapshot stored since the result was shown, as the daily snapshot is, is dated up to now: the result
    // on screen stays the later side, and its changes stay those of the tree on screen.
    clock->set(now.addingSeconds(2 * day));
    save(now.addingSeconds(day));
    ASSERT_EQ(store->entries({volume.historyKey(), ""}).back().date, now.addingSeconds(day));
    testing::settleBackgroundWork();
    ASSERT_TRUE(model().historyChanges());
    EXPECT_EQ(model().historyChanges()->comparison->to(), now);
    EXPECT_EQ(model().historyChanges()->comparison->from(), tenDays);
}

TEST_F(HistoryChangesTest, AStoredSnapshotWithAMeasurementReloadsTwice) {
    openDisk();
    model().setHistory(store);
    model().connectHistory();
    QSignalSpy changes(&model(), &AppModel::historyChangesChanged);
    save(clock->now().addingSeconds(-day));
    measure(clock->now());
    // Without a result on screen each reload writes the changes once.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(model().volumeTimelines().size(), 1u);

    // Another store's changes are not this model's.
    auto other = std::make_shared<sablemere::HistoryStore>(root.path() / "Other", sablemere::Calendar::utc(),
                                                           sablemere::HistoryStore::defaultSizeLimit,
                                                           [c = clock] { return c->now(); });
    ASSERT_TRUE(other->record(sablemere::VolumeMeasurement{clock->now(), 1, 1, std::nullopt}, "x"));
    EXPECT_EQ(changes.count(), 2);
}

// A history that is there but does not read must not look like none: the Changes page names the files, which
// the store is asked for on a worker with each load of the changes.
TEST_F(HistoryChangesTest, TheSnapshotsThatDoNotReadAreNamedForTheChangesPage) {
    const auto files = std::make_shared<sablemere::storefixture::FaultyFileSystem>();
    store = std::make_shared<sablemere::HistoryStore>(root.path() / "Read", sablemere::Calendar::utc(),
                                                      sablemere::HistoryStore::defaultSizeLimit,
                                                      [c = clock] { return c->now(); }, files);
    openDisk();
    model().setHistory(store);
    model().connectHistory();
    const Date now = clock->now();
    save(now.addingSeconds(-2 * day));
    const sablemere::HistorySource whole{volume.historyKey(), ""};
    const std::string folder = store->index().sources.front().folder;
    const std::string dated = store->entries(whole).front().file;
    const auto source = root.path() / "Read" / folder;
    std::string bytes = sablemere::storefixture::readText(source / dated);
    bytes.resize(bytes.size() / 2);
    sablemere::storefixture::writeText(source / dated, bytes);

    // The baseline the period selects does not read: no comparison, and the file is named.
    files->forgetCalls();
    showSnapshotAt(now);
    testing::settleBackgroundWork();
    EXPECT_FALSE(model().historyChanges());
    EXPECT_EQ(model().unreadableSnapshots(), std::vector<std::string>{folder + "/" + dated});
    EXPECT_FALSE(files->threadsOf("listNames").empty());
    EXPECT_FALSE(files->threadsOf("listNames").contains(std::this_thread::get_id()));

    // With nothing to compare, a file moved aside is still named, once the store changes.
    model().showResult(std::nullopt, nullptr, nullptr);
    sablemere::storefixture::writeText(source / "7.snap.damaged", "kept");
    files->forgetCalls();
    measure(now);
    testing::settleBackgroundWork();
    EXPECT_EQ(model().unreadableSnapshots(), (std::vector<std::string>{folder + "/7.snap.damaged", folder + "/" + dated}));
    EXPECT_FALSE(files->threadsOf("listNames").contains(std::this_thread::get_id()));

    // Without a store there is nothing to name.
    model().setHistory(nullptr);
    model().connectHistory();
    EXPECT_TRUE(model().unreadableSnapshots().empty());
}

// A baseline refused for want of memory is there all the same: the Changes page must say that it could not
// compare, and why, never that there is nothing to compare yet; nor is the file named as one that does not
// read. Once the memory is there, the next load compares.
TEST_F(HistoryChangesTest, ABaselineRefusedForWantOfMemoryIsToldAsSuchNotAsNoComparison) {
    openDisk();
    model().setHistory(store);
    model().connectHistory();
    const Date now = clock->now();
    save(now.addingSeconds(-2 * day));
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    budget.setTotal(1'000);
    showSnapshotAt(now);
    testing::settleBackgroundWork();
    budget.setTotal(sablemere::SnapshotReadingCost::budget());
    EXPECT_FALSE(model().historyChanges());
    ASSERT_TRUE(model().comparisonRefusal());
    EXPECT_EQ(model().comparisonRefusal()->reason, sablemere::SnapshotReadingBudget::Refusal::Reason::neverFits);
    EXPECT_EQ(model().comparisonRefusal()->total, 1'000u);
    EXPECT_TRUE(model().unreadableSnapshots().empty());

    model().setHistoryPeriod(HistoryPeriod::week);
    testing::settleBackgroundWork();
    EXPECT_TRUE(model().historyChanges());
    EXPECT_FALSE(model().comparisonRefusal());
}

// The changes the window shows are counted with the baseline they were made from for as long as they are
// shown: its reading, and the room the comparison took for what it found. A baseline that fits but whose
// changes do not leaves the result without changes, refused as a baseline that does not fit is.
TEST_F(HistoryChangesTest, TheChangesShownAreCountedWithTheirBaselineOrRefusedForWantOfRoom) {
    const sablemere::HistorySource whole{volume.historyKey(), ""};
    const Date now = clock->now();
    std::vector<std::pair<std::string, std::int64_t>> before{{"", 90'000'000'000}};
    std::vector<std::pair<std::string, std::int64_t>> after{{"", 90'000'000'000}};
    for (int i = 0; i < 2'000; ++i) {
        before.emplace_back("a folder with a long name " + std::to_string(i), 20'000'000);
        after.emplace_back("a folder with a long name " + std::to_string(i), 30'000'000);
    }
    ASSERT_TRUE(store->save(encoded(snapshotAt(now.addingSeconds(-2 * day), before)), whole, std::nullopt, std::nullopt));
    const auto current = std::make_shared<const sablemere::Snapshot>(snapshotAt(now, after));
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    ASSERT_EQ(budget.kept(), 0u);

    // What the baseline's reading counts for a comparison.
    std::uint64_t reading = 0;
    std::jthread([&] {
        const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compare);
        ASSERT_TRUE(store->snapshot(whole, HistoryPeriod::week, now));
        reading = turn.held();
    }).join();
    ASSERT_GT(reading, 0u);
    // What it counts for every use at once, the comparison with whatever snapshot included.
    std::uint64_t everyUse = 0;
    std::jthread([&] {
        const sablemere::SnapshotReadingBudget::Turn turn;
        ASSERT_TRUE(store->snapshot(whole, HistoryPeriod::week, now));
        everyUse = turn.held();
    }).join();

    std::uint64_t shown = 0;
    {
        const auto prepared = AppModel::prepareChanges(*store, whole, HistoryPeriod::week, current);
        ASSERT_TRUE(prepared.changes);
        EXPECT_EQ(prepared.changes->comparison->changes().size(), 2'000u);
        shown = budget.kept();
    }
    EXPECT_EQ(budget.kept(), 0u) << "given back with the changes";
    EXPECT_GT(shown, reading + 2'000 * sizeof(sablemere::SnapshotChange)) << "the changes found are counted as well";
    EXPECT_LT(shown, everyUse) << "counted for the comparison it is put to, not for every use at once";

    budget.setTotal(reading + (shown - reading) / 2);
    const auto refused = AppModel::prepareChanges(*store, whole, HistoryPeriod::week, current);
    budget.setTotal(sablemere::SnapshotReadingCost::budget());
    EXPECT_FALSE(refused.changes);
    EXPECT_FALSE(refused.baselineDate);
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.refusal->needed, shown);
    EXPECT_EQ(budget.reserved(), 0u);
}

TEST_F(HistoryChangesTest, TheOpenDisksTimelineNeedsFiveDailyPoints) {
    openDisk();
    model().setHistory(store);
    for (int d = 4; d >= 1; --d) measure(clock->now().addingSeconds(-d * day));
    model().reloadVolumeTimelines();
    EXPECT_TRUE(model().volumeTimelines().contains("/"));
    EXPECT_FALSE(model().currentVolumeTimeline());
    measure(clock->now());
    model().reloadVolumeTimelines();
    EXPECT_TRUE(model().currentVolumeTimeline());

    // A folder of the disk has no timeline of its own.
    model().setSource(folderSource(machine.homeFolder));
    EXPECT_FALSE(model().currentVolumeTimeline());
}

TEST_F(HistoryChangesTest, ChartScalesPersistByVolumeKey) {
    model().setChartScale(sablemere::VolumeTimeline::Scale::zoomed, volume);
    EXPECT_EQ(model().chartScale(volume), sablemere::VolumeTimeline::Scale::zoomed);
    EXPECT_EQ(model().preferences().object("ChartScales"), (nlohmann::json{{volume.historyKey(), "zoomed"}}));
    // Another process stores a scale for its volume, one this version does not know: both stay.
    const nlohmann::json theirs = {"another-volume", "weekly"};
    model().preferences().setObject("ChartScales", nlohmann::json{{volume.historyKey(), "zoomed"}, theirs});
    model().setChartScale(sablemere::VolumeTimeline::Scale::full, volume);
    EXPECT_EQ(model().preferences().object("ChartScales"),
              (nlohmann::json{{volume.historyKey(), "full"}, theirs}));
    model().setChartScale(std::nullopt, volume);
    EXPECT_FALSE(model().chartScale(volume));
    EXPECT_EQ(model().preferences().object("ChartScales"), (nlohmann::json{theirs}));
}

TEST_F(HistoryChangesTest, ClearingAsksWithTheStoredSizeAndEmptiesTheTimelines) {
    openDisk();
    model().setHistory(store);
    model().connectHistory();
    save(clock->now().addingSeconds(-day));
    measure(clock->now());
    model().askToClearHistory();
    ASSERT_TRUE(model().alert());
    EXPECT_EQ(model().alert()->title, "Clear the history of scans?");
    EXPECT_EQ(model().alert()->action, AppAlert::Action::clearHistory);
    const auto size = sablemere::ByteFormat::string(store->storedBytes() + store->volumeLogsBytes(),
                                                    TextLocale::current().numbers);
    EXPECT_GT(store->storedBytes(), 0);
    EXPECT_EQ(model().alert()->message,
              "Ferrowind deletes what it kept of earlier scans (" + size +
                  "), including the record of each volume's space, so the next scan of each place has nothing to "
                  "compare with. Your files aren't touched.");
    model().setShowsChanges(true);
    const auto sink = std::make_shared<sablemere::CapturingLogSink>();
    {
        sablemere::ScopedLogSink scoped(sink);
        model().clearHistory();
    }
    EXPECT_FALSE(model().showsChanges());
    EXPECT_TRUE(model().volumeTimelines().empty());
    EXPECT_EQ(store->storedBytes(), 0);
    // A history gone is something a user may ask about later: the log says that it was asked for.
    const auto entries = sink->entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& entry) {
                                return entry.category == sablemere::LogCategory::history &&
                                       entry.level == sablemere::LogLevel::notice;
                            }),
              1);
}

void touch(const std::string& path, double unixSeconds) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
    const timespec times[2] = {{static_cast<time_t>(unixSeconds), 0}, {static_cast<time_t>(unixSeconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

/// A folder "listed" on disk holding "old", "new" and the folder "A" (the tree's only child), on screen.
class DatedListingTest : public HistoryChangesTest {
protected:
    sablemere::NodeID showListedFolder() {
        const std::string folder = path("listed");
        std::filesystem::create_directories(folder + "/A");
        touch(folder + "/old", 1'000'000'000);
        touch(folder + "/new", 1'700'000'000);
        const timespec times[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, (folder + "/A").c_str(), times, 0), 0);
        sablemere::TreeBuilder builder("listed", sablemere::NodeKind::directory, std::nullopt);
        const auto a = builder.append(sablemere::NodeID::root, "A", sablemere::NodeKind::directory, 0, 0,
                                      std::nullopt, std::nullopt, std::nullopt, false);
        builder.addSizes(a, 5000, 5000, false);
        state.tree = builder.finish(sablemere::FileURL::directory(folder), sablemere::ScanCoverage::whole(), true);
        model().showResult(state, nullptr, nullptr);
        return a;
    }

    ResultState state;
};

TEST_F(DatedListingTest, TheDatedListingIsNewestFirstAndDroppedOnceTheFolderIsLeft) {
    const auto a = showListedFolder();

    model().loadDatedListing();
    ASSERT_TRUE(processEventsUntil([&] { return model().session()->datedListing().has_value(); }));
    const auto& [place, entries] = *model().session()->datedListing();
    EXPECT_EQ(place, "");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "new");
    EXPECT_EQ(entries[1].name, "A");
    EXPECT_EQ(entries[1].allocated, 5000);
    EXPECT_EQ(entries[2].name, "old");

    // A listing asked for in a folder the user has left by the time it arrives is not kept.
    model().navigator().open(a);
    model().loadDatedListing();
    model().navigator().goUp();
    ASSERT_TRUE(processEventsUntil([&] { return model().session()->tasks().back().isDelivered(); }));
    EXPECT_EQ(model().session()->datedListing()->first, "");
}

TEST_F(DatedListingTest, ReturningReadsNothingFromDiskAndANewSessionReadsAgain) {
    const auto a = showListedFolder();
    model().loadDatedListing();
    ASSERT_TRUE(processEventsUntil([&] { return model().session()->datedListing().has_value(); }));
    ASSERT_EQ(model().session()->datedListing()->second.size(), 3u);

    // A file added on disk meanwhile is not seen on return to the folder: the listing kept is shown.
    touch(path("listed") + "/added", 1'600'000'000);
    const auto tasks = model().session()->tasks().size();
    model().navigator().open(a);
    model().navigator().goUp();
    model().loadDatedListing();
    QCoreApplication::processEvents();
    EXPECT_EQ(model().session()->tasks().size(), tasks);
    EXPECT_EQ(model().session()->datedListing()->second.size(), 3u);

    // The result shown again is a new session, which reads the folder again.
    model().showResult(state, nullptr, nullptr);
    EXPECT_FALSE(model().session()->datedListing().has_value());
    model().loadDatedListing();
    ASSERT_TRUE(processEventsUntil([&] { return model().session()->datedListing().has_value(); }));
    const auto& entries = model().session()->datedListing()->second;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].name, "added");
}

}  // namespace
}  // namespace ferrowind
