// What the alerts settings pane lists and does, over a model on a described machine: "/", a disk "Data"
// 80 % full and a network volume that cannot be scanned.
#include "Ferrowind/Alerts/AlertsSettingsContent.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Sources/Disks.hpp"

namespace ferrowind {
namespace {

using sablemere::SpaceAlert;
using Condition = sablemere::SpaceAlert::Condition;

// Builds the pane's content from the model and acts through the same static functions as the pane,
// then looks at the watch's rules and drafts. The watch, the disks and the settings file all
// belong to the one model of the fixture, so a rule set through watch() shows up in the next
// content().
class AlertsSettingsContentTest : public testing::AppModelTest {
protected:
    AlertsSettingsContentTest() {
        // The lines compared below are English. The destructor takes the setting back, since it is
        // shared by the whole process.
        TextLocale::setCurrent(TextLocale::enUS());
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        // 200 of 1000 are left, so the disk is 80 % full: over a limit of 50, under one of 90.
        machine.capacity("/media/ann/Data", 1000, 200);
        // Present so that the menu test can show that it is left out of the disks on offer.
        machine.mount("/media/ann/Share", "nfs4", 0, 60, "server:/share");
        model().disks().refresh();
    }
    ~AlertsSettingsContentTest() override { TextLocale::setCurrent(std::nullopt); }

    SpaceWatch& watch() { return model().spaceWatch(); }
    // Each call makes a new snapshot of the pane; one made earlier doesn't follow later changes of
    // rules or disks.
    AlertsSettingsContent content() { return AlertsSettingsContent::make(model()); }
    // Paths below the described home folder are the ones a tooltip shortens to "~".
    std::string home(std::string_view rest) { return machine.homeFolder + std::string(rest); }
};

TEST_F(AlertsSettingsContentTest, PlacesInTheOrderOfTheirFirstRuleWithTheirLines) {
    EXPECT_TRUE(content().places.empty());
    // The name looks like markup on purpose: name and tooltip must carry it letter for letter,
    // neither escaped nor stripped.
    const std::string folder = home("/Projects/<b>x<b>");
    // The folder's two rules are set around the disk's. They must still come out as one place, and
    // first, because the folder's first rule is the oldest.
    watch().setRule(folder, Condition::size(5'000'000'000));
    watch().setRule("/media/ann/Data", Condition::diskUsed(50));
    watch().setRule(folder, Condition::share(10));

    const auto made = content();
    ASSERT_EQ(made.places.size(), 2U);
    const auto& first = made.places[0];
    EXPECT_EQ(first.path, folder);
    EXPECT_EQ(first.symbol, "folder");
    EXPECT_EQ(first.name, "<b>x<b>");
    EXPECT_EQ(first.tooltip, "~/Projects/<b>x<b>");
    EXPECT_EQ(first.removeTitle, "Remove Alerts");
    ASSERT_EQ(first.lines.size(), 2U);
    EXPECT_TRUE(first.lines[0].text.starts_with("Larger than 5.00 GB \u00B7 ")) << first.lines[0].text;
    EXPECT_FALSE(first.lines[0].isExceeded);
    // The folder's second line is the third rule of the watch, as the disk's rule lies between the
    // two.
    EXPECT_EQ(first.lines[1].id, watch().rules()[2].id);

    const auto& disk = made.places[1];
    EXPECT_EQ(disk.symbol, "internaldrive");
    EXPECT_EQ(disk.name, "Data");
    // One rule gives the singular title; the folder with its two rules has "Remove Alerts".
    EXPECT_EQ(disk.removeTitle, "Remove Alert");

    // After a check the disk's line is marked, 80 being more than 50, while the folder's share
    // rule stays unmarked.
    watch().check();
    const auto checked = content();
    EXPECT_TRUE(checked.places[1].lines[0].isExceeded) << checked.places[1].lines[0].text;
    EXPECT_FALSE(checked.places[0].lines[1].isExceeded) << checked.places[0].lines[1].text;
}

TEST_F(AlertsSettingsContentTest, ABadgeIsTheNumberOfTheRulesOwnDiskNeverOfTheOneThatHoldsThePathNow) {
    machine.mount("/tmp/stick", "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", "STICK-UUID", std::string("Stick"));
    Disks& disks = model().disks();
    ASSERT_TRUE(disks.volumeFor("/tmp/stick"));
    // Looks up the disk that holds the path now, which is the answer a badge must not rely on. It
    // dereferences the lookup, so it needs a path that some disk contains.
    const auto numberAt = [&](const char* point) { return disks.number(*disks.volumeContaining(point)); };
    const auto root = numberAt("/"), data = numberAt("/media/ann/Data"), stick = numberAt("/tmp/stick");
    // A missing number would equal the empty ones expected below and let the cases pass for the
    // wrong reason.
    ASSERT_TRUE(root && data && stick);
    const std::string projects = home("/Projects");
    watch().setRule("/tmp/stick", Condition::diskUsed(80));
    // The rule took the identity of its disk when it was set; the badge is found by that once the
    // path has changed hands.
    ASSERT_EQ(watch().rules().back().volume, "STICK-UUID");

    struct Case {
        const char* what;
        SpaceAlert rule;
        std::optional<int> mounted;
        std::optional<int> unmounted;
    };
    // A rule that names its disk gets that disk's number while it is mounted and none otherwise.
    // One without a disk is judged by its path: "/media/ann/Data/x" lies on "Data" and gets its
    // number, but "/media/ann/Gone" now lies on "/", which can't be the disk the rule was made
    // for, so it gets none.
    const Case cases[] = {
        {"a disk's rule", SpaceAlert::make("/tmp/stick", Condition::diskUsed(80), "STICK-UUID"), stick, std::nullopt},
        {"a folder's rule on that disk", SpaceAlert::make("/tmp/stick/photos", Condition::size(1), "STICK-UUID"), stick,
         std::nullopt},
        {"a rule of the startup disk", SpaceAlert::make(projects, Condition::size(1), "ROOT"), root, root},
        {"a disk under /mnt that is gone", SpaceAlert::make("/mnt/gone", Condition::diskUsed(80), "GONE-UUID"),
         std::nullopt, std::nullopt},
        {"an older folder rule, without its disk", SpaceAlert::make("/media/ann/Data/x", Condition::size(1)), data, data},
        {"an older disk rule whose disk is gone", SpaceAlert::make("/media/ann/Gone", Condition::diskUsed(80)),
         std::nullopt, std::nullopt},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(AlertsSettingsContent::diskNumber(disks, item.rule.path, {item.rule}), item.mounted) << item.what;
    }
    // The stick's rule is the one rule set in the watch here, so the last place is the stick's.
    EXPECT_EQ(content().places.back().diskNumber, stick);

    // Unmounted, the stick's path lies on the startup disk, whose number is not the stick's.
    machine.unmount("/tmp/stick");
    disks.refresh();
    // Confirms the trap is set: a lookup by path alone would now give the startup disk's number.
    ASSERT_EQ(numberAt("/tmp/stick"), root);
    for (const Case& item : cases) {
        EXPECT_EQ(AlertsSettingsContent::diskNumber(disks, item.rule.path, {item.rule}), item.unmounted) << item.what;
    }
    EXPECT_EQ(content().places.back().diskNumber, std::nullopt);
}

TEST_F(AlertsSettingsContentTest, PlacePathsTakeEachPathOnce) {
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> places;
    };
    // The order is that of first appearance, not the alphabet: "/b", "/b", "/a", "/c", "/a" gives
    // "/b", "/a", "/c".
    for (const auto& [paths, places] : {Case{{}, {}}, Case{{"/a", "/b", "/a"}, {"/a", "/b"}},
                                        Case{{"/b", "/b", "/a", "/c", "/a"}, {"/b", "/a", "/c"}}}) {
        std::vector<SpaceAlert> rules;
        for (const auto& path : paths) rules.push_back(SpaceAlert::make(path, Condition::size(1)));
        EXPECT_EQ(AlertsSettingsContent::placePaths(rules), places) << paths.size();
    }
}

TEST_F(AlertsSettingsContentTest, TheMenuOffersDisksThatCanBeScannedAndOpensTheirEditor) {
    const auto made = content();
    std::vector<std::string> titles;
    for (const auto& item : made.diskItems) titles.push_back(item.title);
    // The network share is mounted but missing here, and "/" goes by the name "Computer".
    EXPECT_EQ(titles, (std::vector<std::string>{"Disk \u201CComputer\u201D\u2026", "Disk \u201CData\u201D\u2026"}));

    // Set after the menu items were made, yet the draft opens with 70: it takes its rules from the
    // watch when it is opened, not from the item.
    watch().setRule("/media/ann/Data", Condition::diskUsed(70));
    AlertsSettingsContent::addDiskAlert(watch(), made.diskItems[1]);
    ASSERT_TRUE(watch().settingsDraft());
    EXPECT_EQ(watch().settingsDraft()->target(), (AlertTarget{"/media/ann/Data", "Data", true}));
    EXPECT_TRUE(watch().settingsDraft()->hadRules());
    EXPECT_EQ(watch().settingsDraft()->diskPercent(), 70);
    // The draft of the settings pane and that of the window are held apart, so opening one leaves
    // the other empty.
    EXPECT_FALSE(watch().windowDraft());
}

TEST_F(AlertsSettingsContentTest, AChosenFolderIsAFolderUnlessItIsAMountPoint) {
    struct Case {
        std::string chosen;
        AlertTarget target;
    };
    // The mount point itself becomes a disk target named after the disk; a folder below it stays a
    // folder named by its last path component. The second choice replaces the draft left by the
    // first.
    for (const auto& [chosen, target] :
         {Case{"/media/ann/Data", {"/media/ann/Data", "Data", true}},
          Case{"/media/ann/Data/Photos", {"/media/ann/Data/Photos", "Photos", false}}}) {
        AlertsSettingsContent::addFolderAlert(watch(), chosen);
        ASSERT_TRUE(watch().settingsDraft()) << chosen;
        EXPECT_EQ(watch().settingsDraft()->target(), target) << chosen;
    }
}

TEST_F(AlertsSettingsContentTest, RemovingAPlaceTakesAllItsRulesAndNoOthers) {
    watch().setRule("/media/ann/Data/A", Condition::size(1'000'000'000));
    watch().setRule("/media/ann/Data/B", Condition::size(1'000'000'000));
    // A second and a third rule for A, set after B's, so the removal has to pick rules by path and
    // not take a run of neighbours.
    watch().setRule("/media/ann/Data/A", Condition::share(20));
    watch().setRule("/media/ann/Data/A", Condition::growth(1'000'000'000, sablemere::HistoryPeriod::week));
    AlertsSettingsContent::remove(watch(), "/media/ann/Data/A");
    ASSERT_EQ(watch().rules().size(), 1U);
    EXPECT_EQ(watch().rules()[0].path, "/media/ann/Data/B");
    EXPECT_EQ(content().places.size(), 1U);
}

TEST_F(AlertsSettingsContentTest, ARemovalTheStoreCannotTakeRemovesNothingAndSaysWhy) {
    watch().setRule("/media/ann/Data/A", Condition::size(1'000'000'000));
    watch().setRule("/media/ann/Data/A", Condition::share(20));
    // A copy from before the attempt, to compare the whole list with afterwards.
    const auto rules = watch().rules();
    // A FIFO where the file belongs stops every writer, root included.
    std::filesystem::rename(suite->file(), root.path() / "aside.json");
    // The settings file had to be moved away first, as mkfifo fails on a path that exists.
    ASSERT_EQ(::mkfifo(suite->file().c_str(), 0600), 0);
    EXPECT_FALSE(AlertsSettingsContent::remove(watch(), "/media/ann/Data/A"));
    // The list in memory must stay whole too; otherwise the pane would show rules as gone that are
    // still stored.
    EXPECT_EQ(watch().rules(), rules);
    EXPECT_EQ(content().places.size(), 1U);
    // The message is made after the failure and names the file and the reason the store gave.
    const AppAlert told = AlertsSettingsContent::notSaved(model());
    EXPECT_EQ(told.title, "The alerts couldn't be saved");
    EXPECT_EQ(told.message, "Ferrowind can't write " + suite->file().string() +
                                " (not a regular file), so nothing was changed. Fix the file, then try again.");
    std::filesystem::remove(suite->file());
    std::filesystem::rename(root.path() / "aside.json", suite->file());
    // With the regular file back in place, the same call goes through and takes both rules.
    EXPECT_TRUE(AlertsSettingsContent::remove(watch(), "/media/ann/Data/A"));
    EXPECT_TRUE(watch().rules().empty());
}

TEST_F(AlertsSettingsContentTest, ShowingRefreshesTheDisksThenChecks) {
    // 600 of 1000 left is 40 % used, below the limit of 50, so the first check finds nothing
    // exceeded.
    machine.capacity("/media/ann/Data", 1000, 600);
    model().disks().refresh();
    watch().setRule("/media/ann/Data", Condition::diskUsed(50));
    watch().check();
    // The disk fills up and another is mounted; nothing has looked yet.
    machine.capacity("/media/ann/Data", 1000, 200);
    machine.mount("/media/ann/Later", "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", "LATER-UUID", std::string("Later"));
    // The machine has changed but the model hasn't looked: still two disks, and the reading of 40
    // %.
    auto made = content();
    EXPECT_EQ(made.diskItems.size(), 2U);
    EXPECT_FALSE(made.places[0].lines[0].isExceeded) << made.places[0].lines[0].text;
    // The refresh has to come before the check. The other way round the check would read the old
    // 40 % and leave the line unmarked, though the new disk would be listed.
    AlertsSettingsContent::shown(model());
    made = content();
    EXPECT_EQ(made.diskItems.size(), 3U);
    EXPECT_TRUE(made.places[0].lines[0].isExceeded) << made.places[0].lines[0].text;
}

TEST_F(AlertsSettingsContentTest, TheDailySwitchOnlyWhileBothSwitchesAreOff) {
    // With no daily scans attached to the model there is no switch to offer.
    EXPECT_FALSE(content().showsDailySection);
    testing::FakeLoginItem login;
    login.status = LoginItem::Status::notRegistered;
    // Declared after the login item it uses, and so destroyed before it.
    DailyScans daily(model(), *standard, login.item(), false);
    model().dailyScans = &daily;
    struct Case {
        bool enabled;
        bool shown;
        bool offered;
    };
    // All four combinations of the two switches. The section is offered for the first alone;
    // either switch being on hides it.
    for (auto [enabled, shown, offered] :
         {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}, Case{true, true, false}}) {
        daily.setEnabled(enabled);
        daily.setShowsMenuBarItem(shown);
        EXPECT_EQ(content().showsDailySection, offered) << enabled << shown;
    }
}

}  // namespace
}  // namespace ferrowind
