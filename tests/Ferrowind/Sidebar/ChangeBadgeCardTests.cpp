// What hovering a folder's change badge does to the model: the card it shows, the place the map focuses,
// when its own popover presents, and what a dismissal clears.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Sidebar/ChangeBadgeCard.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"

namespace ferrowind {
namespace {

using testing::AppModelTest;
using Path = std::optional<std::string>;

class ChangeBadgeCardTest : public AppModelTest {
protected:
    ChangeBadgeCardTest() {
        // Departures wait for the next turn of the event loop; the test turns it by hand.
        model().changeFocus().setScheduler([this](double, std::function<void()> work) { later.push_back(std::move(work)); });
    }
    void turn() {
        auto due = std::move(later);
        later.clear();
        for (auto& work : due) work();
    }
    std::vector<std::function<void()>> later;
    const ChangeBadgeCard header{"list-header", true, true, "/home/ann/Projects"};
    const ChangeBadgeCard row{"/home/ann/Music", false, false, "/home/ann/Music"};
};

TEST_F(ChangeBadgeCardTest, HoveringShowsTheCardAndFocusesThePlaceUntilTheBadgeIsLeft) {
    for (const auto& badge : {header, row}) {
        SCOPED_TRACE(badge.cardID);
        badge.hover(model(), true);
        EXPECT_EQ(model().folderCard(), badge.cardID);
        EXPECT_EQ(model().isFolderCardInDetail, badge.isInDetail);
        EXPECT_EQ(model().changeFocus().changeFocusPath(), badge.mapPath);
        // Only an enabled badge presents the card itself; the sidebar row leaves that to the sidebar.
        EXPECT_EQ(badge.isPresented(model()), badge.isEnabled);
        badge.hover(model(), false);
        turn();
        EXPECT_FALSE(model().folderCard());
        EXPECT_FALSE(model().changeFocus().changeFocusPath());
        EXPECT_FALSE(badge.isPresented(model()));
    }
}

TEST_F(ChangeBadgeCardTest, MovingStraightToAnotherBadgeKeepsTheFocusAndSwitchesTheCard) {
    const ChangeBadgeCard compact{"compact-path", true, true, "/home/ann/Music"};
    std::vector<Path> focused;
    QObject::connect(&model().changeFocus(), &ChangeFocus::changeFocusPathChanged,
                     [&] { focused.push_back(model().changeFocus().changeFocusPath()); });
    header.hover(model(), true);
    // The second badge's enter may come before or after the first one's leave.
    for (const bool enterFirst : {false, true}) {
        SCOPED_TRACE(enterFirst ? "enter before leave" : "leave before enter");
        const auto& from = enterFirst ? compact : header;
        const auto& to = enterFirst ? header : compact;
        if (enterFirst) to.hover(model(), true);
        from.hover(model(), false);
        if (!enterFirst) to.hover(model(), true);
        turn();
        EXPECT_EQ(model().changeFocus().changeFocusPath(), to.mapPath);
        EXPECT_EQ(model().folderCard(), to.cardID);
    }
    EXPECT_EQ(focused, (std::vector<Path>{header.mapPath, compact.mapPath, header.mapPath}))
        << "the focus never went to nothing in between";
}

TEST_F(ChangeBadgeCardTest, ADismissalClearsOnlyTheBadgesOwnCard) {
    header.hover(model(), true);
    row.dismissed(model());
    EXPECT_EQ(model().folderCard(), header.cardID);
    header.dismissed(model());
    EXPECT_FALSE(model().folderCard());
    // Presenting reads the model and writes nothing.
    model().setFolderCard(header.cardID);
    int writes = 0;
    QObject::connect(&model(), &AppModel::folderCardChanged, [&] { ++writes; });
    EXPECT_TRUE(header.isPresented(model()));
    EXPECT_EQ(writes, 0);
}

}  // namespace
}  // namespace ferrowind
