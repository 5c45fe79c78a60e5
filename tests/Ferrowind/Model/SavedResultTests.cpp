// A disk scanned earlier today is shown from its saved snapshot without a rescan while nothing has moved, and
// the folders of such a result are checked against the disk as they are opened.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QSignalSpy>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "tests/Ferrowind/Model/HeldSnapshotReads.hpp"
#include "Ferrowind/Platform/AccessScope.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Sidebar/FolderFavorites.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::Date;
using sablemere::HistorySource;
using sablemere::NodeID;
using sablemere::ScanCoverage;
using Reason = AppModel::SnapshotRescanReason;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

constexpr std::int64_t MB = 1'000'000;
constexpr std::int64_t total = 500'000 * MB;
constexpr std::int64_t available = 100'000 * MB;
const std::string cafe = "cafe\u0301";

// disk: big 60 MB, café 20 MB, more 30 MB (gone 15 MB inside), a 5 MB file
// With `moreUnread`, the scan could not read inside "more".
Tree diskTree(ScanCoverage coverage = ScanCoverage::whole(), bool moreUnread = false) {
    std::vector<Row> rows{folder(-1, "disk"), folder(0, "big"), file(1, "movie", 60 * MB), folder(0, cafe),
                          file(3, "song", 20 * MB), folder(0, "more"), folder(5, "gone"), file(6, "x", 15 * MB),
                          file(5, "y", 15 * MB), file(0, "note", 5 * MB)};
    if (moreUnread) {
        rows.resize(6);
        rows[5].bytes = 30 * MB;
        rows[5].flags = sablemere::NodeFlags::contentsUnread;
        rows.push_back(file(0, "note", 5 * MB));
    }
    return makeTree(rows, true, nullptr, std::move(coverage));
}

class SavedResultTest : public testing::AppModelTest {
protected:
    SavedResultTest() {
        for (const char* made : {"disk/big", "disk/more/gone"}) std::filesystem::create_directories(path(made));
        // The disk names the folder decomposed, and the snapshot keeps the name as read; its composed twin
        // is another folder, new since the snapshot.
        std::filesystem::create_directories(path("disk/cafe\u0301"));
        std::filesystem::create_directories(path("disk/caf\u00e9"));
        machine.capacity(diskPath(), total, available);
    }
    ~SavedResultTest() override {
        if (model_) {
            model_->closeResult();
            EXPECT_TRUE(machine.accessScope->unbalanced().empty());
        }
    }

    AppModel& model() {
        if (!model_) {
            auto made = environment();
            made.calendar = calendar;
            made.systemAsksAboutUserFolders = systemAsks;
            model_ = std::make_unique<AppModel>(*suite, std::move(made));
            model_->setHistory(store);
        }
        return *model_;
    }
    bool waitFor(const std::function<bool()>& done) { return testing::processEventsUntil(done); }
    /// Opens the place and waits until its saved snapshot is read, which happens off the GUI thread.
    void open(std::shared_ptr<ScanSource> source) {
        model().openSource(std::move(source), std::nullopt, false);
        ASSERT_TRUE(waitFor([this] { return !model().isReadingStoredSnapshot(); }));
    }

    std::string diskPath() const { return path("disk"); }
    /// The disk as a whole volume, its history under "ROOT".
    std::shared_ptr<ScanSource> diskSource(ScanCoverage coverage = ScanCoverage::whole(),
                                           std::optional<std::string> remembered = std::nullopt) {
        const auto url = sablemere::FileURL::directory(diskPath());
        sablemere::ScanScope scope;
        scope.selectedURL = url;
        scope.scanRoot = url;
        scope.kind = sablemere::SourceKind::volume;
        scope.mount.mountPoint = diskPath();
        return ScanSource::make(testing::volumeEntry("/", "Computer", true, "ROOT"), scope, std::move(coverage),
                                std::move(remembered), std::set<std::string>{},
                                std::vector<ScanSource::Access>{{url, false, ScanSource::Origin::openPanel}},
                                machine.environment());
    }
    /// Saves the snapshot of `tree` as the disk's current one, taken at `date` with the volume's figures.
    void save(Tree tree, Date date, std::optional<std::int64_t> availableThen = available, bool withColors = true,
              std::int64_t totalThen = total) {
        std::optional<sablemere::VolumeCapacity> capacity;
        if (availableThen) capacity = sablemere::VolumeCapacity{totalThen, *availableThen};
        harness.clock.set(date);
        auto snapshot = sablemere::Snapshot::ofScan(*tree, nullptr, AppModel::defaultHistoryThreshold, date, capacity,
                                                    calendar);
        if (withColors) {
            ASSERT_TRUE(store->save(snapshot, disk, 0, false).hasValue());
            return;
        }
        const auto plain = snapshot.encode(false);
        ASSERT_TRUE(plain.hasValue());
        ASSERT_TRUE(store->save(sablemere::Snapshot::Encoded{snapshot, *plain, *plain}, disk, 0, false).hasValue());
    }
    /// The decision for the disk read with `coverage`; the source made for it gives its access back.
    std::optional<AppModel::StoredSnapshot> decision(ScanCoverage coverage = ScanCoverage::whole()) {
        const auto source = diskSource(std::move(coverage));
        auto stored = model().storedSnapshot(*source);
        source->stopAccessing();
        return stored;
    }
    std::optional<Reason> reason() {
        const auto stored = decision();
        EXPECT_TRUE(stored.has_value());
        return stored ? stored->reason : std::nullopt;
    }
    ResultSession& session() { return *model().session(); }
    std::optional<NodeID> node(const std::string& relative) { return model().tree()->node(diskPath() + relative); }

    const HistorySource disk{"ROOT", ""};
    sablemere::Calendar calendar = sablemere::Calendar::utc();
    bool systemAsks = false;
    sablemere::storefixture::StoreHarness harness{Date{800000000}};
    std::shared_ptr<sablemere::HistoryStore> store = harness.open();
    std::unique_ptr<AppModel> model_;
};

TEST_F(SavedResultTest, ASnapshotOfTodayStandsWhileUsedSpaceMovesByLessThanAGigabyte) {
    systemAsks = true;  // the source reads the home folder through remembered access
    save(diskTree(), clock->now().addingSeconds(-3600));
    machine.capacity(diskPath(), total, available - 999'999'999);
    open(diskSource(ScanCoverage::whole(), "ROOT"));
    EXPECT_EQ(scanners.count(), 0u) << "no scan";
    EXPECT_FALSE(model().alert().has_value()) << "nothing is read, so nothing to confirm";
    ASSERT_NE(model().session(), nullptr);
    EXPECT_TRUE(model().resultState()->isFromSnapshot);
    EXPECT_TRUE(model().resultState()->snapshotStands);
    EXPECT_EQ(model().resultState()->finishedAt, clock->now().addingSeconds(-3600));
    EXPECT_EQ(model().resultState()->knownIssueCount, 0);
    EXPECT_TRUE(session().checkedFolders.contains(NodeID::root)) << "the root is checked against the disk";
    EXPECT_FALSE(store->currentEntry(disk)->isOutOfDate());
}

TEST_F(SavedResultTest, TheSnapshotShownIsKnownForTheCurrentFileItWasReadFrom) {
    save(diskTree(), clock->now().addingSeconds(-3600));
    open(diskSource(ScanCoverage::whole(), "ROOT"));
    ASSERT_NE(model().session(), nullptr);
    const auto known = model().spaceWatch().knownStoredSnapshots();
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].entryID, store->currentEntry(disk)->id);
    EXPECT_EQ(known[0].snapshot, session().snapshot()) << "the alert checks read it from memory";
}

TEST_F(SavedResultTest, AGigabyteMovedShowsTheSnapshotMarksItAndRescans) {
    save(diskTree(), clock->now());
    machine.capacity(diskPath(), total, available + 1'000'000'000);
    open(diskSource());
    ASSERT_NE(model().session(), nullptr);
    EXPECT_TRUE(model().resultState()->isFromSnapshot);
    EXPECT_FALSE(model().resultState()->snapshotStands);
    EXPECT_EQ(model().resultState()->notice, ResultState::Notice::rescanning());
    EXPECT_EQ(scanners.count(), 1u);
    EXPECT_TRUE(store->currentEntry(disk)->isOutOfDate());
    EXPECT_EQ(reason(), Reason::outOfDate) << "later openings answer out of date, also the same day";
}

// The used space may move by less than a gigabyte and less than a hundredth of the disk: a small disk's card
// rescans after a change a large disk's would not notice, and a large disk's stands as before.
TEST_F(SavedResultTest, ASnapshotStandsWhileUsedSpaceMovesByLittleForTheDisksSize) {
    struct Case {
        const char* what;
        std::int64_t total;
        std::int64_t availableThen;
        std::int64_t availableNow;
        bool stands;
    };
    const Case cases[] = {
        {"a small disk after a change", 256 * MB, 100 * MB, 70 * MB, false},
        {"a small disk unchanged", 256 * MB, 100 * MB, 100 * MB, true},
        {"a small disk, a change under a hundredth", 256 * MB, 100 * MB, 98 * MB, true},
        {"a small disk, a hundredth freed", 256 * MB, 100 * MB, 100 * MB + 2'560'000, false},
        {"a disk of 50 GB, 600 MB moved", 50'000 * MB, 20'000 * MB, 19'400 * MB, false},
        {"a large disk, just under a gigabyte moved", total, available, available - 999'999'999, true},
        {"a large disk, a gigabyte moved", total, available, available - 1'000'000'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (model_) model_->closeResult();
        model_.reset();
        ASSERT_TRUE(store->removeAll().hasValue());
        const std::size_t scansBefore = scanners.count();
        save(diskTree(), clock->now().addingSeconds(-600), c.availableThen, true, c.total);
        machine.capacity(diskPath(), c.total, c.availableNow);
        EXPECT_EQ(reason(), c.stands ? std::nullopt : std::optional<Reason>(Reason::usedSpaceMoved));

        // The card's click: the saved result is shown and, unless it stands, rescanned.
        open(diskSource());
        ASSERT_NE(model().session(), nullptr);
        EXPECT_TRUE(model().resultState()->isFromSnapshot);
        EXPECT_EQ(model().resultState()->snapshotStands, c.stands);
        EXPECT_EQ(scanners.count() - scansBefore, c.stands ? 0u : 1u);
    }
}

// Reading a saved snapshot, decoding it and rebuilding its tree take long for a large disk. An opening does it
// once, off the GUI thread, its privacy check and begin step included; until then nothing on screen changes,
// and afterwards the screen is what it was when the snapshot was read on the GUI thread.
TEST_F(SavedResultTest, ASavedSnapshotIsReadOnceAndOffTheGUIThread) {
    struct Case {
        const char* what;
        Date savedAt;
        bool stands;
    };
    for (const Case& c : {Case{"standing", clock->now().addingSeconds(-3600), true},
                          Case{"of yesterday", clock->now().addingSeconds(-86400), false}}) {
        SCOPED_TRACE(c.what);
        if (model_) model_->closeResult();
        model_.reset();
        const std::size_t scansBefore = scanners.count();
        ASSERT_TRUE(store->removeAll().hasValue());
        save(diskTree(), c.savedAt.addingSeconds(-2 * 86400));
        save(diskTree(), c.savedAt);
        const std::string previousFile = store->entries(disk).front().file;
        // The sidebar's folder sizes read the history for the favourites themselves: without any favourites,
        // the current file is read by the opening alone.
        model().folderFavorites().write({}, model().homeDirectory().fileSystemPath());
        harness.files->forgetCalls();

        model().openSource(diskSource(), std::nullopt, false);
        EXPECT_TRUE(model().isReadingStoredSnapshot());
        EXPECT_EQ(model().session(), nullptr) << "nothing is shown before it is read";
        EXPECT_EQ(scanners.count(), scansBefore);
        ASSERT_TRUE(waitFor([this] { return !model().isReadingStoredSnapshot(); }));

        ASSERT_NE(model().session(), nullptr);
        EXPECT_TRUE(model().resultState()->isFromSnapshot);
        EXPECT_EQ(model().resultState()->snapshotStands, c.stands);
        EXPECT_EQ(scanners.count(), scansBefore + (c.stands ? 0u : 1u));
        EXPECT_EQ(harness.files->countOf("readFile", "current.snap"), 1u) << "read once, not again to show it";
        EXPECT_FALSE(harness.files->threadsOf("readFile", "current.snap").contains(std::this_thread::get_id()));
        // The snapshot before it, for the read-less test; the changes list reads it for itself as the baseline.
        auto previousReaders = harness.files->threadsOf("readFile", previousFile);
        previousReaders.erase(std::this_thread::get_id());
        EXPECT_EQ(previousReaders.size(), 1u);
    }
}

// The result on screen is a long-lived holder: its snapshot and the comparison made from its baseline stay
// counted for as long as they are shown, and are given back when the result closes. A saved snapshot that does
// not fit beside what is held is scanned afresh, as one that cannot be read, and never taken for damaged.
TEST_F(SavedResultTest, TheSnapshotShownStaysCountedWhileShownAndOneWithoutRoomIsScannedAfresh) {
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    save(diskTree(), clock->now().addingSeconds(-2 * 86400));
    save(diskTree(), clock->now().addingSeconds(-3600));
    model().folderFavorites().write({}, model().homeDirectory().fileSystemPath());
    ASSERT_TRUE(waitFor([&] { return budget.reserved() == 0; }));
    open(diskSource());
    ASSERT_NE(model().session(), nullptr);
    ASSERT_TRUE(model().resultState()->isFromSnapshot);
    ASSERT_TRUE(waitFor([this] { return model().historyChanges().has_value(); }));
    const std::uint64_t shown = budget.kept();
    EXPECT_GT(shown, 0u);
    EXPECT_EQ(budget.reserved(), shown) << "nothing but what the result keeps";
    const std::weak_ptr<const sablemere::Snapshot> snapshot = session().snapshot();
    model().closeResult();
    // The result closed is let go of on a thread of its own: its snapshot is gone a moment before the room it
    // kept is given back, by that thread, after it.
    const bool givenBack = waitFor([&] {
        // The closed session goes with the deletions the event loop defers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return snapshot.expired() && budget.kept() == 0 && budget.reserved() == 0;
    });
    EXPECT_TRUE(snapshot.expired());
    EXPECT_EQ(budget.kept(), 0u);
    EXPECT_EQ(budget.reserved(), 0u);
    ASSERT_TRUE(givenBack);

    // Long-lived holders keep all but a few bytes: the saved snapshot is not read, nor waited for.
    auto held = budget.reserve(budget.total() - 16);
    ASSERT_TRUE(held);
    held->keep();
    const std::size_t scansBefore = scanners.count();
    open(diskSource());
    EXPECT_EQ(scanners.count(), scansBefore + 1) << "scanned afresh";
    EXPECT_TRUE(store->unreadableFiles(disk).empty()) << "the file is not taken for one that does not read";
    EXPECT_TRUE(store->damagedFiles(disk).empty());
    held.reset();
}

// The result on screen is counted for what showing it takes, not for every use at once: its reading for that
// use, with the room its rebuilt tree takes kept beside it. One whose reading fits but whose tree does not is
// scanned afresh, and not taken for a file that does not read.
TEST_F(SavedResultTest, TheSnapshotShownIsCountedWithItsTreeAndOneWhoseTreeHasNoRoomIsScannedAfresh) {
    using Turn = sablemere::SnapshotReadingBudget::Turn;
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    // Folders enough that what each takes, not what any reading takes first, makes the count.
    std::vector<Row> rows{folder(-1, "disk")};
    for (int i = 0; i < 5'000; ++i) {
        rows.push_back(folder(0, "folder " + std::to_string(i)));
        rows.push_back(file(static_cast<std::int32_t>(rows.size() - 1), "file", 20 * MB));
    }
    save(makeTree(rows, true), clock->now().addingSeconds(-3600));
    model().folderFavorites().write({}, model().homeDirectory().fileSystemPath());
    ASSERT_TRUE(waitFor([&] { return budget.reserved() == 0; }));
    const auto entry = store->currentEntry(disk);
    ASSERT_TRUE(entry);
    const auto readingFor = [&](std::optional<sablemere::SnapshotReadingCost::Use> use) {
        std::uint64_t held = 0;
        std::jthread([&] {
            std::optional<Turn> turn;
            if (use) turn.emplace(*use);
            else turn.emplace();
            EXPECT_TRUE(store->snapshot(disk, *entry));
            held = turn->held();
        }).join();
        return held;
    };
    const std::uint64_t reading = readingFor(sablemere::SnapshotReadingCost::Use::shown);
    const std::uint64_t everyUse = readingFor(std::nullopt);

    open(diskSource());
    ASSERT_NE(model().resultState(), nullptr);
    ASSERT_TRUE(model().resultState()->isFromSnapshot);
    // No snapshot before it: nothing is kept for changes.
    ASSERT_FALSE(model().historyChanges());
    const std::uint64_t shown = budget.kept();
    EXPECT_GT(shown, reading) << "the tree's room is kept with the reading";
    EXPECT_LT(shown, everyUse) << "counted for showing, not for every use at once";
    model().closeResult();
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return budget.kept() == 0 && budget.reserved() == 0;
    }));

    // Room for the reading, and for half of its tree.
    auto held = budget.reserve(budget.total() - (reading + (shown - reading) / 2));
    ASSERT_TRUE(held);
    held->keep();
    const std::size_t scansBefore = scanners.count();
    open(diskSource());
    EXPECT_EQ(scanners.count(), scansBefore + 1) << "scanned afresh";
    EXPECT_TRUE(store->unreadableFiles(disk).empty());
    EXPECT_TRUE(store->damagedFiles(disk).empty());
    held.reset();
}

TEST_F(SavedResultTest, ANewerOpeningSupersedesOneWhoseSnapshotIsStillBeingRead) {
    save(diskTree(), clock->now().addingSeconds(-3600));
    model().openSource(diskSource(), std::nullopt, false);
    ASSERT_TRUE(model().isReadingStoredSnapshot());
    // The second opening's place reads only some folders: the saved whole disk does not stand for it.
    model().openSource(diskSource(ScanCoverage{{"big"}}), std::nullopt, false);
    ASSERT_TRUE(waitFor([this] { return !model().isReadingStoredSnapshot(); }));
    testing::processPendingEvents();
    ASSERT_NE(model().session(), nullptr);
    EXPECT_FALSE(model().resultState()->snapshotStands) << "the newer opening's answer";
    EXPECT_EQ(scanners.count(), 1u);
    EXPECT_EQ(model().source()->coverage(), (ScanCoverage{{"big"}}));
}

// An opening that reads its saved snapshot is a scan under way for whoever waits for one: it names the place
// and when it began, a rescan of the result it replaces does nothing, and the steps that wait for it run once
// the opening went on, in that same turn; a newer opening drops the older one's steps.
TEST_F(SavedResultTest, AnOpeningReadingItsSnapshotIsAScanUnderWay) {
    const auto held = std::make_shared<testing::HeldSnapshotReads>();
    const auto releaseAtEnd = qScopeGuard([held] { held->release(); });
    store = harness.openOn(held, sablemere::HistoryStore::defaultSizeLimit, calendar);
    save(diskTree(), clock->now().addingSeconds(-3600));
    open(diskSource());
    ASSERT_NE(model().resultState(), nullptr);
    ASSERT_TRUE(model().resultState()->snapshotStands);
    EXPECT_FALSE(model().isScanUnderWay());
    EXPECT_FALSE(model().afterStoredRead([] { ADD_FAILURE() << "a step without a read"; }));

    QSignalSpy readingChanged(&model(), &AppModel::storedReadingChanged);
    held->hold();
    const auto first = diskSource();
    model().openSource(first, std::nullopt, false);
    ASSERT_TRUE(model().isReadingStoredSnapshot());
    EXPECT_TRUE(model().isScanUnderWay());
    EXPECT_EQ(model().storedReadingSource(), first.get());
    EXPECT_EQ(model().storedReadingSince(), clock->now());
    EXPECT_EQ(readingChanged.count(), 1);
    std::vector<std::string> steps;
    EXPECT_TRUE(model().afterStoredRead([&steps] { steps.push_back("first"); }));
    model().rescan();
    EXPECT_EQ(scanners.count(), 0u) << "the result the opening replaces is not rescanned";

    const auto second = diskSource();
    model().openSource(second, std::nullopt, false);
    EXPECT_EQ(model().storedReadingSource(), second.get());
    EXPECT_TRUE(model().afterStoredRead([&] {
        steps.push_back("second");
        // The opening went on: its snapshot is shown, and the read no longer counts.
        EXPECT_EQ(model().source(), second);
        ASSERT_NE(model().resultState(), nullptr);
        EXPECT_TRUE(model().resultState()->isFromSnapshot);
        EXPECT_FALSE(model().isScanUnderWay());
    }));
    held->release();
    ASSERT_TRUE(waitFor([this] { return !model().isReadingStoredSnapshot(); }));
    testing::processPendingEvents();
    EXPECT_EQ(steps, std::vector<std::string>{"second"});
    EXPECT_EQ(model().storedReadingSource(), nullptr);
    EXPECT_EQ(readingChanged.count(), 4) << "begun, dropped, begun again and ended";
    model().rescan();
    EXPECT_EQ(scanners.count(), 1u);
}

// A folder handed over while an opening reads its saved snapshot is not shown in the result on screen, which
// that opening is about to replace: it is opened as a place of its own, the newer opening.
TEST_F(SavedResultTest, AFolderHandedOverWhileASnapshotIsReadIsTheNewerOpening) {
    const auto held = std::make_shared<testing::HeldSnapshotReads>();
    const auto releaseAtEnd = qScopeGuard([held] { held->release(); });
    store = harness.openOn(held, sablemere::HistoryStore::defaultSizeLimit, calendar);
    save(diskTree(), clock->now().addingSeconds(-3600));
    open(diskSource());
    ASSERT_TRUE(node("/big").has_value());

    held->hold();
    const auto reading = diskSource(ScanCoverage{{"more"}});
    model().openSource(reading, std::nullopt, false);
    ASSERT_EQ(model().storedReadingSource(), reading.get());
    const NodeID shownBefore = model().navigator().currentRoot();
    model().open({sablemere::FileURL::directory(diskPath() + "/big")}, false);
    EXPECT_NE(model().storedReadingSource(), reading.get()) << "the read under way was superseded";
    EXPECT_EQ(model().navigator().currentRoot(), shownBefore) << "the result being replaced did not move";
    held->release();
    ASSERT_TRUE(waitFor([this] { return !model().isReadingStoredSnapshot(); }));
    testing::processPendingEvents();
    EXPECT_NE(model().source(), reading);
}

TEST_F(SavedResultTest, TheReasonsAreTestedInTheirOrder) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        ScanCoverage sourceCoverage;
        std::optional<Reason> expected;
    };
    const Date now = clock->now();
    const std::vector<Case> cases{
        {"only the used space moved", [&] { save(diskTree(), now); }, ScanCoverage::whole(),
         Reason::usedSpaceMoved},
        {"out of date before not today",
         [&] {
             save(diskTree(), now.addingSeconds(-2 * 86400));
             ASSERT_TRUE(store->markCurrentOutOfDate(disk).hasValue());
         },
         ScanCoverage::whole(), Reason::outOfDate},
        {"another coverage", [&] { save(diskTree(ScanCoverage{{"big"}}), now); },
         ScanCoverage::whole(), Reason::coverageChanged},
        {"whole against some folders", [&] { save(diskTree(), now); }, ScanCoverage{{"big"}},
         Reason::coverageChanged},
        {"read less than the snapshot before",
         [&] {
             save(diskTree(), now.addingSeconds(-86400));
             save(diskTree(ScanCoverage::whole(), true), now);
         },
         ScanCoverage::whole(), Reason::readLess},
        {"yesterday", [&] { save(diskTree(), now.addingSeconds(-86400)); }, ScanCoverage::whole(),
         Reason::notToday},
        {"no volume figures then", [&] { save(diskTree(), now, std::nullopt); },
         ScanCoverage::whole(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(store->removeAll().hasValue());
        c.arrange();
        // Used space moved as well: it is tested last, so every other reason wins over it.
        machine.capacity(diskPath(), total, available - 2'000'000'000);
        const auto stored = decision(c.sourceCoverage);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->reason, c.expected);
        EXPECT_EQ(stored->stands, !c.expected.has_value());
    }
}

TEST_F(SavedResultTest, TodayFollowsTheCalendarAcrossMidnightAndDaylightSaving) {
    struct Case {
        const char* zone;
        sablemere::DateComponents saved, now;
        bool today;
    };
    for (const Case& c : {Case{"UTC", {2024, 6, 1, 23, 59, 0}, {2024, 6, 2, 0, 1, 0}, false},
                          Case{"Europe/Berlin", {2024, 3, 30, 23, 59, 0}, {2024, 3, 31, 0, 1, 0}, false},
                          Case{"Europe/Berlin", {2024, 10, 26, 23, 59, 0}, {2024, 10, 27, 0, 1, 0}, false},
                          Case{"Europe/Berlin", {2024, 3, 31, 0, 30, 0}, {2024, 3, 31, 23, 30, 0}, true},
                          Case{"Europe/Berlin", {2024, 10, 27, 0, 30, 0}, {2024, 10, 27, 23, 30, 0}, true}}) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.saved.day));
        model_.reset();
        calendar = sablemere::Calendar(c.zone);
        ASSERT_TRUE(store->removeAll().hasValue());
        save(diskTree(), calendar.date(c.saved), std::nullopt);
        clock->set(calendar.date(c.now));
        EXPECT_EQ(reason(), c.today ? std::nullopt : std::optional<Reason>(Reason::notToday));
    }
}

TEST_F(SavedResultTest, WithoutAStoreOrColoursThePlaceIsScannedAsIfNew) {
    save(diskTree(), clock->now(), available, false);
    EXPECT_FALSE(decision().has_value()) << "a snapshot without colours is never shown";
    open(diskSource());
    EXPECT_EQ(model().session(), nullptr);
    EXPECT_EQ(scanners.count(), 1u);

    // A damaged current file.
    model().closeResult();
    save(diskTree(), clock->now());
    const auto entry = store->currentEntry(disk);
    std::ofstream(harness.folderOf(*store, disk) / entry->file, std::ios::trunc) << "not a snapshot";
    EXPECT_FALSE(decision().has_value());
    open(diskSource());
    EXPECT_EQ(model().session(), nullptr);
    EXPECT_EQ(scanners.count(), 2u);

    model().closeResult();
    model().setHistory(nullptr);
    open(diskSource());
    EXPECT_EQ(scanners.count(), 3u);
}

TEST_F(SavedResultTest, AFolderIsListedOnceAndItsNewItemsAreMerged) {
    std::ofstream(diskPath() + "/new.txt") << "small";
    save(diskTree(), clock->now());
    open(diskSource());
    ASSERT_TRUE(waitFor([&] { return session().liveListings.size() == 1; }));
    ASSERT_TRUE(node("/new.txt").has_value()) << "merged into the tree";
    EXPECT_GE(node("/new.txt")->rawValue, session().snapshot()->nodeCount());
    int cafes = 0;
    for (const NodeID child : model().tree()->children(NodeID::root)) {
        if (model().tree()->name(child) == cafe) ++cafes;
    }
    EXPECT_EQ(cafes, 1) << "the decomposed name on disk is the stored folder";
    ASSERT_TRUE(node("/caf\u00e9").has_value()) << "its composed twin is a new item, merged";
    EXPECT_GE(node("/caf\u00e9")->rawValue, session().snapshot()->nodeCount());
    EXPECT_FALSE(model().resultState()->notice.has_value()) << "nothing recorded is gone";

    // Opening the root again (after a visit below it) lists nothing again.
    model().navigator().open(*node("/big"));
    model().navigator().goBack();
    model().checkSavedFolder(NodeID::root);
    testing::processPendingEvents();
    EXPECT_EQ(session().liveListings.size(), 1u);
}

TEST_F(SavedResultTest, ADeletedRecordedFolderMarksTheSnapshotAndTheFirstNoticeStays) {
    std::filesystem::remove_all(diskPath() + "/big");
    std::filesystem::remove_all(diskPath() + "/more/gone");
    save(diskTree(), clock->now());
    open(diskSource());
    ASSERT_TRUE(waitFor([&] { return model().resultState()->notice.has_value(); }));
    EXPECT_EQ(model().resultState()->notice, ResultState::Notice::changedOnDisk(diskPath() + "/big"));
    EXPECT_TRUE(store->currentEntry(disk)->isOutOfDate());

    ResultSession* before = &session();
    model().navigator().open(*node("/more"));
    ASSERT_TRUE(waitFor([&] { return session().checkedFolders.size() == 2 && session().tasks().back().isDelivered(); }));
    EXPECT_EQ(&session(), before);
    EXPECT_EQ(model().resultState()->notice, ResultState::Notice::changedOnDisk(diskPath() + "/big"));
    EXPECT_EQ(reason(), Reason::outOfDate);
}

TEST_F(SavedResultTest, NothingIsCheckedWhileARescanRuns) {
    save(diskTree(), clock->now());
    open(diskSource());
    ASSERT_NE(model().session(), nullptr);
    model().rescan();
    ASSERT_NE(model().scan(), nullptr);
    model().navigator().open(*node("/more"));
    EXPECT_FALSE(session().checkedFolders.contains(*node("/more"))) << "left for later";
}

}  // namespace
}  // namespace ferrowind
