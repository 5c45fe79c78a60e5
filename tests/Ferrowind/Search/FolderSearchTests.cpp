// The folder search's session and the model's operations on it: the name search in batches, the ranking
// lenses, selection, the hover preview and what the map and the commands follow while a search is open.

#include <QThreadPool>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Search/FolderSearchSession.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using sablemere::NodeKind;
using testing::AppModelTest;
using Lens = FolderSearchSession::Lens;
using Phase = FolderSearchSession::Phase;

// Decimal, like the ranking minimums the tests compare with: 50 MB here is 50,000,000 bytes.
constexpr std::int64_t MB = 1'000'000;

// A package row for makeTree. The name search looks inside packages but does not list them as
// results, which is why the trees here need some.
Row package(std::int32_t parent, std::string name, std::int64_t bytes = 0) {
    return Row{.parent = parent, .kind = NodeKind::package, .bytes = bytes, .name = std::move(name)};
}

// Puts a hand-made tree on screen in a real model and reads the open search back from it. Searches
// run through the event loop and the thread pool, so a test starts one, calls finish and then
// looks at the matches; hover delays can be held back and run by hand.
class FolderSearchTest : public AppModelTest {
protected:
    // Keeps the tree as well as showing it, because matchNames resolves ids against this copy. A
    // test that replaces the result through the model directly leaves this member at the old tree.
    void show(std::shared_ptr<const sablemere::ScanTree> shown) {
        tree = std::move(shown);
        ResultState state;
        state.tree = tree;
        model().showResult(state, nullptr, nullptr);
    }

    // Needs an open search, as it dereferences the model's pointer. Tests that look at a session
    // after closing it hold their own shared pointer instead.
    FolderSearchSession& session() { return *model().folderSearch(); }

    // Paths in the order of the matches, not sorted, so comparing the list also checks the order
    // in which folders were found.
    std::vector<std::string> matchNames() {
        std::vector<std::string> names;
        for (const auto& match : session().matches()) names.emplace_back(tree->relativePath(match.id));
        return names;
    }

    /// Runs queued steps and background work until the search has finished.
    void finish() {
        // A failed ASSERT leaves this helper only; the calling test goes on and fails at its own
        // expectations.
        ASSERT_TRUE(testing::processEventsUntil([this] { return session().phase() != Phase::running; }));
    }

    /// Delays held back until the test runs them.
    std::vector<std::function<void()>> delayed;
    // Replaces the model's timer with a list. Each delay asked for must be the hover delay, so a
    // test that uses this fails if another delay goes through the same hook.
    void holdDelays() {
        model().delay = [this](QObject*, std::chrono::milliseconds after, std::function<void()> action) {
            EXPECT_EQ(after, AppModel::folderSearchHoverDelay);
            delayed.push_back(std::move(action));
        };
    }
    void runDelays() {
        // Takes the list out before running it: an action that asks for a new delay then adds to
        // the empty member, not to the vector being walked, and waits for the next call.
        auto actions = std::move(delayed);
        delayed.clear();
        for (auto& action : actions) action();
    }

    std::shared_ptr<const sablemere::ScanTree> tree;
};

// 0 test/ · 1 Cache/ · 2 Cache/cache/ · 3 Tools.app (package) · 4 Tools.app/Caches/ · 5 cache.app (package)
// · 6 cache.txt · 7 Café/ · 8 bad\uFFFD-cache/ · 9 Deep/ · 10 Deep/Inner/ · 11 Deep/Inner/CACHE/
std::shared_ptr<const sablemere::ScanTree> namesTree() {
    // The first argument is the parent's position in this list, with -1 for the root, and a node's
    // id is its own position. Bytes are the node's own, with those of its children added on top:
    // Cache has 90 and its inner cache 10, so Cache counts 100.
    return makeTree({folder(-1, "test"), folder(0, "Cache", 90), folder(1, "cache", 10), package(0, "Tools.app", 80),
                     folder(3, "Caches", 5), package(0, "cache.app", 70), file(0, "cache.txt", 60),
                     folder(0, "Café", 50), folder(0, "bad\uFFFD-cache", 40), folder(0, "Deep", 30),
                     folder(9, "Inner", 20), folder(10, "CACHE", 1)});
}

// With "cache", Cache is listed and its inner cache is not, as the outer match stands for the
// branch. The package cache.app and the file cache.txt match by name but are left out, while
// Caches is found inside the package Tools.app.
TEST_F(FolderSearchTest, NameSearchListsFoldersThatStandForTheirBranchBreadthFirst) {
    show(namesTree());
    model().openFolderSearch();
    struct Case {
        std::string query;
        std::vector<std::string> found;
    };
    // The query "  CAFE " finds Café, so surrounding spaces, case and accents do not count in
    // matching. The session still returns the text exactly as typed.
    for (const auto& c : {Case{"cache", {"Cache", "bad\uFFFD-cache", "Tools.app/Caches", "Deep/Inner/CACHE"}},
                          Case{"  CAFE ", {"Café"}}, Case{"app", {}}, Case{"txt", {}},
                          Case{std::string(4000, 'x'), {}}}) {
        SCOPED_TRACE(c.query);
        model().searchFolders(c.query);
        // Nothing is finished within the call itself: the steps are queued, and finish lets them
        // run.
        EXPECT_EQ(session().phase(), Phase::running);
        EXPECT_EQ(session().query(), c.query);
        finish();
        EXPECT_EQ(session().phase(), Phase::finished);
        EXPECT_EQ(matchNames(), c.found);
        // A finished search leaves no task behind, so a task that is not null means work under
        // way.
        EXPECT_EQ(model().folderSearchTask(), nullptr);
    }
}

TEST_F(FolderSearchTest, NameSearchAppendsBatchesOf4096ExaminedNodesWithinOneRevision) {
    std::vector<Row> rows{folder(-1, "test")};
    // Sizes fall as i grows, which fixes the order in which the siblings are examined: the first
    // batch covers i from 0 to 4095, and the odd numbers among them are the 2048 matches.
    for (int i = 0; i < 5000; ++i) rows.push_back(folder(0, (i % 2 ? "match" : "other") + std::to_string(i), 5000 - i));
    show(makeTree(rows));
    model().openFolderSearch();
    model().searchFolders("match");
    const auto revision = session().revision();
    int appends = 0;
    std::vector<std::size_t> counts;
    // Connecting after the search has started still catches both batches, because the first one is
    // delivered from the event loop and not from searchFolders.
    QObject::connect(&session(), &FolderSearchSession::matchesChanged, [&] {
        ++appends;
        counts.push_back(session().matches().size());
    });
    finish();
    // The root's 5000 children: 4096 in the first batch, the rest in the second, half of each matching.
    EXPECT_EQ(appends, 2);
    EXPECT_EQ(counts, (std::vector<std::size_t>{2048, 2500}));
    // The revision marks a new set of results, not growth of the present one, so appended batches
    // leave it alone.
    EXPECT_EQ(session().revision(), revision);
}

TEST_F(FolderSearchTest, ABatchDueAfterANewQueryOrACloseIsNotApplied) {
    std::vector<Row> rows{folder(-1, "test")};
    for (int i = 0; i < 50; ++i) rows.push_back(folder(0, (i < 25 ? "alpha" : "beta") + std::to_string(i), 100 - i));
    show(makeTree(rows));
    // Ten nodes a batch spread the 50 folders over five batches, and the first holds nothing but
    // alpha folders, as these are the largest.
    model().folderSearchBudget = 10;
    model().openFolderSearch();

    // A new query after the first batch of the old one.
    bool switched = false;
    // Starts the second query from inside the notification of the first one's batch, the moment at
    // which the old search could still go on to queue its next step. The flag keeps this to a
    // single switch.
    const auto connection = QObject::connect(&session(), &FolderSearchSession::matchesChanged, [&] {
        if (!switched && session().query() == "alpha" && !session().matches().empty()) {
            switched = true;
            model().searchFolders("beta");
        }
    });
    model().searchFolders("alpha");
    finish();
    EXPECT_TRUE(switched);
    EXPECT_EQ(session().matches().size(), 25u);
    // A result of 0 from rfind with position 0 means that the name starts with "beta".
    for (const auto& name : matchNames()) EXPECT_EQ(name.rfind("beta", 0), 0u) << name;
    QObject::disconnect(connection);

    // A close with a batch queued.
    model().searchFolders("alpha");
    const std::weak_ptr<FolderSearchSession> closed = model().folderSearch();
    // Holds the session past the close so that its state can still be read. The matches stay empty
    // and the phase stays running, which shows that the queued batch did not reach it.
    const auto held = closed.lock();
    model().closeFolderSearch();
    testing::processPendingEvents();
    EXPECT_TRUE(held->matches().empty());
    EXPECT_EQ(held->phase(), Phase::running);
}

TEST_F(FolderSearchTest, QueriesThatStartNothing) {
    show(namesTree());
    model().openFolderSearch();
    model().searchFolders("cache");
    finish();
    const auto revision = session().revision();
    const auto found = session().matches();
    // The selection is made so that the repeated query can be seen to leave it alone; a restarted
    // search would also raise the revision.
    model().selectFolderSearchResult(found.front().id);

    // The same text again, as the field sends it after a selection change.
    model().searchFolders("cache");
    EXPECT_EQ(session().revision(), revision);
    EXPECT_EQ(session().matches(), found);
    EXPECT_EQ(session().selected(), found.front().id);

    // Spaces: the results go, the phase is idle and nothing runs.
    model().searchFolders("   ");
    // Clearing counts as one new set of results, although no search follows.
    EXPECT_EQ(session().revision(), revision + 1);
    EXPECT_TRUE(session().matches().empty());
    EXPECT_EQ(session().selected(), std::nullopt);
    EXPECT_EQ(session().phase(), Phase::idle);
    EXPECT_EQ(model().folderSearchTask(), nullptr);
}

TEST_F(FolderSearchTest, SearchesOnATreeOfOneNodeFindNothing) {
    show(makeTree({folder(-1, "test")}));
    model().openFolderSearch();
    // The query is the root's own name, and still nothing is found: the root itself is not a
    // result of the name search, nor of the ranking below.
    model().searchFolders("test");
    finish();
    EXPECT_TRUE(session().matches().empty());
    model().showFolderSearch(Lens::largest(), std::nullopt);
    finish();
    EXPECT_TRUE(session().matches().empty());
    EXPECT_EQ(session().phase(), Phase::finished);
}

// Opening does nothing without a result on screen or while the disk list is shown. On an open
// search it keeps the session with its query and matches and just asks for the focus again.
TEST_F(FolderSearchTest, OpeningNeedsAShownResultAndKeepsAnOpenSearch) {
    model().openFolderSearch();
    EXPECT_EQ(model().folderSearch(), nullptr);
    show(namesTree());
    model().setShowsDiskList(true);
    model().openFolderSearch();
    model().showFolderSearch(Lens::largest(), std::nullopt);
    EXPECT_EQ(model().folderSearch(), nullptr);
    model().setShowsDiskList(false);

    model().setSource(folderSource(machine.homeFolder));
    model().setPrefersCompactLayout(true);
    model().openFolderSearch();
    ASSERT_NE(model().folderSearch(), nullptr);
    EXPECT_FALSE(model().prefersCompactLayout());
    // A count of requests, not a flag, so a second opening that changes nothing else can still be
    // noticed.
    EXPECT_EQ(session().focusRequest(), 1);
    model().searchFolders("cache");
    finish();
    const auto found = session().matches();
    // Kept for comparing identity: the second opening must return the very same session, not an
    // equal new one.
    const auto* before = model().folderSearch().get();
    model().openFolderSearch();
    EXPECT_EQ(model().folderSearch().get(), before);
    EXPECT_EQ(session().focusRequest(), 2);
    EXPECT_EQ(session().query(), "cache");
    EXPECT_EQ(session().matches(), found);
}

// 0 test/ 299.88 GB · 1 Big/ 199.88 GB · 2 Big/Split/ 120 MB (3 × 40 MB) · 6 Big/Half/ 80 MB with 45 MB
// inside · 8 Big/Even/ 80 MB with 39 MB inside · 10 Big/Small/ 100 MB · 11 Big/file · 12 Other/ 130 MB · 13 f
std::shared_ptr<const sablemere::ScanTree> rankingTree() {
    // Half has 35 MB of its own and 45 MB in its subfolder, more than half of 80; Even has 41 MB
    // and 39 MB, less than half. Big's large file lifts the minimum without adding a folder.
    return makeTree({folder(-1, "test"), folder(0, "Big"), folder(1, "Split"), folder(2, "a", 40 * MB),
                     folder(2, "b", 40 * MB), folder(2, "c", 40 * MB), folder(1, "Half", 35 * MB),
                     folder(6, "inside", 45 * MB), folder(1, "Even", 41 * MB), folder(8, "inside", 39 * MB),
                     folder(1, "Small", 100 * MB), file(1, "file", 199'500 * MB), folder(0, "Other", 130 * MB),
                     file(0, "f", 99'870 * MB)});
}

// The ranking descends while one subfolder holds at least half of a folder, and lists a folder
// where that ends, provided it reaches a two-thousandth of the ranked folder's size.
TEST_F(FolderSearchTest, LargestPlacesStopWhereTheSpaceSplits) {
    show(rankingTree());
    const NodeID big{1}, file{11};
    struct Case {
        const char* what;
        std::optional<NodeID> scope;
        NodeID ranked;
        std::vector<std::string> found;
    };
    // Below Big the minimum is a two-thousandth, 99.94 MB: Half and Even are too small there. A file or
    // no node ranks the folder on the map, where the minimum is 149.94 MB: Other is too small, and no
    // subfolder holds half of Big, so Big stands for its branch.
    for (const auto& c : {Case{"folder", big, big, {"Big/Split", "Big/Small"}},
                          Case{"file", file, NodeID::root, {"Big"}},
                          Case{"none", std::nullopt, NodeID::root, {"Big"}}}) {
        SCOPED_TRACE(c.what);
        model().showFolderSearch(Lens::largest(), c.scope);
        EXPECT_EQ(session().scope(), c.ranked);
        EXPECT_TRUE(session().sortsBySize());
        EXPECT_EQ(session().phase(), Phase::running);
        finish();
        EXPECT_EQ(session().phase(), Phase::finished);
        EXPECT_EQ(matchNames(), c.found);
    }
    // With Big as the map's root, a file as scope ranks Big, so the fallback is the folder on the
    // map and not the root of the tree.
    model().navigator().setRoot(big);
    model().showFolderSearch(Lens::largest(), file);
    EXPECT_EQ(session().scope(), big);
}

TEST_F(FolderSearchTest, LargestPlacesWithTheSmallestMinimum) {
    // Below 100 GB the minimum is 50 MB: a folder with a subfolder of half its size is replaced by its
    // subfolders of at least that size, and a folder whose space splits stands for its branch.
    show(makeTree({folder(-1, "test"), folder(0, "Half", 35 * MB), folder(1, "inside", 45 * MB),
                   folder(0, "Even", 41 * MB), folder(3, "inside", 39 * MB), folder(0, "Tiny", 49 * MB)}));
    // Half is replaced by its subfolder of 45 MB, which is itself below 50 MB, so that branch
    // gives nothing. Tiny misses the minimum by 1 MB, and Even, 80 MB with 39 MB inside, is left.
    model().showFolderSearch(Lens::largest(), std::nullopt);
    finish();
    EXPECT_EQ(matchNames(), (std::vector<std::string>{"Even"}));
    // This lens sets no bytes on its matches; the group lens does, because there the amount
    // differs from the folder's size.
    for (const auto& match : session().matches()) EXPECT_EQ(match.bytes, std::nullopt);
}

TEST_F(FolderSearchTest, RankingsListAtMostOneHundredFolders) {
    std::vector<Row> rows{folder(-1, "test")};
    // Sizes run from 60 to 209 MB, about 20 GB together, so the minimum is 50 MB and all 150
    // folders qualify. The limit, not the minimum, cuts the list, and the largest, f149, comes
    // first.
    for (int i = 0; i < 150; ++i) rows.push_back(folder(0, "f" + std::to_string(i), (60 + i) * MB));
    show(makeTree(rows));
    model().showFolderSearch(Lens::largest(), std::nullopt);
    finish();
    ASSERT_EQ(session().matches().size(), 100u);
    EXPECT_EQ(tree->name(session().matches().front().id), "f149");
}

Row hiddenFolder(std::int32_t parent, std::string name, std::int64_t bytes) {
    return Row{.parent = parent, .kind = NodeKind::directory, .bytes = bytes, .name = std::move(name), .hidden = 2};
}

// Shows a tree whose hidden space lies in two places and builds a matching colour map. The map is
// not given to the model here, so that a test can also try the group lens without one.
class GroupLensTest : public FolderSearchTest {
protected:
    GroupLensTest() {
        // 1 .hidden/ 120 MB hidden · 2 Mixed/ 150 MB, mostly visible, with 3 .cache/ 70 MB hidden and 4 data/
        // 80 MB · 5 Plain/ 90 MB
        show(makeTree({folder(-1, "test"), hiddenFolder(0, ".hidden", 120 * MB), folder(0, "Mixed"),
                       hiddenFolder(2, ".cache", 70 * MB), folder(2, "data", 80 * MB), folder(0, "Plain", 90 * MB)}));
        map = std::make_shared<const sablemere::ColorMap>(*tree, sablemere::ColorMode::hiddenFromFinder, nullptr,
                                                          nullptr, sablemere::Date{800000000},
                                                          sablemere::Calendar::utc(), nullptr);
    }
    std::shared_ptr<const sablemere::ColorMap> map;
};

// Mixed holds 70 MB of hidden space in 150 MB, less than half, so it is passed over and its
// subfolder .cache is listed instead. Each match carries the group's bytes inside it.
TEST_F(GroupLensTest, GroupFoldersCarryTheGroupsBytes) {
    ASSERT_FALSE(map->groups().empty());
    model().setColorMap(map);
    const auto group = sablemere::ColorGroup::hidden();
    model().showFolderSearch(Lens::ofGroup(group), std::nullopt);
    ASSERT_NE(model().folderSearch(), nullptr);
    EXPECT_TRUE(session().lens() == Lens::ofGroup(group));
    finish();
    ASSERT_EQ(matchNames(), (std::vector<std::string>{".hidden", "Mixed/.cache"}));
    EXPECT_EQ(session().matches()[0].bytes, 120 * MB);
    EXPECT_EQ(session().matches()[1].bytes, 70 * MB);
}

// Two ways to fail: no colour map at all, then a map that does not list the group asked for. In
// both cases no session is opened.
TEST_F(GroupLensTest, AGroupWithoutAColourMapThatListsItOpensNothing) {
    const auto group = sablemere::ColorGroup::hidden();
    model().showFolderSearch(Lens::ofGroup(group), std::nullopt);
    EXPECT_EQ(model().folderSearch(), nullptr);
    model().setColorMap(map);
    model().showFolderSearch(Lens::ofGroup(sablemere::ColorGroup::macOS()), std::nullopt);
    EXPECT_EQ(model().folderSearch(), nullptr);
}

TEST_F(FolderSearchTest, LensesChangeOnlyBySearchingOrGoingBack) {
    show(rankingTree());
    model().showFolderSearch(Lens::largest(), NodeID{1});
    finish();
    const auto ranked = session().matches();
    ASSERT_FALSE(ranked.empty());
    const auto focus = session().focusRequest();

    // Empty text does not leave a ranking. Without this rule an empty search field would wipe the
    // list it stands above.
    model().searchFolders("");
    EXPECT_TRUE(session().lens() == Lens::largest());
    EXPECT_EQ(session().matches(), ranked);

    // The first character typed turns the ranking of Big into a name search over the whole tree.
    model().searchFolders("s");
    EXPECT_TRUE(session().lens() == Lens::name());
    EXPECT_EQ(session().scope(), NodeID::root);
    EXPECT_TRUE(session().sortsBySize()) << "a name search is shown largest first too";
    finish();
    // Even/inside with 39 MB stands before Half/inside with 45 MB although the search sorts by
    // size: the session's matches stay in the breadth-first order found, and sorting is left to
    // what displays them.
    EXPECT_EQ(matchNames(), (std::vector<std::string>{"Big/Split", "Big/Small", "Big/Even/inside", "Big/Half/inside"}));

    model().showFolderSearch(Lens::largest(), NodeID{1});
    EXPECT_EQ(session().query(), "");
    session().setSortsBySize(false);
    // Called while the ranking just started may still be running, which the end of this test
    // relies on.
    model().findFoldersByName();
    EXPECT_TRUE(session().lens() == Lens::name());
    EXPECT_TRUE(session().sortsBySize()) << "a new search by name starts largest first";
    EXPECT_EQ(session().phase(), Phase::idle);
    EXPECT_TRUE(session().matches().empty());
    EXPECT_EQ(session().focusRequest(), focus + 1);
    // The ranking still under way is dropped.
    BackgroundWork::pool(WorkPriority::userInitiated).waitForDone();
    testing::processPendingEvents();
    EXPECT_TRUE(session().matches().empty());
}

TEST_F(FolderSearchTest, ARankingDeliveredAfterACloseOrTheModelIsGoneChangesNothing) {
    show(rankingTree());
    model().showFolderSearch(Lens::largest(), NodeID{1});
    // Keeps the session alive after the close, so a late delivery would still have a list to fill
    // and would show up here.
    const auto held = model().folderSearch();
    model().closeFolderSearch();
    EXPECT_EQ(model().folderSearch(), nullptr);
    EXPECT_EQ(model().folderSearchTask(), nullptr);
    // The work may still be running: wait for the pool, then for anything it queued.
    BackgroundWork::pool(WorkPriority::userInitiated).waitForDone();
    testing::processPendingEvents();
    EXPECT_TRUE(held->matches().empty());

    model().showFolderSearch(Lens::largest(), NodeID{1});
    model().searchFolders("Split");
    // Destroys the model right after a ranking and a name search were started. There is no
    // expectation to check afterwards: the test passes if the remaining work runs out without
    // touching the model, and model() and session() must not be used from here on.
    destroyModel();
    BackgroundWork::pool(WorkPriority::userInitiated).waitForDone();
    testing::processPendingEvents();
}

// Entering a row makes it the candidate and asks for a delay. When the delay ends, the row is
// previewed if it is still the candidate, so an outdated delay does no harm.
TEST_F(FolderSearchTest, HoverPreviewsAfterTheDelayOnlyWhileTheRowIsStillEntered) {
    show(namesTree());
    holdDelays();
    model().openFolderSearch();
    const NodeID cache{1}, cafe{7};
    int focusChanges = 0;
    QObject::connect(&model(), &AppModel::folderSearchFocusChanged, [&] { ++focusChanges; });

    // Entered and left before the delay: nothing.
    model().hoverFolderSearchResult(cache, true);
    model().hoverFolderSearchResult(cache, false);
    runDelays();
    EXPECT_EQ(session().hovered(), std::nullopt);

    // A leave of another row, arriving after the next enter, changes nothing.
    model().hoverFolderSearchResult(cache, true);
    model().hoverFolderSearchResult(cafe, true);
    // The leave names Cache while the candidate is already Café, so it is ignored. Both delays
    // then run: the one for Cache finds another candidate and does nothing, the one for Café shows
    // the preview and clears the detail hover.
    model().hoverFolderSearchResult(cache, false);
    model().setDetailHover(HoverTarget{HoverTarget::Node{NodeID{3}}});
    runDelays();
    EXPECT_EQ(session().hovered(), cafe);
    EXPECT_EQ(model().detailHover(), std::nullopt);
    EXPECT_EQ(model().inspectedNode(), cafe);
    // Counted from the start of the test: the hover that was left early and the outdated delay
    // caused no signal.
    EXPECT_EQ(focusChanges, 1);

    // A selection cancels the preview and the map shows the selection.
    model().hoverFolderSearchResult(cache, true);
    // Ends the preview of Café as well as the wait for Cache, whose delay still runs below and
    // must find nothing to do.
    model().selectFolderSearchResult(cafe);
    runDelays();
    EXPECT_EQ(session().hovered(), std::nullopt);
    EXPECT_EQ(model().inspectedNode(), cafe);
    model().hoverFolderSearchResult(cache, true);
    runDelays();
    EXPECT_EQ(model().inspectedNode(), cache);
    // Leaving takes effect without a delay, and the map goes back to the selected folder, not to
    // its root.
    model().hoverFolderSearchResult(cache, false);
    EXPECT_EQ(model().inspectedNode(), cafe);
}

TEST_F(FolderSearchTest, NoPreviewWhileASidePanelCoversTheContent) {
    show(namesTree());
    model().setSource(folderSource(machine.homeFolder));
    holdDelays();
    model().openFolderSearch();
    auto& panels = model().panels();
    // The panels have a delay of their own, run at once here so that the inspector opens within
    // setHovering. The model's hover delays are still held back.
    panels.delay = [](QObject*, std::chrono::milliseconds, std::function<void()> action) { action(); };
    panels.setWindowContentWidth(1100);
    // The inspector must not be kept open at the start, so that hovering makes it cover the
    // content; the assertions before and after the hover confirm both states.
    if (panels.state(PanelLayout::Side::inspector).isPinned) panels.toggleKeptOpen(PanelLayout::Side::inspector, false);
    ASSERT_TRUE(model().isContentUncovered());

    // A preview waiting when the panel comes over the content is withdrawn.
    model().hoverFolderSearchResult(NodeID{1}, true);
    panels.setHovering(PanelLayout::Side::inspector, true);
    ASSERT_FALSE(model().isContentUncovered());
    // Withdrawn as soon as the panel covers the content, before the waiting delay has run.
    EXPECT_EQ(session().hoverCandidate, std::nullopt);
    runDelays();
    EXPECT_EQ(session().hovered(), std::nullopt);

    model().hoverFolderSearchResult(NodeID{7}, true);
    // While the content is covered, entering a row does not even ask for a delay.
    EXPECT_TRUE(delayed.empty());
    EXPECT_EQ(session().hoverCandidate, std::nullopt);
}

TEST_F(FolderSearchTest, CommandsAndTheMapFollowTheSearchWhileItIsOpen) {
    show(namesTree());
    const NodeID cache{1}, deep{9}, inner{10};
    model().navigator().setRoot(deep);
    model().navigator().setSelection(inner);
    // What a command acts on and what the map inspects are checked side by side, because they can
    // differ: with a folder selected on the map, the command takes the selection while the
    // inspected node is the map's root.
    struct Expect {
        std::optional<NodeID> command;
        NodeID inspected;
    };
    const auto check = [&](const char* what, Expect e) {
        SCOPED_TRACE(what);
        EXPECT_EQ(model().commandSelection(), e.command);
        EXPECT_EQ(model().inspectedNode(), e.inspected);
    };
    check("no search", {inner, deep});
    model().openFolderSearch();
    // The navigator still has its selection, but an open search hides it from commands, which then
    // have no target until a result is selected.
    check("nothing selected", {std::nullopt, deep});
    model().selectFolderSearchResult(cache);
    check("a selected result", {cache, cache});
    model().selectFolderSearchResult(NodeID{999});
    check("an id outside the tree", {std::nullopt, deep});
    model().selectFolderSearchResult(cache);

    // The result on screen replaced by another tree: the same place there, by its path.
    const auto replaced = makeTree({folder(-1, "test"), folder(0, "Other", 500), folder(0, "Cache", 90)});
    ResultState state;
    state.tree = replaced;
    model().setResultState(state);
    EXPECT_EQ(model().commandSelection(), NodeID{2});

    model().closeFolderSearch();
    EXPECT_EQ(model().folderSearch(), nullptr);
}

TEST_F(FolderSearchTest, CommandsFollowTheOneSelectedChangeWhileChangesAreShown) {
    show(namesTree());
    const NodeID cache{1}, cafe{7}, inner{10};
    model().navigator().setSelection(inner);
    namespace analysis = sablemere::analysisfixture;
    // Cache grows from 40 to 90 and Café from 10 to 50, Gone is missing from the second snapshot,
    // and Deep is in neither. That gives the cases below their changed, vanished and unchanged
    // places.
    model().setHistoryChanges(HistoryChanges{std::make_shared<const sablemere::SnapshotComparison>(
        analysis::snapshot({{"", 300}, {"Cache", 40}, {"Café", 10}, {"Gone", 5}}),
        analysis::snapshot({{"", 350}, {"Cache", 90}, {"Café", 50}}))});
    model().setShowsChanges(true);

    struct Case {
        std::set<std::string> selected;
        std::optional<NodeID> command;
    };
    for (const auto& c : {Case{{}, std::nullopt}, Case{{"Cache"}, cache}, Case{{"Café"}, cafe},
                          // A place no longer in the tree, a place that did not change, or several places.
                          Case{{"Gone"}, std::nullopt}, Case{{"Deep"}, std::nullopt},
                          Case{{"Cache", "Café"}, std::nullopt}}) {
        // Changes are selected by path, so a command target exists only if exactly one path is
        // selected and it is a change that can be found in the tree on screen.
        model().changeFocus().setChangeSelection(c.selected);
        EXPECT_EQ(model().commandSelection(), c.command) << (c.selected.empty() ? "" : *c.selected.begin());
    }

    // A smaller tree replaces the result with the same change selected: found again there by its path.
    model().changeFocus().setChangeSelection({"Café"});
    // Confirms id 7 before the tree is replaced, so that id 1 afterwards proves a new lookup.
    ASSERT_EQ(model().commandSelection(), cafe);
    ResultState state;
    state.tree = makeTree({folder(-1, "test"), folder(0, "Café", 50)});
    model().setResultState(state);
    EXPECT_EQ(model().commandSelection(), NodeID{1});

    model().setShowsChanges(false);
    // With the changes hidden, commands follow the navigator again, even though a change is still
    // selected.
    EXPECT_EQ(model().commandSelection(), model().navigator().selection());
}

TEST_F(FolderSearchTest, EscapeEmptiesTheQueryThenCloses) {
    show(namesTree());
    model().openFolderSearch();
    model().searchFolders("abc");
    // True means the key was taken. The first press empties the query and keeps the search open,
    // and the second finds an empty query and closes it.
    EXPECT_TRUE(model().handleKey(Qt::Key_Escape, Qt::NoModifier, {}));
    ASSERT_NE(model().folderSearch(), nullptr);
    EXPECT_EQ(session().query(), "");
    EXPECT_EQ(session().phase(), Phase::idle);
    EXPECT_TRUE(model().handleKey(Qt::Key_Escape, Qt::NoModifier, {}));
    EXPECT_EQ(model().folderSearch(), nullptr);
}

TEST_F(FolderSearchTest, ReturnOpensOnlyASelectedFolderOutsideTheField) {
    show(namesTree());
    model().openFolderSearch();
    AppModel::KeyContext inField;
    inField.focusInTextField = true;
    model().selectFolderSearchResult(NodeID{1});
    // Refused when the focus is in a text field, so the field can handle Return itself.
    EXPECT_FALSE(model().handleKey(Qt::Key_Return, Qt::NoModifier, inField));
    EXPECT_NE(model().folderSearch(), nullptr);

    model().selectFolderSearchResult(NodeID{3});
    // The key is taken although nothing opens, so Return on a package does not pass on to another
    // handler.
    EXPECT_TRUE(model().handleKey(Qt::Key_Return, Qt::NoModifier, {}));
    EXPECT_NE(model().folderSearch(), nullptr) << "a package is not opened";

    model().selectFolderSearchResult(NodeID{1});
    // Opening a folder does two things at once: it becomes the map's root and the search closes.
    EXPECT_TRUE(model().handleKey(Qt::Key_Return, Qt::NoModifier, {}));
    EXPECT_EQ(model().folderSearch(), nullptr);
    EXPECT_EQ(model().navigator().currentRoot(), NodeID{1});
}

}  // namespace
}  // namespace ferrowind
