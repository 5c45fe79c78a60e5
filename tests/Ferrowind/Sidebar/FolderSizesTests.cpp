// Sizes, changes and size histories of the sidebar's folders: from the tree on screen with its comparison,
// from the stored snapshots of a place, and the per-source cache of loaded snapshots.

#include <functional>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "Ferrowind/Sidebar/FolderSizes.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/SharedDecodeReader.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::Date;
using sablemere::HistoryPeriod;
using sablemere::HistorySource;
using sablemere::HistoryStore;
using sablemere::Snapshot;
using sablemere::storefixture::encoded;
using sablemere::storefixture::snapshotAt;
using sablemere::storefixture::utc;
using sablemere::testing::writeText;
using Folders = std::vector<std::pair<std::string, std::int64_t>>;

// Seconds, the unit that addingSeconds takes.
constexpr double day = 86400;
constexpr std::int64_t MB = 1'000'000;

// An item without size, change or points. The name and symbol are arbitrary: they matter only in
// that whole items are compared, so a rebuild has to hand them through unchanged.
FolderItem bare(std::string path) {
    FolderItem item;
    item.path = std::move(path);
    item.name = "x";
    item.symbol = "folder";
    return item;
}

// Rounding goes down to a multiple of 10 000 000: 19 999 999 becomes 10 000 000, and 9 999 999
// becomes 0. Negative sizes, which arise when a change is larger than the size it is taken from,
// are held at 0.
TEST(FolderPoint, SizesAreRoundedDownToWholeTenMegabytesAndNeverNegative) {
    for (const auto& [size, rounded] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {19'999'999, 10'000'000}, {20'000'000, 20'000'000}, {9'999'999, 0}, {-5, 0}, {0, 0}}) {
        EXPECT_EQ(FolderPoint::rounded(size), rounded) << size;
    }
}

// Each test fills a history folder through short-lived stores and asks one FolderSizes for items
// or snapshots. The file system under the stores records its calls and can be told to fail, which
// lets the tests count how often a file is really read. The clock of the stores is the member now,
// moved by every save.
class FolderSizesTest : public testing::ModelTest {
protected:
    FolderSizesTest() { fileSystem = std::make_shared<sablemere::storefixture::FaultyFileSystem>(); }

    // Every call opens a new store over the same folder, so it sees what was saved or edited on
    // disk before. Its clock reads now through this fixture, so a store must not outlive the test.
    std::unique_ptr<HistoryStore> openStore() {
        return std::make_unique<HistoryStore>(dir(), sablemere::Calendar::utc(), HistoryStore::defaultSizeLimit,
                                              [this] { return now; }, fileSystem);
    }
    std::filesystem::path dir() const { return root.path() / "History"; }
    void save(const HistorySource& source, Date date, const Folders& folders) {
        // The clock is set to the date of the snapshot and stays there. After several saves,
        // periods are therefore counted from the last date saved.
        now = date;
        auto store = openStore();
        ASSERT_TRUE(store->save(encoded(snapshotAt(date, folders)), source, std::nullopt, std::nullopt));
    }
    /// `count` dated entries a day apart written straight into the index: saving that many would thin them.
    void writeDatedEntries(const HistorySource& source, int count, Date first) {
        save(source, first, {{"", 50 * MB}});
        // The one real save provides a valid source record and a model entry. The entries are then
        // replaced in memory, and the edited index is written back as text for stores opened
        // later.
        auto index = openStore()->index();
        auto& record = index.sources.front();
        const auto model = record.entries.front();
        record.entries.clear();
        for (int i = 0; i < count; ++i) {
            // The copy keeps the fields not set here. The file name follows from the id, so the
            // third entry is "1002.snap".
            auto entry = model;
            entry.id = 1000 + i;
            entry.date = first.addingSeconds(i * day);
            entry.file = std::to_string(entry.id) + ".snap";
            const auto bytes = encoded(snapshotAt(entry.date)).day;
            writeText(dir() / record.folder / entry.file, std::string(bytes.begin(), bytes.end()));
            // Taken from the bytes just written, so the index agrees with the file.
            entry.bytes = static_cast<std::int64_t>(bytes.size());
            record.entries.push_back(entry);
        }
        // Has to lie above every id given out in the loop, so the count may be at most 1000.
        index.nextID = 2000;
        writeText(dir() / "index.json", index.indexText());
        // The first save's own dated file is named by no entry now: gone, as thinning would leave it.
        std::filesystem::remove(dir() / record.folder / model.file);
    }
    // Counts reads of dated snapshots only. The current file is left out because saving reads it
    // too.
    std::size_t snapshotReads() const {
        const auto calls = fileSystem->calls();
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
                                                      [](const std::string& call) {
                                                          return call.starts_with("readFile") && call.ends_with(".snap") &&
                                                                 !call.ends_with("current.snap");
                                                      }));
    }

    /// Reads of stored snapshot files, current ones included.
    std::size_t fileReads() const {
        const auto calls = fileSystem->calls();
        return static_cast<std::size_t>(std::count_if(
            calls.begin(), calls.end(),
            [](const std::string& call) { return call.starts_with("readFile") && call.ends_with(".snap"); }));
    }
    /// Photos and Music on the disk "OTHER" at three dates, reached through "/media/".
    void saveThreeScans() {
        // An empty path stands for the disk's root. Afterwards the folder holds four snapshot
        // files, three dated ones and the current one, which is the number a full load has to
        // read.
        const HistorySource disk{"OTHER", ""};
        save(disk, utc(2025, 2, 1), {{"", 900 * MB}, {"Photos", 500 * MB}, {"Music", 100 * MB}});
        save(disk, utc(2025, 2, 10), {{"", 900 * MB}, {"Photos", 600 * MB}, {"Music", 120 * MB}});
        save(disk, utc(2025, 2, 20), {{"", 900 * MB}, {"Photos", 650 * MB}, {"Music", 150 * MB}});
    }
    // Turns "/media/Photos" into the folder "Photos" of the disk "OTHER". No answer means that the
    // path belongs to no known disk, and the item then stays without figures.
    static std::optional<HistorySource> onOther(const std::string& path) {
        if (!path.starts_with("/media/")) return std::nullopt;
        return HistorySource{"OTHER", path.substr(std::string("/media/").size())};
    }

    const sablemere::testing::TemporaryFolder root{"ferrowind-folder-sizes"};
    std::shared_ptr<sablemere::storefixture::FaultyFileSystem> fileSystem;
    Date now = utc(2025, 3, 1);
    FolderSizes sizes;
};

// With nothing to read from, an old size must not be shown as if it were current. The points are
// kept, so the history does not vanish in the meantime.
TEST_F(FolderSizesTest, WithoutScreenOrStoreOnlyTheSizeIsCleared) {
    auto item = bare("/a");
    item.size = 5;
    item.points = {FolderPoint{Date{1}, 10 * MB}};
    const auto made = sizes.items({item}, nullptr, nullptr, HistoryPeriod::week, nullptr);
    item.size.reset();
    EXPECT_EQ(made, std::vector<FolderItem>{item});
}

TEST_F(FolderSizesTest, AFolderOnScreenTakesItsChangeFromTheComparisonAndItsPointsFromTheDiskHistory) {
    const HistorySource disk{"DISK", ""};
    const Date from = utc(2025, 3, 1), middle = utc(2025, 3, 2), to = utc(2025, 3, 3);
    save(disk, from, {{"", 100 * MB}, {"A", 30 * MB}});
    save(disk, middle, {{"", 100 * MB}, {"A", 45 * MB}});
    save(disk, to, {{"", 100 * MB}, {"A", 70 * MB}});
    const auto store = openStore();
    const auto earlier = snapshotAt(from, {{"", 100 * MB}, {"A", 30 * MB}});
    const auto latest = std::make_shared<const Snapshot>(snapshotAt(to, {{"", 100 * MB}, {"A", 70 * MB}}));
    // The tree is 1 MB larger than the latest snapshot says. This shows which figure comes from
    // where: the size from the tree, the change from the two snapshots.
    FolderSizes::Screen screen{makeTree({folder(-1, "test"), folder(0, "A"), file(1, "f", 71 * MB), file(0, "g", 5)}),
                               "DISK", std::make_shared<const sablemere::SnapshotComparison>(earlier, *latest), latest};

    const auto made = sizes.items({bare("/test/A"), bare("/test/g"), bare("/elsewhere")}, &screen, store.get(),
                                  HistoryPeriod::all, nullptr);
    EXPECT_EQ(made[0].size, 71 * MB);
    // The change is 70 - 30 = 40 MB, both from the comparison. Taking the tree's 71 MB as the end
    // would give 41.
    EXPECT_EQ(made[0].change, 40 * MB);
    // The date belongs to a size taken from a stored scan; a size from the tree on screen has
    // none.
    EXPECT_FALSE(made[0].sizeDate);
    // The snapshot at `from` gives a point, the one at `to` does not: the last point is the tree's size.
    EXPECT_EQ(made[0].points, (std::vector<FolderPoint>{{from, 30 * MB}, {middle, 40 * MB}, {to, 70 * MB}}));
    EXPECT_FALSE(made[1].size) << "a file is not a folder in the tree";
    EXPECT_FALSE(made[2].size);
}

// The comparison covers only "B", so it cannot say how "A" changed. The size is still known from
// the tree, but the change stays empty: a zero would claim that nothing had happened.
TEST_F(FolderSizesTest, AnUnknownChangeOnScreenLeavesChangeAndPointsAlone) {
    const auto earlier = snapshotAt(utc(2025, 3, 1), {{"", 100 * MB}});
    const auto latest = std::make_shared<const Snapshot>(snapshotAt(utc(2025, 3, 2), {{"", 100 * MB}, {"A", 30 * MB}}));
    sablemere::ScanCoverage coverage{{"B"}};
    FolderSizes::Screen screen{makeTree({folder(-1, "test"), folder(0, "A"), file(1, "f", MB)}), "DISK",
                               std::make_shared<const sablemere::SnapshotComparison>(
                                   earlier.restricted({"B"}), latest->restricted({"B"})),
                               latest};
    const auto made = sizes.items({bare("/test/A")}, &screen, nullptr, HistoryPeriod::all, nullptr);
    EXPECT_EQ(made[0].size, MB);
    EXPECT_FALSE(made[0].change);
    EXPECT_TRUE(made[0].points.empty());
}

// A point is the present size less what changed between that snapshot and the latest one. On 2
// March the change is 150 - 130 = 20 MB, one byte more than the size of 19 999 999, so the point
// is held at 0; on 3 March it is 140 MB, with the same result.
TEST_F(FolderSizesTest, PointsRoundTheSizeLessEachChange) {
    const Date from = utc(2025, 3, 1), to = utc(2025, 3, 5);
    const auto latest = snapshotAt(to, {{"", 200 * MB}, {"A", 150 * MB}});
    const sablemere::SnapshotComparison comparison(snapshotAt(from, {{"", 200 * MB}}), latest);
    const std::vector<Snapshot> list{snapshotAt(utc(2025, 3, 2), {{"", 200 * MB}, {"A", 130 * MB}}),
                                     snapshotAt(utc(2025, 3, 3), {{"", 200 * MB}, {"A", 10 * MB}})};
    // Size 19 999 999 bytes: the end point is 10 MB; a change larger than the size gives 0.
    EXPECT_EQ(FolderSizes::points("A", 19'999'999, comparison, &latest, list),
              (std::vector<FolderPoint>{{utc(2025, 3, 2), 0}, {utc(2025, 3, 3), 0}, {to, 10 * MB}}));
    // Without the latest snapshot there is nothing to compare the list with. Only the end point is
    // left, dated by the comparison and taken from the size alone.
    EXPECT_EQ(FolderSizes::points("A", 160 * MB, comparison, nullptr, list), (std::vector<FolderPoint>{{to, 160 * MB}}));
}

// A folder that is not on screen takes the newest stored scan as its size and gives that scan's
// date with it. The change is counted from the baseline of the period.
TEST_F(FolderSizesTest, AFolderOffScreenTakesItsSizeAndHistoryFromTheStore) {
    const HistorySource disk{"OTHER", ""};
    const Date first = utc(2025, 2, 1), second = utc(2025, 2, 20), third = utc(2025, 2, 27);
    save(disk, first, {{"", 900 * MB}, {"Photos", 500 * MB}});
    save(disk, second, {{"", 900 * MB}, {"Photos", 650 * MB}});
    save(disk, third, {{"", 900 * MB}, {"Photos", 700 * MB}});
    const auto store = openStore();
    const auto resolver = [](const std::string& path) -> std::optional<HistorySource> {
        if (path.starts_with("/media/")) return HistorySource{"OTHER", path.substr(std::string("/media/").size())};
        return std::nullopt;
    };
    struct Case {
        HistoryPeriod period;
        std::optional<std::int64_t> change;
        std::vector<FolderPoint> points;
    };
    // For the whole history the baseline is 1 February: 700 - 500 = 200 MB. A week before 27
    // February is the 20th, and the scan of that very day still counts as the baseline: 700 - 650
    // = 50 MB, with the older scan left out of the points.
    for (const auto& c : {Case{HistoryPeriod::all, 200 * MB, {{first, 500 * MB}, {second, 650 * MB}, {third, 700 * MB}}},
                          Case{HistoryPeriod::week, 50 * MB, {{second, 650 * MB}, {third, 700 * MB}}}}) {
        const auto made = sizes.items({bare("/media/Photos"), bare("/nowhere")}, nullptr, store.get(), c.period, resolver);
        EXPECT_EQ(made[0].size, 700 * MB);
        EXPECT_EQ(made[0].sizeDate, third);
        EXPECT_EQ(made[0].change, c.change);
        EXPECT_EQ(made[0].points, c.points);
        // A path the resolver does not know comes back exactly as it went in.
        EXPECT_EQ(made[1], bare("/nowhere"));
    }
}

// A folder a scan could not read whole has a size that is only a lower bound, on screen and from the store
// alike: the sidebar must be able to say "at least".
TEST_F(FolderSizesTest, ASizeReadOnlyInPartCarriesItsMark) {
    auto partly = folder(0, "A");
    // The mark is set on one of two folders, so the test also sees that it does not spread to its
    // neighbour.
    partly.flags = sablemere::NodeFlags::allocatedLowerBound;
    const auto onScreen = std::make_shared<const Snapshot>(snapshotAt(utc(2025, 3, 2), {{"", 100 * MB}}));
    FolderSizes::Screen screen{makeTree({folder(-1, "test"), partly, file(1, "f", 7 * MB), folder(0, "B")}), "DISK",
                               nullptr, onScreen};
    const auto shown = sizes.items({bare("/test/A"), bare("/test/B")}, &screen, nullptr, HistoryPeriod::all, nullptr);
    EXPECT_TRUE(shown[0].sizeStatus.contains(sablemere::NodeFlags::allocatedLowerBound));
    EXPECT_EQ(shown[1].sizeStatus, sablemere::NodeFlags{});

    const HistorySource disk{"OTHER", ""};
    // Built node by node, because the pairs of name and size used by the other tests have no place
    // for flags.
    std::vector<sablemere::snapshotfixture::Node> nodes(2);
    nodes[0].name = "root";
    nodes[0].bytes = 900 * MB;
    nodes[1].parent = 0;
    nodes[1].name = "Photos";
    nodes[1].bytes = 500 * MB;
    nodes[1].flags = sablemere::NodeFlags::contentsUnread;
    const auto snapshot = sablemere::snapshotfixture::make(
        nodes, {.threshold = 1'000'000, .rootPath = "/", .volume = std::nullopt, .date = utc(2025, 2, 1)});
    ASSERT_TRUE(openStore()->save(encoded(snapshot), disk, std::nullopt, std::nullopt));
    const auto store = openStore();
    const auto stored = sizes.items({bare("/media/Photos")}, nullptr, store.get(), HistoryPeriod::week, onOther);
    EXPECT_EQ(stored[0].size, 500 * MB);
    EXPECT_TRUE(stored[0].sizeStatus.contains(sablemere::NodeFlags::contentsUnread));
}

// A single scan is both the newest and the oldest, so there is nothing to compare it with. The
// change stays empty and not zero, and the one size is not turned into a history of one point.
TEST_F(FolderSizesTest, AFolderWithOneStoredScanHasASizeButNoChange) {
    save({"OTHER", ""}, utc(2025, 2, 1), {{"", 900 * MB}, {"Photos", 500 * MB}});
    const auto store = openStore();
    const auto made = sizes.items({bare("/media/Photos")}, nullptr, store.get(), HistoryPeriod::week,
                                  [](const std::string&) { return HistorySource{"OTHER", "Photos"}; });
    EXPECT_EQ(made[0].size, 500 * MB);
    EXPECT_EQ(made[0].sizeDate, utc(2025, 2, 1));
    EXPECT_FALSE(made[0].change);
    EXPECT_TRUE(made[0].points.empty());
}

// At most 31 snapshots are loaded, plus the period's baseline if it is older than those. Of 40
// daily entries from 1 January the last is 9 February and the newest 31 start on 10 January, so
// the baseline of 1 January makes 32. For the shorter period the baseline is already among the 31
// and is not added twice.
TEST_F(FolderSizesTest, ASourceYieldsItsNewestThirtyOneSnapshotsAndTheBaselineInFront) {
    const HistorySource disk{"DISK", ""};
    writeDatedEntries(disk, 40, utc(2025, 1, 1));
    const auto store = openStore();
    const auto all = sizes.snapshots(disk, store.get(), HistoryPeriod::all);
    ASSERT_EQ(all->size(), 32u);
    EXPECT_EQ(all->front().date(), utc(2025, 1, 1));
    EXPECT_EQ((*all)[1].date(), utc(2025, 1, 10));
    EXPECT_EQ(all->back().date(), utc(2025, 2, 9));
    EXPECT_EQ(sizes.snapshots(disk, store.get(), HistoryPeriod::yesterday)->size(), 31u);
    EXPECT_TRUE(sizes.snapshots(disk, nullptr, HistoryPeriod::all)->empty());
}

// The GUI thread only looks into the cache: a load on a worker fills a cache of its own, which is taken
// over, and holds until the entries change.
TEST_F(FolderSizesTest, TheCacheIsLookedIntoWithoutDecodingAndFilledFromALoadElsewhere) {
    saveThreeScans();
    const HistorySource disk{"OTHER", ""};
    std::shared_ptr<const HistoryStore> store = openStore();
    // An empty list means that there is nothing to load. No list at all, as below, means that a
    // load is still needed, so a caller can tell the two apart.
    EXPECT_TRUE(sizes.cachedSnapshots(disk, nullptr, HistoryPeriod::all)->empty()) << "no history: nothing to load";
    EXPECT_TRUE(sizes.cachedSnapshots({"EMPTY", ""}, store.get(), HistoryPeriod::all)->empty())
        << "nothing stored: nothing to load";
    // The count is taken after the stores were opened, so it measures the look into the cache
    // alone.
    const auto before = fileReads();
    EXPECT_FALSE(sizes.cachedSnapshots(disk, store.get(), HistoryPeriod::all));
    EXPECT_EQ(fileReads(), before);

    // Stands in for the worker's own cache. Nothing in sizes changes until the loaded source is
    // handed over by adoptSnapshots.
    FolderSizes loaded;
    loaded.loadSnapshots(disk, *store, HistoryPeriod::all, sablemere::SharedDecodeReader(store), {});
    sizes.adoptSnapshots(disk, loaded);
    const auto cached = sizes.cachedSnapshots(disk, store.get(), HistoryPeriod::all);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached, sizes.snapshots(disk, store.get(), HistoryPeriod::all)) << "the same list, not decoded again";
    std::vector<Date> dates;
    for (const auto& snapshot : *cached) dates.push_back(snapshot.date());
    EXPECT_EQ(dates, (std::vector<Date>{utc(2025, 2, 1), utc(2025, 2, 10), utc(2025, 2, 20)}));
    const auto reads = fileReads();
    // Handing over a source that was not loaded must not clear what is already there.
    sizes.adoptSnapshots({"EMPTY", ""}, loaded);
    EXPECT_EQ(sizes.cachedSnapshots(disk, store.get(), HistoryPeriod::all), cached) << "a source it lacks changes nothing";
    EXPECT_EQ(fileReads(), reads);

    // The save itself makes sure of the current file it replaces: only what follows it counts.
    save(disk, utc(2025, 2, 25), {{"", 900 * MB}});
    // The store is opened again to see the new entry. The cached list was made for the former
    // entries and no longer answers, but finding that out reads no file.
    store = openStore();
    const auto saved = fileReads();
    EXPECT_FALSE(sizes.cachedSnapshots(disk, store.get(), HistoryPeriod::all)) << "a new entry";
    EXPECT_EQ(fileReads(), saved);
}

// What was tried is remembered together with the entries it was tried for. One of five files
// fails, so four snapshots come back after five reads; after the fault is gone the entries are
// still the same, and the second call gives the same list without a read. Otherwise a damaged file
// would be tried again at every rebuild.
TEST_F(FolderSizesTest, UnchangedEntriesAreNeverReadTwiceEvenAfterAFailedLoad) {
    const HistorySource disk{"DISK", ""};
    writeDatedEntries(disk, 5, utc(2025, 1, 1));
    fileSystem->fail("readFile", "1002.snap");
    const auto store = openStore();
    const auto first = sizes.snapshots(disk, store.get(), HistoryPeriod::all);
    EXPECT_EQ(first->size(), 4u);
    const auto reads = snapshotReads();
    EXPECT_EQ(reads, 5u);
    fileSystem->heal();
    EXPECT_EQ(sizes.snapshots(disk, store.get(), HistoryPeriod::all), first);
    EXPECT_EQ(snapshotReads(), reads);
}

// The favourites are grouped by the disk they lie on, so one decoded file serves all its folders.
// Reading for each folder by itself would double the count here.
TEST_F(FolderSizesTest, EachStoredFileIsReadOnceForAllFavouritesOfItsDiskAndNotAgainWhileUnchanged) {
    saveThreeScans();
    const auto store = openStore();
    const std::vector<FolderItem> favourites{bare("/media/Photos"), bare("/media/Music")};
    const auto before = fileReads();
    const auto made = sizes.items(favourites, nullptr, store.get(), HistoryPeriod::all, onOther);
    EXPECT_EQ(made[0].points, (std::vector<FolderPoint>{
                                  {utc(2025, 2, 1), 500 * MB}, {utc(2025, 2, 10), 600 * MB}, {utc(2025, 2, 20), 650 * MB}}));
    EXPECT_EQ(made[1].points, (std::vector<FolderPoint>{
                                  {utc(2025, 2, 1), 100 * MB}, {utc(2025, 2, 10), 120 * MB}, {utc(2025, 2, 20), 150 * MB}}));
    EXPECT_EQ(fileReads() - before, 4u) << "three dated files and the current one, each once for both folders";
    // The second rebuild works from the folders kept from the first and opens no file.
    EXPECT_EQ(sizes.items(favourites, nullptr, store.get(), HistoryPeriod::all, onOther), made);
    EXPECT_EQ(fileReads() - before, 4u);
}

// The model rebuilds through a reader that holds the snapshot of the result on screen: its file is not
// decoded again, and the figures are the same.
TEST_F(FolderSizesTest, AFileTheReaderHoldsIsNotReadAgain) {
    saveThreeScans();
    const std::shared_ptr<const HistoryStore> store = openStore();
    const HistorySource disk{"OTHER", ""};
    const auto current = store->currentEntry(disk);
    ASSERT_TRUE(current);
    // Decoded before the count below is taken, so this read is not part of it.
    auto held = store->snapshot(disk, *current);
    ASSERT_TRUE(held);
    // A held snapshot is found by its source and entry id, so both have to be those of the entry
    // it was decoded from.
    const sablemere::SharedDecodeReader reader(
        store, {{disk, current->id, std::make_shared<const Snapshot>(std::move(*held))}});
    const std::vector<FolderItem> favourites{bare("/media/Photos"), bare("/media/Music")};
    const auto before = fileReads();
    const auto made = sizes.items(favourites, nullptr, store.get(), HistoryPeriod::all, onOther, &reader);
    EXPECT_EQ(fileReads() - before, 3u) << "the three dated files, not the current one";
    // A new object without the reader has to read everything itself and serves as the measure for
    // the figures.
    EXPECT_EQ(made, FolderSizes().items(favourites, nullptr, store.get(), HistoryPeriod::all, onOther));
}

// What the sidebar keeps of the stored snapshots (the folders cut from them, a disk's snapshots for the card)
// stays counted for as long as anything keeps it; a file refused for want of memory has no figure now and is
// read again by a later rebuild, not taken for one that does not load.
TEST_F(FolderSizesTest, WhatTheSidebarKeepsIsCountedWhileKeptAndAFileRefusedForWantOfRoomIsReadAgain) {
    saveThreeScans();
    const auto store = openStore();
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    // The budget is shared by the whole process. The checks below compare exact amounts, so
    // nothing may be reserved when the test starts.
    ASSERT_EQ(budget.reserved(), 0u);
    const std::vector<FolderItem> favourites{bare("/media/Photos"), bare("/media/Music")};
    // The temporary object ends with this statement and gives back what it counted. The items are
    // plain figures and hold no snapshot, so they can serve as the expected answer later.
    const auto alone = FolderSizes().items(favourites, nullptr, store.get(), HistoryPeriod::all, onOther);
    ASSERT_TRUE(alone[0].change);
    EXPECT_EQ(budget.reserved(), 0u) << "given back with the sizes that kept it";
    {
        // Long-lived holders keep all but a few bytes: no file fits beside them now.
        auto held = budget.reserve(budget.total() - 16);
        ASSERT_TRUE(held);
        held->keep();
        const auto refused = sizes.items(favourites, nullptr, store.get(), HistoryPeriod::all, onOther);
        EXPECT_FALSE(refused[0].size);
        EXPECT_FALSE(refused[0].change);
        // The refused files have left nothing reserved behind; only the amount held here is
        // counted.
        EXPECT_EQ(budget.reserved(), budget.total() - 16);
    }
    // This is the difference from a file that fails to load: a refusal is not remembered for the
    // entry, so the next rebuild with room tries again.
    EXPECT_EQ(sizes.items(favourites, nullptr, store.get(), HistoryPeriod::all, onOther), alone)
        << "the files refused before are read again";
    const std::uint64_t kept = budget.kept();
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(budget.reserved(), kept) << "nothing but what is kept: the files were dropped";
    {
        // The model hands a copy to its worker: the cuts are shared, not counted twice.
        const FolderSizes copy = sizes;
        EXPECT_EQ(budget.kept(), kept);
    }
    // A disk's snapshots loaded for the folder card, each kept with what its reading counted.
    ASSERT_EQ(sizes.snapshots({"OTHER", ""}, store.get(), HistoryPeriod::all)->size(), 3u);
    EXPECT_GT(budget.kept(), kept);
    // Replacing the object drops both the folders kept for the items and the disk's snapshots, and
    // the budget has to return to zero.
    sizes = FolderSizes();
    EXPECT_EQ(budget.kept(), 0u);
    EXPECT_EQ(budget.reserved(), 0u);
}

// A disk's snapshots loaded for the folder card are put to nothing but comparisons with the result on screen:
// counted for that, not for every use at once. Each comparison takes room for the changes it finds; one that
// has none leaves its point out.
TEST_F(FolderSizesTest, ADisksSnapshotsAreCountedForTheirComparisonsAndAPointWithoutRoomIsLeftOut) {
    using Use = sablemere::SnapshotReadingCost::Use;
    const HistorySource disk{"DISK", ""};
    const Date from = utc(2025, 2, 20), to = utc(2025, 2, 27);
    // The root has to be at least as large as its folders together: 2000 folders of 30 MB make 60
    // 000 MB, below the 90 000 given.
    Folders before{{"", 90'000 * MB}}, after{{"", 90'000 * MB}};
    // Many folders with long names make the cost of a reading depend clearly on its use. As every
    // folder grows by 10 MB, the comparison also has 2000 changes to hold, far more than the few
    // bytes left free later.
    for (int i = 0; i < 2'000; ++i) {
        before.emplace_back("a folder with a long name " + std::to_string(i), 20 * MB);
        after.emplace_back("a folder with a long name " + std::to_string(i), 30 * MB);
    }
    save(disk, from, before);
    const auto store = openStore();
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    ASSERT_EQ(budget.reserved(), 0u);
    const auto entry = store->entries(disk).front();
    // Reads one snapshot within a turn, opened for one use or for all, and tells how much the turn
    // held. The turn ends with the call, so one measurement does not add to the next.
    const auto readingFor = [&](std::optional<Use> use) {
        std::optional<sablemere::SnapshotReadingBudget::Turn> turn;
        if (use) turn.emplace(*use);
        else turn.emplace();
        EXPECT_TRUE(store->snapshot(disk, entry));
        return turn->held();
    };
    const std::uint64_t compared = readingFor(Use::compare);
    const std::uint64_t everyUse = readingFor(std::nullopt);

    auto list = sizes.snapshots(disk, store.get(), HistoryPeriod::all);
    ASSERT_EQ(list->size(), 1u);
    // The kept amount has to match the reading for comparisons exactly; the next line makes sure
    // that the two ways of counting differ at all.
    EXPECT_EQ(budget.kept(), compared);
    EXPECT_LT(compared, everyUse);

    const Snapshot latest = snapshotAt(to, after);
    const sablemere::SnapshotComparison comparison(list->front(), latest);
    const std::string folder = "a folder with a long name 7";
    // The change since the first scan is 30 - 20 = 10 MB, so its point is 30 - 10 = 20 MB,
    // followed by the size itself.
    EXPECT_EQ(FolderSizes::points(folder, 30 * MB, comparison, &latest, *list),
              (std::vector<FolderPoint>{{from, 20 * MB}, {to, 30 * MB}}));
    EXPECT_EQ(budget.reserved(), budget.kept()) << "the comparison's room went back with it";
    {
        // Room for a few bytes more than what is kept: none for the changes.
        auto held = budget.reserve(budget.total() - budget.reserved() - 16);
        ASSERT_TRUE(held);
        held->keep();
        // The point of the stored snapshot needs a comparison of its own and is left out. The end
        // point comes from the size alone and remains.
        EXPECT_EQ(FolderSizes::points(folder, 30 * MB, comparison, &latest, *list),
                  (std::vector<FolderPoint>{{to, 30 * MB}}));
    }
    // The list shares its snapshots with the cache, so both have to let go before the budget is
    // empty.
    list.reset();
    sizes = FolderSizes();
    EXPECT_EQ(budget.reserved(), 0u);
}

// What an object keeps from one rebuild must not show in the next when the history or the
// favourites have changed. Each case therefore compares a reused object with a new one that has
// nothing to remember.
TEST_F(FolderSizesTest, ARebuildSeesWhatChangedSinceTheOneBefore) {
    struct Case {
        const char* what;
        // The favourites of the two rebuilds. Photos comes first in both, as the checks below look
        // at the first item.
        std::vector<FolderItem> first, second;
        /// Run between the two rebuilds.
        std::function<void()> between;
        std::optional<std::int64_t> photosSize;
        std::size_t photosPoints;
    };
    // A fourth scan gives the new size and a fourth point. A favourite added on the same disk must
    // get its own figures although that disk was already read for another folder. If the newest
    // file is damaged, there is no size and no points: older figures must not pass for current
    // ones.
    const std::vector<Case> cases{
        {"a snapshot saved since", {bare("/media/Photos")}, {bare("/media/Photos")},
         [this] { save({"OTHER", ""}, utc(2025, 2, 25), {{"", 900 * MB}, {"Photos", 700 * MB}}); }, 700 * MB, 4},
        {"a favourite added on the same disk", {bare("/media/Photos")}, {bare("/media/Photos"), bare("/media/Music")},
         [] {}, 650 * MB, 3},
        {"the current file damaged", {bare("/media/Photos")}, {bare("/media/Photos")},
         [this] {
             // The save has to come first. With unchanged entries the reused object would answer
             // from what it keeps and would not notice the damage.
             save({"OTHER", ""}, utc(2025, 2, 25), {{"", 900 * MB}, {"Photos", 700 * MB}});
             const auto folder = openStore()->index().sources.front().folder;
             writeText(dir() / folder / "current.snap", "damaged");
         },
         std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty history, so that scans do not add up from one to the
        // next.
        std::filesystem::remove_all(dir());
        saveThreeScans();
        FolderSizes reused;
        // The store is destroyed at the end of this statement, so what the object keeps must not
        // point into it.
        reused.items(c.first, nullptr, openStore().get(), HistoryPeriod::all, onOther);
        c.between();
        const auto store = openStore();
        const auto made = reused.items(c.second, nullptr, store.get(), HistoryPeriod::all, onOther);
        EXPECT_EQ(made[0].size, c.photosSize);
        EXPECT_EQ(made[0].points.size(), c.photosPoints);
        // What a model that never rebuilt before answers.
        EXPECT_EQ(made, FolderSizes().items(c.second, nullptr, store.get(), HistoryPeriod::all, onOther));
    }
}

// Each rebuild drops the sources that none of its items use, so a removed favourite does not hold
// its disk's snapshots in memory.
TEST_F(FolderSizesTest, ARebuildKeepsOnlyTheSourcesItsItemsUse) {
    save({"A", ""}, utc(2025, 2, 1), {{"", 900 * MB}, {"x", 500 * MB}});
    save({"A", ""}, utc(2025, 2, 5), {{"", 900 * MB}, {"x", 600 * MB}});
    save({"B", ""}, utc(2025, 2, 1), {{"", 900 * MB}});
    const auto store = openStore();
    sizes.snapshots({"B", ""}, store.get(), HistoryPeriod::all);
    ASSERT_EQ(sizes.cachedSources(), (std::vector<HistorySource>{HistorySource{"B", ""}}));
    // The resolver names the folder "x" of the disk "A", yet the source kept is the disk itself,
    // with an empty path: the history is stored for the disk, and the folder is looked up inside
    // it.
    sizes.items({bare("/a/x")}, nullptr, store.get(), HistoryPeriod::all,
                [](const std::string&) { return HistorySource{"A", "x"}; });
    EXPECT_EQ(sizes.cachedSources(), (std::vector<HistorySource>{HistorySource{"A", ""}}));
}

}  // namespace
}  // namespace ferrowind
