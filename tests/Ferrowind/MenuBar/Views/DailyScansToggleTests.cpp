// The daily snapshot's group of settings and its notes over a real DailyScans and a fake login item.
#include <QCheckBox>
#include <QLabel>
#include <gtest/gtest.h>

#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/Views/DailyScansNotes.hpp"
#include "Ferrowind/MenuBar/Views/DailyScansToggle.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

// The widgets, the DailyScans and the fake login item share one lifetime order here. The locale is
// fixed to US English because the tests compare whole sentences and formatted sizes.
class DailyScansToggleTest : public windowtest::WindowTest {
protected:
    DailyScansToggleTest() { TextLocale::setCurrent(TextLocale::enUS()); }
    // The widgets under the holder were built on the DailyScans that the tray object made, so they
    // go first and that object second. The locale is reset last, when no widget is left to read
    // it.
    ~DailyScansToggleTest() override {
        holder.reset();
        tray.reset();
        TextLocale::setCurrent(std::nullopt);
    }
    DailyScans& makeDaily() { return tray->make(model(), *standard); }

    std::unique_ptr<testing::FakeLoginDaily> tray = std::make_unique<testing::FakeLoginDaily>();
    // This refers into the object held by tray, so it has to be declared after tray and must not
    // be used once tray is reset.
    testing::FakeLoginItem& login = tray->login;
    std::unique_ptr<QWidget> holder = std::make_unique<QWidget>();
};

TEST_F(DailyScansToggleTest, ControlsGoThroughTheDailySnapshotsAndFollowChangesMadeElsewhere) {
    login.status = LoginItem::Status::notRegistered;
    DailyScans& scans = makeDaily();
    // The holder is the Qt parent and deletes the group, which is why the raw pointer is not freed
    // in the test.
    auto* group = new DailyScansToggle(scans, std::nullopt, holder.get());
    EXPECT_FALSE(group->enabledSwitch()->isChecked());
    EXPECT_TRUE(group->cost()->isHidden());
    EXPECT_TRUE(group->notes()->isHidden());
    EXPECT_TRUE(group->explanation()->text().endsWith("stays in the system tray."));

    // One click has to reach the service, the stored default and the login item. The count of one
    // shows that the switch's update does not register a second time.
    group->enabledSwitch()->click();
    EXPECT_TRUE(scans.isEnabled());
    EXPECT_TRUE(standard->boolValue(DailyScans::enabledKey));
    EXPECT_TRUE(group->menuBarToggle()->isChecked());
    EXPECT_EQ(login.registers, 1);

    // Unticking the item stores it and changes the explanation; the switch stays on.
    group->menuBarToggle()->click();
    EXPECT_FALSE(scans.showsMenuBarItem());
    EXPECT_TRUE(group->enabledSwitch()->isChecked());
    EXPECT_TRUE(group->explanation()->text().contains("with no icon in the system tray"));

    // A change made elsewhere (the panel, the agent) shows at once and writes nothing back.
    scans.setEnabled(false);
    EXPECT_FALSE(group->enabledSwitch()->isChecked());
    scans.setShowsMenuBarItem(true);
    EXPECT_TRUE(group->menuBarToggle()->isChecked());
    // Showing the item again must not switch the daily snapshot back on: the two settings are
    // independent.
    EXPECT_FALSE(scans.isEnabled());

    // The cost line stays hidden until a figure is known. Sizes are decimal, so 2,000,000 bytes
    // read as 2.0 MB.
    group->setDayBytes(2'000'000);
    EXPECT_FALSE(group->cost()->isHidden());
    EXPECT_TRUE(group->cost()->text().startsWith("A day of history takes about 2.0 MB"));
    EXPECT_EQ(group->cost()->toolTip(), "A snapshot keeps the sizes of folders, not your files.");
}

TEST_F(DailyScansToggleTest, NotesShowTheApprovalWhileTheLoginItemWaitsAndNamesAsPlainText) {
    login.status = LoginItem::Status::notRegistered;
    // Registering moves the fake from notRegistered to requiresApproval, and that state is what
    // brings up the note after setEnabled(true).
    login.afterRegister = LoginItem::Status::requiresApproval;
    DailyScans& scans = makeDaily();
    auto* notes = new DailyScansNotes(scans, holder.get());
    EXPECT_TRUE(notes->isHidden());
    EXPECT_TRUE(notes->lines().empty());

    scans.setEnabled(true);
    // An assertion that stops the test, because the lines below index the first note.
    ASSERT_EQ(notes->lines().size(), 1U);
    EXPECT_FALSE(notes->isHidden());
    EXPECT_EQ(notes->lines()[0]->text(), "macOS needs your approval to open Ferrowind at login.");
    EXPECT_EQ(notes->lines()[0]->textFormat(), Qt::PlainText);
    EXPECT_TRUE(notes->lines()[0]->wordWrap());

    scans.setEnabled(false);
    EXPECT_TRUE(notes->isHidden());
    EXPECT_TRUE(notes->lines().empty());
}

}  // namespace
}  // namespace ferrowind
