// The folder search panel and its results table, driven through the model: typing, the keys of the field,
// sorting, hover, the copy button, the context menu and the panel's words.

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

#include "Ferrowind/Search/FolderSearchSession.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Search/Views/FolderSearchField.hpp"
#include "Ferrowind/Search/Views/FolderSearchResults.hpp"
#include "Ferrowind/Search/Views/FolderSearchTableModel.hpp"
#include "Ferrowind/Search/Views/FolderSearchView.hpp"
#include "Ferrowind/Search/Views/SearchResultCell.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "tests/Ferrowind/Results/Views/ResultViewTestSupport.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using sablemere::NodeKind;
using Phase = FolderSearchSession::Phase;


// Builds the panel on a small tree and opens the search afterwards, so the view learns of the
// session through the model as it would in use. Tests act on either side, through widgets or
// through the model, and check the other.
class FolderSearchViewTest : public resulttest::ResultViewTest {
protected:
    // 1 Alpha/ 300 · 2 <b>x</b>/ 200 (matches "x") · 3 Tools.app 100 (package) · 4 Tools.app/box/ 100
    // · 5 Alpha/xeno/ 300 · 6 Same/ 200 · 7 Same/x2/ 200
    FolderSearchViewTest() {
        show(makeTree({folder(-1, "test"), folder(0, "Alpha"), folder(0, "<b>x</b>", 200),
                       Row{.parent = 0, .kind = NodeKind::package, .bytes = 0, .name = "Tools.app"},
                       folder(3, "box", 100), folder(1, "xeno", 300), folder(0, "Same"), folder(6, "x2", 200)}));
        view = std::make_unique<FolderSearchView>(model());
        view->resize(420, 600);
        model().openFolderSearch();
    }

    FolderSearchSession& session() { return *model().folderSearch(); }
    FolderSearchTableModel& rows() { return view->results().rows(); }

    // Searches through the model and not by typing, then waits for the end. The table has followed
    // by the time this returns.
    void search(const std::string& text) {
        model().searchFolders(text);
        ASSERT_TRUE(testing::processEventsUntil([this] { return session().phase() != Phase::running; }));
    }

    // Names as the table shows them, from top to bottom. With sorting by size this order differs
    // from that of the session's matches.
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (int row = 0; row < rows().rowCount(); ++row) {
            names.push_back(rows().index(row, 0).data().toString().toStdString());
        }
        return names;
    }

    SearchResultCell cell(int row) {
        return rows().index(row, FolderSearchTableModel::folderColumn).data(FolderSearchTableModel::CellRole)
            .value<SearchResultCell>();
    }

    // Being a member of this class, the view is destroyed before anything the base fixture holds.
    std::unique_ptr<FolderSearchView> view;
};

TEST_F(FolderSearchViewTest, TypingSearchesAndBatchesInsertRowsWithoutAReset) {
    std::vector<Row> many{folder(-1, "test")};
    // In child order by index: folders holding a 9 lie in both batches of 4096 examined nodes.
    for (int i = 0; i < 5000; ++i) many.push_back(folder(0, "f" + std::to_string(i), 5000 - i));
    show(makeTree(many));
    model().openFolderSearch();
    // In the search order chosen at the header, a batch's rows are inserted; typing keeps that order.
    emit view->results().horizontalHeader()->sectionClicked(FolderSearchTableModel::folderColumn);
    QTest::keyClicks(&view->field(), "f9");
    EXPECT_FALSE(session().sortsBySize());
    EXPECT_EQ(session().query(), "f9");
    // The session's query shows in the field without a search of its own.
    model().searchFolders("9");
    const auto revision = session().revision();
    EXPECT_EQ(view->field().text(), "9");
    EXPECT_EQ(session().revision(), revision);
    // The spies start after the search has begun, so the reset that emptied the old rows is not
    // counted, just what the batches do.
    QSignalSpy resets(&rows(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&rows(), &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(testing::processEventsUntil([this] { return session().phase() == Phase::finished; }));
    EXPECT_EQ(resets.count(), 0);
    // One insertion for each batch: the 5000 folders are examined as 4096 and 904, and both groups
    // contain names with a 9.
    EXPECT_EQ(inserts.count(), 2);
    EXPECT_EQ(rows().rowCount(), static_cast<int>(session().matches().size()));

    // The clear button is an edit too.
    const auto buttons = view->field().findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    buttons.front()->click();
    EXPECT_EQ(session().query(), "");
    EXPECT_EQ(session().phase(), Phase::idle);
}

TEST_F(FolderSearchViewTest, DownAndReturnMoveIntoTheResultsAndAreAlwaysTaken) {
    view->show();
    // Keyboard focus needs an active window; without this the check that the results have the
    // focus could fail for the wrong reason.
    QApplication::setActiveWindow(view.get());
    view->field().setFocus();
    QTest::keyClick(&view->field(), Qt::Key_Down);
    EXPECT_EQ(session().selected(), std::nullopt) << "no matches, nothing happens";

    search("x");
    ASSERT_FALSE(session().matches().empty());
    QTest::keyClick(&view->field(), Qt::Key_Down);
    // The top row is xeno with 300 bytes. The first match found is folder 2 with 200, because the
    // search meets the upper level first.
    EXPECT_EQ(session().selected(), NodeID{5}) << "the top row, the largest, not the first found";
    EXPECT_TRUE(view->results().hasFocus());
    EXPECT_EQ(view->results().selectionModel()->selectedRows().size(), 1);

    // Return on a selected package is taken and opens nothing.
    model().showFolderSearch(FolderSearchSession::Lens::largest(), std::nullopt);
    model().selectFolderSearchResult(NodeID{3});
    // Sent by hand and not through QTest, because the test has to read afterwards whether the
    // event was accepted.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&view->field(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_NE(model().folderSearch(), nullptr);

    // "Open Folder" opens it on the map.
    view->openButton().click();
    EXPECT_EQ(model().folderSearch(), nullptr);
    EXPECT_EQ(model().navigator().currentRoot(), NodeID{3});
}

TEST_F(FolderSearchViewTest, TheSizeHeaderSortsLargestFirstKeepingTheSelection) {
    search("x");
    auto* header = view->results().horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), FolderSearchTableModel::sizeColumn) << "largest first from the start";
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"xeno", "<b>x</b>", "x2", "box"}));
    emit header->sectionClicked(FolderSearchTableModel::folderColumn);
    EXPECT_EQ(header->sortIndicatorSection(), FolderSearchTableModel::folderColumn);
    // The search order goes level by level: folder 2 lies directly below the root, the others one
    // level deeper. Those follow the sizes of their parents, Alpha 300, Same 200 and Tools.app
    // 100, so box comes last although its id is lower.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"<b>x</b>", "xeno", "x2", "box"}));
    model().selectFolderSearchResult(NodeID{7});
    emit header->sectionClicked(FolderSearchTableModel::sizeColumn);
    EXPECT_TRUE(session().sortsBySize());
    // Equal sizes keep the search order.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"xeno", "<b>x</b>", "x2", "box"}));
    EXPECT_EQ(session().selected(), NodeID{7});
    const auto selected = view->results().selectionModel()->selectedRows();
    // Asserted first because front() on an empty list is undefined. Row 2 is x2, behind the other
    // folder of 200 bytes, which was found earlier.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 2);
    EXPECT_EQ(header->sortIndicatorSection(), FolderSearchTableModel::sizeColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A repeated click does not turn the order round.
    emit header->sectionClicked(FolderSearchTableModel::sizeColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(rowNames().front(), "xeno");

    emit header->sectionClicked(FolderSearchTableModel::folderColumn);
    EXPECT_FALSE(session().sortsBySize());
    EXPECT_EQ(rowNames().front(), "<b>x</b>");
    EXPECT_EQ(session().selected(), NodeID{7});
}

TEST_F(FolderSearchViewTest, ResultsFoundInManyBatchesStayLargestFirstWithEqualSizesInTheOrderFound) {
    std::vector<Row> many{folder(-1, "test")};
    // Sizes in no order, with many equal ones, spread over three batches of examined nodes.
    for (int i = 0; i < 600; ++i) many.push_back(folder(0, "f" + std::to_string(i), 1 + (i * 37) % 50));
    show(makeTree(many));
    // Examining 256 nodes at a time splits the 600 folders into batches of 256, 256 and 88.
    model().folderSearchBudget = 256;
    model().openFolderSearch();
    QSignalSpy resets(&rows(), &QAbstractItemModel::modelReset);
    search("f");
    // A lower bound, since starting the search may reset the rows as well. In size order a new
    // match can belong anywhere, so the rows are rebuilt with each batch.
    EXPECT_GE(resets.count(), 3) << "the rows followed each batch";
    ASSERT_EQ(rows().rowCount(), 600);
    const auto& tree = *session().tree();
    std::map<std::int32_t, std::size_t> found;
    // Maps each id to its position in the order found: the map's size before the insertion is the
    // number of matches already seen.
    for (const auto& match : session().matches()) found.emplace(match.id.rawValue, found.size());
    for (int row = 1; row < rows().rowCount(); ++row) {
        const auto above = *rows().node(row - 1), below = *rows().node(row);
        ASSERT_GE(tree.allocated(above), tree.allocated(below)) << "row " << row;
        // Folders of equal size must keep the order found, or rows would change places from batch
        // to batch.
        if (tree.allocated(above) == tree.allocated(below)) {
            ASSERT_LT(found.at(above.rawValue), found.at(below.rawValue)) << "row " << row;
        }
    }
    auto* header = view->results().horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), FolderSearchTableModel::sizeColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(header->isSortIndicatorShown());
}

TEST_F(FolderSearchViewTest, TheCopyButtonShowsOnTheHoveredRowAndItsCheckMarkLasts) {
    search("x");
    // Row 0 is the largest match, xeno.
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> actions;
    // Replaces the view's own timer, which is separate from the model's hover delay, so only the
    // time for the check mark is recorded.
    view->results().delay = [&](QObject*, std::chrono::milliseconds after, std::function<void()> action) {
        delays.push_back(after);
        actions.push_back(std::move(action));
    };
    view->results().hover(0);
    for (int row = 0; row < rows().rowCount(); ++row) EXPECT_EQ(cell(row).isCopyRevealed, row == 0) << row;
    view->results().copyPath(0);
    EXPECT_TRUE(cell(0).isCopied);
    EXPECT_EQ(model().lastCopiedPath(), std::optional<std::string>("/test/Alpha/xeno"));
    // A row of -1 means the pointer is over no row. The button goes at once, while the check mark
    // stays until its 1500 ms are over.
    view->results().hover(-1);
    EXPECT_TRUE(cell(0).isCopied);
    EXPECT_FALSE(cell(0).isCopyRevealed);
    ASSERT_EQ(delays, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1500)}));
    actions.front()();
    EXPECT_FALSE(cell(0).isCopied);
}

TEST_F(FolderSearchViewTest, ARightClickSelectsTheRowThenOffersTheFolderCommands) {
    search("x");
    // A row outside the table gives no menu, so a caller must test the result before using it.
    EXPECT_EQ(view->results().makeMenu(99), nullptr);
    // Selects the row before building the menu, so the commands act on the row clicked and not on
    // an earlier selection. Row 2 is x2, id 7, in size order. The menu is returned without being
    // shown, so its actions can be read and triggered here.
    const auto menu = view->results().makeMenu(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(session().selected(), NodeID{7});
    std::vector<std::string> titles;
    for (auto* action : menu->actions()) titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Open", "Show in File Manager", "Copy Path", "-", "Add to Favorites",
                                                "Alert\u2026"}));
    menu->actions().front()->trigger();
    EXPECT_EQ(model().folderSearch(), nullptr);
    EXPECT_EQ(model().navigator().currentRoot(), NodeID{7});
}

TEST_F(FolderSearchViewTest, HoveringARowPreviewsItOnTheMap) {
    search("x");
    // Runs the hover delay at once, so the preview is in place when sendEvent returns.
    model().delay = [](QObject*, std::chrono::milliseconds, std::function<void()> action) { action(); };
    view->show();
    // In coordinates of the viewport, the widget that receives a table's mouse events. The events
    // below are therefore sent to it and not to the table.
    const QPoint at = view->results().visualRect(rows().index(0, 0)).center();
    QMouseEvent move(QEvent::MouseMove, at, view->results().viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->results().viewport(), &move);
    EXPECT_EQ(model().inspectedNode(), NodeID{5});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->results().viewport(), &leave);
    // With nothing selected, the end of the preview falls back to the map's root.
    EXPECT_EQ(model().inspectedNode(), NodeID::root);
    EXPECT_EQ(rows().hoveredRow(), -1);
}

TEST_F(FolderSearchViewTest, ThePanelsWordsFollowLensAndPhase) {
    EXPECT_EQ(view->emptyTitle().text(), "Find a folder");
    EXPECT_EQ(view->statusLabel().text(), "Names only \u00B7 matching folders represent their branches");
    EXPECT_EQ(view->lensButton().text(), "Largest Folders");
    EXPECT_FALSE(view->openButton().isEnabled());

    search("zzz");
    EXPECT_EQ(view->emptyTitle().text(), "No matching folders");
    EXPECT_EQ(view->statusLabel().text(), "0 folders");

    search("<b>");
    EXPECT_EQ(view->statusLabel().text(), "1 folder");
    const QString tip = rows().index(0, 0).data(Qt::ToolTipRole).toString();
    // Qt reads a tooltip that looks like markup as rich text, so a folder name with tags must be
    // escaped to appear as it is.
    EXPECT_TRUE(tip.contains("/test/&lt;b&gt;x&lt;/b&gt;")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<b>x")) << tip.toStdString();
    model().selectFolderSearchResult(NodeID{2});
    EXPECT_TRUE(view->openButton().isEnabled());
    EXPECT_TRUE(view->revealButton().isEnabled());

    // The same button leads into the ranking and, further down, back to the name search. Going in
    // also empties the field, because a ranking has no query.
    view->lensButton().click();
    EXPECT_EQ(session().lens().kind, FolderSearchSession::Lens::Kind::largest);
    EXPECT_EQ(view->field().text(), "");
    ASSERT_TRUE(testing::processEventsUntil([this] { return session().phase() == Phase::finished; }));
    // The folders here hold a few hundred bytes, far below the minimum of 50 MB, so the ranking
    // finishes with an empty list.
    EXPECT_EQ(view->emptyTitle().text(), "Nothing large enough");
    EXPECT_EQ(view->emptyDetail().text(), "Places from 50.0 MB are listed.");
    EXPECT_EQ(view->statusLabel().text(), "0 folders \u00B7 where the space splits, none inside another");
    // Plain text, so that a folder name containing tags is shown letter for letter and not as
    // formatting.
    EXPECT_EQ(view->scopeLabel().textFormat(), Qt::PlainText);
    view->lensButton().click();
    EXPECT_EQ(session().lens().kind, FolderSearchSession::Lens::Kind::name);

    view->closeButton().click();
    EXPECT_EQ(model().folderSearch(), nullptr);
}

}  // namespace
}  // namespace ferrowind
