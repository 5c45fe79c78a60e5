// The tray tab's content and the styles its controls write, over a model on a described machine: "/", a
// disk "Data" with a UUID, a disk image and a disk without a UUID link.
#include "Ferrowind/MenuBar/MenuBarSettingsContent.hpp"

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Sources/Disks.hpp"

namespace ferrowind {
namespace {

using sablemere::MenuBarStyle;
using Choice = MenuBarSettingsContent::DiskChoice;
using Figure = MenuBarSettingsContent::Figure;
using Ids = std::vector<std::string>;

// Checks the steps from one MenuBarStyle to the next behind the tray tab's controls, and the
// content made from the result. listedVolumes says which disks can be chosen and diskKey under
// which key; choosing, ticking and showing take a style and return the changed one, so whole
// styles can be compared. make() then joins the style held by DailyScans with the listed disks
// into rows and a footer. The fixture refreshes the disks before a test lists them and pins US
// English for the footer.
MenuBarStyle chosen(Ids ids) {
    MenuBarStyle style;
    style.disks = MenuBarStyle::Chosen{std::move(ids)};
    return style;
}

class MenuBarSettingsContentTest : public testing::AppModelTest {
protected:
    MenuBarSettingsContentTest() {
        TextLocale::setCurrent(TextLocale::enUS());
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        machine.mount("/media/ann/Image", "ext4", 7, 0, "/dev/loop0");
        // Image is the listed disk that doesn't count as physical, which is what tells "all" from
        // "physical" in the test of choices.
        machine.disk(7, 0, "/dev/loop0", "IMAGE-UUID", std::string("Image"), BlockDevice{false, false, true, {}});
        machine.mount("/media/ann/Bare", "ext4", 8, 33, "/dev/sdc1");
        machine.disk(8, 33, "/dev/sdc1", std::nullopt, std::string("Bare"));
        // A network mount, there to show that listedVolumes leaves it out.
        machine.mount("/media/ann/Share", "nfs4", 0, 60, "server:/share");
        model().disks().refresh();
        // The fake starts as enabled; set back here so that switching on begins with an item that
        // is not registered.
        login.status = LoginItem::Status::notRegistered;
        daily = std::make_unique<DailyScans>(model(), *standard, login.item(), false);
        // The model gets a plain pointer; the fixture's unique_ptr stays the owner.
        model().dailyScans = daily.get();
    }
    ~MenuBarSettingsContentTest() override { TextLocale::setCurrent(std::nullopt); }

    std::vector<VolumeEntry> listed() { return MenuBarSettingsContent::listedVolumes(model().disks()); }

    // The functions that item() hands to DailyScans capture a pointer to this object, so it is
    // declared before `daily` and thereby destroyed after it.
    testing::FakeLoginItem login;
    std::unique_ptr<DailyScans> daily;
};

TEST_F(MenuBarSettingsContentTest, ListedDisksAndTheirKeys) {
    Ids keys;
    for (const auto& volume : listed()) keys.push_back(MenuBarSettingsContent::diskKey(volume));
    // No network volume; a disk without a UUID goes by its mount point.
    EXPECT_EQ(keys, (Ids{"ROOT", "/media/ann/Bare", "DATA-UUID", "IMAGE-UUID"}));
}

TEST_F(MenuBarSettingsContentTest, ChoosingDisksKeepsTheOtherFieldsAndStartsAChoiceFromThePhysicalDisks) {
    MenuBarStyle figures;
    // Both figures and layout are set to values the steps have to carry over, so that a step which
    // starts from a fresh style fails the comparison.
    figures.showsFreeBytes = true;
    figures.layout = MenuBarStyle::Layout::each;
    struct Case {
        MenuBarStyle::Disks from;
        Choice choice;
        MenuBarStyle::Disks to;
    };
    // Going from all disks to a chosen list starts with the physical ones, so Image is left out. A
    // list that is there already stays as it is, even with a key like "gone" that no disk has,
    // while switching to physical or all drops it.
    for (const auto& [from, choice, to] :
         {Case{MenuBarStyle::All{}, Choice::chosen, MenuBarStyle::Chosen{{"ROOT", "/media/ann/Bare", "DATA-UUID"}}},
          Case{MenuBarStyle::Physical{}, Choice::chosen,
               MenuBarStyle::Chosen{{"ROOT", "/media/ann/Bare", "DATA-UUID"}}},
          Case{MenuBarStyle::Chosen{{"gone"}}, Choice::chosen, MenuBarStyle::Chosen{{"gone"}}},
          Case{MenuBarStyle::Chosen{{"gone"}}, Choice::physical, MenuBarStyle::Physical{}},
          Case{MenuBarStyle::Physical{}, Choice::all, MenuBarStyle::All{}}}) {
        MenuBarStyle style = figures;
        style.disks = from;
        MenuBarStyle expected = figures;
        expected.disks = to;
        const MenuBarStyle made = MenuBarSettingsContent::choosing(style, choice, listed());
        EXPECT_EQ(made, expected) << made.encoded();
        EXPECT_EQ(MenuBarSettingsContent::choiceOf(made), choice);
    }
}

TEST_F(MenuBarSettingsContentTest, TickingKeepsAKeyOnceAndAppendsIt) {
    struct Case {
        Ids ids;
        std::string key;
        bool on;
        Ids result;
    };
    // Ticking removes every copy of the key and then, if on, appends one: {a, b, a} becomes {b, a}
    // when a is ticked and {b} when it is unticked. Unticking a key that isn't in the list changes
    // nothing.
    for (const auto& [ids, key, on, result] :
         {Case{{"a", "b", "a"}, "a", false, {"b"}}, Case{{"a", "b", "a"}, "a", true, {"b", "a"}},
          Case{{}, "a", true, {"a"}}, Case{{"a"}, "a", false, {}}, Case{{"b"}, "a", false, {"b"}}}) {
        EXPECT_EQ(MenuBarSettingsContent::ticking(chosen(ids), key, on), chosen(result)) << key << on;
    }
    // A style without a chosen list has nothing to tick and comes back unchanged; no list is
    // started.
    EXPECT_EQ(MenuBarSettingsContent::ticking(MenuBarStyle{}, "a", true), MenuBarStyle{});
}

TEST_F(MenuBarSettingsContentTest, TheLastFigureShownIsLocked) {
    struct Case {
        bool percent, bytes, change;
        std::vector<bool> locked;
    };
    // A figure is locked when it is shown and no other is, so the last one can't be switched off.
    // Figures that are hidden stay unlocked, since switching them on does no harm: percent alone
    // gives {true, false, false}.
    for (const auto& [percent, bytes, change, locked] :
         {Case{true, false, false, {true, false, false}}, Case{true, true, false, {false, false, false}},
          Case{false, false, true, {false, false, true}}, Case{true, true, true, {false, false, false}}}) {
        // Each of the three flags is written, because a new style already shows some figures and
        // would spoil the combination.
        MenuBarStyle style;
        style.showsFreePercent = percent;
        style.showsFreeBytes = bytes;
        style.showsChange = change;
        std::vector<bool> made;
        for (auto figure : {Figure::freePercent, Figure::freeBytes, Figure::change}) {
            made.push_back(MenuBarSettingsContent::isLocked(style, figure));
        }
        EXPECT_EQ(made, locked) << percent << bytes << change;
    }
    const MenuBarStyle off = MenuBarSettingsContent::showing(MenuBarStyle{}, Figure::change, false);
    EXPECT_FALSE(off.showsChange);
    EXPECT_TRUE(off.showsFreePercent);
}

TEST_F(MenuBarSettingsContentTest, RowsOnlyForAChosenListAndTheFooterFollowsTheDailySnapshot) {
    // Default style and snapshots off: no chosen list, hence no rows, and the footer tells what
    // the change figure still needs.
    auto made = MenuBarSettingsContent::make(model(), *daily);
    EXPECT_TRUE(made.diskRows.empty());
    EXPECT_EQ(made.footer, "Ferrowind opens at login and stays in the system tray. The change since yesterday shows "
                           "once there are daily snapshots, or scans on two days.");
    // "gone" belongs to no listed disk. It gets no row, yet the choice still counts as a chosen
    // list.
    daily->setMenuBarStyle(chosen({"DATA-UUID", "gone"}));
    daily->setEnabled(true);
    made = MenuBarSettingsContent::make(model(), *daily);
    EXPECT_EQ(made.choice, Choice::chosen);
    EXPECT_EQ(made.footer, "Ferrowind opens at login and stays in the system tray. The change is since yesterday's "
                           "snapshot.");
    // Every listed disk has a row, ticked or not, so that it can be added; isOn says whether its
    // key is in the list, here true for Data alone.
    std::vector<std::pair<std::string, bool>> rows;
    for (const auto& row : made.diskRows) rows.emplace_back(row.name, row.isOn);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, bool>>{
                        {"Computer", false}, {"Bare", false}, {"Data", true}, {"Image", false}}));
}

}  // namespace
}  // namespace ferrowind
