// The settings window and its tray tab over a real model and daily snapshots: "/", a disk "Data" and a
// disk image.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/Views/MenuBarLabel.hpp"
#include "Ferrowind/MenuBar/Views/MenuBarSettings.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Shell/Views/SettingsView.hpp"
#include "Ferrowind/Widgets/DiskNumberBadge.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using sablemere::MenuBarStyle;
using Choice = MenuBarSettingsContent::DiskChoice;
using Figure = MenuBarSettingsContent::Figure;

// Checks both directions between the settings controls and the tray style held by DailyScans: what
// a click stores, and what a stored style makes the controls show. Expected styles are built here
// from disk ids, in the order in which the disks were ticked. The fixture adds its disks and
// refreshes the model first; a test then calls makeDaily if it needs the tray tab, sets the style
// it starts from, and only then builds the view. Window tests also cover the link between the open
// tab and the model, and the size of the first frame.
MenuBarStyle chosen(std::vector<std::string> ids) {
    MenuBarStyle style;
    style.disks = MenuBarStyle::Chosen{std::move(ids)};
    return style;
}

class SettingsViewTest : public windowtest::WindowTest {
protected:
    SettingsViewTest() {
        // The expected texts are English, so the locale is fixed. It is set through a static call
        // and would outlast the fixture, hence the reset in the destructor.
        TextLocale::setCurrent(TextLocale::enUS());
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        machine.capacity("/media/ann/Data", 1000, 200);
        machine.mount("/media/ann/Image", "ext4", 7, 0, "/dev/loop0");
        // Image is given its own BlockDevice value, unlike Data. The tests below expect it to be
        // listed but not ticked when a choice of disks starts.
        machine.disk(7, 0, "/dev/loop0", "IMAGE-UUID", std::string("Image"), BlockDevice{false, false, true, {}});
        model().disks().refresh();
        login.status = LoginItem::Status::notRegistered;
    }
    ~SettingsViewTest() override { TextLocale::setCurrent(std::nullopt); }

    // The fixture keeps ownership and the model gets a pointer. Call this before building a
    // SettingsView: the window made without it has the Alerts tab alone.
    DailyScans& makeDaily() {
        daily = std::make_unique<DailyScans>(model(), *standard, login.item(), false);
        model().dailyScans = daily.get();
        return *daily;
    }
    // Declared before daily, which is built from login.item(), so that daily is destroyed first.
    testing::FakeLoginItem login;
    std::unique_ptr<DailyScans> daily;
};

TEST_F(SettingsViewTest, TheTrayTabOnlyWithTheDailySnapshotsAndTheTabFollowsTheModel) {
    {
        SettingsView view(model());
        ASSERT_EQ(view.tabs()->count(), 1);
        EXPECT_EQ(view.tabs()->tabText(0), "Alerts");
        EXPECT_EQ(view.menuBar(), nullptr);
    }
    makeDaily();
    // Another part of the application chose the tray tab before the window opened.
    model().setSettingsTab(SettingsTab::menuBar);
    SettingsView view(model());
    ASSERT_EQ(view.tabs()->count(), 2);
    EXPECT_EQ(view.tabs()->tabText(1), "System Tray");
    EXPECT_EQ(view.tabs()->currentWidget(), view.page(1));
    EXPECT_TRUE(view.page(1)->isAncestorOf(view.menuBar()));
    // The link runs both ways: picking tab 0 in the window changes the model, and setting the
    // model moves the window back to tab 1.
    view.tabs()->setCurrentIndex(0);
    EXPECT_EQ(model().settingsTab(), SettingsTab::alerts);
    model().setSettingsTab(SettingsTab::menuBar);
    EXPECT_EQ(view.tabs()->currentIndex(), 1);
}

TEST_F(SettingsViewTest, TheWindowOpensWholeOnAShortScreenAndItsPagesScroll) {
    makeDaily();
    SettingsView view(model());
    const QSize wanted = view.preferredSize();
    ASSERT_GE(wanted.height(), MenuBarSettings::minimumFormHeight);
    // A screen of 1000 pixels less its panel, one far shorter than the pages, and one with room to spare.
    for (const QRect available : {QRect(0, 32, 1600, 968), QRect(1920, 0, 1024, 500), QRect(0, 0, 2560, 1600)}) {
        const QRect frame = view.firstFrame(available);
        EXPECT_TRUE(available.contains(frame)) << frame.y() << "+" << frame.height() << " on " << available.height();
        // The centre counts from the screen's own origin. For the screen that starts at x 1920 and
        // is 1024 wide it lies at x 2431, not 511.
        EXPECT_EQ(frame.center(), available.center());
        // The full preferred size is demanded only where the screen is at least 48 pixels taller
        // than it. On shorter screens the frame may shrink, but must still be contained and
        // centred.
        if (available.height() >= wanted.height() + 48) {
            EXPECT_EQ(frame.size(), wanted);
        }
        view.setGeometry(frame);
        view.show();
        QCoreApplication::processEvents();
        // Shown at that frame, the window keeps it: no page holds it taller.
        EXPECT_LE(view.height(), frame.height());
        view.hide();
    }
}

TEST_F(SettingsViewTest, WithTheItemOffTheSectionsAreGreyedAndKeepTheirValues) {
    DailyScans& d = makeDaily();
    d.setShowsMenuBarItem(true);
    MenuBarSettings tab(model(), d);
    EXPECT_TRUE(tab.disksSection()->isEnabled());
    EXPECT_EQ(tab.showToggle()->text(), "Show in the system tray");
    EXPECT_FALSE(tab.preview()->pixmap().isNull());
    const auto label = MenuBarLabel::content(d, model().spaceWatch());
    EXPECT_EQ(tab.preview()->accessibleName(), MenuBarLabel::accessibilityText(label.segments));

    tab.showToggle()->click();
    EXPECT_FALSE(d.showsMenuBarItem());
    EXPECT_FALSE(tab.disksSection()->isEnabled());
    EXPECT_FALSE(tab.figuresSection()->isEnabled());
    // A disabled section still shows the stored choice, so switching the item on again finds the
    // same values.
    EXPECT_TRUE(tab.choiceButton(Choice::all)->isChecked());
    EXPECT_TRUE(tab.figureToggle(Figure::change)->isChecked());
    EXPECT_FALSE(tab.preview()->pixmap().isNull());
}

TEST_F(SettingsViewTest, TheLastFigureCannotBeSwitchedOff) {
    DailyScans& d = makeDaily();
    d.setShowsMenuBarItem(true);
    MenuBarSettings tab(model(), d);
    QCheckBox* percent = tab.figureToggle(Figure::freePercent);
    // Change and free percent start switched on and free bytes off. With change gone, percent is
    // the last figure, so its toggle stays checked but is disabled until free bytes joins it.
    tab.figureToggle(Figure::change)->click();
    EXPECT_FALSE(d.menuBarStyle().showsChange);
    EXPECT_TRUE(percent->isChecked());
    EXPECT_FALSE(percent->isEnabled());
    tab.figureToggle(Figure::freeBytes)->click();
    EXPECT_TRUE(d.menuBarStyle().showsFreeBytes);
    EXPECT_TRUE(percent->isEnabled());
}

TEST_F(SettingsViewTest, ChosenDisksStartFromThePhysicalOnesAndAnEmptyListIsStored) {
    DailyScans& d = makeDaily();
    d.setShowsMenuBarItem(true);
    MenuBarSettings tab(model(), d);
    EXPECT_TRUE(tab.diskToggles().empty());
    tab.choiceButton(Choice::chosen)->click();
    ASSERT_EQ(tab.diskToggles().size(), 3U);
    std::vector<std::pair<QString, bool>> rows;
    for (QCheckBox* toggle : tab.diskToggles()) rows.emplace_back(toggle->accessibleName(), toggle->isChecked());
    EXPECT_EQ(rows, (std::vector<std::pair<QString, bool>>{{"Computer", true}, {"Data", true}, {"Image", false}}));

    tab.diskToggles()[0]->click();
    tab.diskToggles()[1]->click();
    // With both disks unticked the style is still a choice of disks, with an empty list; it
    // doesn't fall back to all or physical.
    EXPECT_EQ(d.menuBarStyle(), chosen({}));
    // A ticked disk goes to the end of the list, so Data before Computer gives DATA-UUID, ROOT,
    // although the rows stand the other way round.
    tab.diskToggles()[1]->click();
    tab.diskToggles()[0]->click();
    EXPECT_EQ(d.menuBarStyle(), chosen({"DATA-UUID", "ROOT"}));

    // Another choice discards the list; choosing again starts from the physical disks.
    tab.choiceButton(Choice::physical)->click();
    EXPECT_TRUE(tab.diskToggles().empty());
    tab.choiceButton(Choice::chosen)->click();
    EXPECT_EQ(d.menuBarStyle(), chosen({"ROOT", "DATA-UUID"}));
}

TEST_F(SettingsViewTest, AChosenDiskRowShowsItsNumberBadgeBeforeItsPlainNameAndToggles) {
    DailyScans& d = makeDaily();
    d.setShowsMenuBarItem(true);
    d.setMenuBarStyle(chosen({"ROOT"}));
    MenuBarSettings tab(model(), d);
    tab.resize(MenuBarSettings::formWidth, MenuBarSettings::minimumFormHeight);
    tab.show();
    ASSERT_EQ(tab.diskToggles().size(), 3U);
    // Without any numbers the badge branch below would never run, and the test would pass without
    // checking a badge.
    ASSERT_FALSE(model().disks().numbers().empty()) << "the fixture numbers its disks";
    for (std::size_t i = 0; i < tab.diskToggles().size(); ++i) {
        const auto& row = tab.content().diskRows[i];
        SCOPED_TRACE(row.name);
        // What the row shows, left to right: the toggle, the badge when the disk has a number, the name.
        std::vector<std::string> shown;
        auto children = tab.diskRow(i)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // The children are sorted by x because findChildren doesn't go by place on screen. The tab
        // was resized and shown above so that the layout has given them positions.
        std::sort(children.begin(), children.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (QWidget* child : children) {
            if (qobject_cast<QCheckBox*>(child)) shown.push_back("toggle");
            else if (auto* label = qobject_cast<QLabel*>(child)) shown.push_back(label->text().toStdString());
            else shown.push_back(child->accessibleName().toStdString());
        }
        std::vector<std::string> expected{"toggle"};
        if (row.number) expected.push_back(DiskNumberBadge::accessibleName(*row.number).toStdString());
        expected.push_back(row.name);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(tab.diskToggles()[i]->text(), "") << "the name stands in its own plain label";
    }

    // A click on the name ticks the disk as a click on the toggle does.
    QLabel* name = tab.diskRow(1)->findChildren<QLabel*>().back();
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    EXPECT_EQ(d.menuBarStyle(), chosen({"ROOT", "DATA-UUID"}));
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    EXPECT_EQ(d.menuBarStyle(), chosen({"ROOT"}));
}

TEST_F(SettingsViewTest, AKeyStoredTwiceStandsOnceAfterOffAndOn) {
    DailyScans& d = makeDaily();
    d.setShowsMenuBarItem(true);
    // Switching Data off has to remove both of its entries, which leaves ROOT; switching it on
    // adds one at the end, giving ROOT, DATA-UUID.
    d.setMenuBarStyle(chosen({"DATA-UUID", "ROOT", "DATA-UUID"}));
    MenuBarSettings tab(model(), d);
    ASSERT_EQ(tab.diskToggles().size(), 3U);
    QCheckBox* data = tab.diskToggles()[1];
    EXPECT_TRUE(data->isChecked());
    data->click();
    data->click();
    EXPECT_EQ(d.menuBarStyle(), chosen({"ROOT", "DATA-UUID"}));
}

TEST_F(SettingsViewTest, ShowingTheTabReadsTheDisksAgain) {
    DailyScans& d = makeDaily();
    d.setShowsMenuBarItem(true);
    // No disk has this id yet, so the tab lists just the three known ones. The id stays stored,
    // and the disk's row is ticked as soon as it appears.
    d.setMenuBarStyle(chosen({"LATER-UUID"}));
    MenuBarSettings tab(model(), d);
    ASSERT_EQ(tab.diskToggles().size(), 3U);
    machine.mount("/media/ann/Later", "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", "LATER-UUID", std::string("Later"));
    // The test doesn't refresh the disks itself after the new mount, so the fourth row can come
    // only from showing the tab.
    tab.show();
    ASSERT_EQ(tab.diskToggles().size(), 4U);
    EXPECT_EQ(tab.diskToggles()[3]->accessibleName(), "Later");
    EXPECT_TRUE(tab.diskToggles()[3]->isChecked());
}

TEST_F(SettingsViewTest, TheLayoutPickerWritesOnlyTheLayout) {
    DailyScans& d = makeDaily();
    d.setShowsMenuBarItem(true);
    MenuBarSettings tab(model(), d);
    QComboBox* picker = tab.layoutPicker();
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), "The one that needs attention");
    EXPECT_EQ(picker->itemText(1), "Each, up to 3");
    // The whole style is copied and one field changed, so a picker that touched any other compared
    // setting would fail the comparison.
    MenuBarStyle expected = d.menuBarStyle();
    expected.layout = MenuBarStyle::Layout::each;
    picker->setCurrentIndex(1);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test
    // emits it by hand.
    emit picker->activated(1);
    EXPECT_EQ(d.menuBarStyle(), expected);
}

}  // namespace
}  // namespace ferrowind
