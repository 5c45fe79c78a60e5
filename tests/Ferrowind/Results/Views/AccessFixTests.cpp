// The help rows, the warning and its popup.
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>

#include "Ferrowind/Widgets/AccessFixView.hpp"
#include "Ferrowind/Widgets/InaccessibleHelp.hpp"
#include "Ferrowind/Widgets/MeasurementWarning.hpp"
#include "Support/ItemFixtureTree.hpp"
#include "Support/TestApplication.hpp"

using namespace ferrowind;
using sablemere::InaccessibleArea;
using sablemere::InaccessibleSummary;
using Group = InaccessibleSummary::Group;
using Row = InaccessibleHelp::Row;

namespace {

// Keeps the order of the rows, so one comparison checks both which rows were made and how they are
// sorted.
std::vector<std::string> ids(const std::vector<Row>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.id);
    return result;
}

// Fills in only the groups; the rest of the summary keeps its defaults.
InaccessibleSummary summaryOf(std::vector<Group> groups) {
    InaccessibleSummary summary;
    summary.groups = std::move(groups);
    return summary;
}

}  // namespace

TEST(InaccessibleHelp, RowsInTheirOrderWithLinuxAdvice) {
    // The default locale is shared by the whole process, so it's set here to keep the expected
    // English texts independent of the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto closed = InaccessibleHelp::rows(
        summaryOf({{InaccessibleArea::system, 2, {"/root"}}, {InaccessibleArea::noPermission, 1234, {}}}));
    // The ids name the kind of advice, not the area: noPermission becomes "denied".
    ASSERT_EQ(ids(closed), (std::vector<std::string>{"system", "denied"}));
    EXPECT_EQ(closed[0], (Row{"system", "lock", "Closed by Linux", 2,
                              "Parts of Linux, closed to every app. No setting opens them.", {"/root"}}));
    // The row carries 1234 as a plain number; the thousands separator appears only when the widget
    // shows it.
    EXPECT_EQ(closed[1], (Row{"denied", "person.badge.key", "No permission", 1234,
                              "Your account isn't allowed to read them.", {}}));

    // Four groups make three rows, because documents and downloads are merged into the one
    // "folders" row.
    const auto folders = InaccessibleHelp::rows(summaryOf(
        {{InaccessibleArea::documents, 3, {}}, {InaccessibleArea::downloads, 1, {}}, {InaccessibleArea::otherApps, 5, {"a", "b"}},
         {InaccessibleArea::protectedByMacOS, 1, {"~/x"}}}));
    ASSERT_EQ(ids(folders), (std::vector<std::string>{"folders", "apps", "protected"}));
    EXPECT_EQ(folders[0].title, "Documents and Downloads");
    // The merged row gives no count, although its groups hold 3 and 1.
    EXPECT_EQ(folders[0].count, std::nullopt);
    EXPECT_EQ(folders[0].detail, "Give your account read permission for them, then rescan.");
    EXPECT_EQ(folders[1].title, "Data of other apps");
    EXPECT_EQ(folders[2].title, "Protected by Linux");
    // Neither merged group has examples, so there is no help text; the two examples of the other
    // apps become "a and b" in the next check.
    EXPECT_EQ(InaccessibleHelp::help(folders[0]), "");
    EXPECT_EQ(InaccessibleHelp::help(folders[1]), "Such as a and b");

    // Five user-folder areas: the first four and then how many more, first letter upper-cased.
    const auto all = InaccessibleHelp::rows(summaryOf(
        {{InaccessibleArea::desktop, 1, {}}, {InaccessibleArea::documents, 1, {}}, {InaccessibleArea::downloads, 1, {}},
         {InaccessibleArea::iCloudDrive, 1, {}}, {InaccessibleArea::cloudStorage, 2, {}}}));
    ASSERT_EQ(all.size(), 1u);
    // "1 more" counts areas, not items: the fifth area, cloudStorage, has a count of 2 and still
    // adds one.
    EXPECT_EQ(all[0].title, "Desktop, Documents, Downloads, iCloud Drive, and 1 more");
    const auto cloud = InaccessibleHelp::rows(summaryOf({{InaccessibleArea::cloudStorage, 1, {}}}));
    EXPECT_EQ(cloud[0].title, "A cloud storage folder");
    EXPECT_TRUE(InaccessibleHelp::rows({}).empty());
}

TEST(InaccessibleHelp, ShowsCountsGroupedAndExamplesLiterally) {
    // Qt needs its application object before the first widget is constructed.
    sablemere::testing::testApplication();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    InaccessibleHelp help;
    help.setSummary(summaryOf({{InaccessibleArea::noPermission, 1234, {std::string(sablemere::testing::hostileName)}}}));
    // The row widget's object name is the row's id, which is how the test finds it.
    const auto* row = help.findChild<QWidget*>(QStringLiteral("denied"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("count"))->text(), "1,234");
    // Qt renders a tooltip that looks like markup as rich text, so an unescaped img tag in a file
    // name would be treated as an image. Escaped, the name is shown letter for letter.
    EXPECT_TRUE(row->toolTip().contains("&lt;img src=/etc/hostname&gt; A&amp;B")) << row->toolTip().toStdString();
}

TEST(MeasurementWarning, TooltipPopupAndRescanOrder) {
    sablemere::testing::testApplication();
    const sablemere::testing::ItemFixtureTree f("/home/ann");
    MeasurementWarning warning;
    EXPECT_EQ(MeasurementWarning::toolTipText("Access denied."),
              "Access denied. Click to see what would let Ferrowind read it.");

    // Without a fix a click does nothing.
    warning.setWarning("Access denied.", std::nullopt);
    warning.showPopup();
    EXPECT_EQ(warning.popup(), nullptr);
    EXPECT_EQ(warning.accessibleName(), "Access denied.");

    // Only openable groups reach the popup: the EPERM folder under Documents, not the EACCES one.
    bool popupOpenAtRescan = true;
    int rescans = 0;
    // The callback runs while the button click is handled and records whether the popup is still
    // up. It tests the pointer first, so a popup that is already gone counts as closed.
    warning.setWarning("Access denied.", AccessFix{f.tree, sablemere::NodeID::root, f.home, [&] {
                                                       ++rescans;
                                                       popupOpenAtRescan = warning.popup() && warning.popup()->isVisible();
                                                   }});
    // Builds the same summary without a window; the rescan callback can stay empty because only
    // the groups are read.
    const auto summary = MeasurementWarning::popupSummary(AccessFix{f.tree, sablemere::NodeID::root, f.home, {}});
    ASSERT_EQ(summary.groups.size(), 1u);
    EXPECT_EQ(summary.groups[0].area, InaccessibleArea::documents);
    // The node in the fix limits what is offered: starting at the locked folder, no openable group
    // is left and the summary is empty.
    EXPECT_TRUE(MeasurementWarning::popupSummary(AccessFix{f.tree, f.locked, f.home, {}}).isEmpty());

    warning.show();
    warning.showPopup();
    ASSERT_NE(warning.popup(), nullptr);
    EXPECT_TRUE(warning.popup()->isVisible());
    EXPECT_EQ(warning.popup()->findChild<QLabel*>(QStringLiteral("explanation"))->text(), "Access denied.");
    auto* rescan = warning.popup()->findChild<QPushButton*>(QStringLiteral("rescan"));
    ASSERT_NE(rescan, nullptr);
    rescan->click();
    EXPECT_EQ(rescans, 1);
    // The flag started as true, so it's false only if the callback ran and found the popup closed:
    // closing comes before rescanning.
    EXPECT_FALSE(popupOpenAtRescan);
}
