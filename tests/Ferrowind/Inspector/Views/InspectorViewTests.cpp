// The inspector's widgets over a real model: what they follow, what their controls do, and the panel's
// forms, pin and shadow.
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Ferrowind/Widgets/ChangeLabelView.hpp"
#include "Ferrowind/Inspector/Views/CompositionList.hpp"
#include "Ferrowind/Inspector/Views/InspectorChanges.hpp"
#include "Ferrowind/Inspector/Views/InspectorColumn.hpp"
#include "Ferrowind/Inspector/Views/InspectorDetails.hpp"
#include "Ferrowind/Inspector/Views/InspectorPanel.hpp"
#include "Ferrowind/Inspector/Views/InspectorRail.hpp"
#include "Ferrowind/Inspector/Views/InspectorSection.hpp"
#include "Ferrowind/Inspector/Views/InspectorView.hpp"
#include "Ferrowind/Inspector/Views/SeveralItemsInspector.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Widgets/CopyPathButton.hpp"
#include "Ferrowind/Widgets/CopyPathSymbol.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/FittedLabel.hpp"
#include "Ferrowind/Widgets/GrowthPlaceLabel.hpp"
#include "Ferrowind/Widgets/ElidedLabel.hpp"
#include "Ferrowind/Widgets/FolderChangeBadge.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "tests/Ferrowind/Results/Views/ResultViewTestSupport.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using Section = InspectorContent::Section;

// 0 test/ · 1 Music/ · 2 Music/a.mp3 · 3 Music/b.mp3 · 4 <b>bold</b> & co/ · 5 its file · 6 Deep/ · 7 Deep/x
constexpr NodeID music{1}, songA{2}, songB{3}, hostile{4}, deep{6};

// Rows are written in NodeID order, and the first argument of each names its parent's row, so
// moving a row shifts the NodeID constants above. The files add up to 4,700 bytes by default.
// Passing another musicBytes changes a.mp3 alone and keeps each row where it was, which lets a
// test bring new sizes for the same items.
std::shared_ptr<const sablemere::ScanTree> inspectedTree(std::int64_t musicBytes = 3'000) {
    return makeTree({folder(-1, "test"), folder(0, "Music"), file(1, "a.mp3", musicBytes), file(1, "b.mp3", 1'000),
                     folder(0, "<b>bold</b> & co"), file(4, "inside", 500), folder(0, "Deep"), file(6, "x", 200)});
}

// Delivers the pointer's arrival or departure without moving a real pointer. sendEvent runs the
// widget's handlers before it returns, so a test can check the result on its next line, and the
// events can live on the stack.
void hover(QWidget* widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

// Base fixture for the view tests: the model already shows inspectedTree() when a test body
// starts, and the view is made only on demand. The usual rhythm is to change the model, call
// settle(), then read the widgets.
class InspectorViewTest : public resulttest::ResultViewTest {
protected:
    InspectorViewTest() {
        show(inspectedTree());
        // Hover delays and the focus's departures happen at once.
        model().panels().delay = [](QObject*, std::chrono::milliseconds, std::function<void()> action) { action(); };
        model().changeFocus().setScheduler([](double, std::function<void()> work) { work(); });
    }

    // Builds the view on its first use, so a test may prepare the model before any widget exists.
    // The width of 290 is the one the expanded panel has as well. Later calls return the same
    // view, so a test sees how it reacts to changes rather than how it starts.
    InspectorView& view() {
        if (!view_) {
            view_ = std::make_unique<InspectorView>(model());
            view_->resize(290, 700);
            view_->show();
        }
        return *view_;
    }
    /// Lets the view take in what the model announced.
    void settle() { QCoreApplication::processEvents(); }

    // Gives the model two snapshots to compare. The root goes from 1,000 to 5,000 bytes and Music
    // from 500 to 4,000, which is a growth of 3,500. Gone appears only in the later snapshot, with
    // 10 bytes.
    void compare() {
        using namespace sablemere::analysisfixture;
        Options options;
        // The root path must match the path of the tree on screen. Joined with "Music" it gives
        // "/test/Music", the place that the hover tests expect.
        options.rootPath = "/test";
        const auto before = snapshot({{"", 1'000}, {"Music", 500}}, at(sablemere::Date{700'000'000}, options));
        // Gone has no row in inspectedTree(), so it stands for a place that changed but can't be
        // opened in the tree.
        const auto after = snapshot({{"", 5'000}, {"Music", 4'000}, {"Gone", 10}}, at(sablemere::Date{800'000'000}, options));
        model().setHistoryChanges(HistoryChanges{std::make_shared<const sablemere::SnapshotComparison>(before, after)});
    }

    // Declared in the derived fixture, so it is destroyed before the base part that supplies
    // model().
    std::unique_ptr<InspectorView> view_;
};

// Walks through the inspector's sources in turn: the open folder when nothing is selected, then
// one selected item, then a set of items, and back to one.
TEST_F(InspectorViewTest, FollowsTheFolderOnScreenTheSelectionAndSeveralItems) {
    model().navigator().open(music);
    settle();
    EXPECT_EQ(view().titleLabel()->text(), "Music");
    EXPECT_TRUE(view().factsLabel()->text().startsWith("Current folder · Folder"));
    // The open folder is already on screen, so there is nothing to open. isVisibleTo asks whether
    // the button would show if the view did, whatever the state of the window.
    EXPECT_FALSE(view().details()->openButton()->isVisibleTo(&view()));

    model().navigator().setSelection(songA);
    settle();
    EXPECT_EQ(view().titleLabel()->text(), "a.mp3");
    EXPECT_FALSE(view().factsLabel()->text().contains("Current folder"));
    // The share is of the whole tree, not of the enclosing folder: 3,000 of 4,700 bytes is 63.8%,
    // while 3,000 of Music's 4,000 would read 75%.
    EXPECT_EQ(view().captionLabel()->text(), "63.8% of “”");

    model().navigator().setSelectedItems({songA, songB});
    settle();
    ASSERT_TRUE(view().showsSeveralItems());
    EXPECT_EQ(view().severalItems()->content().title, "2 Items");
    EXPECT_EQ(view().severalItems()->content().place, "in “Music”");
    EXPECT_EQ(view().severalItems()->revealButton()->text(), "Show 2 Items in File Manager");

    // A set of one item counts as a single item, so the view must leave its several-items form and
    // show b.mp3 with the ordinary title.
    model().navigator().setSelectedItems({songB});
    model().navigator().setSelection(songB);
    settle();
    EXPECT_FALSE(view().showsSeveralItems());
    EXPECT_EQ(view().titleLabel()->text(), "b.mp3");
}

TEST_F(InspectorViewTest, PartTitlesListTheLargestFoldersOfTheirGroupAndTheSearchSelectionIsShown) {
    // The composition rows come from a content map, which the fixture doesn't set, so the test
    // makes one from the tree on screen.
    model().setContent(std::make_shared<const sablemere::ContentMap>(*model().tree()));
    model().navigator().open(music);
    settle();
    ASSERT_GT(view().contentList()->rowCount(), 0);
    QPushButton* title = view().contentList()->titleButton(0);
    EXPECT_TRUE(title->isEnabled());
    // Copied before the click, so that the comparison below doesn't depend on what the view holds
    // once the search is open.
    const auto group = view().content()->content->rows[0].part.group;
    title->click();
    ASSERT_NE(model().folderSearch(), nullptr);
    EXPECT_EQ(model().folderSearch()->lens(), FolderSearchSession::Lens::ofGroup(group));
    EXPECT_EQ(model().folderSearch()->scope(), music);

    // The search's selection is what the inspector shows, until the search closes.
    model().selectFolderSearchResult(deep);
    settle();
    // Deep lies outside Music, the folder still open in the navigator, so this title can only come
    // from the search.
    EXPECT_EQ(view().titleLabel()->text(), "Deep");
    model().closeFolderSearch();
    settle();
    EXPECT_EQ(view().titleLabel()->text(), "Music");

    // With the disk list in front no search can open: the titles are disabled.
    model().setShowsDiskList(true);
    settle();
    // The button is fetched again instead of reusing the earlier pointer, because the list may
    // have rebuilt its rows since then.
    EXPECT_FALSE(view().contentList()->titleButton(0)->isEnabled());
}

// The name holds both a tag and an ampersand. A QLabel left to detect its format could render the
// tag as bold text, and a button could take the ampersand for a mnemonic, so the title is plain
// text and the button's text leaves the name out.
TEST_F(InspectorViewTest, NamesFromDiskAreShownAsWritten) {
    model().navigator().setSelection(hostile);
    settle();
    EXPECT_EQ(view().titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view().titleLabel()->text(), "<b>bold</b> & co");
    EXPECT_EQ(view().details()->openButton()->text(), "Open");
    EXPECT_EQ(view().details()->rowValue("Path"), "/test/<b>bold</b> & co");
}

TEST_F(InspectorViewTest, PathGlyphCopiesThePathAndMarksIt) {
    std::vector<std::string> copied;
    // Replaces the model's clipboard hook, so the test records the text and leaves the desktop's
    // clipboard alone.
    model().copyToClipboard = [&](const std::string& text) { copied.push_back(text); };
    model().navigator().setSelection(songA);
    settle();
    CopyPathSymbol& glyph = view().details()->copyButton()->symbol();
    QTest::mouseClick(&glyph, Qt::LeftButton);
    // Comparing the whole vector also proves that one click copies exactly once.
    EXPECT_EQ(copied, std::vector<std::string>{"/test/Music/a.mp3"});
    EXPECT_TRUE(glyph.isCopied());
    // Another item's path is not the one copied.
    model().navigator().setSelection(songB);
    settle();
    EXPECT_FALSE(view().details()->copyButton()->symbol().isCopied());
}

// The scroll position belongs to the item shown: a refresh of that item keeps it and a change of
// item resets it.
TEST_F(InspectorViewTest, SameItemKeepsItsScrollAndAnotherStartsAtTheTop) {
    compare();
    model().navigator().setSelection(music);
    // The low height, together with the change section that compare() brings, makes the content
    // taller than the view.
    view().resize(290, 200);
    settle();
    QScrollBar* bar = view().scrollArea()->verticalScrollBar();
    // A scroll bar clamps its value to its maximum, so without this room setValue(40) would store
    // less and the later check would compare the wrong number.
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);

    // A new tree of the same scan, as a preview brings it: the same item, so the same place.
    show(inspectedTree(3'500));
    // The selection is made again on the new tree. Music keeps its row there, while its size has
    // grown by 500 bytes.
    model().navigator().setSelection(music);
    settle();
    EXPECT_EQ(view().titleLabel()->text(), "Music");
    EXPECT_EQ(bar->value(), 40);

    model().navigator().setSelection(deep);
    settle();
    EXPECT_EQ(bar->value(), 0);
}

// A NodeID is just a row in one tree, so a button that kept the old number across a replacement
// would act on the wrong item or on none.
TEST_F(InspectorViewTest, ButtonsActOnTheItemInTheTreeOnScreenNow) {
    model().navigator().setSelection(deep);
    settle();
    ASSERT_TRUE(view().details()->openButton()->isVisibleTo(&view()));
    // The tree is replaced before the click, with Deep at another row: the button finds it by its path.
    show(makeTree({folder(-1, "test"), folder(0, "Deep"), file(1, "x", 200), folder(0, "Music")}));
    // There is no settle() between the new tree and the click, so the button is pressed before the
    // view has had its turn to catch up. Deep was row 6 and is now row 1, in a tree of four rows
    // where 6 doesn't exist.
    QTest::mouseClick(view().details()->openButton(), Qt::LeftButton);
    EXPECT_EQ(model().navigator().currentRoot(), NodeID{1});

    // Gone from the new tree: nothing happens.
    model().navigator().setRoot(NodeID::root);
    // Row 3 of the present tree is Music. The next tree holds only the file f, so Music's path
    // leads nowhere there.
    model().navigator().setSelection(NodeID{3});
    settle();
    show(makeTree({folder(-1, "test"), file(0, "f", 1)}));
    QTest::mouseClick(view().details()->openButton(), Qt::LeftButton);
    EXPECT_EQ(model().navigator().currentRoot(), NodeID::root);
}

// With nothing selected the inspector shows the root folder, so the section covers the whole
// comparison and the label's focus path is "/test".
TEST_F(InspectorViewTest, ChangeSectionHoversAndShowsTheChanges) {
    compare();
    settle();
    InspectorSection* section = view().section(Section::changes);
    ASSERT_TRUE(section->isVisibleTo(&view()));
    EXPECT_TRUE(section->title().startsWith("Since "));
    InspectorChanges* changes = view().changes();
    ASSERT_EQ(changes->growthRowCount(), 2);
    // Music has an item in the tree and can be opened. The second row's button is disabled because
    // its place, Gone, isn't in the tree.
    EXPECT_TRUE(changes->growthButton(0)->isEnabled());
    EXPECT_FALSE(changes->growthButton(1)->isEnabled());
    // The button's face is the place's label: its short name over where it lies, and its change.
    EXPECT_EQ(changes->growthLabel(0)->title().fullText(), "Music");
    EXPECT_EQ(changes->growthLabel(0)->location().fullText(), "/test");
    EXPECT_TRUE(changes->growthButton(0)->accessibleName().startsWith("Music  ")) << "the button is named for it";

    // The rows react to HoverEnter and HoverLeave, which differ from the Enter and Leave events
    // that hover() sends.
    QEvent enter(QEvent::HoverEnter);
    QCoreApplication::sendEvent(changes->growthRow(0), &enter);
    EXPECT_EQ(model().hoveredGrowthPlace(), "/test/Music");
    settle();
    EXPECT_TRUE(view().changes()->growthCopy(0)->symbol().isRevealed());
    // Leaving another row leaves this row's place alone.
    QEvent leaveOther(QEvent::HoverLeave);
    // When the pointer moves between rows, the old row's leave may arrive after the new row's
    // enter. A leave that cleared the place without checking whose it is would wipe out the new
    // hover.
    QCoreApplication::sendEvent(changes->growthRow(1), &leaveOther);
    EXPECT_EQ(model().hoveredGrowthPlace(), "/test/Music");
    QEvent leave(QEvent::HoverLeave);
    QCoreApplication::sendEvent(changes->growthRow(0), &leave);
    EXPECT_EQ(model().hoveredGrowthPlace(), std::nullopt);

    hover(changes->label(), true);
    EXPECT_EQ(model().changeFocusPath(), "/test");
    hover(changes->label(), false);
    // The focus is gone at once only because the fixture's scheduler runs its work immediately.
    EXPECT_EQ(model().changeFocusPath(), std::nullopt);

    QTest::mouseClick(changes->showChangesButton(), Qt::LeftButton);
    EXPECT_TRUE(model().showsChanges());
    settle();
    // Once the changes are on show the button has nothing left to do, so it is disabled.
    EXPECT_FALSE(view().changes()->showChangesButton()->isEnabled());
}

// Adds a panel inside a host widget of 900 by 600 to the fixture. The window width that decides
// between folded and pinned is told to PanelLayout separately, so a test can change it without
// resizing the host.
class InspectorPanelTest : public InspectorViewTest {
protected:
    InspectorPanel& panel() {
        if (!panel_) {
            host_ = std::make_unique<QWidget>();
            host_->resize(900, 600);
            // The host owns the panel as its Qt parent. The plain pointer must not be deleted, and
            // it is valid only as long as host_ lives.
            panel_ = new InspectorPanel(model(), host_.get());
            host_->show();
        }
        return *panel_;
    }
    PanelLayout& panels() { return model().panels(); }

    std::unique_ptr<QWidget> host_;
    InspectorPanel* panel_ = nullptr;
};

TEST_F(InspectorPanelTest, FoldsToItsRailAndOpensOverTheContentOnHover) {
    // Pinned by default, in a window too narrow for the pinned column: folded.
    ASSERT_TRUE(panels().state(PanelLayout::Side::inspector).isPinned);
    // The pin is a wish that outlives a narrow window: the state stays pinned while the panel
    // folds, and widening the window brings the panel back without another press.
    panels().setWindowContentWidth(900);
    EXPECT_FALSE(panel().isExpanded());
    // The folded rail is 64 wide and sits against the host's right edge, so it starts at x = 836.
    EXPECT_EQ(panel().geometry(), QRect(900 - 64, 0, 64, 600));
    EXPECT_EQ(panel().accessibleName(), "Inspector");

    hover(&panel(), true);
    ASSERT_TRUE(panel().isExpanded());
    // isExpanded() changes as soon as the panel starts to open, but the geometry follows an
    // animation. Finishing it here makes the next check independent of time: 290 wide from x =
    // 610.
    panel().finishAnimation();
    EXPECT_EQ(panel().geometry(), QRect(900 - 290, 0, 290, 600));
    // Over the content: the shadow shows.
    EXPECT_TRUE(panel().castsShadow());
    hover(&panel(), false);
    EXPECT_FALSE(panel().isExpanded());
    EXPECT_FALSE(panel().castsShadow());

    // Wide enough: beside the content, without a shadow.
    panels().setWindowContentWidth(1400);
    EXPECT_TRUE(panel().isExpanded());
    EXPECT_FALSE(panel().castsShadow());
    EXPECT_EQ(panel().pinButton()->toolTip(), ItemStyle::plainToolTip(std::string("Let the inspector fold (Ctrl+Alt+I)")));
    // In a wide window the pin alone decides. Releasing it folds the panel, since the pointer has
    // left, and pressing it again opens the panel.
    panel().pinButton()->click();
    EXPECT_FALSE(panels().state(PanelLayout::Side::inspector).isPinned);
    EXPECT_FALSE(panel().isExpanded());
    EXPECT_EQ(panel().pinButton()->toolTip(), ItemStyle::plainToolTip(std::string("Keep the inspector open (Ctrl+Alt+I)")));
    panel().pinButton()->click();
    EXPECT_TRUE(panels().state(PanelLayout::Side::inspector).isPinned);
    EXPECT_TRUE(panel().isExpanded());
}

TEST_F(InspectorPanelTest, PinWidensTheWindowOnlyInTheFullLayoutWithASource) {
    std::vector<double> asked;
    // Stands in for the window: it records the width asked for and answers false, meaning that the
    // window could not grow.
    panels().widenWindow = [&](double width) {
        asked.push_back(width);
        return false;
    };
    // Pinned, but the window is too narrow: each press pins again and may ask the window to grow.
    panels().setWindowContentWidth(900);
    panel().pinButton()->click();
    EXPECT_TRUE(asked.empty()) << "no source open";
    model().setSource(folderSource(path("home/ann")));
    panel().pinButton()->click();
    // Exactly one request in total: the press without a source added none, and the press with one
    // asked for inspectorAloneWidth.
    EXPECT_EQ(asked, std::vector<double>{PanelLayout::inspectorAloneWidth});
    // The window could not grow, so the panel is held open over the content; the next press lets it fold.
    EXPECT_TRUE(panel().isExpanded());
    EXPECT_TRUE(panel().castsShadow());
    panel().pinButton()->click();
    EXPECT_FALSE(panels().state(PanelLayout::Side::inspector).isPinned);
    // Emptied so that the check below sees only what the compact layout asks for. The press above
    // released the pin, so the next one sets it again.
    asked.clear();
    model().setPrefersCompactLayout(true);
    panel().pinButton()->click();
    EXPECT_TRUE(panels().state(PanelLayout::Side::inspector).isPinned);
    EXPECT_TRUE(asked.empty()) << "compact layout";
}

// The column is a placeholder in the row, while the panel it makes is a child of the content
// itself. That is how the panel can spread over its neighbour without the layout moving.
TEST_F(InspectorPanelTest, ColumnKeepsRoomForThePanelBesideTheContent) {
    QWidget content;
    auto* row = new QHBoxLayout(&content);
    // The stretch gives the filler all spare width, so the column's width is its own and can be
    // compared with the panel's.
    row->addWidget(new QWidget(&content), 1);
    auto* column = new InspectorColumn(model());
    // The column was made without a parent. Adding it to the layout makes content its parent and
    // owner.
    row->addWidget(column);
    content.resize(1000, 600);
    content.show();
    ASSERT_TRUE(column->panel());
    EXPECT_EQ(column->panel()->parentWidget(), &content);
    // A result without an open source: no panel and no room.
    EXPECT_EQ(column->reservedWidth(), 0);
    EXPECT_FALSE(column->panel()->isVisible());

    model().setSource(folderSource(path("home/ann")));
    panels().setWindowContentWidth(900);
    EXPECT_TRUE(column->panel()->isVisible());
    EXPECT_EQ(column->reservedWidth(), 64);
    // Opened over the content by hover: the content keeps only the rail's room.
    panels().setHovering(PanelLayout::Side::inspector, true);
    EXPECT_TRUE(column->panel()->isExpanded());
    EXPECT_EQ(column->reservedWidth(), 64);
    panels().setHovering(PanelLayout::Side::inspector, false);
    panels().setWindowContentWidth(1400);
    // reservedWidth() gives the final room at once, while the column's actual width follows the
    // panel's animation until it ends.
    EXPECT_EQ(column->reservedWidth(), 290);
    // The room opens with the panel rather than at once.
    EXPECT_EQ(column->width(), column->panel()->shownWidth());
    column->panel()->finishAnimation();
    EXPECT_EQ(column->width(), 290);

    // The compact layout has no panels: neither room nor the rail over the map's edge.
    model().setPrefersCompactLayout(true);
    EXPECT_EQ(column->reservedWidth(), 0);
    EXPECT_FALSE(column->panel()->isVisible());
    model().setPrefersCompactLayout(false);
    EXPECT_TRUE(column->panel()->isVisible());

    model().setShowsDiskList(true);
    EXPECT_EQ(column->reservedWidth(), 0);
    EXPECT_FALSE(column->panel()->isVisible());
}

// The rail is refreshed by hand after most changes, so the checks don't wait for the event loop.
TEST_F(InspectorPanelTest, RailShowsTheItemItsChangeAndSeveralItems) {
    compare();
    model().navigator().setSelection(songA);
    settle();
    InspectorRail* rail = panel().rail();
    rail->refresh();
    // The comparison has no entry for a.mp3, so there is no change to put on the badge. Music has
    // one, and its badge appears below.
    EXPECT_FALSE(rail->badge()->isVisibleTo(rail));
    EXPECT_FALSE(rail->bar()->isVisibleTo(rail));
    EXPECT_EQ(rail->sizeLabel()->text(), "3.00 KB");

    model().navigator().setSelection(music);
    rail->refresh();
    ASSERT_TRUE(rail->badge()->isVisibleTo(rail));
    hover(rail->badge(), true);
    EXPECT_EQ(model().changeFocusPath(), "/test/Music");
    hover(rail->badge(), false);
    EXPECT_EQ(model().changeFocusPath(), std::nullopt);

    std::set<NodeID> twelve;
    std::vector<Row> rows{folder(-1, "test")};
    // The root takes row 0, so the twelve files become nodes 1 to 12, the range that the second
    // loop selects. At 1,000 bytes each they total 12,000, shown as 12.0 KB in decimal units.
    for (int i = 0; i < 12; ++i) rows.push_back(file(0, "f" + std::to_string(i), 1'000));
    show(makeTree(rows));
    for (int i = 1; i <= 12; ++i) twelve.insert(NodeID{i});
    model().navigator().setSelectedItems(twelve);
    rail->refresh();
    ASSERT_TRUE(rail->showsSeveralItems());
    EXPECT_EQ(rail->countLabel()->text(), "12 items");
    EXPECT_EQ(rail->totalLabel()->text(), "12.0 KB");
}

}  // namespace
}  // namespace ferrowind
