// The alerts settings pane over a real model's space watch: "/", a disk "Data" 80 % full.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Alerts/Views/AlertEditor.hpp"
#include "Ferrowind/Alerts/Views/AlertPlaceRow.hpp"
#include "Ferrowind/Alerts/Views/AlertsSettings.hpp"
#include "Ferrowind/Alerts/Views/DailySnapshotSwitch.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using Condition = sablemere::SpaceAlert::Condition;

// Separators become "-", so a single comparison covers the entries, their order and where the
// groups divide.
QStringList titles(const QMenu& menu) {
    QStringList made;
    for (QAction* action : menu.actions()) made << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return made;
}

// Finds the first action with exactly this text, ellipsis included, or returns null. The tests use
// the result without checking it, so the title they pass has to be in the menu.
QAction* actionTitled(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

// With 200 of 1000 units free, a limit of 50 % used is exceeded and one of 90 % is not. The tests
// set rules on the watch and follow how the pane, its menus and its sheet respond.
class AlertsSettingsTest : public windowtest::WindowTest {
protected:
    // The mount and the disk record share the device numbers 8 and 17, which tie the label "Data"
    // to the mount point.
    AlertsSettingsTest() {
        TextLocale::setCurrent(TextLocale::enUS());
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        machine.capacity("/media/ann/Data", 1000, 200);
        model().disks().refresh();
    }
    ~AlertsSettingsTest() override { TextLocale::setCurrent(std::nullopt); }

    SpaceWatch& watch() { return model().spaceWatch(); }
    // The login status is set before DailyScans is built on it. The caller owns the result while
    // the model gets a plain pointer, so the caller must keep it alive for as long as a pane or
    // sheet uses it. It also has to be in place before the pane is made for the offer to appear.
    std::unique_ptr<DailyScans> makeDaily() {
        login.status = LoginItem::Status::notRegistered;
        auto daily = std::make_unique<DailyScans>(model(), *standard, login.item(), false);
        model().dailyScans = daily.get();
        return daily;
    }
    testing::FakeLoginItem login;
};

TEST_F(AlertsSettingsTest, ListsPlacesWithRedLinesWhileExceededAndPlainNames) {
    // The pane is made before there are rules, so the rows found later show that it follows the
    // watch without being built again.
    AlertsSettings pane(model());
    EXPECT_FALSE(pane.emptyLabel()->isHidden());
    EXPECT_EQ(pane.emptyLabel()->text(), "No alerts yet");
    EXPECT_TRUE(pane.rows().empty());

    // The folder's name looks like markup and must be shown letter for letter. It has no closing
    // tag because the slash in one would split the path.
    watch().setRule("/media/ann/Data/<b>x<b>", Condition::diskUsed(90));
    watch().setRule("/media/ann/Data", Condition::diskUsed(50));
    // The check decides which rules are exceeded: at 80 % used, the folder's limit of 90 stays
    // plain and the disk's limit of 50 turns red.
    watch().check();
    ASSERT_EQ(pane.rows().size(), 2U);
    EXPECT_TRUE(pane.emptyLabel()->isHidden());
    const AlertPlaceRow& folder = *pane.rows()[0];
    EXPECT_EQ(folder.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(folder.nameLabel()->text(), "<b>x<b>");
    EXPECT_EQ(folder.nameLabel()->toolTip(), ItemStyle::plainToolTip(QStringLiteral("/media/ann/Data/<b>x<b>")));
    EXPECT_EQ(windowtest::shownToolTip(folder.nameLabel()->toolTip()), "/media/ann/Data/<b>x<b>");
    // The theme derives its red from a palette, so it is asked with the label's own palette to get
    // the shade that label would use.
    const QColor red = Theme(folder.ruleLabels()[0]->palette()).systemRed();
    EXPECT_NE(folder.ruleLabels()[0]->palette().color(QPalette::WindowText), red);
    EXPECT_EQ(pane.rows()[1]->ruleLabels()[0]->palette().color(QPalette::WindowText), red);
}

TEST_F(AlertsSettingsTest, ContextMenuEditsCopiesAndRemovesAPlace) {
    std::vector<std::string> copied;
    // Copied text goes into a list, which leaves the desktop's clipboard alone and lets the test
    // see each copy.
    model().copyToClipboard = [&copied](const std::string& text) { copied.push_back(text); };
    watch().setRule("/media/ann/Data/One", Condition::size(2'000'000'000));
    watch().setRule("/media/ann/Data/Two", Condition::size(2'000'000'000));
    // A second rule for the same folder adds no row, so there are two rows for three rules. It
    // does turn that row's menu entry into the plural "Remove Alerts".
    watch().setRule("/media/ann/Data/Two", Condition::share(30));
    AlertsSettings pane(model());
    ASSERT_EQ(pane.rows().size(), 2U);
    const auto one = pane.rows()[0]->makeContextMenu();
    EXPECT_EQ(titles(*one), (QStringList{"Edit\u2026", "Copy Path", "Remove Alert"}));
    const auto two = pane.rows()[1]->makeContextMenu();
    EXPECT_EQ(titles(*two), (QStringList{"Edit\u2026", "Copy Path", "Remove Alerts"}));

    actionTitled(*two, "Copy Path")->trigger();
    EXPECT_EQ(copied, std::vector<std::string>{"/media/ann/Data/Two"});
    actionTitled(*two, "Edit\u2026")->trigger();
    // Editing from the settings fills the settings draft and leaves the window's draft empty, so
    // the sheet opens over the pane and not in the main window as well.
    ASSERT_TRUE(watch().settingsDraft());
    EXPECT_EQ(watch().settingsDraft()->target().path, "/media/ann/Data/Two");
    ASSERT_TRUE(pane.editor());
    EXPECT_EQ(pane.editor()->windowTitle(), "Alerts for \u201CTwo\u201D");
    EXPECT_FALSE(watch().windowDraft());
    pane.editor()->cancelButton()->click();
    EXPECT_FALSE(watch().settingsDraft());
    EXPECT_FALSE(pane.editor());

    // The menu was built before the sheet opened and closed, and its actions must still work.
    // Removing takes both rules of "Two", so one of three rules and one of two rows remain.
    actionTitled(*two, "Remove Alerts")->trigger();
    ASSERT_EQ(watch().rules().size(), 1U);
    ASSERT_EQ(pane.rows().size(), 1U);
    EXPECT_EQ(pane.rows()[0]->place().path, "/media/ann/Data/One");
}

TEST_F(AlertsSettingsTest, AddAlertListsDisksThenFolderAndAChosenMountPointIsADisk) {
    AlertsSettings pane(model());
    std::vector<OpenPanelCompletion> asked;
    // Instead of opening a folder dialog, this keeps the completion, so the test decides when the
    // choice is answered and with what.
    pane.chooseFolder = [&asked](OpenPanelCompletion completion) { asked.push_back(std::move(completion)); };
    EXPECT_EQ(pane.addButton()->text(), "Add Alert");
    EXPECT_EQ(titles(*pane.addMenu()),
              (QStringList{"Disk \u201CComputer\u201D\u2026", "Disk \u201CData\u201D\u2026", "-", "Folder\u2026"}));

    actionTitled(*pane.addMenu(), "Folder\u2026")->trigger();
    ASSERT_EQ(asked.size(), 1U);
    // An empty answer stands for a cancelled choice: no draft and no sheet may come of it.
    asked[0](std::nullopt);
    EXPECT_FALSE(watch().settingsDraft());
    EXPECT_FALSE(pane.editor());

    actionTitled(*pane.addMenu(), "Folder\u2026")->trigger();
    ASSERT_EQ(asked.size(), 2U);
    // The folder chosen is the mount point of "Data", so the sheet takes the title used for a disk
    // although the way in was "Folder…".
    asked[1](sablemere::FileURL::directory("/media/ann/Data"));
    ASSERT_TRUE(pane.editor());
    EXPECT_EQ(pane.editor()->windowTitle(), "Alert when \u201CData\u201D gets full");

    // Another draft replaces the sheet; Escape ends it and clears the draft.
    actionTitled(*pane.addMenu(), "Disk \u201CComputer\u201D\u2026")->trigger();
    ASSERT_TRUE(pane.editor());
    EXPECT_EQ(watch().settingsDraft()->target().path, "/");
    // QDialog calls reject() when Escape is pressed, so this takes the same way out without
    // sending a key.
    pane.editor()->reject();
    EXPECT_FALSE(watch().settingsDraft());
}

TEST_F(AlertsSettingsTest, TheDailySnapshotOfferGoesWhenSwitchedOn) {
    {
        // The model has no daily scans yet, so there is nothing to offer and the section stays
        // hidden.
        AlertsSettings pane(model());
        EXPECT_TRUE(pane.dailySection()->isHidden());
    }
    auto daily = makeDaily();
    daily->setShowsMenuBarItem(false);
    AlertsSettings pane(model());
    auto draft = std::make_shared<AlertDraft>(AlertTarget{"/media/ann/Data", "Data", true},
                                              std::vector<sablemere::SpaceAlert>{});
    AlertEditor editor(model(), draft, {});
    // The pane and the sheet each have a switch of their own over the same DailyScans, and both
    // must start out visible and off.
    for (DailySnapshotSwitch* section : {pane.dailySection(), editor.dailySection()}) {
        EXPECT_FALSE(section->isHidden());
        EXPECT_EQ(section->toggle()->text(), "Take a snapshot of your disks once a day");
        EXPECT_FALSE(section->toggle()->isChecked());
    }
    // One click in the pane must hide the offer in the open sheet too, since both follow the
    // shared state and not their own button.
    pane.dailySection()->toggle()->click();
    EXPECT_TRUE(daily->isEnabled());
    EXPECT_TRUE(pane.dailySection()->isHidden());
    EXPECT_TRUE(editor.dailySection()->isHidden());
}

TEST_F(AlertsSettingsTest, ShowingThePaneReadsTheDisksAndChecks) {
    // With 600 of 1000 units free the disk is 40 % used, below the limit of 50, so the pane starts
    // with a plain line.
    machine.capacity("/media/ann/Data", 1000, 600);
    model().disks().refresh();
    watch().setRule("/media/ann/Data", Condition::diskUsed(50));
    watch().check();
    AlertsSettings pane(model());
    // The machine changes here without a refresh: the disk is now 80 % used and another one is
    // mounted. The pane must still show the old state until it is shown.
    machine.capacity("/media/ann/Data", 1000, 200);
    machine.mount("/media/ann/Later", "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", "LATER-UUID", std::string("Later"));
    const QColor red = Theme(pane.palette()).systemRed();
    EXPECT_NE(pane.rows()[0]->ruleLabels()[0]->palette().color(QPalette::WindowText), red);
    pane.show();
    // Three disks, the separator and the folder entry make five, so the new disk was read. The red
    // line after it shows that the rules were checked against the new figures.
    EXPECT_EQ(titles(*pane.addMenu()).size(), 5);
    EXPECT_EQ(pane.rows()[0]->ruleLabels()[0]->palette().color(QPalette::WindowText), red);
}

}  // namespace
}  // namespace ferrowind
