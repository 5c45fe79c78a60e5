/*
 * Drives a PanelLayout with no real window or timer: a test sets stored defaults, builds a layout
 * at a chosen width, then feeds it pins, hovers and width changes and reads back which side shows.
 * The fixture's hooks stand in for the window, recording each request to grow and each time the
 * content gets covered, while hover delays wait in a list until the test fires them. Defaults must
 * be stored before the layout is built for it to start from them. A width the window grants does
 * not arrive by itself: the test passes it on with setWindowContentWidth.
 */
#include "Ferrowind/Shell/PanelLayout.hpp"

#include "Ferrowind/Platform/UserDefaults.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using Side = PanelLayout::Side;
using sablemere::testing::TemporaryFolder;

namespace {

/// Delays that run only when the test says so, as the 0.15-second hover timer would.
struct ManualDelays {
    struct Pending {
        std::chrono::milliseconds delay;
        std::function<void()> action;
    };
    std::vector<Pending> pending;

    // The returned function holds a pointer to this object, which must therefore outlive the
    // layout using it. The QObject context is ignored, so an action stays queued after its layout
    // is gone and the layout's own guard is what gets tested.
    PanelLayout::Delay delay() {
        return [this](QObject*, std::chrono::milliseconds after, std::function<void()> action) {
            pending.push_back({after, std::move(action)});
        };
    }
    // Empties the list before running anything, so an action that schedules another delay adds it
    // to a fresh list for the next call instead of disturbing this loop.
    void fire() {
        auto due = std::move(pending);
        pending.clear();
        for (auto& p : due) p.action();
    }
};

class PanelLayoutTest : public ::testing::Test {
protected:
    std::unique_ptr<PanelLayout> make(double width = 1320) {
        auto layout = std::make_unique<PanelLayout>(defaults, width);
        layout->delay = delays.delay();
        layout->coversContent = [this] { ++coverCalls; };
        layout->widenWindow = [this](double w) {
            widenRequests.push_back(w);
            return widenAnswer;
        };
        return layout;
    }

    // Declaration order matters: the file path is built from the folder and the defaults from the
    // path, and destruction runs the other way, so the folder goes last.
    const TemporaryFolder folder{"ferrowind-panels"};
    const std::filesystem::path file = folder.path() / "defaults.json";
    UserDefaults defaults{file};
    ManualDelays delays;
    int coverCalls = 0;
    std::vector<double> widenRequests;
    // False means the window refuses to grow, which is what makes a panel that doesn't fit be held
    // open instead.
    bool widenAnswer = false;
};

}  // namespace

TEST_F(PanelLayoutTest, FreshDefaultsPinTheInspectorAndWriteNothing) {
    auto layout = make(1320);
    EXPECT_TRUE(layout->isKeptOpen(Side::inspector));
    EXPECT_TRUE(layout->isVisible(Side::inspector));
    EXPECT_FALSE(layout->isKeptOpen(Side::sidebar));
    EXPECT_FALSE(layout->isVisible(Side::sidebar));
    EXPECT_EQ(layout->priority(), Side::sidebar);
    // Falling back to the built-in values must not store them.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(PanelLayoutTest, StoredPreferencesAreReadByTheirType) {
    struct Case {
        // An empty optional stands for a key that isn't stored at all.
        std::optional<nlohmann::json> sidebar, inspector, priority;
        bool sidebarPinned, inspectorPinned;
        Side priorityAfter;
    };
    // Only real booleans and the exact lowercase names count. In the third row 1 and 0 are
    // numbers, so both sides fall back to their defaults: sidebar unpinned, inspector pinned.
    const Case cases[] = {
        {true, false, "inspector", true, false, Side::inspector},
        {"YES", "no", "Inspector", false, true, Side::sidebar},
        {1, 0, "sidebar", false, true, Side::sidebar},
        {false, true, 3, false, true, Side::sidebar},
        {std::nullopt, std::nullopt, std::nullopt, false, true, Side::sidebar},
    };
    for (const auto& c : cases) {
        for (auto [key, value] : {std::pair{"SidebarPinned", c.sidebar}, std::pair{"InspectorPinned", c.inspector},
                                  std::pair{"PanelPriority", c.priority}}) {
            // The defaults are shared by all rows, so a key without a value has to be removed or
            // the previous row's would remain.
            if (value) defaults.setObject(key, *value);
            else defaults.removeObject(key);
        }
        auto layout = make();
        SCOPED_TRACE(defaults.dictionaryRepresentation().dump());
        EXPECT_EQ(layout->state(Side::sidebar).isPinned, c.sidebarPinned);
        EXPECT_EQ(layout->state(Side::inspector).isPinned, c.inspectorPinned);
        EXPECT_EQ(layout->priority(), c.priorityAfter);
    }
}

TEST_F(PanelLayoutTest, ThresholdsDependOnPriorityAndCountEquality) {
    struct Case {
        Side priority;
        double width;
        bool sidebarFits, inspectorFits;
    };
    // Both sides pinned need 1310; the sidebar alone needs 1084 and the inspector 1126. Between
    // those the preferred side wins if it fits, else the other may use the room: with the
    // inspector preferred, 1100 shows the sidebar, and at 1126 the inspector takes over.
    const Case cases[] = {
        {Side::sidebar, 1083, false, false},   {Side::sidebar, 1084, true, false},
        {Side::sidebar, 1200, true, false},    {Side::sidebar, 1309, true, false},
        {Side::sidebar, 1310, true, true},     {Side::inspector, 1100, true, false},
        {Side::inspector, 1125, true, false},  {Side::inspector, 1126, false, true},
        {Side::inspector, 1309, false, true},  {Side::inspector, 1310, true, true},
    };
    for (const auto& c : cases) {
        defaults.set("SidebarPinned", true);
        defaults.set("InspectorPinned", true);
        defaults.set("PanelPriority", PanelLayout::rawValue(c.priority));
        auto layout = make(c.width);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(layout->fitsPinned(Side::sidebar), c.sidebarFits);
        EXPECT_EQ(layout->fitsPinned(Side::inspector), c.inspectorFits);
    }
    // Alone, each side needs only its own width.
    defaults.set("SidebarPinned", false);
    auto inspectorOnly = make(1126);
    EXPECT_TRUE(inspectorOnly->fitsPinned(Side::inspector));
    inspectorOnly->setWindowContentWidth(1125);
    EXPECT_FALSE(inspectorOnly->fitsPinned(Side::inspector));
}

TEST_F(PanelLayoutTest, PinningWhenTheWindowCannotGrowHoldsThePanelOpenUntilItFits) {
    auto layout = make(1000);
    layout->toggleKeptOpen(Side::sidebar, true);
    // The request is for 1084, not 1310, although the inspector is pinned by default too: pinning
    // the sidebar gives it priority, so just its own width has to fit.
    EXPECT_EQ(widenRequests, std::vector<double>{1084});
    EXPECT_EQ(layout->priority(), Side::sidebar);
    EXPECT_TRUE(layout->state(Side::sidebar).isHeldOpen);
    EXPECT_TRUE(layout->isVisible(Side::sidebar));
    EXPECT_TRUE(layout->isKeptOpen(Side::sidebar));
    EXPECT_EQ(coverCalls, 1);
    EXPECT_EQ(defaults.object("SidebarPinned"), nlohmann::json(true));
    EXPECT_EQ(defaults.object("PanelPriority"), nlohmann::json("sidebar"));

    layout->setWindowContentWidth(1084);
    EXPECT_FALSE(layout->state(Side::sidebar).isHeldOpen);
    EXPECT_TRUE(layout->fitsPinned(Side::sidebar));

    // A held-open side unpins completely.
    layout->setWindowContentWidth(900);
    // The inspector is already pinned by default but has no room at 900, so it isn't kept open.
    // The first toggle therefore holds it open rather than unpinning it; the second one unpins.
    layout->toggleKeptOpen(Side::inspector, true);
    ASSERT_TRUE(layout->state(Side::inspector).isHeldOpen);
    layout->toggleKeptOpen(Side::inspector, true);
    EXPECT_EQ(layout->state(Side::inspector), PanelLayout::State{});
    EXPECT_EQ(defaults.object("InspectorPinned"), nlohmann::json(false));
}

TEST_F(PanelLayoutTest, PinningAsksTheWindowToGrowOnlyWhenNeededAndAllowed) {
    defaults.set("InspectorPinned", false);
    {
        auto layout = make(1000);
        // With false as the second argument the pin is recorded, but the window isn't asked to
        // grow and the panel isn't held open, so at 1000 it is pinned without being kept open.
        layout->toggleKeptOpen(Side::inspector, false);  // compact layout or nothing open
        EXPECT_TRUE(widenRequests.empty());
        EXPECT_FALSE(layout->state(Side::inspector).isHeldOpen);
        EXPECT_FALSE(layout->isKeptOpen(Side::inspector));
        EXPECT_TRUE(layout->state(Side::inspector).isPinned);
    }
    defaults.set("InspectorPinned", false);
    widenAnswer = true;
    auto layout = make(1000);
    layout->toggleKeptOpen(Side::inspector, true);
    EXPECT_EQ(widenRequests, std::vector<double>{1126});
    EXPECT_FALSE(layout->state(Side::inspector).isHeldOpen);  // the grown width arrives later
    layout->setWindowContentWidth(1126);
    EXPECT_TRUE(layout->fitsPinned(Side::inspector));

    widenRequests.clear();
    // The sidebar takes priority and needs 1084, so no request is made even though showing both
    // would take 1310.
    layout->toggleKeptOpen(Side::sidebar, true);  // fits already at 1126
    EXPECT_TRUE(widenRequests.empty());
    EXPECT_EQ(layout->priority(), Side::sidebar);
}

TEST_F(PanelLayoutTest, HoverExpandsOnlyAfterTheDelayAndCollapsesAtOnce) {
    auto layout = make(1320);
    layout->setHovering(Side::sidebar, true);
    ASSERT_EQ(delays.pending.size(), 1u);
    EXPECT_EQ(delays.pending[0].delay, std::chrono::milliseconds(150));
    EXPECT_FALSE(layout->isVisible(Side::sidebar));
    delays.fire();
    EXPECT_TRUE(layout->state(Side::sidebar).isHovered);
    EXPECT_TRUE(layout->isVisible(Side::sidebar));
    EXPECT_EQ(coverCalls, 1);

    layout->setHovering(Side::sidebar, false);
    EXPECT_FALSE(layout->isVisible(Side::sidebar));
    EXPECT_EQ(coverCalls, 1);

    // Leaving within the delay cancels it.
    layout->setHovering(Side::sidebar, true);
    layout->setHovering(Side::sidebar, false);
    // The cancelled action is still in the list and does run here; the layout has to recognise it
    // as outdated.
    delays.fire();
    EXPECT_FALSE(layout->state(Side::sidebar).isHovered);

    // A second enter replaces the first; only one expansion happens.
    int changes = 0;
    // Connected before either enter, so the count covers both calls and both queued actions:
    // neither the waiting nor the replaced action may signal a change.
    QObject::connect(layout.get(), &PanelLayout::statesChanged, [&] { ++changes; });
    layout->setHovering(Side::sidebar, true);
    layout->setHovering(Side::sidebar, true);
    delays.fire();
    EXPECT_EQ(changes, 1);
}

TEST_F(PanelLayoutTest, UnpinnedPanelStaysFoldedUntilThePointerLeavesOnce) {
    auto layout = make(1320);
    layout->setHovering(Side::inspector, true);
    layout->toggleKeptOpen(Side::inspector, true);  // the pending hover dies with the unpin
    delays.fire();
    EXPECT_FALSE(layout->isVisible(Side::inspector));

    layout->setHovering(Side::inspector, true);
    // The pointer hasn't left since the unpin, so this enter schedules nothing. The earlier fire
    // emptied the list, which makes an empty one proof of that.
    EXPECT_TRUE(delays.pending.empty());
    layout->setHovering(Side::inspector, false);
    layout->setHovering(Side::inspector, true);
    delays.fire();
    EXPECT_TRUE(layout->isVisible(Side::inspector));
}

TEST_F(PanelLayoutTest, AHoverDelayOutlivingTheLayoutDoesNothing) {
    auto layout = make(1320);
    layout->setHovering(Side::sidebar, true);
    layout.reset();
    delays.fire();  // would touch freed memory under the sanitizers
    SUCCEED();
}

TEST_F(PanelLayoutTest, EqualWidthNotifiesNobody) {
    auto layout = make(1320);
    int changes = 0;
    QObject::connect(layout.get(), &PanelLayout::windowContentWidthChanged, [&] { ++changes; });
    layout->setWindowContentWidth(1320);
    layout->setWindowContentWidth(1200);
    layout->setWindowContentWidth(1200);
    // The layout was built at 1320, so the first call changes nothing, the second notifies and the
    // third repeats 1200.
    EXPECT_EQ(changes, 1);
}
