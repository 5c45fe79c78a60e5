/*
 * Checks that the table of a folder's children and the navigator behind it stay in step, in both
 * directions. A test shows a hand-made tree, has the fixture build the table, then changes
 * something through the navigator, the selection model, a mouse event or a header click and reads
 * the result on the other side. View rows follow the navigator's sort order, so a row number isn't
 * a node id: in the small tree, sorted by size, row 0 is Music, row 1 a.txt and row 2 b.txt.
 */
#include "Ferrowind/Results/Views/ChildrenTable.hpp"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/Views/ItemDelegate.hpp"
#include "Ferrowind/Results/Views/NameCell.hpp"
#include "Ferrowind/Results/Views/ShareCell.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "tests/Ferrowind/Results/Views/ResultViewTestSupport.hpp"

namespace ferrowind {
namespace {

using sablemere::NodeFlags;
using sablemere::NodeID;
using namespace sablemere::handmade;

// test (800) ─ Music (400) ─ Albums (400) ─ song.mp3 (400)
//            ─ a.txt (300), b.txt (100), Empty (0), Unread (0, not read)
std::shared_ptr<const sablemere::ScanTree> smallTree() {
    // Its size is 0, like that of Empty; only this flag tells the two apart. It goes last in the
    // list, which makes it node 7.
    Row unread = folder(0, "Unread");
    unread.flags = NodeFlags::contentsUnread;
    return makeTree({folder(-1, "test"), folder(0, "Music"), file(0, "b.txt", 100), file(0, "a.txt", 300),
                     folder(0, "Empty"), folder(1, "Albums"), file(5, "song.mp3", 400), unread});
}
// These ids are positions in smallTree's list, so a row inserted there shifts them. b.txt comes
// before a.txt in the tree, although the size sort shows a.txt first.
const NodeID music{1}, bFile{2}, aFile{3}, emptyFolder{4}, albums{5}, song{6}, unreadFolder{7};

// Sizes grow with the number, so the default sort by size puts the last file on top: of 300 files,
// row 0 is "file 299" with 1299 bytes. File i has node id i + 1.
std::shared_ptr<const sablemere::ScanTree> wideTree(int files) {
    std::vector<Row> rows{folder(-1, "test")};
    for (int i = 0; i < files; ++i) rows.push_back(file(0, "file " + std::to_string(i), 1000 + i));
    return makeTree(rows);
}

// Holds one table per test, made on the first call of table(); most of the helpers go through that
// call.
class ChildrenTableTest : public resulttest::ResultViewTest {
protected:
    // The actions count only on the first call, later ones are ignored. A test that needs its own
    // must therefore call this before a helper builds the table without them. The fixed size and
    // show() give rows and header sections real positions for the mouse helpers.
    ChildrenTable& table(ResultActions actions = {}) {
        if (!table_) {
            table_ = std::make_unique<ChildrenTable>(model(), std::move(actions));
            table_->resize(420, 300);
            table_->show();
        }
        return *table_;
    }
    // Reads the cell through the delegate's role, so it sees the state handed over for drawing,
    // such as the hover and selection marks.
    NameCell nameCell(int row) {
        return table().rowsModel().index(row, 0).data(ItemDelegate::NameCellRole).value<NameCell>();
    }
    // Asks the navigator, not the table, so it proves the order of the rows but not what the cells
    // show.
    std::vector<std::string> names() {
        std::vector<std::string> made;
        for (const auto& row : model().navigator().rows()) made.push_back(row.name);
        return made;
    }
    // A set, so the order in which rows were selected doesn't matter to the comparison.
    std::set<int> selectedRows() {
        std::set<int> rows;
        for (const auto& index : table().table().selectionModel()->selectedRows()) rows.insert(index.row());
        return rows;
    }
    // Sends the move straight to the viewport: it is handled before this returns and the real
    // pointer isn't involved. The row has to be scrolled into view for its position to lie inside.
    void moveTo(int row) {
        QTableView& view = table().table();
        const QPoint at(20, view.rowViewportPosition(row) + 5);
        QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
    }
    void leave() {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(table().table().viewport(), &leave);
    }
    // Ten pixels into the section keeps the press off its border, where a resizable header would
    // start a resize instead of a click.
    void clickHeader(int column) {
        QHeaderView* header = table().table().horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }

    // Null until table() is first called. As a member of the derived class it is destroyed before
    // anything the base fixture holds.
    std::unique_ptr<ChildrenTable> table_;
};

TEST_F(ChildrenTableTest, ShowsTheNavigatorsRowsWithSizesAndShares) {
    show(smallTree());
    auto& rows = table().rowsModel();
    // Only the direct children count; Albums and song.mp3 lie deeper and get no row.
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(names(), (std::vector<std::string>{"Music", "a.txt", "b.txt", "Empty", "Unread"}));
    EXPECT_EQ(rows.index(1, ChildrenTableModel::sizeColumn).data().toString(), "300 B");
    // b.txt has 100 of the folder's 400 + 300 + 100 = 800 bytes, which is 12.5%.
    EXPECT_EQ(rows.index(2, ChildrenTableModel::shareColumn).data().toString(), "12.5%");
    EXPECT_EQ(rows.index(2, ChildrenTableModel::shareColumn).data(ItemDelegate::ShareCellRole).value<ShareCell>().share,
              "12.5%");
    // An unread folder's share isn't known, so it shows a dash and not 0%.
    EXPECT_EQ(rows.index(4, ChildrenTableModel::shareColumn).data().toString(), "\u2014");
    EXPECT_EQ(rows.index(0, ChildrenTableModel::shareColumn).data(Qt::ToolTipRole).toString(),
              "Percentage of this folder's measured size");
    EXPECT_EQ(table().table().accessibleName(), "Items in the current folder");
    EXPECT_EQ(table().table().horizontalHeader()->sortIndicatorSection(), ChildrenTableModel::sizeColumn);
    EXPECT_FALSE(table().emptyState());
}

// Names that differ only in bytes that are not UTF-8, and a name beside its spelling with U+FFFD, read apart:
// each such byte as "\xff", as plain text.
TEST_F(ChildrenTableTest, NamesThatDifferOnlyInInvalidBytesReadApart) {
    // The falling sizes fix the row order, so row 0 is the first name here and row 3 the last. The
    // last name holds a valid U+FFFD and must stay as it is.
    show(makeTree({folder(-1, "test"), file(0, "x\xff\xfe", 400), file(0, "x\xfe\xff", 300), file(0, "bad\xff", 200),
                   file(0, "bad\xef\xbf\xbd", 100)}));
    auto& rows = table().rowsModel();
    ASSERT_EQ(rows.rowCount(), 4);
    std::vector<QString> shown;
    for (int row = 0; row < 4; ++row) {
        shown.push_back(rows.index(row, ChildrenTableModel::nameColumn).data().toString());
        // Only the display text is escaped; the row inside the cell keeps the navigator's name.
        EXPECT_EQ(nameCell(row).row.name, model().navigator().rows()[static_cast<std::size_t>(row)].name);
    }
    EXPECT_EQ(shown, (std::vector<QString>{"x\\xff\\xfe", "x\\xfe\\xff", "bad\\xff", QString::fromUtf8("bad\uFFFD")}));
}

TEST_F(ChildrenTableTest, AFolderWithoutRowsSaysWhy) {
    show(smallTree());
    // Builds the table before the folder changes, so the test covers its reaction to navigation
    // and not just its first state.
    table();
    model().navigator().open(emptyFolder);
    ASSERT_TRUE(table().emptyState());
    EXPECT_EQ(table().emptyState()->title, "Empty Folder");
    model().navigator().goBack();
    EXPECT_FALSE(table().emptyState());
    model().navigator().open(unreadFolder);
    ASSERT_TRUE(table().emptyState());
    EXPECT_EQ(table().emptyState()->title, "Not Scanned");
    // rfind from position 0 is a starts-with check; the rest of the sentence is left open.
    EXPECT_EQ(table().emptyState()->description.rfind("The contents of this folder weren't scanned", 0), 0u);
}

TEST_F(ChildrenTableTest, ADeepSelectionMarksItsHolderRowAndSelectsNoRow) {
    show(smallTree());
    table();
    // The song lies two levels below its row, Music / Albums / song.mp3, so Music is marked as the
    // holder while no row is selected.
    model().navigator().setSelection(song);
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_TRUE(nameCell(0).containsSelection);
    EXPECT_FALSE(nameCell(1).containsSelection);
    EXPECT_EQ(table().rowsModel().holder(), music);

    model().navigator().setSelection(aFile);
    EXPECT_EQ(selectedRows(), (std::set<int>{1}));
    EXPECT_FALSE(nameCell(0).containsSelection);
    EXPECT_FALSE(table().rowsModel().holder());
}

TEST_F(ChildrenTableTest, TheTableWritesItsSelectionBackWithTheAddedRowAsFocus) {
    show(smallTree());
    auto* selection = table().table().selectionModel();
    const auto row = [&](int r) { return table().rowsModel().index(r, 0); };
    selection->select(row(1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(model().navigator().selection(), aFile);
    // A single row is held only as the selection; the set of several items fills from the second
    // row on.
    EXPECT_TRUE(model().navigator().selectedItems().empty());

    selection->select(row(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(model().navigator().selectedItems(), (std::set{aFile, bFile}));
    EXPECT_EQ(model().navigator().selection(), bFile);
    selection->select(row(0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(model().navigator().selection(), music);

    // A plain click on one of them makes it the selection; the navigator keeps the several items.
    selection->select(row(1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(model().navigator().selection(), aFile);
    EXPECT_EQ(model().navigator().selectedItems().size(), 3u);
    // ClearAndSelect left just row 1 in the view, but the navigator still holds three items, so
    // the table selects all three rows again.
    EXPECT_EQ(selectedRows(), (std::set<int>{0, 1, 2}));

    selection->clearSelection();
    EXPECT_FALSE(model().navigator().selection());
}

TEST_F(ChildrenTableTest, PointingAtARowHoversItsNodeUnlessThePanelsCoverTheMap) {
    show(smallTree());
    bool uncovered = true;
    ResultActions actions;
    // Captured by reference, so the test can cover the map later without building a new table.
    actions.isContentUncovered = [&] { return uncovered; };
    table(actions);
    moveTo(1);
    EXPECT_EQ(model().detailHover(), HoverTarget::node(aFile));
    EXPECT_TRUE(nameCell(1).isHovered);
    moveTo(2);
    EXPECT_EQ(model().detailHover(), HoverTarget::node(bFile));
    EXPECT_FALSE(nameCell(1).isHovered);
    // Leaving clears only a hover that still names the row.
    model().setDetailHover(HoverTarget::center());
    leave();
    EXPECT_EQ(model().detailHover(), HoverTarget::center());

    uncovered = false;
    moveTo(0);
    // Pointing at a row while the map is covered also removes the center hover left from before.
    EXPECT_FALSE(model().detailHover());

    // The map's hover of a deep item marks the row that holds it.
    model().setDetailHover(HoverTarget::node(song));
    EXPECT_TRUE(nameCell(0).isHovered);
    // A small-objects hover names the folder that contains them: Albums lies inside Music, so row
    // 0 is marked. The root below lies inside no row and marks none.
    model().setDetailHover(HoverTarget::smallObjects(albums, {0, 1}, 400));
    EXPECT_TRUE(nameCell(0).isHovered);
    model().setDetailHover(HoverTarget::smallObjects(NodeID::root, {0, 1}, 400));
    EXPECT_FALSE(nameCell(0).isHovered);
    // An id of no tree on screen marks nothing and stops nothing.
    model().setDetailHover(HoverTarget::node(NodeID{9999}));
    EXPECT_FALSE(table().rowsModel().hovered());
}

TEST_F(ChildrenTableTest, ThreeSelectedRowsOfferOnlyToShowThemInTheFileManager) {
    show(smallTree());
    std::vector<NodeID> revealed;
    ResultActions actions;
    actions.revealInFinder = [&](std::vector<NodeID> nodes) { revealed = std::move(nodes); };
    table(actions);
    model().navigator().setSelectedItems({music, aFile, bFile});
    model().navigator().setSelection(music);
    ASSERT_EQ(selectedRows(), (std::set<int>{0, 1, 2}));
    // Row 1 isn't the focused item, Music is; being one of the selected rows is enough to get the
    // menu for all of them.
    auto menu = table().contextMenu(1);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "Show 3 Items in File Manager");
    menu->actions().front()->trigger();
    // The items arrive in row order, not by id: a.txt is node 3 and still comes before b.txt, node
    // 2.
    EXPECT_EQ(revealed, (std::vector<NodeID>{music, aFile, bFile}));

    // A row outside the selection gets its own item menu; no row, no menu.
    auto single = table().contextMenu(3);
    ASSERT_TRUE(single);
    EXPECT_GT(single->actions().size(), 1);
    EXPECT_FALSE(table().contextMenu(40));
}

TEST_F(ChildrenTableTest, DoubleClickOpensAFolderAndSelectsAFile) {
    show(smallTree());
    // Actions made from the model let activate() change the navigator. It takes the row directly,
    // so no mouse event is needed.
    table(ResultActions::fromModel(model()));
    table().activate(1);
    EXPECT_EQ(model().navigator().selection(), aFile);
    EXPECT_EQ(model().navigator().currentRoot(), NodeID::root);
    table().activate(0);
    EXPECT_EQ(model().navigator().currentRoot(), music);
    EXPECT_EQ(names(), (std::vector<std::string>{"Albums"}));
}

TEST_F(ChildrenTableTest, HeaderClicksSortByNameAndSizeButNotShare) {
    show(smallTree());
    table();
    clickHeader(ChildrenTableModel::nameColumn);
    EXPECT_EQ(model().navigator().storedSortOrder(),
              (std::vector<ChildRowComparator>{{ChildRowComparator::Key::name, true}}));
    // Letter case doesn't count: a comparison by bytes would put Empty, Music and Unread before
    // a.txt.
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "Empty", "Music", "Unread"}));
    clickHeader(ChildrenTableModel::nameColumn);
    EXPECT_EQ(names(), (std::vector<std::string>{"Unread", "Music", "Empty", "b.txt", "a.txt"}));
    QHeaderView* header = table().table().horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), ChildrenTableModel::nameColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // The header must not keep its arrow on a column that can't be sorted; the arrow and the
    // navigator's order both stay with the name.
    clickHeader(ChildrenTableModel::shareColumn);
    EXPECT_EQ(header->sortIndicatorSection(), ChildrenTableModel::nameColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(model().navigator().storedSortOrder().front().key, ChildRowComparator::Key::name);

    clickHeader(ChildrenTableModel::sizeColumn);
    // Coming from another column, the first click sorts upwards. Empty and Unread both have 0
    // bytes and stand in the same order as in the downward sort.
    EXPECT_EQ(names(), (std::vector<std::string>{"Empty", "Unread", "b.txt", "a.txt", "Music"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(ChildrenTableTest, ALargeNameSortShowsItsIndicatorUntilTheRowsLand) {
    show(wideTree(6000));
    table();
    EXPECT_FALSE(table().sortingIndicator()->isVisible());
    clickHeader(ChildrenTableModel::nameColumn);
    // The sort may already be done when the click returns, so the indicator is checked only while
    // it is still running.
    if (model().navigator().isSortingByName()) {
        EXPECT_TRUE(table().sortingIndicator()->isVisible());
    }
    // The sorted rows arrive through the event loop, so the test has to process events until they
    // do.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !model().navigator().isSortingByName(); }));
    EXPECT_FALSE(table().sortingIndicator()->isVisible());
    EXPECT_EQ(model().navigator().rows()[1].name, "file 1");
    // Digits are compared as numbers: plain text order would put "file 10" right after "file 1".
    EXPECT_EQ(model().navigator().rows()[2].name, "file 2");
}

TEST_F(ChildrenTableTest, ARefreshOfTheSameFolderKeepsScrollSelectionAndHover) {
    show(wideTree(300));
    table();
    QTableView& view = table().table();
    view.verticalScrollBar()->setValue(120);
    // With 300 files sorted by falling size, row 130 is "file 169", node 170. The second tree has
    // the same names and sizes, so the row stays the same.
    const NodeID chosen = model().navigator().rows()[130].id;
    model().navigator().setSelection(chosen);
    model().setDetailHover(HoverTarget::node(chosen));
    // Read after the selection is set, so any scrolling that selecting causes is already included.
    const int scrolled = view.verticalScrollBar()->value();
    int resets = 0;
    // A model reset makes a view drop its selection, so the count must stay 0: the rows are
    // updated in place.
    QObject::connect(&table().rowsModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });

    // A new tree of the same place, as a preview's poll brings.
    show(wideTree(300));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(selectedRows(), (std::set<int>{130}));

    // The rows made again for the same tree keep the hover too.
    model().setDetailHover(HoverTarget::node(model().navigator().rows()[131].id));
    model().navigator().refreshRows();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(table().rowsModel().hovered(), model().navigator().rows()[131].id);
}

TEST_F(ChildrenTableTest, RowsDragOnlyAfterTheirCheck) {
    show(smallTree());
    auto& rows = table().rowsModel();
    // a.txt is listed twice, once for each of two columns, yet must give only one URL.
    const QModelIndexList both{rows.index(1, 0), rows.index(1, 1), rows.index(2, 0)};
    EXPECT_EQ(rows.mimeData(both), nullptr) << "nothing drags without a check";
    rows.dragURL = [](NodeID node) -> std::optional<QUrl> {
        // No URL means that this item may not be dragged; it is left out and the others still go.
        if (node == bFile) return std::nullopt;
        return QUrl::fromLocalFile(QStringLiteral("/test/a.txt"));
    };
    // mimeData returns a new object that belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(rows.mimeData(both));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/test/a.txt"))}));
    // When every row is refused the result is null, not empty data, so no drag begins.
    EXPECT_EQ(rows.mimeData({rows.index(2, 0)}), nullptr);
}

}  // namespace
}  // namespace ferrowind
