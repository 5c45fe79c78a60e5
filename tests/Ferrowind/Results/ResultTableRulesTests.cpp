// The rules of the result window's tables that need no widgets: sort columns, the rows' selection, the
// share column and the empty states of the contents list.
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Results/ChildrenEmptyState.hpp"
#include "Ferrowind/Results/RowSelection.hpp"
#include "Ferrowind/Results/RowShare.hpp"
#include "Ferrowind/Results/TableSortColumns.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace ferrowind {
namespace {

using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;
using Indicator = TableSortColumns::Indicator;

// In the RowSelection cases the numbers only have to differ: the functions there work on ids
// alone, with no tree behind them.
NodeID n(int value) { return NodeID{value}; }

using testing::AppModelTest;

// The model supplies only the sort each table starts with. TableSortColumns does the rest in two
// directions: indicator turns a sort into a column and a direction, clicked turns a column and the
// present sort into the next sort. The test checks that the two agree.
TEST_F(AppModelTest, EachTableStartsInItsOrderAndAHeaderClickRoundTrips) {
    struct Case {
        const char* table;
        const TableSortColumns& columns;
        TableSort initial;
        Indicator shown;
        int other;
        std::string otherKey;
    };
    const AppModel& shown = model();
    // The indicator is a column and whether it ascends: three tables start on column 1 descending,
    // the issues on column 0 ascending. The last two values are a different column and the key
    // that a click on it must choose.
    for (const auto& c : {Case{"changes", TableSortColumns::changes(), shown.changesSort(), {1, false}, 0, "name"},
                          Case{"dated", TableSortColumns::dated(), shown.datedSort(), {1, false}, 2, "size"},
                          Case{"small objects", TableSortColumns::smallObjects(), shown.smallObjectsSort(),
                               {1, false}, 0, "name"},
                          Case{"issues", TableSortColumns::issues(), model().issuesSort(), {0, true}, 1, "problem"}}) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(c.columns.indicator(c.initial), c.shown);
        // The sorted column flips, and flips back.
        const auto flipped = c.columns.clicked(c.shown.column, c.initial);
        ASSERT_TRUE(flipped);
        EXPECT_EQ(flipped->column, c.initial.column);
        EXPECT_EQ(flipped->ascending, !c.initial.ascending);
        // Compares the whole TableSort, so the second click must restore the key as well as the
        // direction.
        EXPECT_EQ(c.columns.clicked(c.shown.column, *flipped), c.initial);
        // Another column starts ascending.
        EXPECT_EQ(c.columns.clicked(c.other, c.initial), (TableSort{c.otherKey, true}));
        // A key of another table, or none, shows no indicator.
        EXPECT_FALSE(c.columns.indicator(TableSort{"modifiedish", true}));
        EXPECT_FALSE(c.columns.indicator(TableSort{"", true}));
        // Neither a negative column nor one as high as 7 gives a sort in any of the four tables,
        // so a caller has to be ready for an empty result.
        EXPECT_FALSE(c.columns.clicked(-1, c.initial));
        EXPECT_FALSE(c.columns.clicked(7, c.initial));
    }
    EXPECT_FALSE(TableSortColumns::issues().clicked(2, model().issuesSort())) << "Details has no key";
    EXPECT_FALSE(TableSortColumns::dated().indicator(TableSort{"change", false})) << "a changes key in the listing";
}

// The contents list keeps its sort as a list of comparators rather than a key string, which is why
// it has its own pair of functions. An empty list and the key other both show no indicator.
TEST(ChildrenSortColumns, NameAndSizeSortButShareDoesNot) {
    using Key = ChildRowComparator::Key;
    // Largest first: false means descending, so a click on column 1 has to turn it to ascending.
    const std::vector<ChildRowComparator> bySize{{Key::bytes, false}};
    EXPECT_EQ(TableSortColumns::childrenIndicator(bySize), (Indicator{1, false}));
    EXPECT_EQ(TableSortColumns::childrenIndicator({{Key::name, true}}), (Indicator{0, true}));
    EXPECT_FALSE(TableSortColumns::childrenIndicator({{Key::other, true}}));
    EXPECT_FALSE(TableSortColumns::childrenIndicator({}));

    EXPECT_EQ(TableSortColumns::childrenClicked(1, bySize), (std::vector<ChildRowComparator>{{Key::bytes, true}}));
    // A click on another column replaces the list instead of keeping the old order as a second
    // criterion: from size descending it leaves name ascending as the only comparator.
    EXPECT_EQ(TableSortColumns::childrenClicked(0, bySize), (std::vector<ChildRowComparator>{{Key::name, true}}));
    EXPECT_EQ(TableSortColumns::childrenClicked(0, {{Key::name, true}}),
              (std::vector<ChildRowComparator>{{Key::name, false}}));
    EXPECT_FALSE(TableSortColumns::childrenClicked(2, bySize));
}

// Items holds a multiple selection, selection the single focused item and parent the folder that
// item lies in. The rows to highlight are worked out from these for the folder on show.
TEST(RowSelection, ReadsRowsOnlyForTheCurrentFolder) {
    struct Case {
        const char* what;
        std::set<NodeID> items;
        std::optional<NodeID> selection;
        std::optional<NodeID> parent;
        std::set<NodeID> rows;
    };
    // The folder on show is 1. Item 5 has it as parent and becomes a row. Item 9 lies under 5, one
    // level too deep, and the folder itself has parent 0, so neither gives a row.
    const NodeID folder = n(1);
    for (const auto& c : {
             Case{"nothing", {}, std::nullopt, std::nullopt, {}},
             Case{"a child", {}, n(5), folder, {n(5)}},
             Case{"deeper", {}, n(9), n(5), {}},
             Case{"the folder itself", {}, folder, n(0), {}},
             Case{"several", {n(5), n(6)}, n(6), folder, {n(5), n(6)}},
             Case{"one item is no multiple selection", {n(5)}, n(5), folder, {n(5)}},
         }) {
        EXPECT_EQ(RowSelection::read(c.items, c.selection, c.parent, folder), c.rows) << c.what;
    }
}

// Turns the rows now chosen in the list back into the two stored values. The set is filled only
// for two or more rows; for one row it stays empty and the row is just the selection, and for none
// both are empty.
TEST(RowSelection, WritesTheFocusAsTheNewlyAddedRow) {
    using Write = RowSelection::Write;
    struct Case {
        const char* what;
        std::vector<NodeID> chosen;
        std::set<NodeID> items;
        std::optional<NodeID> selection;
        Write write;
    };
    // The focus goes to a row that was not chosen before: {3, 4, 7} after {3, 4} gives 7. With an
    // empty item set the old selection counts as chosen, so {3, 4} after 3 gives 4. When nothing
    // was added the old selection stays if it is still chosen; otherwise the first row takes over,
    // as 4 does once 3 is gone. Several rows from nothing also focus the first, 8.
    for (const auto& c : {
             Case{"none", {}, {}, n(3), Write{std::nullopt, std::nullopt}},
             Case{"one row", {n(4)}, {n(3), n(4)}, n(3), Write{std::nullopt, n(4)}},
             Case{"a second row added to the selection", {n(3), n(4)}, {}, n(3), Write{std::set{n(3), n(4)}, n(4)}},
             Case{"a row added to several", {n(3), n(4), n(7)}, {n(3), n(4)}, n(3),
                  Write{std::set{n(3), n(4), n(7)}, n(7)}},
             Case{"a row taken away keeps the selection", {n(3), n(7)}, {n(3), n(4), n(7)}, n(3),
                  Write{std::set{n(3), n(7)}, n(3)}},
             Case{"the selection taken away: the first row", {n(4), n(7)}, {n(3), n(4), n(7)}, n(3),
                  Write{std::set{n(4), n(7)}, n(4)}},
             Case{"several from nothing", {n(8), n(9)}, {}, std::nullopt, Write{std::set{n(8), n(9)}, n(8)}},
         }) {
        EXPECT_EQ(RowSelection::write(c.chosen, c.items, c.selection), c.write) << c.what;
    }
}

TEST(RowShare, ShowsADashWhereTheShareWouldMislead) {
    const auto locale = sablemere::NumberLocale{};
    const auto row = [](std::int64_t bytes, NodeKind kind = NodeKind::file, NodeFlags flags = {}) {
        ChildRow made;
        made.bytes = bytes;
        made.kind = kind;
        made.flags = flags;
        return made;
    };
    struct Case {
        const char* what;
        ChildRow row;
        std::int64_t total;
        RowShare share;
    };
    // A share has one decimal, even at 0.0% and 100.0%: 125 of 1000 is 12.5%. The boolean is true
    // beside a percentage and false beside the dash. A total of 0 leaves nothing to divide by.
    // Mount points and unknown sizes get the dash even with 500 bytes, while the flags for
    // scanning, unread and lower bound give it here only at 0 bytes; 250 bytes of an unread folder
    // still count as 25.0%.
    for (const auto& c : {
             Case{"an eighth", row(125), 1000, {"12.5%", true}},
             Case{"nothing of something", row(0), 1000, {"0.0%", true}},
             Case{"all", row(1000), 1000, {"100.0%", true}},
             Case{"a folder total of 0", row(0), 0, {"\u2014", false}},
             Case{"a mount point", row(500, NodeKind::mountPoint), 1000, {"\u2014", false}},
             Case{"an unknown size", row(500, NodeKind::file, NodeFlags::allocatedUnknown), 1000, {"\u2014", false}},
             Case{"0 bytes still scanning", row(0, NodeKind::directory, NodeFlags::stillScanning), 1000,
                  {"\u2014", false}},
             Case{"0 bytes unread", row(0, NodeKind::directory, NodeFlags::contentsUnread), 1000, {"\u2014", false}},
             Case{"0 bytes, a lower bound", row(0, NodeKind::file, NodeFlags::allocatedLowerBound), 1000,
                  {"\u2014", false}},
             Case{"some bytes of an unread folder count", row(250, NodeKind::directory, NodeFlags::contentsUnread),
                  1000, {"25.0%", true}},
         }) {
        EXPECT_EQ(RowShare::make(c.row, c.total, locale), c.share) << c.what;
    }
}

TEST(ChildrenEmptyState, TellsWhyAFolderHasNoRows) {
    using sablemere::IssueKind;
    sablemere::TreeBuilder b("home", NodeKind::directory, 0);
    // Adds a folder under the root. Nothing is ever appended to these folders, so all four have no
    // rows and only their marks and issues tell them apart.
    const auto add = [&](std::string_view name) {
        return b.append(NodeID::root, name, NodeKind::directory, 0, 0, std::nullopt, std::nullopt, std::nullopt, false);
    };
    const NodeID empty = add("empty");
    const NodeID scanning = add("scanning");
    b.markStillScanning(scanning);
    const NodeID locked = add("locked");
    b.markContentsUnread(locked);
    // The locked and the unread folder have the same mark; this issue alone makes one "Access
    // denied" and the other "Not Scanned".
    b.recordIssue(locked, IssueKind::permissionDenied, 13, "Permission denied");
    const NodeID unread = add("unread");
    b.markContentsUnread(unread);
    // Marks and issues are set on the builder before this call, because the states are read from
    // the finished tree.
    const auto tree = b.finish(sablemere::FileURL::directory("/home/ann"), sablemere::ScanCoverage::whole(), true);

    // Whether a folder is unlisted is told by the caller, not read from the tree: the same
    // scanning folder gives "Not Listed Yet" with true and "Scanning…" without it.
    const auto state = [&](NodeID folder, bool unlisted = false) {
        return ChildrenEmptyState::make(*tree, folder, unlisted, "/home/ann");
    };
    EXPECT_EQ(state(scanning, true).title, "Not Listed Yet");
    EXPECT_EQ(state(scanning, true).symbol, "hourglass");
    EXPECT_EQ(state(scanning, true).description, "The items in this folder are listed when the scan finishes.");
    EXPECT_EQ(state(scanning), (ChildrenEmptyState{"Scanning\u2026", "hourglass",
                                                   "Items appear here as this folder is read."}));
    EXPECT_EQ(state(empty), (ChildrenEmptyState{"Empty Folder", "folder", "This folder contains no items."}));
    const auto refused = state(locked);
    EXPECT_EQ(refused.title, "Access denied");
    EXPECT_EQ(refused.symbol, "exclamationmark.triangle");
    // Leaves the wording open: the description must be there and must differ from the sentence in
    // the next check.
    EXPECT_FALSE(refused.description.empty());
    EXPECT_NE(refused.description, "The contents of this folder weren't scanned.");
    const auto notScanned = state(unread);
    EXPECT_EQ(notScanned.title, "Not Scanned");
    EXPECT_EQ(notScanned.symbol, "exclamationmark.triangle");
}

}  // namespace
}  // namespace ferrowind
