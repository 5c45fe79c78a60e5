/*
 * Drives a real ContentView over the fixture's model and checks what a user would see: panel
 * geometry, the page in front, the rescan notice, the clear-history alert and the access sheet.
 * The tests mostly change the model, run the event loop so that the view can catch up, and then
 * read the widgets. The view is made on first use, so a test can prepare the model's source,
 * result or history before the window shows. The access tests build on the same fixture and record
 * requests for an open panel instead of opening one.
 */
#include "Ferrowind/Shell/Views/ContentView.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Shell/Views/AlertPresenter.hpp"
#include "Ferrowind/Results/Views/ResultView.hpp"
#include "Ferrowind/Results/Views/RescanNotice.hpp"
#include "Ferrowind/Results/Views/ScanProgressLine.hpp"
#include "Ferrowind/Map/Views/ChartPane.hpp"
#include "Ferrowind/Map/Views/HoverCard.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include <QPushButton>
#include "Ferrowind/Shell/Views/ScanProgressView.hpp"
#include "Ferrowind/Shell/Views/StartView.hpp"
#include "Ferrowind/Sources/Views/AccessSheet.hpp"
#include "Ferrowind/Sources/Views/AccessSheetPresenter.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "tests/Ferrowind/Results/Views/ResultViewTestSupport.hpp"

namespace ferrowind {
namespace {

using Side = PanelLayout::Side;

// Holds the view and the source that a test opened. Both are released in TearDown, while the base
// fixture and its model still exist.
class ContentViewTest : public resulttest::ResultViewTest {
protected:
    // Builds and shows the view on the first call and returns the same one afterwards, so anything
    // set on the model before that call is already in place when the window appears. The size
    // matters: the geometry checks count on 1320 by 800.
    ContentView& view() {
        if (!view_) {
            view_ = std::make_unique<ContentView>(model(), ContentView::Actions{});
            view_->resize(1320, 800);
            view_->show();
        }
        return *view_;
    }
    // Brings the model to a source with a result, which the inspector and the rescan notice need;
    // with a source alone the view stays on the progress page.
    void openResult() {
        source = folderSource(path("test"));
        model().setSource(source);
        using sablemere::handmade::file;
        using sablemere::handmade::folder;
        show(sablemere::handmade::makeTree({folder(-1, "test"), file(0, "f", 10)}));
    }
    /// A panel that keeps the width it was given, as the real ones decide theirs.
    static QWidget* panel(int width) {
        auto* widget = new QWidget;
        widget->setFixedWidth(width);
        return widget;
    }
    // Gives an empty rectangle for a hidden widget, so a geometry check also fails when the panel
    // has the right geometry but is not showing.
    static QRect placed(QWidget* widget) { return widget->isVisible() ? widget->geometry() : QRect(); }
    // The view goes first, while the source and the model behind it are still alive. The source is
    // null in tests that open no folder.
    void TearDown() override {
        view_.reset();
        if (source) source->stopAccessing();
    }

    std::shared_ptr<ScanSource> source;
    // Filled by view(), or directly by a test that needs its own Actions.
    std::unique_ptr<ContentView> view_;
};

TEST_F(ContentViewTest, PanelsLieOverTheEdgesAndTheContentKeepsTheirRestingWidthFree) {
    openResult();
    QWidget* sidebar = panel(248);
    // 120 is neither of the inspector's band widths (290 or 64), so the checks can tell the
    // panel's own width from the space kept free for it.
    QWidget* inspector = panel(120);
    view().setSidebar(sidebar);
    view().setInspector(inspector);
    QApplication::processEvents();
    EXPECT_EQ(placed(sidebar), QRect(0, 0, 248, 800));
    EXPECT_EQ(placed(inspector), QRect(1320 - 120, 0, 120, 800));
    // A band is the panel's full width if it fits pinned, otherwise 64. With both pinned the
    // result is 1320 - 248 - 290 = 782 wide and starts at x = 248; with neither it is 1192 wide
    // and starts at 64.
    const int sidebarBand = model().panels().fitsPinned(Side::sidebar) ? 248 : 64;
    const int inspectorBand = model().panels().fitsPinned(Side::inspector) ? 290 : 64;
    EXPECT_EQ(view().resultView().width(), 1320 - sidebarBand - inspectorBand);
    EXPECT_EQ(view().resultView().mapTo(&view(), QPoint()).x(), sidebarBand);

    // A panel that widens itself (opened by hovering) covers the content and keeps to its edge.
    inspector->setFixedWidth(290);
    // Nothing is called on the view here: it has to notice the new width itself and move the panel
    // from x = 1200 to x = 1030, so that the right edge stays at 1320.
    QApplication::processEvents();
    EXPECT_EQ(placed(inspector), QRect(1320 - 290, 0, 290, 800));
    EXPECT_EQ(view().resultView().width(), 1320 - sidebarBand - inspectorBand);

    // Compact, or the disk list in front: no panels and no bands.
    model().setPrefersCompactLayout(true);
    QApplication::processEvents();
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_FALSE(inspector->isVisible());
    model().setPrefersCompactLayout(false);
    // The result stays on the model behind the disk list, so putting the list away brings both
    // panels back without another scan.
    model().setShowsDiskList(true);
    QApplication::processEvents();
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_EQ(view().startView().width(), view().width());
    model().setShowsDiskList(false);
    QApplication::processEvents();
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_TRUE(inspector->isVisible());
}

TEST_F(ContentViewTest, TheInspectorOnlyBesideAResult) {
    // A source without a result means the progress page, where the sidebar stays and the inspector
    // does not.
    source = folderSource(path("test"));
    model().setSource(source);
    QWidget* sidebar = panel(64);
    QWidget* inspector = panel(64);
    view().setSidebar(sidebar);
    view().setInspector(inspector);
    QApplication::processEvents();
    ASSERT_EQ(view().currentPage(), ContentView::Page::progress);
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_FALSE(inspector->isVisible());
    // Replacing a panel deletes the one before; none takes it away.
    QPointer<QWidget> old(sidebar);
    view().setSidebar(nullptr);
    // Outside a running event loop, processEvents() leaves deleteLater() deletions pending, so
    // they are sent explicitly before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    QApplication::processEvents();
    // Without a sidebar there is no band for it either, so the content starts at the left edge.
    EXPECT_EQ(view().progressView().mapTo(&view(), QPoint()).x(), 0);
}

TEST_F(ContentViewTest, ShowingTheWindowListsTheDisksBeforeBuildingTheirTimelines) {
    // A store that holds readings of the startup disk, handed over before any disk was listed, as at launch.
    auto store = std::make_shared<sablemere::HistoryStore>(root.path() / "History", sablemere::Calendar::utc(),
                                                           sablemere::HistoryStore::defaultSizeLimit,
                                                           [c = clock] { return c->now(); });
    // Made from the machine's environment and not through the model, whose disks must still be
    // unlisted; only its history key is needed, to file the readings under.
    const VolumeEntry disk = VolumeEntry::mounted(machine.environment()).front();
    // Five readings a day apart, oldest first, on the same clock the store uses: 404 four days
    // ago, down to 400 now.
    for (int d = 4; d >= 0; --d) {
        const auto date = clock->now().addingSeconds(-d * 86400.0);
        ASSERT_TRUE(store->record(sablemere::VolumeMeasurement{date, 1000, 400 + d, std::nullopt}, disk.historyKey()));
    }
    model().setHistory(store);
    // The timelines are built first, while no disk is listed yet; the favourites' sizes list the disks after.
    model().connectHistory();
    ASSERT_TRUE(model().volumeTimelines().empty()) << "no disk listed yet, so no timeline";

    // The first call shows the window, and that alone has to list the disks and then build their
    // timelines. In the other order the timelines would stay empty, as they did after
    // connectHistory().
    view();
    ASSERT_FALSE(model().disks().volumes().empty());
    ASSERT_TRUE(model().volumeTimelines().contains("/"));
    EXPECT_TRUE(model().volumeTimelines().at("/").hasEnoughPoints());
}

TEST_F(ContentViewTest, TheCompactMapShowsTheRescanAndItsStopInPlaceOfTheHoverCard) {
    openResult();
    model().setPrefersCompactLayout(true);
    view().resize(460, 620);
    QApplication::processEvents();
    ChartPane& chart = view().chartPane();
    RescanNotice& notice = chart.rescanNotice();
    EXPECT_FALSE(notice.isVisible()) << "no rescan yet";
    EXPECT_TRUE(chart.hoverCard().isVisible());

    // A rescan keeps the previous result in place, so the map stays in front and only gains a
    // notice.
    model().startScan();
    QApplication::processEvents();
    ASSERT_EQ(model().resultState()->notice, ResultState::Notice::rescanning());
    EXPECT_TRUE(notice.isVisible());
    EXPECT_FALSE(chart.hoverCard().isVisible());
    EXPECT_TRUE(notice.text().startsWith(QStringLiteral("Showing previous data from "))) << notice.text().toStdString();
    EXPECT_TRUE(notice.text().endsWith(QStringLiteral(". Rescanning\u2026")));
    EXPECT_TRUE(notice.progressLine().isVisible());
    EXPECT_EQ(notice.height(), ChartPane::detailSlotHeight) << "the notice fills the slot";
    ASSERT_TRUE(notice.stopButton().isVisible());
    EXPECT_EQ(notice.stopButton().text(), QStringLiteral("Stop"));
    EXPECT_TRUE(notice.stopButton().isEnabled());

    // Hovering a segment brings the hover card back; leaving the map brings the notice again.
    model().setPointerOnMap(true);
    model().setDetailHover(HoverTarget::center());
    QApplication::processEvents();
    EXPECT_FALSE(notice.isVisible());
    EXPECT_TRUE(chart.hoverCard().isVisible());
    model().setPointerOnMap(false);
    model().setDetailHover(std::nullopt);
    QApplication::processEvents();
    EXPECT_TRUE(notice.isVisible());

    // The full layout has the notice above the list instead.
    model().setPrefersCompactLayout(false);
    QApplication::processEvents();
    EXPECT_FALSE(notice.isVisible());
    model().setPrefersCompactLayout(true);
    QApplication::processEvents();
    ASSERT_TRUE(notice.isVisible());

    notice.stopButton().click();
    // Stopping is a request: the scan object is still there, marked as stopping. The button
    // follows at once, without a turn of the event loop, and is disabled against a second click.
    ASSERT_TRUE(model().scan());
    EXPECT_TRUE(model().scan()->isStopping());
    EXPECT_EQ(notice.stopButton().text(), QStringLiteral("Stopping\u2026"));
    EXPECT_FALSE(notice.stopButton().isEnabled());
}

TEST_F(ContentViewTest, OnlyChoosingClearHistoryClearsItNeitherReturnNorEscape) {
    int cleared = 0;
    ContentView::Actions actions;
    actions.clearHistory = [&cleared] { ++cleared; };
    // Set before any call to view(), which would otherwise create a view with empty Actions.
    view_ = std::make_unique<ContentView>(model(), std::move(actions));
    view_->resize(1320, 800);
    view_->show();
    // Asks through the model, so the view itself has to present the alert. It is called again for
    // each key, because every key is expected to dismiss the box.
    const auto ask = [this]() -> QMessageBox* {
        model().askToClearHistory();
        QApplication::processEvents();
        return view_->alerts().box();
    };
    // Each key goes where a user's key would: to the box's focused button.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        QMessageBox* box = ask();
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
        // focusWidget() is null while no child has taken the focus; the key then goes to the box
        // itself.
        QWidget* focused = box->focusWidget() != nullptr ? box->focusWidget() : box;
        QTest::keyClick(focused, key);
        QApplication::processEvents();
        EXPECT_EQ(cleared, 0) << "key " << key;
        EXPECT_FALSE(model().alert()) << "key " << key;
    }
    QMessageBox* box = ask();
    ASSERT_NE(box, nullptr);
    QAbstractButton* clear = nullptr;
    // Found by its text, since the default button is Cancel and no key may lead here.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("Clear History")) clear = button;
    }
    ASSERT_NE(clear, nullptr);
    clear->click();
    QApplication::processEvents();
    // The count was still 0 after the four keys, so 1 means that this click ran the action, and
    // ran it once.
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(model().alert());
}

// Adds a recorder in place of the model's open panel. It never calls the completion, so a request
// leaves its message in panels and goes no further.
class AccessSheetFlow : public ContentViewTest {
protected:
    // Ends with the sheet visible and a confirmation pending, so that a test which later finds
    // them gone knows they were dropped and not missing from the start.
    void explain() {
        model().runOpenPanel = [this](const OpenPanelRequest& request, OpenPanelCompletion) {
            panels.push_back(request.message);
        };
        view();
        model().explainAccess(testing::volumeEntry("/media/ann/Backup", "Backup"));
        ASSERT_NE(view().accessSheet().sheet(), nullptr);
        ASSERT_TRUE(view().accessSheet().sheet()->isVisible());
        ASSERT_TRUE(model().pendingConfirmation());
    }
    // Messages of the open panels asked for, in order; empty means that no panel was requested.
    std::vector<std::string> panels;
};

TEST_F(AccessSheetFlow, ContinueAsksForAccessOnlyAfterTheSheetHasClosed) {
    explain();
    AccessSheet* sheet = view().accessSheet().sheet();
    sheet->accept();
    EXPECT_FALSE(model().accessRequest());
    EXPECT_TRUE(panels.empty()) << "not while the sheet is still going";
    // The panel is requested during this turn of the event loop, after the sheet has closed.
    // Comparing the whole vector also shows that it is requested only once.
    QApplication::processEvents();
    EXPECT_EQ(panels, std::vector<std::string>{"Click Scan to let Ferrowind read “Backup”."});
    EXPECT_FALSE(model().pendingConfirmation());
    EXPECT_FALSE(model().accessRequestProceeds);
}

TEST_F(AccessSheetFlow, CancelEscapeOrAWithdrawnRequestDropThePendingConfirmation) {
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three would have different types and the braced list could not be deduced.
    for (const auto close : {+[](AppModel&, AccessSheet& sheet) { sheet.reject(); },
                             +[](AppModel&, AccessSheet& sheet) { sheet.close(); },
                             +[](AppModel& model, AccessSheet&) { model.setAccessRequest(std::nullopt); }}) {
        // Every round uses the same view and model, so each way of closing also has to leave them
        // ready for the next sheet.
        explain();
        close(model(), *view().accessSheet().sheet());
        QApplication::processEvents();
        EXPECT_EQ(view().accessSheet().sheet(), nullptr);
        EXPECT_FALSE(model().pendingConfirmation());
        EXPECT_FALSE(model().accessRequest());
        EXPECT_TRUE(panels.empty());
    }
}

}  // namespace
}  // namespace ferrowind
