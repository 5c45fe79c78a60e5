// What the daily snapshot's notes and its group of settings say, read from a real DailyScans over stored
// defaults and a fake login item.
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/DailyScansNotesContent.hpp"
#include "Ferrowind/MenuBar/DailyScansToggleContent.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"

namespace ferrowind {
namespace {

// Compares the user-facing wording of daily snapshots with full expected strings. The contents
// come either from a real DailyScans through `of`, which reads its current state, or from bare
// values through `make`. Because state is read at the moment of the call, a test stores defaults
// or flips switches first and builds the content afterwards. The fixture pins US English for the
// length of a test, and the two long texts here differ in their last sentence alone.
const std::string shownText =
    "In the background, when the computer is idle and at low priority, so nothing slows down. Changes are then "
    "ready whenever you open Ferrowind. It opens at login and stays in the system tray.";
const std::string hiddenText =
    "In the background, when the computer is idle and at low priority, so nothing slows down. Changes are then "
    "ready whenever you open Ferrowind. It opens at login, with no icon in the system tray; open Ferrowind from "
    "the applications menu to see the changes.";

class DailyScansTextsTest : public testing::AppModelTest {
protected:
    // The expected strings hold English words and US number forms such as "2.0 MB", so the current
    // locale is fixed before the test body runs and handed back as nullopt in the destructor.
    DailyScansTextsTest() { TextLocale::setCurrent(TextLocale::enUS()); }
    ~DailyScansTextsTest() override {
        // Ends the DailyScans, and with it the OpenMainWindow hook, while the model, the defaults
        // and the English locale are still in place.
        tray.reset();
        TextLocale::setCurrent(std::nullopt);
    }
    // Replaces the DailyScans of an earlier call, so a reference kept from that call dangles. The
    // new one is built before the old one is destroyed.
    DailyScans& makeDaily() { return tray->make(model(), *standard); }

    std::unique_ptr<testing::FakeLoginDaily> tray = std::make_unique<testing::FakeLoginDaily>();
    // Refers into the object `tray` owns, so it must be declared after `tray` and is not to be
    // used once `tray` is reset.
    testing::FakeLoginItem& login = tray->login;
};

TEST_F(DailyScansTextsTest, ExplanationAnnouncesWhatSwitchingOnWouldDoByTheStoredChoice) {
    struct Case {
        const char* name;
        std::optional<bool> shown;
        std::optional<bool> older;
        bool announcesItem;
    };
    // The current key decides first, then the older one, and with neither stored the item is
    // announced: (true, older false) gives shownText, (none, older false) gives hiddenText.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, true},
        {"item stored off", false, std::nullopt, false},
        {"older choice off", std::nullopt, false, false},
        {"current choice beats the older one", true, false, true},
        {"older choice on", std::nullopt, true, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // All cases share one store. Without the removal, the `true` under the current key from
        // the fourth case would still decide the fifth, which would then pass without the older
        // key being read.
        standard->removeObject(DailyScans::shownKey);
        standard->removeObject(DailyScans::olderShownKey);
        // An empty optional leaves the key missing, which differs from a stored `false`: missing
        // announces the item, `false` does not.
        if (item.shown) standard->set(DailyScans::shownKey, *item.shown);
        if (item.older) standard->set(DailyScans::olderShownKey, *item.older);
        const auto content = DailyScansToggleContent::of(makeDaily(), std::nullopt);
        EXPECT_FALSE(content.isEnabled);
        EXPECT_EQ(content.explainsShownItem, item.announcesItem);
        EXPECT_EQ(content.explanation, item.announcesItem ? shownText : hiddenText);
    }
}

TEST_F(DailyScansTextsTest, ExplanationFollowsTheItemWhileOnAndStillAnnouncesItAfterSwitchingOff) {
    DailyScans& scans = makeDaily();
    scans.setEnabled(true);
    EXPECT_EQ(DailyScansToggleContent::of(scans, std::nullopt).explanation, shownText);
    // Turned off again without the item ever set: the text tells what switching on would give.
    scans.setEnabled(false);
    // The item counts as not shown while snapshots are off, so the text can't be taken from this
    // value alone: `false` goes with shownText here and with hiddenText further down.
    EXPECT_FALSE(scans.showsMenuBarItem());
    EXPECT_EQ(DailyScansToggleContent::of(scans, std::nullopt).explanation, shownText);

    scans.setEnabled(true);
    scans.setShowsMenuBarItem(false);
    const auto hidden = DailyScansToggleContent::of(scans, std::nullopt);
    EXPECT_TRUE(hidden.isEnabled);
    EXPECT_FALSE(hidden.showsMenuBarItem);
    EXPECT_EQ(hidden.explanation, hiddenText);
}

TEST_F(DailyScansTextsTest, CostLineOnlyWithTheSizeOfADay) {
    EXPECT_EQ(DailyScansToggleContent::make(false, false, true, std::nullopt).cost, std::nullopt);
    // Units are decimal and the year is 365 such days: 2,000,000 bytes × 365 = 730,000,000 bytes,
    // or 730 MB.
    EXPECT_EQ(DailyScansToggleContent::make(false, false, true, 2'000'000).cost,
              "A day of history takes about 2.0 MB; a year, 730 MB at most.");
    EXPECT_EQ(DailyScansToggleContent::menuBarToggleTitle(), "Show in the system tray");
    EXPECT_EQ(DailyScansToggleContent::menuBarToggleToolTip(),
              "The free space and the change of your disks; what it shows is set in Settings → System Tray");
}

TEST_F(DailyScansTextsTest, NotesForWaitingDisksInOrderAndTheApprovalOnlyWhileItIsDue) {
    const auto none = DailyScansNotesContent::make({}, false);
    EXPECT_TRUE(none.isEmpty());

    // One note per disk, in the order given. The second name carries markup to show that it
    // reaches the text unchanged.
    const auto two = DailyScansNotesContent::make({"Data", "<b>Photos</b>"}, false);
    ASSERT_EQ(two.waitingNotes.size(), 2U);
    EXPECT_TRUE(two.waitingNotes[0].starts_with("“Data” joins after its next scan in the Ferrowind window"));
    EXPECT_TRUE(two.waitingNotes[1].starts_with("“<b>Photos</b>” joins"));
    EXPECT_EQ(two.approval, std::nullopt);

    // The autostart entry never waits; a login item that does shows the approval note alone.
    login.afterRegister = LoginItem::Status::requiresApproval;
    // The fake starts as enabled, so it is set back first; switching on then registers it, and
    // registering moves the status to requiresApproval.
    login.status = LoginItem::Status::notRegistered;
    DailyScans& scans = makeDaily();
    EXPECT_TRUE(DailyScansNotesContent::of(scans).isEmpty());
    scans.setEnabled(true);
    const auto approval = DailyScansNotesContent::of(scans);
    EXPECT_TRUE(approval.waitingNotes.empty());
    EXPECT_EQ(approval.approval, "macOS needs your approval to open Ferrowind at login.");
}

}  // namespace
}  // namespace ferrowind
