/*
 * Checks the rows the navigator lists for the current folder: their content, their order and when
 * the sorting happens. Size orders follow from the tree's own order, while a name order is sorted
 * at once for up to 5000 children and on a background pool above that, with the tree order shown
 * meanwhile. A finished background sort is delivered through the event loop, so tests must run
 * that loop to see it, and a result that arrives after the folder or the order has changed must be
 * discarded.
 */
#include "Ferrowind/Model/Navigator.hpp"

#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using Tree = std::shared_ptr<const sablemere::ScanTree>;
using Key = ChildRowComparator::Key;

const std::vector<ChildRowComparator> nameAscending{{Key::name, true}};
const std::vector<ChildRowComparator> nameDescending{{Key::name, false}};
const std::vector<ChildRowComparator> sizeAscending{{Key::bytes, true}};
const std::vector<ChildRowComparator> sizeDescending{{Key::bytes, false}};

/// A folder "big" of `count` files whose sizes grow with their numbers, so that tree order (size
/// descending) is the reverse of name order; and a small folder "other" beside it.
Tree wideTree(int count) {
    std::vector<Row> rows{folder(-1, "test"), folder(0, "big"), folder(0, "other"), file(2, "x", 1)};
    // Starting at 100000 keeps all the numbers at six digits. With a count of 5000 the files run
    // from item100000 with 1000 bytes to item104999 with 5999, so the tree lists item104999 first
    // and item100000 last. "big" is id 1 and "other" id 2, whatever the count.
    for (int i = 0; i < count; ++i) rows.push_back(file(1, "item" + std::to_string(100000 + i), 1000 + i));
    return makeTree(rows);
}

std::vector<std::string> names(const std::vector<ChildRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.name);
    return out;
}

// Equal neighbours pass in either direction, and so does a list of no rows or one; callers that
// need the rows to be there check the count as well.
bool isNameOrder(const std::vector<ChildRow>& rows, bool ascending) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const int c = compareRowNames(rows[i - 1].name, rows[i].name);
        if (ascending ? c > 0 : c < 0) return false;
    }
    return true;
}

class NavigatorRowsTest : public testing::ModelTest {
protected:
    NavigatorRowsTest() { navigator.setTreeProvider([this] { return shown; }); }

    void sortBy(const std::vector<ChildRowComparator>& order) {
        navigator.setStoredSortOrder(order);
        navigator.refreshRows();
    }
    // Returns at once if no sort is running, and false if one is still running when the time limit
    // of processEventsUntil runs out.
    bool waitForSort() {
        return testing::processEventsUntil([this] { return !navigator.isSortingByName(); });
    }

    // Starts empty, so each test that needs a tree assigns one before it opens a folder or
    // refreshes.
    Tree shown;
    Navigator navigator;
    testing::CapturedLog log;
};

// A folder large enough to be read by several threads gives the same rows, in the same order, as one
// read row by row; its name sort in the background reads its own rows and ends in name order.
TEST_F(NavigatorRowsTest, AFolderReadBySeveralThreadsHasEveryRowInTreeOrder) {
    shown = wideTree(70000);
    // Size descending is the tree's own order, so the rows can be compared one by one with the
    // child slice before any name sort takes part.
    navigator.setStoredSortOrder(sizeDescending);
    navigator.open(NodeID{1});
    const auto children = shown->childSlice(NodeID{1});
    ASSERT_EQ(navigator.rows().size(), children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        ASSERT_EQ(navigator.rows()[i], ChildRow::make(NodeID{children[i]}, *shown)) << i;
    }
    sortBy(nameAscending);
    EXPECT_TRUE(navigator.isSortingByName());
    ASSERT_TRUE(waitForSort());
    EXPECT_EQ(navigator.rows().size(), children.size());
    EXPECT_TRUE(isNameOrder(navigator.rows(), true));
}

TEST_F(NavigatorRowsTest, UpTo5000ChildrenSortByNameAtOnceAndMoreInTheBackground) {
    for (int count : {5000, 5001}) {
        SCOPED_TRACE(count);
        shown = wideTree(count);
        navigator.setStoredSortOrder(nameAscending);
        // Both rounds share one log; clearing it here limits the count of "rows:" lines below to
        // this round's open.
        log.sink->clear();
        navigator.open(NodeID{1});
        const bool background = count > 5000;
        EXPECT_EQ(navigator.isSortingByName(), background);
        EXPECT_EQ(navigator.rows().size(), static_cast<std::size_t>(count));
        // The tree order of wideTree is the exact reverse of name order, so unsorted rows cannot
        // pass as sorted ones.
        EXPECT_EQ(isNameOrder(navigator.rows(), true), !background) << "the tree order is shown while sorting";
        // The line is written before the sort ends and counts the rows shown.
        EXPECT_EQ(log.linesContaining("rows: " + std::to_string(count) + " rows in ").size(), 1u);
        ASSERT_TRUE(waitForSort());
        EXPECT_TRUE(isNameOrder(navigator.rows(), true));
        // The smallest file, which the tree order puts last, has to come first by name.
        EXPECT_EQ(navigator.rows().front().name, "item100000");
        navigator.setCurrentRoot(NodeID::root);
    }
}

TEST_F(NavigatorRowsTest, ReversingTheNameOrderUsesTheCachedRowsWithoutATask) {
    for (int count : {40, 6000}) {
        SCOPED_TRACE(count);
        shown = wideTree(count);
        navigator.setStoredSortOrder(nameAscending);
        navigator.open(NodeID{1});
        ASSERT_TRUE(waitForSort());
        // Created after the first sort has ended, so it sees only what the reversals cause. A
        // count of 0 means that no background sort was even started, also for the 6000 rows that
        // needed one the first time.
        QSignalSpy sorting(&navigator, &Navigator::isSortingByNameChanged);
        sortBy(nameDescending);
        EXPECT_EQ(sorting.count(), 0);
        EXPECT_TRUE(isNameOrder(navigator.rows(), false));
        sortBy(nameAscending);
        EXPECT_TRUE(isNameOrder(navigator.rows(), true));
        EXPECT_EQ(sorting.count(), 0);
        navigator.setCurrentRoot(NodeID::root);
    }
}

TEST_F(NavigatorRowsTest, ALateBackgroundSortIsDropped) {
    shown = wideTree(6000);
    navigator.setStoredSortOrder(nameAscending);
    navigator.open(NodeID{1});
    ASSERT_TRUE(navigator.isSortingByName());
    // Another folder opened while the sort runs.
    navigator.open(NodeID{2});
    // Leaving the folder ends the sorting state at once, without waiting for the task.
    EXPECT_FALSE(navigator.isSortingByName());
    EXPECT_EQ(names(navigator.rows()), std::vector<std::string>{"x"});
    testing::processPendingEvents();
    EXPECT_EQ(names(navigator.rows()), std::vector<std::string>{"x"});

    // Size order chosen while the sort runs.
    navigator.goBack();
    // The sort has to start over on the way back, since the result of the abandoned one was not
    // kept.
    ASSERT_TRUE(navigator.isSortingByName());
    sortBy(sizeDescending);
    const auto sizeRows = navigator.rows();
    EXPECT_FALSE(navigator.isSortingByName());
    QSignalSpy rows(&navigator, &Navigator::rowsChanged);
    // Give a late delivery every chance to arrive.
    for (int i = 0; i < 50; ++i) testing::processPendingEvents();
    // The rounds above do not wait for the pool. Once it is idle the sort has surely ended, and
    // the events run after it would deliver anything it posted.
    BackgroundWork::pool(WorkPriority::userInitiated).waitForDone();
    testing::processPendingEvents();
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(navigator.rows(), sizeRows);
    ASSERT_TRUE(navigator.nameSortedRows().has_value());
    EXPECT_EQ(navigator.nameSortedRows()->root, NodeID{2}) << "only the small folder was sorted";
}

TEST_F(NavigatorRowsTest, SizeAndNameOrdersKeepTreeOrderAmongEquals) {
    // Two children of one size and two of one name; the tree orders equal sizes by name, then by row.
    shown = makeTree({folder(-1, "test"), file(0, "b", 5), file(0, "a", 5), file(0, "same", 9), file(0, "same", 1),
                      file(0, "d", 2), file(0, "c", 3)});
    const auto order = [&](const std::vector<ChildRowComparator>& comparators) {
        sortBy(comparators);
        std::vector<int> out;
        for (const auto& row : navigator.rows()) out.push_back(row.id.rawValue);
        return out;
    };
    // By size: same 9, a 5, b 5, c 3, d 2, same 1. Ids are row numbers, so a (2) comes before b
    // (1) only because equal sizes are ordered by name.
    const std::vector<int> treeOrder{3, 2, 1, 6, 5, 4};
    EXPECT_EQ(order(sizeDescending), treeOrder);
    EXPECT_EQ(order({}), treeOrder);
    // A key other than name or bytes falls back to size in the given direction. Ascending is no
    // plain reversal of the tree order: the equal pair stays 2, 1, where a reversal would give 1,
    // 2.
    EXPECT_EQ(order({{Key::other, true}}), (std::vector<int>{4, 5, 6, 2, 1, 3}));
    EXPECT_EQ(order(sizeAscending), (std::vector<int>{4, 5, 6, 2, 1, 3}));
    // Name order: a b c d same(9) same(1); descending is that reversed, so equal names swap.
    EXPECT_EQ(order(nameAscending), (std::vector<int>{2, 1, 6, 5, 3, 4}));
    EXPECT_EQ(order(nameDescending), (std::vector<int>{4, 3, 5, 6, 1, 2}));
}

TEST_F(NavigatorRowsTest, DigitRunsCompareByValue) {
    // The sizes put file10 before file9 in the tree, and so would a comparison character by
    // character; only reading 9 and 10 as numbers gives the expected order.
    shown = makeTree({folder(-1, "test"), file(0, "file10", 2), file(0, "file9", 1), file(0, "File1", 3)});
    sortBy(nameAscending);
    EXPECT_EQ(names(navigator.rows()), (std::vector<std::string>{"File1", "file9", "file10"}));
}

TEST_F(NavigatorRowsTest, WithoutATreeTheRowsAreEmptyAndNothingIsLogged) {
    const auto generation = navigator.rowsGeneration();
    navigator.refreshRows();
    EXPECT_TRUE(navigator.rows().empty());
    // The generation moves on with every refresh, even when the rows were empty before and stay
    // so.
    EXPECT_EQ(navigator.rowsGeneration(), generation + 1);
    EXPECT_TRUE(log.linesContaining("rows:").empty());
}

TEST_F(NavigatorRowsTest, RowsDescribeTheChildren) {
    auto rows = std::vector<Row>{folder(-1, "test"), folder(0, "com.example.Editor"), folder(0, "Caches"),
                                 file(0, "org.example.file.txt", 3)};
    rows[2].flags = sablemere::NodeFlags::contentsUnread;
    shown = makeTree(rows);
    // The lookup answers an unknown name with the name itself. Such an answer must not become an
    // app name, so only com.example.Editor gets one and the other two rows have none.
    navigator.setAppNames([](std::string_view id) { return id == "com.example.Editor" ? "Editor" : std::string(id); });
    navigator.refreshRows();
    ASSERT_EQ(navigator.rows().size(), 3u);
    for (const ChildRow& row : navigator.rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.appName, row.name == "com.example.Editor" ? std::optional<std::string>("Editor") : std::nullopt);
        EXPECT_EQ(row.flags, row.name == "Caches" ? sablemere::NodeFlags::contentsUnread : sablemere::NodeFlags{});
        EXPECT_FALSE(row.leadsToCoverage);
        EXPECT_EQ(row.issue, std::nullopt);
    }
}

}  // namespace
}  // namespace ferrowind
