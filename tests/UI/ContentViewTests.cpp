/*
 * Checks what ContentView puts on screen for a model's state: the page in the middle, the panels
 * at both edges and the sheet that explains access. The tests change the model or hand over plain
 * widgets as panels, let Qt process its events, and then read geometry and visibility. Those
 * numbers rest on the fixed size of 1320 by 800 that the view gets when first asked for. A second
 * fixture adds the path from an access explanation to the open panel, which is replaced by a
 * recorder.
 */
#include "Ferrowind/Shell/ContentView.hpp"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include "App/FakeMachine.hpp"
#include "Ferrowind/Model/PanelLayout.hpp"
#include "Ferrowind/Results/ResultView.hpp"
#include "Ferrowind/Shell/ScanProgressView.hpp"
#include "Ferrowind/Shell/StartView.hpp"
#include "Ferrowind/Shell/AccessSheet.hpp"
#include "Ferrowind/Shell/AccessSheetPresenter.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Maps/HandMadeTree.hpp"
#include "ResultViewTestSupport.hpp"

namespace ferrowind {
namespace {

using Side = PanelLayout::Side;

class ContentViewTest : public resulttest::ResultViewTest {
protected:
    ContentView& view() {
        // Built at the first call, so a test can set the model's source or callbacks before the
        // view exists. Later calls return the same view.
        if (!view_) {
            view_ = std::make_unique<ContentView>(model(), ContentView::Actions{});
            view_->resize(1320, 800);
            view_->show();
        }
        return *view_;
    }
    // The source is kept in the fixture so that TearDown can end its access.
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
    // A hidden widget keeps its old geometry, so it is answered as an empty rectangle and cannot
    // pass for a placed one.
    static QRect placed(QWidget* widget) { return widget->isVisible() ? widget->geometry() : QRect(); }
    void TearDown() override {
        // The view goes first, while the model and the source it shows are still there.
        view_.reset();
        if (source) source->stopAccessing();
    }

    std::shared_ptr<ScanSource> source;
    std::unique_ptr<ContentView> view_;
};

TEST_F(ContentViewTest, PanelsLieOverTheEdgesAndTheContentKeepsTheirRestingWidthFree) {
    openResult();
    QWidget* sidebar = panel(248);
    QWidget* inspector = panel(120);
    view().setSidebar(sidebar);
    view().setInspector(inspector);
    QApplication::processEvents();
    EXPECT_EQ(placed(sidebar), QRect(0, 0, 248, 800));
    EXPECT_EQ(placed(inspector), QRect(1320 - 120, 0, 120, 800));
    // The content keeps free the full width of a side that fits pinned, else 64. With both pinned
    // it is 1320 - 248 - 290 = 782 wide, with neither 1192. The inspector's 290 holds although the
    // panel is only 120 wide here.
    const int sidebarBand = model().panels().fitsPinned(Side::sidebar) ? 248 : 64;
    const int inspectorBand = model().panels().fitsPinned(Side::inspector) ? 290 : 64;
    EXPECT_EQ(view().resultView().width(), 1320 - sidebarBand - inspectorBand);
    EXPECT_EQ(view().resultView().mapTo(&view(), QPoint()).x(), sidebarBand);

    // A panel that widens itself (opened by hovering) covers the content and keeps to its edge.
    inspector->setFixedWidth(290);
    // The panel's left edge moves from 1200 to 1030 while the content's width stays the same.
    QApplication::processEvents();
    EXPECT_EQ(placed(inspector), QRect(1320 - 290, 0, 290, 800));
    EXPECT_EQ(view().resultView().width(), 1320 - sidebarBand - inspectorBand);

    // Compact, or the disk list in front: no panels and no bands.
    model().setPrefersCompactLayout(true);
    QApplication::processEvents();
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_FALSE(inspector->isVisible());
    model().setPrefersCompactLayout(false);
    // Compact is switched off first, so the disk list alone must hide the panels.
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
    // Processing events does not carry out deferred deletions here, so they are sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    QApplication::processEvents();
    // With the sidebar gone its band must go too, so the page starts at the left edge.
    EXPECT_EQ(view().progressView().mapTo(&view(), QPoint()).x(), 0);
}

class AccessSheetFlow : public ContentViewTest {
protected:
    void explain() {
        // Records the message and never calls the completion, so the flow ends at the open panel.
        model().runOpenPanel = [this](const OpenPanelRequest& request, OpenPanelCompletion) {
            panels.push_back(request.message);
        };
        view();
        model().explainAccess(testing::volumeEntry("/media/ann/Backup", "Backup"));
        ASSERT_NE(view().accessSheet().sheet(), nullptr);
        ASSERT_TRUE(view().accessSheet().sheet()->isVisible());
        ASSERT_TRUE(model().pendingConfirmation());
    }
    std::vector<std::string> panels;
};

TEST_F(AccessSheetFlow, ContinueAsksForAccessOnlyAfterTheSheetHasClosed) {
    explain();
    AccessSheet* sheet = view().accessSheet().sheet();
    sheet->accept();
    // Accepting only closes the sheet; the request follows when events are processed.
    EXPECT_FALSE(model().accessRequest());
    EXPECT_TRUE(panels.empty()) << "not while the sheet is still going";
    QApplication::processEvents();
    EXPECT_EQ(panels, std::vector<std::string>{"Click Scan to let Ferrowind read “Backup”."});
    EXPECT_FALSE(model().pendingConfirmation());
    EXPECT_FALSE(model().accessRequestProceeds);
}

TEST_F(AccessSheetFlow, CancelEscapeOrAWithdrawnRequestDropThePendingConfirmation) {
    // The plus turns each lambda into a plain function pointer. Without it the three would have
    // different types and could not share one list.
    for (const auto close : {+[](AppModel&, AccessSheet& sheet) { sheet.reject(); },
                             +[](AppModel&, AccessSheet& sheet) { sheet.close(); },
                             +[](AppModel& model, AccessSheet&) { model.setAccessRequest(std::nullopt); }}) {
        explain();
        close(model(), *view().accessSheet().sheet());
        QApplication::processEvents();
        EXPECT_EQ(view().accessSheet().sheet(), nullptr);
        EXPECT_FALSE(model().pendingConfirmation());
        EXPECT_FALSE(model().accessRequest());
        // The list is not cleared between rounds, so it must still be empty after all three ways
        // of closing.
        EXPECT_TRUE(panels.empty());
    }
}

}  // namespace
}  // namespace ferrowind
