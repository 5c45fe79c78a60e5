// What the tray panel lists, over a real model on a described machine with five mounted disks, its space
// watch and daily snapshots with a fake login item; and the panel's one hover rule.
#include "Ferrowind/MenuBar/MenuBarPanelContent.hpp"

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/MenuPanelHover.hpp"
#include "Ferrowind/Sources/Disks.hpp"

namespace ferrowind {
namespace {

using sablemere::MenuBarStyle;
using sablemere::SpaceAlert;

// Builds the tray panel's content over a real model and checks which disks get a row, in which
// order, and which are marked as alerted. The fixture describes the machine and refreshes the
// model's disks; a test then changes the style, the space rules or the daily switch and calls
// content() again, since each call returns a new value that later changes don't reach. The hover
// test works on the row id the model keeps. GB is decimal, 10^9 bytes.
constexpr std::int64_t GB = 1'000'000'000;

class MenuBarPanelContentTest : public testing::AppModelTest {
protected:
    MenuBarPanelContentTest() {
        machine.capacity("/", 500 * GB, 100 * GB);
        const char* names[] = {"Alpha", "Beta", "Gamma", "Delta"};
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::string path = std::string("/media/ann/") + names[i];
            const std::string device = "/dev/sd" + std::string(1, char('b' + i)) + "1";
            // Linux numbers SCSI disks in steps of sixteen minors, so 17 + 16 * i is the first
            // partition of each: 17 for /dev/sdb1, 33 for /dev/sdc1, up to 65 for /dev/sde1.
            machine.mount(path, "ext4", 8, 17 + 16 * i, device);
            // The last one has no UUID: the tray knows it by its mount point.
            machine.disk(8, 17 + 16 * i, device, i == 3 ? std::nullopt : std::optional<std::string>(std::string(names[i]) + "-UUID"),
                         std::string(names[i]));
            // Free space grows with i, 200 to 500 GB of 1000, so Alpha is 80 % used, Beta 70 %,
            // Gamma 60 % and Delta 50 %. The alert test relies on these shares.
            machine.capacity(path, 1000 * GB, (200 + 100 * i) * GB);
        }
        // Comes after the whole machine is described, so that the model's list holds all five
        // disks.
        model().disks().refresh();
    }
    ~MenuBarPanelContentTest() override { tray.reset(); }

    MenuBarPanelContent content() { return MenuBarPanelContent::make(model(), daily(), model().now()); }
    // Makes the DailyScans on first use and returns the same one afterwards; calling make() each
    // time would replace it and leave earlier references dangling.
    DailyScans& daily() { return tray->daily ? *tray->daily : tray->make(model(), *standard); }
    static std::vector<std::string> names(const MenuBarPanelContent& content) {
        std::vector<std::string> found;
        for (const auto& row : content.rows) found.push_back(row.volume.name);
        return found;
    }

    std::unique_ptr<testing::FakeLoginDaily> tray = std::make_unique<testing::FakeLoginDaily>();
};

TEST_F(MenuBarPanelContentTest, EveryCoveredMountedDiskHasARowWhateverTheLayout) {
    ASSERT_EQ(model().disks().volumes().size(), 5U);
    // "/" comes first as "Computer", the others follow by name: Delta stands before Gamma although
    // it was mounted after it.
    const std::vector<std::string> all{"Computer", "Alpha", "Beta", "Delta", "Gamma"};
    MenuBarStyle style;
    for (auto layout : {MenuBarStyle::Layout::mostNotable, MenuBarStyle::Layout::each}) {
        style.layout = layout;
        daily().setMenuBarStyle(style);
        EXPECT_EQ(names(content()), all);
    }

    struct Case {
        const char* name;
        std::vector<std::string> chosen;
        std::vector<std::string> rows;
    };
    // A disk's key is its UUID, or its mount point if it has none. The list picks rows but doesn't
    // order them: Gamma, Alpha gives Alpha, Gamma. Keys that match no mounted disk give no rows at
    // all, not a fallback to every disk.
    const Case cases[] = {
        {"by UUID, in the disks' order", {"Gamma-UUID", "Alpha-UUID"}, {"Alpha", "Gamma"}},
        {"by mount point without a UUID", {"/media/ann/Delta"}, {"Delta"}},
        {"a path is no key for a disk with a UUID", {"/media/ann/Beta"}, {}},
        {"unmounted disks only", {"GONE-UUID", "/media/ann/Gone"}, {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        style.disks = MenuBarStyle::Chosen{item.chosen};
        daily().setMenuBarStyle(style);
        EXPECT_EQ(names(content()), item.rows);
    }
}

TEST_F(MenuBarPanelContentTest, AFullnessAlertMarksItsDiskAndScanNowWaitsForSummaries) {
    // Alpha is 80 % full.
    model().spaceWatch().setRule("/media/ann/Alpha", SpaceAlert::Condition::diskUsed(50));
    // Beta is 70 % used, below its limit of 90, so having a rule is not enough to mark a row.
    model().spaceWatch().setRule("/media/ann/Beta", SpaceAlert::Condition::diskUsed(90));
    model().spaceWatch().check();
    const auto shown = content();
    ASSERT_EQ(shown.rows.size(), 5U);
    for (const auto& row : shown.rows) EXPECT_EQ(row.isAlerted, row.volume.name == "Alpha") << row.volume.name;
    EXPECT_FALSE(shown.rows[1].changes);

    EXPECT_FALSE(shown.isEnabled);
    EXPECT_FALSE(shown.canScanNow);
    EXPECT_EQ(shown.status, std::nullopt);
    daily().setEnabled(true);
    // On, but no disk has a summary yet.
    EXPECT_TRUE(content().isEnabled);
    EXPECT_FALSE(content().canScanNow);
    EXPECT_EQ(content().status, std::nullopt);
}

TEST_F(MenuBarPanelContentTest, ALateLeaveOfOnePanelRowKeepsTheHoverOfTheNext) {
    hoverMenuPanelRow(model(), "disk /", true);
    hoverMenuPanelRow(model(), "disk /media/ann/Alpha", true);
    // The leave of the old row can arrive after the enter of the next. A leave clears the hover
    // just when its own id is the current one, so this one changes nothing.
    hoverMenuPanelRow(model(), "disk /", false);
    EXPECT_EQ(model().menuPanelHover(), "disk /media/ann/Alpha");
    hoverMenuPanelRow(model(), "disk /media/ann/Alpha", false);
    EXPECT_EQ(model().menuPanelHover(), std::nullopt);
}

}  // namespace
}  // namespace ferrowind
