/*
 * Checks the two list sheets of the result window, the one of unread items and the one of small
 * objects, against trees built in memory. Each test puts a tree on screen through the model and
 * builds a sheet on it; from then on the two meet in the model, which holds the sort, the
 * selection, the hover and the open group. The tests change one side and read the other. In the
 * last test the trees arrive as previews of a running scan, and the run is ticked after each one
 * before the sheet is read.
 */
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <gtest/gtest.h>

#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Ferrowind/Results/Views/IssuesSheet.hpp"
#include "Ferrowind/Results/Views/SmallObjectsSheet.hpp"
#include "Ferrowind/Widgets/SheetLayout.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "tests/Ferrowind/Results/Views/ResultViewTestSupport.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace ferrowind {
namespace {

using sablemere::IssueKind;
using sablemere::NodeID;
using sablemere::NodeKind;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

class ResultSheetsTest : public resulttest::ResultViewTest {
protected:
    /// ann ─ Docs ─ gone2, gone10 (not found); locked (denied, then a read error); five files of the home folder.
    Tree issuesTree() {
        // The root stands for the home folder (see finish below), which is why the sheet can write
        // its paths from "~".
        sablemere::TreeBuilder b("ann", NodeKind::directory, 0);
        const auto add = [&](NodeID parent, std::string_view name, NodeKind kind = NodeKind::directory) {
            return b.append(parent, name, kind, 10, 10, std::nullopt, std::nullopt, std::nullopt, false);
        };
        const NodeID docs = add(NodeID::root, "Docs");
        // gone10 is added and recorded before gone2. A sheet that kept that order, or compared
        // names character by character, would put gone10 first and fail the path check.
        const NodeID gone10 = add(docs, "gone10");
        const NodeID gone2 = add(docs, "gone2");
        const NodeID locked = add(NodeID::root, "locked");
        // These files carry no issue and must not turn up in the sheet.
        for (int i = 0; i < 5; ++i) add(NodeID::root, "file" + std::to_string(i), NodeKind::file);
        // locked gets two issues, so three nodes make four rows, and the counts in the message add
        // up to four: 1 + 2 + 1.
        b.recordIssue(gone10, IssueKind::notFound, 2, "No such file or directory");
        b.recordIssue(locked, IssueKind::permissionDenied, 13, "Permission denied");
        b.recordIssue(gone2, IssueKind::notFound, 2, "No such file or directory");
        b.recordIssue(locked, IssueKind::other, 5, std::string(400, 'x') + " a very long message");
        return b.finish(sablemere::FileURL::directory(machine.homeFolder), sablemere::ScanCoverage::whole(), true);
    }
    std::vector<std::string> paths(const IssuesSheet& sheet) {
        std::vector<std::string> made;
        for (const auto& row : sheet.rows()) made.push_back(row.path);
        return made;
    }
    // Sends the move straight to the viewport, so no real pointer is needed and the hover has
    // changed by the time this returns. The point lies 5 pixels below the row's top edge; the row
    // must be scrolled into view for it to hit.
    void moveTo(QTableView& view, int row) {
        const QPoint at(20, view.rowViewportPosition(row) + 5);
        QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
    }
};

TEST_F(ResultSheetsTest, IssuesListEveryIssueWithCountsAndPathsFromHome) {
    const auto tree = issuesTree();
    show(tree);
    std::vector<std::string> copied;
    ResultActions actions;
    // Records the path instead of touching the clipboard; the other actions stay unset, so the
    // test triggers only this one.
    actions.copyPath = [&](const std::string& path) { copied.push_back(path); };
    IssuesSheet sheet(model(), actions, tree);
    sheet.show();
    EXPECT_EQ(sheet.frame().titleLabel()->text(), "Items That Couldn't Be Read");
    ASSERT_NE(sheet.frame().messageLabel(), nullptr);
    EXPECT_EQ(sheet.frame().messageLabel()->text(),
              "Access denied: 1 \u00b7 Disappeared during scan: 2 \u00b7 Read error: 1");
    // Numbers inside names count as numbers: gone2 comes before gone10.
    EXPECT_EQ(paths(sheet), (std::vector<std::string>{"~/Docs/gone2", "~/Docs/gone10", "~/locked", "~/locked"}));
    EXPECT_GE(sheet.table().rowHeight(0), IssuesSheet::minimumRowHeight);
    // Both rows have the path ~/locked. The long message was recorded second and is expected in
    // row 3, so equal paths must keep the order of recording.
    EXPECT_GT(sheet.table().rowHeight(3), sheet.table().rowHeight(2)) << "a long message makes its row higher";
    EXPECT_GE(sheet.width(), 760);

    // The menu of a row: reveal and copy of the full path; an id that is not there gives an empty menu.
    auto menu = sheet.contextMenu({sheet.rows()[2].id});
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Show in File Manager");
    EXPECT_EQ(menu->actions()[1]->text(), "Copy Path");
    menu->actions()[1]->trigger();
    // The sheet shows "~/locked", but the copied text has the home folder written out.
    EXPECT_EQ(copied, std::vector<std::string>{machine.homeFolder + "/locked"});
    // The tree has four issues, so no issue has the id 99.
    auto none = sheet.contextMenu({99});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->actions().isEmpty());
    // No id at all gives no menu, unlike an unknown id, which gives an empty one.
    EXPECT_FALSE(sheet.contextMenu({}));

    // Problem, descending.
    model().setIssuesSort(TableSort{"problem", false});
    EXPECT_EQ(sheet.rows().front().problem, "Read error");
    EXPECT_EQ(sheet.rows().back().problem, "Access denied");
    EXPECT_EQ(sheet.table().horizontalHeader()->sortIndicatorSection(), 1);
}

TEST_F(ResultSheetsTest, TheIssueSelectionIsTheModelsAndItsDetailsCanBeSelected) {
    const auto tree = issuesTree();
    show(tree);
    IssuesSheet sheet(model(), {}, tree);
    sheet.show();
    // First direction: a row selected in the table reaches the model as the issue's id, not as its
    // row number.
    sheet.table().selectionModel()->select(sheet.table().model()->index(1, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(model().issueSelection(), sheet.rows()[1].id);
    // The details in column 2 are a label of their own only in the selected row, since text in a
    // plain cell can't be marked with the mouse.
    auto* details = qobject_cast<QLabel*>(sheet.table().indexWidget(sheet.table().model()->index(1, 2)));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Second direction: the model moves the selection from row 1 to row 2, and the label has to
    // leave the old row as well as appear in the new one.
    model().setIssueSelection(sheet.rows()[2].id);
    EXPECT_EQ(sheet.table().indexWidget(sheet.table().model()->index(1, 2)), nullptr);
    EXPECT_NE(sheet.table().indexWidget(sheet.table().model()->index(2, 2)), nullptr);

    // Moving from one row to the next leaves the hover on the next.
    moveTo(sheet.table(), 0);
    EXPECT_EQ(model().hoveredIssue(), sheet.rows()[0].id);
    moveTo(sheet.table(), 1);
    EXPECT_EQ(model().hoveredIssue(), sheet.rows()[1].id);

    // Ids are positions in one tree's issues: another tree clears them.
    show(issuesTree());
    EXPECT_FALSE(model().issueSelection());
    EXPECT_FALSE(model().hoveredIssue());
}

TEST_F(ResultSheetsTest, ManyIssuesAreSortedOffTheWindowsThread) {
    sablemere::TreeBuilder b("ann", NodeKind::directory, 0);
    for (int i = 0; i < 6000; ++i) {
        const NodeID node = b.append(NodeID::root, "item" + std::to_string(i), NodeKind::file, 1, 1, std::nullopt,
                                     std::nullopt, std::nullopt, false);
        b.recordIssue(node, IssueKind::notFound, 2, "gone");
    }
    const auto tree = b.finish(sablemere::FileURL::directory(machine.homeFolder), sablemere::ScanCoverage::whole(), true);
    show(tree);
    IssuesSheet sheet(model(), {}, tree);
    // The rows are delivered through the event loop, so the sheet may still be empty right after
    // it is made. The wait has to come before any row is read.
    ASSERT_TRUE(testing::processEventsUntil([&] { return sheet.rows().size() == 6000; }));
    EXPECT_EQ(sheet.rows()[1].path, "~/item1");
    // Compared as plain text, item10 would stand here, right after item1.
    EXPECT_EQ(sheet.rows()[2].path, "~/item2");
}

// test ─ Music ─ Albums (folder), x.bundle (package), b (3), a (1), File10 (5), File2 (4)
//      ─ Other
Tree smallTree() {
    using namespace sablemere::handmade;
    // Made as a folder row and then turned into a package, so that it differs from Albums in kind
    // and the double click can treat the two differently.
    Row bundle = folder(1, "x.bundle", 2);
    bundle.kind = NodeKind::package;
    // The first argument of a row is the position of its parent in this list, -1 for the root.
    // Music is at position 1, so the rows that start with 1 are its children.
    return makeTree({folder(-1, "test"), folder(0, "Music"), folder(0, "Other", 1), folder(1, "Albums", 6), bundle,
                     file(1, "b", 3), file(1, "a", 1), file(1, "File10", 5), file(1, "File2", 4)});
}
// Ids are positions in the list of smallTree(); a row inserted there shifts these and the parent
// numbers.
const NodeID music{1}, other{2}, albums{3}, bundle{4};

TEST_F(ResultSheetsTest, SmallObjectsListTheGroupAndSayWhatItIs) {
    const auto tree = smallTree();
    show(tree);
    // Music's children by size: Albums 6, File10 5, File2 4, b 3, x.bundle 2, a 1.
    SmallObjectsSheet sheet(model(), {}, SmallObjectsGroup{QUuid::createUuid(), music, 1, 6}, tree, "Home");
    EXPECT_EQ(sheet.frame().titleLabel()->text(), "Small Objects in \u201cMusic\u201d");
    EXPECT_EQ(sheet.frame().messageLabel()->text(),
              "5 items too small to draw separately, 15 B in total. This group exists only in the map; it isn't a "
              "folder.");
    ASSERT_EQ(sheet.rows().size(), 5u);
    EXPECT_EQ(sheet.rows().front().name, "File10");
    // By name the order is a, b, File2, File10, x.bundle: capitals don't come first, and 2 stands
    // before 10.
    model().setSmallObjectsSort(TableSort{"name", true});
    EXPECT_EQ(sheet.rows()[0].name, "a");
    EXPECT_EQ(sheet.rows()[2].name, "File2");
    EXPECT_EQ(sheet.rows()[3].name, "File10");
    // For the root the title takes the name handed to the sheet, "Home", and not the node's own
    // name, "test".
    SmallObjectsSheet atRoot(model(), {}, SmallObjectsGroup{QUuid::createUuid(), NodeID::root, 0, 1}, tree, "Home");
    EXPECT_EQ(atRoot.frame().titleLabel()->text(), "Small Objects in \u201cHome\u201d");
    // A range beyond the folder's children is cut to them.
    SmallObjectsSheet beyond(model(), {}, SmallObjectsGroup{QUuid::createUuid(), other, 0, 40}, tree, "Home");
    EXPECT_TRUE(beyond.rows().empty());
}

TEST_F(ResultSheetsTest, DoubleClickShowsTheMemberInTheMainWindow) {
    const auto tree = smallTree();
    show(tree);
    // Finds the row by id, so the test doesn't depend on the sheet's sort; -1 means that the node
    // isn't listed.
    const auto row = [&](SmallObjectsSheet& sheet, NodeID node) {
        for (std::size_t i = 0; i < sheet.rows().size(); ++i) {
            if (sheet.rows()[i].id == node) return static_cast<int>(i);
        }
        return -1;
    };
    {
        // The group is set on the model too, because the closing of the sheet shows only there.
        model().setSmallObjects(SmallObjectsGroup{QUuid::createUuid(), music, 0, 6});
        SmallObjectsSheet sheet(model(), {}, *model().smallObjects(), tree, "Home");
        sheet.activate(row(sheet, albums));
        EXPECT_FALSE(model().smallObjects()) << "the sheet closes first";
        EXPECT_EQ(model().navigator().currentRoot(), albums);
    }
    {
        // Starts in Other with the changes on screen, so that the move to Music and the switch
        // away from the changes can both be seen.
        model().navigator().open(other);
        model().setShowsChanges(true);
        const auto requests = model().selectionRevealRequest();
        model().setSmallObjects(SmallObjectsGroup{QUuid::createUuid(), music, 0, 6});
        SmallObjectsSheet sheet(model(), {}, *model().smallObjects(), tree, "Home");
        sheet.activate(row(sheet, bundle));
        EXPECT_EQ(model().navigator().currentRoot(), music) << "the package is selected in its folder, not opened";
        EXPECT_EQ(model().navigator().selection(), bundle);
        EXPECT_FALSE(model().showsChanges());
        // One double click asks for the selection to be revealed once, so the count goes up by
        // exactly one.
        EXPECT_EQ(model().selectionRevealRequest(), requests + 1);
    }
}

TEST_F(ResultSheetsTest, ASheetFollowsItsFolderIntoNewPreviewsAndClosesWhenItIsGone) {
    using namespace sablemere::handmade;
    const auto source = folderSource(path("scanned"));
    model().setSource(source);
    model().startScan();
    scanners.last().publishPreview(smallTree(), 9);
    model().scan()->tick();
    model().setSmallObjects(SmallObjectsGroup{QUuid::createUuid(), music, 1, 6});
    SmallObjectsSheet sheet(model(), {}, *model().smallObjects(), model().tree(), "Home");
    ASSERT_EQ(sheet.rows().size(), 5u);
    // The same folder at another row of a later preview: found again by its path, the range cut to its children.
    scanners.last().publishPreview(
        makeTree({folder(-1, "test"), folder(0, "Zeta", 100), folder(0, "Music"), file(2, "one", 2), file(2, "two", 1)}),
        10);
    model().scan()->tick();
    EXPECT_TRUE(model().smallObjects().has_value());
    // Music is now at position 2 and has two children, one (2) and two (1). The range 1 to 6 is
    // cut to 1 to 2, which leaves only the smaller. A sheet that kept the old id would look into
    // Zeta.
    ASSERT_EQ(sheet.rows().size(), 1u);
    EXPECT_EQ(sheet.rows().front().name, "two");
    // A preview without it ends the sheet.
    scanners.last().publishPreview(makeTree({folder(-1, "test"), file(0, "x", 1)}), 11);
    model().scan()->tick();
    // The sheet takes its group off the model as well as emptying its rows, so the model no longer
    // counts it as open.
    EXPECT_FALSE(model().smallObjects().has_value());
    EXPECT_TRUE(sheet.rows().empty());
    model().stopScan();
    source->stopAccessing();
}

}  // namespace
}  // namespace ferrowind
