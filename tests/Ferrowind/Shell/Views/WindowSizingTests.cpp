/*
 * Checks how a window's frame and minimum size follow the change between a full and a compact
 * layout, using a fake window whose geometry the tests set by hand. A request to the sizing view
 * does not act at once: it goes through the view's post hook into a list, and runBlocks plays the
 * later turn of the event loop in which it takes effect. Most tests therefore join the window,
 * make requests, run the blocks and compare frames. The static functions act on the view that
 * joined a window, so they need that step first.
 */
#include "Ferrowind/Shell/Views/WindowSizing.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace ferrowind;

namespace {

// Takes each frame exactly as given, without fitting it to a screen, so any correction seen in a
// test was made by the code under test. The content is the frame less chrome: 1320 x 830 less 30
// gives 1320 x 800.
class FakeWindow final : public WindowSizing::Window {
public:
    QRect frameRect{100, 80, 1320, 830};
    QSize chrome{0, 30};
    std::optional<QRect> screen = QRect(0, 0, 2560, 1400);
    // Lies outside the frame and is taken off the screen's room, whereas chrome lies inside the
    // frame and is taken off the content.
    QMargins titleBar;
    bool fullScreen = false;
    bool visible = true;
    QSize minimum;
    // One entry for each setFrame call, so it tells how often the frame was set as well as whether
    // that was animated.
    std::vector<bool> animations;

    QRect frame() const override { return frameRect; }
    QSize contentSize() const override { return frameRect.size() - chrome; }
    void setFrame(const QRect& frame, bool animate) override {
        frameRect = frame;
        animations.push_back(animate);
    }
    void setMinimumContentSize(const QSize& size) override { minimum = size; }
    bool isFullScreen() const override { return fullScreen; }
    bool isVisible() const override { return visible; }
    std::optional<QRect> availableGeometry() const override { return screen; }
    QMargins decorations() const override { return titleBar; }
};

class WindowSizingTest : public ::testing::Test {
protected:
    WindowSizingTest() {
        view.post = [this](QObject*, std::function<void()> block) { blocks.push_back(std::move(block)); };
    }
    // The list is moved out before it runs, so a block that posts another neither disturbs the
    // loop nor runs in the same turn.
    void runBlocks() {
        auto due = std::move(blocks);
        blocks.clear();
        for (auto& block : due) block();
    }
    // Clears the record of animations afterwards, so that a test sees only the frame changes of
    // its own requests.
    void join() {
        view.moveToWindow(window);
        runBlocks();
        window->animations.clear();
    }

    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    WindowSizing::SizingView view;
    std::vector<std::function<void()>> blocks;
    const QSize fullMinimum{900, 560};
    const QSize compactMinimum{400, 520};
};

}  // namespace

TEST_F(WindowSizingTest, CompactAndBackReturnsToTheEarlierFrame) {
    join();
    window->frameRect = QRect(300, 200, 1500, 930);  // the user's own size
    view.request(true, compactMinimum);
    EXPECT_EQ(window->frameRect, QRect(300, 200, 1500, 930));  // deferred to a later turn
    runBlocks();
    // The compact layout opens at its own size, above the 400 x 520 minimum, with the top left
    // corner kept in place.
    EXPECT_EQ(window->contentSize(), QSize(460, 620));
    EXPECT_EQ(window->frameRect.topLeft(), QPoint(300, 200));
    EXPECT_EQ(window->minimum, compactMinimum);
    EXPECT_EQ(window->animations, std::vector<bool>{true});
    view.request(false, fullMinimum);
    runBlocks();
    EXPECT_EQ(window->frameRect, QRect(300, 200, 1500, 930));
    EXPECT_EQ(window->minimum, fullMinimum);
}

TEST_F(WindowSizingTest, ARememberedFrameIsConstrainedToTheCurrentScreen) {
    join();
    window->frameRect = QRect(300, 500, 1500, 930);
    view.request(true, compactMinimum);
    runBlocks();
    // The screen shrinks while the window is compact. The remembered frame would end at 300 + 1500
    // = 1800 and 500 + 930 = 1430, so it moves to x = 1600 - 1500 = 100 and y = 1000 - 930 = 70.
    window->screen = QRect(0, 0, 1600, 1000);
    view.request(false, fullMinimum);
    runBlocks();
    // Moved left and up by as little as puts all of it on the screen.
    EXPECT_EQ(window->frameRect, QRect(100, 70, 1500, 930));
}

// The screens of a small laptop at 200 % (1600 x 1000 pixels, 800 x 500 points) and of 1280 x 720, with a
// panel at the top of the second, a title bar of 30 and a menu and tool bar of 58 above the content.
TEST_F(WindowSizingTest, TheWindowAndItsMinimumFitSmallScreensInBothLayouts) {
    struct Case {
        const char* what;
        QRect screen;
        QRect room;
        QSize fullMinimum, compactMinimum;
    };
    // The room is the screen less the title bar of 30. On the first screen 470 - 58 leaves 412 for
    // the content, so both minimum heights drop to 412 and the full width to 800. On the second,
    // 666 - 58 = 608 is enough for both minimums as they are.
    const Case cases[] = {
        {"800 x 500", QRect(0, 0, 800, 500), QRect(0, 30, 800, 470), QSize(800, 412), QSize(400, 412)},
        {"1280 x 720", QRect(0, 24, 1280, 696), QRect(0, 54, 1280, 666), QSize(900, 560), QSize(400, 520)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = std::make_shared<FakeWindow>();
        fresh->screen = c.screen;
        fresh->titleBar = QMargins(0, 30, 0, 0);
        // The menu bar alone until a source opens.
        fresh->chrome = QSize(0, 25);
        // A first frame of the default content size, placed where a larger screen would have had room.
        fresh->frameRect = QRect(200, 100, 1320, 825);
        view.moveToWindow(fresh);
        runBlocks();
        EXPECT_TRUE(c.room.contains(fresh->frameRect)) << fresh->frameRect.x() << "," << fresh->frameRect.y() << " "
                                                         << fresh->frameRect.width() << "x" << fresh->frameRect.height();
        // The tool bar comes with a source, and the window grows by it to keep the content's minimum.
        fresh->chrome = QSize(0, 58);
        // The fake does not grow by itself, so the test adds the difference in chrome, 58 - 25 =
        // 33.
        fresh->frameRect.setHeight(fresh->frameRect.height() + 33);
        view.request(false, fullMinimum);
        runBlocks();
        EXPECT_TRUE(c.room.contains(fresh->frameRect));
        EXPECT_EQ(fresh->minimum, c.fullMinimum);
        EXPECT_LE(fresh->minimum.height() + fresh->chrome.height(), c.room.height());
        const QRect full = fresh->frameRect;

        view.request(true, compactMinimum);
        runBlocks();
        EXPECT_TRUE(c.room.contains(fresh->frameRect));
        EXPECT_EQ(fresh->minimum, c.compactMinimum);
        // The compact height is cut to the room as well: 460 x 412 on the first screen and 460 x
        // 608 on the second.
        EXPECT_EQ(fresh->contentSize(), QSize(460, 620).boundedTo(c.room.size() - fresh->chrome));

        view.request(false, fullMinimum);
        runBlocks();
        EXPECT_EQ(fresh->frameRect, full);
        // A minimum the window cannot take on this screen does not push it past the edge.
        view.request(false, QSize(1400, 900));
        runBlocks();
        EXPECT_TRUE(c.room.contains(fresh->frameRect));
        // Ends on the ordinary full request, because the same view goes on to the next case's
        // window.
        view.request(false, fullMinimum);
        runBlocks();
    }
}

TEST_F(WindowSizingTest, AWindowThatFitsStaysWhereTheUserMovedItPartlyOffTheScreen) {
    join();
    // The right edge lies at 3320 on a screen 2560 wide. The window already meets the minimum, so
    // nothing needs resizing and it is not pulled back, unlike a remembered frame that is being
    // restored.
    window->frameRect = QRect(2000, 900, 1320, 830);
    view.request(false, fullMinimum);
    runBlocks();
    EXPECT_EQ(window->frameRect, QRect(2000, 900, 1320, 830));
}

TEST(WindowSizing, ConstrainingFitsAndMovesAFrameOnBothAxes) {
    const QRect room(0, 30, 800, 470);
    struct Case {
        QRect frame, fitted;
    };
    // The room ends at 800 and 500. A frame that fits is moved just far enough: 700 + 300 passes
    // 800, so x becomes 500, and 400 + 300 passes 500, so y becomes 200. A larger one is first cut
    // to the room. Without a screen the frame comes back unchanged.
    const Case cases[] = {
        {QRect(10, 40, 300, 200), QRect(10, 40, 300, 200)},
        {QRect(700, 40, 300, 200), QRect(500, 40, 300, 200)},
        {QRect(-100, 0, 300, 200), QRect(0, 30, 300, 200)},
        {QRect(200, 100, 1320, 858), QRect(0, 30, 800, 470)},
        {QRect(100, 400, 600, 300), QRect(100, 200, 600, 300)},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowSizing::constrained(c.frame, room), c.fitted) << c.frame.x();
    EXPECT_EQ(WindowSizing::constrained(QRect(5, 5, 9000, 9000), std::nullopt), QRect(5, 5, 9000, 9000));
}

TEST_F(WindowSizingTest, OvertakenRequestsInOneTurnKeepTheUsersFrame) {
    join();
    // An earlier compact period leaves nothing behind that a later request could restore.
    view.request(true, compactMinimum);
    runBlocks();
    view.request(false, fullMinimum);
    runBlocks();
    window->frameRect = QRect(50, 60, 1700, 1000);
    // Compact, then full, in one turn: the window never became compact, so nothing moves.
    view.request(true, compactMinimum);
    view.request(false, fullMinimum);
    runBlocks();
    EXPECT_EQ(window->frameRect, QRect(50, 60, 1700, 1000));
    EXPECT_FALSE(view.appliedCompact());
}

TEST_F(WindowSizingTest, FullThenCompactWhileCompactKeepsTheFullFrame) {
    join();
    const QRect full = window->frameRect;
    view.request(true, compactMinimum);
    runBlocks();
    const QRect compact = window->frameRect;
    // Both requests fall in one turn and end where the window already is. If the compact frame
    // were remembered as the full one here, the last request could not bring the full size back.
    view.request(false, fullMinimum);
    view.request(true, compactMinimum);
    runBlocks();
    EXPECT_EQ(window->frameRect, compact);
    EXPECT_EQ(view.fullFrame(), full);
    view.request(false, fullMinimum);
    runBlocks();
    EXPECT_EQ(window->frameRect, full);
}

TEST_F(WindowSizingTest, FullScreenDefersTheLayoutUntilItEnds) {
    join();
    window->fullScreen = true;
    const QRect before = window->frameRect;
    view.request(true, compactMinimum);
    runBlocks();
    EXPECT_EQ(window->frameRect, before);
    window->fullScreen = false;
    // The fake tells nobody that full screen has ended, so the request is made again.
    view.request(true, compactMinimum);
    runBlocks();
    EXPECT_EQ(window->contentSize(), QSize(460, 620));
}

TEST_F(WindowSizingTest, ARequestBeforeJoiningAWindowTakesEffectOnJoining) {
    view.request(true, compactMinimum);
    // Without a window nothing is posted; the view keeps the request until it joins one.
    EXPECT_TRUE(blocks.empty());
    view.moveToWindow(window);
    EXPECT_EQ(WindowSizing::current(), &view);
    runBlocks();
    EXPECT_EQ(window->contentSize(), QSize(460, 620));
}

TEST_F(WindowSizingTest, ASmallWindowJoiningForTheFullLayoutGetsTheFullSize) {
    window->frameRect = QRect(10, 20, 700, 400);
    view.moveToWindow(window);
    // Checked without running any blocks: the size is set during the joining itself and not
    // animated, so the window does not first appear too small.
    EXPECT_EQ(window->contentSize(), QSize(1320, 800));
    EXPECT_EQ(window->frameRect.topLeft(), QPoint(10, 20));
    EXPECT_EQ(window->animations, std::vector<bool>{false});
}

TEST_F(WindowSizingTest, ALargerMinimumGrowsTheWindowAtOnceWithoutAnimation) {
    join();
    view.request(false, QSize(1400, 900));
    runBlocks();
    EXPECT_EQ(window->contentSize(), QSize(1400, 900));
    EXPECT_EQ(window->animations, std::vector<bool>{false});
}

TEST_F(WindowSizingTest, WideningGrowsRightAndShiftsLeftOnlyAsNeeded) {
    join();
    struct Case {
        QRect frame;
        double width;
        bool answer;
        QRect after;
    };
    // A window already wide enough answers true and stays. The third would end at 2000 + 1084 =
    // 3084, so it moves left to 2560 - 1084 = 1476. A width beyond the screen's 2560 answers false
    // and changes nothing.
    const Case cases[] = {
        {QRect(100, 80, 1320, 830), 1320, true, QRect(100, 80, 1320, 830)},
        {QRect(100, 80, 1000, 830), 1126, true, QRect(100, 80, 1126, 830)},
        {QRect(2000, 80, 500, 830), 1084, true, QRect(1476, 80, 1084, 830)},
        {QRect(100, 80, 1000, 830), 2600, false, QRect(100, 80, 1000, 830)},
        {QRect(-50, 80, 1000, 830), 2560, true, QRect(0, 80, 2560, 830)},
    };
    for (const auto& c : cases) {
        window->frameRect = c.frame;
        EXPECT_EQ(WindowSizing::widenWindow(c.width), c.answer) << c.width;
        EXPECT_EQ(window->frameRect, c.after) << c.width;
    }
    window->fullScreen = true;
    EXPECT_FALSE(WindowSizing::widenWindow(1400));
    window->fullScreen = false;
    window->screen.reset();
    EXPECT_FALSE(WindowSizing::widenWindow(1400));
}

TEST_F(WindowSizingTest, QuittingWhileCompactRestoresTheFullFrameOnly) {
    join();
    const QRect full = window->frameRect;
    // In the full layout there is nothing to restore. Later, while compact, the call waits for
    // full screen to end and then sets the frame directly, with no block to run, as quitting may
    // leave no later turn.
    WindowSizing::restoreFullFrame();
    EXPECT_EQ(window->frameRect, full);
    view.request(true, compactMinimum);
    runBlocks();
    window->fullScreen = true;
    WindowSizing::restoreFullFrame();
    EXPECT_NE(window->frameRect, full);
    window->fullScreen = false;
    WindowSizing::restoreFullFrame();
    EXPECT_EQ(window->frameRect, full);
}

TEST(WindowSizing, BlocksOfAGoneViewDoNothing) {
    auto window = std::make_shared<FakeWindow>();
    const QRect before = window->frameRect;
    // Declared outside the inner scope so that the blocks outlive the view that posted them.
    // Running them must not reach the destroyed view or move the window, which the test still
    // holds.
    std::vector<std::function<void()>> blocks;
    {
        WindowSizing::SizingView view;
        view.post = [&](QObject*, std::function<void()> block) { blocks.push_back(std::move(block)); };
        view.moveToWindow(window);
        view.request(true, QSize(400, 520));
    }
    EXPECT_EQ(WindowSizing::current(), nullptr);
    for (auto& block : blocks) block();
    EXPECT_EQ(window->frameRect, before);
}
