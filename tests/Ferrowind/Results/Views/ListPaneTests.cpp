/*
 * Drives a ListPane over a model and checks that its header, list, footer, notes and cards follow
 * that model. The fixture sets a folder source and shows a small hand-made tree, and the pane is
 * built at the first call of pane(), so a test can prepare the source, actions and comparison
 * before it or change them under a live pane. Tests act through the model, its navigator or clicks
 * on widgets, then read back what the widgets show and what the model holds. Comparisons come from
 * pairs of hand-written snapshots, whose paths are relative to the scanned root.
 */
#include "Ferrowind/Results/Views/ListPane.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Ferrowind/HistoryViews/Views/ChangesTable.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/Views/ChildrenTable.hpp"
#include "Ferrowind/Widgets/AccessFixView.hpp"
#include "Ferrowind/Widgets/ElidedLabel.hpp"
#include "Ferrowind/Widgets/EmptyStatePage.hpp"
#include "Ferrowind/Results/Views/ListHeader.hpp"
#include "Ferrowind/Widgets/MeasurementWarning.hpp"
#include "Ferrowind/Results/Views/NoComparisonYet.hpp"
#include "Ferrowind/Results/Views/NotComparedNote.hpp"
#include "Ferrowind/Results/Views/ParentRow.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Ferrowind/Sidebar/Views/ChangeBadgeWithCard.hpp"
#include "Ferrowind/Sidebar/Views/FolderCard.hpp"
#include "Ferrowind/Map/Views/AppMapModel.hpp"
#include "Ferrowind/Map/Views/ChartPane.hpp"
#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "tests/Ferrowind/Results/Views/ResultViewTestSupport.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "Support/ItemFixtureTree.hpp"
#include "Support/UnreadSizesTree.hpp"

namespace ferrowind {
namespace {

using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;
using sablemere::SnapshotComparison;
namespace handmade = sablemere::handmade;
namespace analysis = sablemere::analysisfixture;

// Given with size 0 in a later snapshot, these flags make a place that has no usable later size.
// Such places are the ones the not-compared note lists.
constexpr NodeFlags kUnread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;

// /test ─ Music ─ a … e (five folders), Docs, f
std::shared_ptr<const sablemere::ScanTree> tree() {
    using handmade::file;
    using handmade::folder;
    // The first argument is the parent's position in this list, -1 for the root, and positions are
    // the node IDs: test 0, Music 1, a to e 2 to 6, Docs 7, f 8. Tests write NodeID{1} and
    // NodeID{2} for Music and "a", so an entry inserted before these would shift what they open.
    return handmade::makeTree({folder(-1, "test"), folder(0, "Music"), folder(1, "a", 10), folder(1, "b", 10),
                               folder(1, "c", 10), folder(1, "d", 10), folder(1, "e", 10), folder(0, "Docs", 5),
                               file(0, "f", 1)});
}

class ListPaneTest : public resulttest::ResultViewTest {
protected:
    void SetUp() override {
        source = folderSource(path("test"));
        model().setSource(source);
        show(tree());
    }
    void TearDown() override {
        // The pane is destroyed before access to the source ends, so no live widget is left
        // working on a closed source.
        pane_.reset();
        // Only the source made in SetUp is stopped here. A test that opens a further folder source
        // has to stop that one itself.
        if (source) source->stopAccessing();
    }
    /// The whole startup disk as the source.
    void openStartupDisk() {
        const auto url = sablemere::FileURL::directory(path("test"));
        sablemere::ScanScope scope;
        scope.selectedURL = url;
        scope.scanRoot = url;
        // The scope counts as a volume although its root is still the test folder. The tests of
        // the daily snapshot offer need this, since a folder source gets the page without the
        // offer.
        scope.kind = sablemere::SourceKind::volume;
        scope.mount.mountPoint = "/";
        model().setSource(ScanSource::make(testing::volumeEntry("/", "Computer", true, "ROOT"), scope,
                                           sablemere::ScanCoverage::whole(), std::nullopt, std::set<std::string>{},
                                           std::vector<ScanSource::Access>{}, machine.environment()));
    }
    // Builds the pane once and returns the same one afterwards. Actions passed to a later call are
    // ignored, so a test with its own actions must pass them in its first call.
    ListPane& pane(ResultActions actions = {}) {
        if (!pane_) {
            // An unset itemMenu.tree marks actions the test did not supply, and the model's own
            // are used. Tests with special actions start from fromModel and replace only the part
            // they need, which keeps this field set.
            if (!actions.itemMenu.tree) actions = ResultActions::fromModel(model());
            pane_ = std::make_unique<ListPane>(model(), std::move(actions));
            pane_->resize(420, 600);
            pane_->show();
        }
        return *pane_;
    }
    /// Music's five folders were read by the earlier scan only, but for "e", which the later one missed too
    /// (and "x", which is gone from the tree).
    void compare(bool withGoneFolder = false) {
        // The three days between the snapshots are relied on by the expected footer date and by
        // the badge's "3d".
        analysis::Options before = analysis::at(clock->now().addingSeconds(-3 * 86400));
        before.rootPath = "/test";
        analysis::Options after = analysis::at(clock->now());
        after.rootPath = "/test";
        // The root goes from 100 to 60 and Music from 90 to 50, but the later sizes are lower
        // bounds, so these changes count as uncertain. Docs goes from 5 to 6 with both sizes
        // complete.
        std::vector<analysis::Item> old{{"", 100}, {"Music", 90}, {"Docs", 5}};
        std::vector<analysis::Item> now{{"", 60, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                        {"Music", 50, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                        {"Docs", 6}};
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            old.push_back({std::string("Music/") + name, 10});
            now.push_back({std::string("Music/") + name, 0, NodeKind::directory, kUnread});
        }
        // "x" is in both snapshots but not in the hand-made tree, which raises the places under
        // Music that cannot be compared from five to six.
        if (withGoneFolder) {
            old.push_back({"Music/x", 10});
            now.push_back({"Music/x", 0, NodeKind::directory, kUnread});
        }
        model().setHistoryChanges(HistoryChanges{std::make_shared<const SnapshotComparison>(
            analysis::snapshot(old, before), analysis::snapshot(now, after))});
    }

    std::shared_ptr<ScanSource> source;
    std::unique_ptr<ListPane> pane_;
};

TEST_F(ListPaneTest, ParentRowOnlyBelowTheRootNamedAfterTheParentAndGoingUp) {
    // isVisibleTo asks whether the widget would show if the pane did, so the answer does not
    // depend on the window system having displayed the pane.
    EXPECT_FALSE(pane().parentRow().isVisibleTo(&pane()));
    model().navigator().open(NodeID{1});
    ASSERT_TRUE(pane().parentRow().isVisibleTo(&pane()));
    // The root goes by the source's display name here, not by the name of its node in the tree.
    EXPECT_EQ(pane().parentRow().name(), QString::fromStdString(source->displayName())) << "the root's name";
    EXPECT_EQ(pane().parentRow().accessibleName().toStdString(), "Go up to “" + source->displayName() + "”");
    // Node 2 is "a" inside Music, so the row now takes its name from an ordinary folder of the
    // tree.
    model().navigator().open(NodeID{2});
    EXPECT_EQ(pane().parentRow().name(), "Music");
    pane().parentRow().click();
    EXPECT_EQ(model().navigator().currentRoot(), NodeID{1});
    EXPECT_EQ(model().navigator().selection(), std::optional<NodeID>(NodeID{2})) << "the folder left is selected";
}

TEST_F(ListPaneTest, ContentsFooterCountsTheRows) {
    EXPECT_EQ(pane().shownList(), &pane().childrenTable());
    // The root holds Music, Docs and f. Only direct children count: the five folders inside Music
    // are not added.
    EXPECT_EQ(pane().footerText().fullText(), "3 items");
    model().navigator().open(NodeID{1});
    EXPECT_EQ(pane().footerText().fullText(), "5 items");
    EXPECT_FALSE(pane().notComparedNote().isVisibleTo(&pane()));
}

// A footer cut to a narrow pane keeps its whole text as its tooltip, and has none while it reads in full.
TEST_F(ListPaneTest, ACutFooterTellsItsWholeTextOnHover) {
    ElidedLabel& footer = pane().footerText();
    footer.setFullText(QStringLiteral("Changes since Dec 10, 2025 · one of the snapshots left out the space that "
                                      "folders themselves take"));
    // 60 pixels cannot hold the sentence, so the label shows a shortened text, which differs from
    // the full one.
    footer.resize(60, footer.height());
    EXPECT_NE(footer.text(), footer.fullText());
    EXPECT_EQ(footer.toolTip(), footer.fullText());
    // The width is measured in the label's own font, plus 20 pixels to spare, so the text fits
    // whatever font the machine uses.
    footer.resize(footer.fontMetrics().horizontalAdvance(footer.fullText()) + 20, footer.height());
    EXPECT_EQ(footer.text(), footer.fullText());
    EXPECT_TRUE(footer.toolTip().isEmpty());
}

// Each folder's rows write a size not read in full with the mark, and the footer explains the mark only
// where a row carries it: not under an unreadable folder of nothing read, nor beside an unknown size.
TEST_F(ListPaneTest, TheLowerBoundMarkAndItsNoteGoTogether) {
    const sablemere::testing::UnreadSizesTree unread;
    show(unread.tree);
    struct Case {
        NodeID folder;
        std::vector<QString> sizes;
        std::string footer;
    };
    // Of the root's four rows two carry the mark, and one is enough for the note. In inner, a full
    // size beside a dash leaves the note out, and so does the unknown size in nox. The one-row
    // case also checks the singular "item".
    const Case cases[] = {
        {NodeID::root, {"\u2265 4.00 MB", "2.00 MB", "\u2014", "\u2265 0 B"}, "4 items · sizes marked ≥ are lower bounds"},
        {unread.deep, {"\u2265 3.00 MB", "1.00 MB"}, "2 items · sizes marked ≥ are lower bounds"},
        {unread.inner, {"3.00 MB", "\u2014"}, "2 items"},
        {unread.nox, {"Unknown"}, "1 item"},
    };
    for (const Case& c : cases) {
        // The same pane is led through all the folders, so a note left over from the folder before
        // would fail the next case.
        model().navigator().open(c.folder);
        const auto& rows = pane().childrenTable().rowsModel();
        std::vector<QString> sizes;
        for (int row = 0; row < rows.rowCount(); ++row) {
            // Sizes are read as the text of the table's model, in row order, so the expected lists
            // also fix the order of the rows.
            sizes.push_back(rows.index(row, ChildrenTableModel::sizeColumn).data().toString());
        }
        EXPECT_EQ(sizes, c.sizes) << c.folder.rawValue;
        EXPECT_EQ(pane().footerText().fullText().toStdString(), c.footer) << c.folder.rawValue;
    }
}

TEST_F(ListPaneTest, ChangesWithoutAComparisonShowNoComparisonYet) {
    ResultActions actions = ResultActions::fromModel(model());
    bool enabled = false;
    // The daily snapshot is said to cover everything, so the missing offer below can only come
    // from the source being a folder.
    actions.dailySnapshots = ResultActions::DailySnapshots{[](const std::string&) { return true; },
                                                           [&enabled] { return enabled; },
                                                           [&enabled](bool on) { enabled = on; }};
    pane(actions);
    model().setShowsChanges(true);
    EXPECT_EQ(pane().shownList(), &pane().noComparison());
    EXPECT_EQ(pane().footerText().fullText(), "");
    EXPECT_FALSE(pane().notComparedNote().isVisibleTo(&pane()));
    // A folder scan never offers the daily snapshot, even where the disk is covered.
    EXPECT_EQ(pane().noComparison().state(), ListPaneTexts::NoComparison::otherwise);
    EXPECT_FALSE(pane().noComparison().dailySwitch().isVisibleTo(&pane()));
}

// What the model names of the snapshots that did not read is shown on the page without a comparison, and in
// the header's note beside one; the list of files is the model's.
TEST_F(ListPaneTest, TheSnapshotsThatDidNotReadAreNamedOnTheChangesPage) {
    const std::string folder = "6F1C2A3B-0D4E-4F5A-8B6C-7D8E9F0A1B2C";
    // The pane is built before the model changes, so the checks below show that it follows the
    // model while open.
    pane();
    model().setShowsChanges(true);
    auto& label = pane().noComparison().unreadableLabel();
    EXPECT_FALSE(label.isVisibleTo(&pane()));
    // The entry is a path below the history folder, and the label puts "History/" in front of it.
    model().setUnreadableSnapshots({folder + "/1712345678.snap"});
    ASSERT_TRUE(label.isVisibleTo(&pane()));
    EXPECT_EQ(label.text().toStdString(), "A snapshot could not be read: History/" + folder + "/1712345678.snap");
    // Plain text keeps Qt from reading markup into a file name.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);

    // With a comparison the page gives way to the changes table. The unreadable list in the model
    // is unchanged, and the header's note has to take it over.
    compare();
    ASSERT_EQ(pane().shownList(), &pane().changesTable());
    const std::string note = pane().header().note().text().toStdString();
    // The leading line break is part of the search: the message must start a line of its own below
    // the note's other text.
    EXPECT_NE(note.find("\nA snapshot could not be read: History/" + folder + "/1712345678.snap"), std::string::npos)
        << note;
    model().setUnreadableSnapshots({});
    EXPECT_EQ(pane().header().note().text().toStdString().find("could not be read"), std::string::npos);
}

// A comparison that could not be made for want of memory is told as such on the Changes page, with nothing
// offered that would make one; once refused no more, the page is as it was.
TEST_F(ListPaneTest, AComparisonRefusedForWantOfMemoryIsNeverNoComparisonYet) {
    // A covered disk with daily snapshots off would normally get the offer. The switch being
    // hidden further down is thus the work of the refusal alone.
    openStartupDisk();
    ResultActions actions = ResultActions::fromModel(model());
    actions.dailySnapshots = ResultActions::DailySnapshots{[](const std::string&) { return true; }, [] { return false; },
                                                           [](bool) {}};
    pane(actions);
    model().setShowsChanges(true);
    auto& empty = pane().noComparison();
    using Reason = sablemere::SnapshotReadingBudget::Refusal::Reason;
    const sablemere::SnapshotReadingBudget::Refusal refusal{Reason::neverFits, 5'000'000'000, 2'000'000'000, 0};
    // The same refusal goes to the model and to the text function in the expectation, so the test
    // checks that the page passes it on, not how the sentence is worded.
    model().setComparisonRefusal(refusal);
    EXPECT_EQ(pane().shownList(), &empty);
    EXPECT_EQ(empty.page().titleLabel().text().toStdString(), ListPaneTexts::notComparedTitle());
    EXPECT_EQ(empty.page().descriptionLabel().text().toStdString(), ListPaneTexts::notComparedText(refusal));
    EXPECT_FALSE(empty.dailySwitch().isVisibleTo(&pane()));
    // Clearing the refusal must bring back both the usual title and the switch, without building a
    // new pane.
    model().setComparisonRefusal(std::nullopt);
    EXPECT_EQ(empty.page().titleLabel().text().toStdString(), "No comparison yet");
    EXPECT_TRUE(empty.dailySwitch().isVisibleTo(&pane()));
}

TEST_F(ListPaneTest, AScannedDiskOffersDailySnapshotsUntilTheyAreOn) {
    openStartupDisk();
    std::vector<std::string> asked;
    bool enabled = false;
    ResultActions actions = ResultActions::fromModel(model());
    // Records which disk is asked about and always agrees, so the test can check that the pane
    // asks with the history key of the scanned disk.
    actions.dailySnapshots = ResultActions::DailySnapshots{[&asked](const std::string& key) {
                                                               asked.push_back(key);
                                                               return true;
                                                           },
                                                           [&enabled] { return enabled; },
                                                           [&enabled](bool on) { enabled = on; }};
    pane(actions);
    model().setShowsChanges(true);
    auto& empty = pane().noComparison();
    EXPECT_EQ(empty.state(), ListPaneTexts::NoComparison::offer);
    // back() on an empty vector is undefined, so the test must stop here if nothing was asked.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), model().source()->disk().historyKey());
    ASSERT_TRUE(empty.dailySwitch().isVisibleTo(&pane()));
    EXPECT_FALSE(empty.dailySwitch().isChecked());
    EXPECT_FALSE(empty.costLabel().isVisibleTo(&pane())) << "no snapshot stored for the disk yet";

    // The click has to reach the callback that sets enabled, and the pane has to ask for the
    // setting again afterwards: the state goes from offer to ready and the switch disappears.
    empty.dailySwitch().click();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(empty.state(), ListPaneTexts::NoComparison::ready);
    EXPECT_FALSE(empty.dailySwitch().isVisibleTo(&pane()));
    EXPECT_EQ(empty.page().descriptionLabel().text().toStdString(),
              ListPaneTexts::noComparisonText(ListPaneTexts::NoComparison::ready));
}

TEST_F(ListPaneTest, TheOfferFollowsTheDailySnapshotSwitchedElsewhere) {
    openStartupDisk();
    LoginItem login;
    login.status = [] { return LoginItem::Status::enabled; };
    login.registerItem = [] { return LoginItem::Result{}; };
    login.unregister = [] { return LoginItem::Result{}; };
    DailyScans daily(model(), *standard, login, false);
    // Set before the actions are made. The assertion below confirms that these actions then carry
    // a daily snapshot part.
    model().dailyScans = &daily;
    ResultActions actions = ResultActions::fromModel(model());
    // The startup disk has no remembered whole-disk access, so the daily snapshot does not take it.
    ASSERT_TRUE(actions.dailySnapshots);
    EXPECT_FALSE(actions.dailySnapshots->covers(model().source()->disk().historyKey()));
    // Only the answer about coverage is replaced. Reading and setting the switch still go through
    // the DailyScans object, which the loop below relies on.
    actions.dailySnapshots->covers = [](const std::string&) { return true; };
    pane(actions);
    model().setShowsChanges(true);
    // Reads the label anew at each call, so every check sees the text as it is at that moment.
    const auto description = [this] { return pane().noComparison().page().descriptionLabel().text().toStdString(); };
    using Case = ListPaneTexts::NoComparison;
    EXPECT_EQ(description(), ListPaneTexts::noComparisonText(Case::offer));

    // Switched in the menus or the tray: the pane is drawn again without any change of its own.
    for (const auto& [on, shown] : {std::pair{true, Case::ready}, std::pair{false, Case::offer}}) {
        // The setting is changed on DailyScans and not by the pane's switch. On gives the ready
        // text and hides the switch; off brings the offer and the switch back.
        daily.setEnabled(on);
        EXPECT_EQ(description(), ListPaneTexts::noComparisonText(shown)) << on;
        EXPECT_EQ(pane().noComparison().dailySwitch().isVisibleTo(&pane()), !on);
    }
    EXPECT_FALSE(pane().noComparison().dailySwitch().isChecked());
}

TEST_F(ListPaneTest, ChangesFooterAndTheNoteOnPlacesReadByOneScan) {
    // With "x" there are six places under Music that cannot be compared: the note shows three as
    // buttons and counts the rest as "and 3 more".
    compare(true);
    pane();
    model().setShowsChanges(true);
    EXPECT_EQ(pane().shownList(), &pane().changesTable());
    EXPECT_EQ(pane().footerText().fullText().toStdString(),
              "Changes since " + shortDateText(clock->now().addingSeconds(-3 * 86400)) +
                  " · ≈ not read fully in one of the scans, listed last")
        << "Music's change is uncertain";
    model().navigator().open(NodeID{1});
    const auto& note = pane().notComparedNote();
    ASSERT_TRUE(note.isVisibleTo(&pane()));
    int shown = 0;
    // Counts the buttons that are visible, not the length of the list, which may also hold hidden
    // ones.
    for (QPushButton* button : note.buttons()) shown += button->isVisibleTo(&pane()) ? 1 : 0;
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(note.moreLabel().text(), "and 3 more");
    EXPECT_EQ(note.buttons()[0]->text(), "a");
    EXPECT_TRUE(note.buttons()[0]->isEnabled());
    // The first button is "a", node 2, and clicking it makes that folder the current root.
    note.buttons()[0]->click();
    EXPECT_EQ(model().navigator().currentRoot(), NodeID{2}) << "a folder is opened";
}

TEST_F(ListPaneTest, APlaceNotInTheTreeHasADisabledLink) {
    analysis::Options before = analysis::at(clock->now().addingSeconds(-86400));
    before.rootPath = "/test";
    analysis::Options after = analysis::at(clock->now());
    after.rootPath = "/test";
    // "Gone" had 20 in the earlier snapshot and was not read in the later one, and the hand-made
    // tree has no such folder. Music is 10 in both, so "Gone" is the single place for the note to
    // list.
    model().setHistoryChanges(HistoryChanges{std::make_shared<const SnapshotComparison>(
        analysis::snapshot({{"", 30}, {"Gone", 20}, {"Music", 10}}, before),
        analysis::snapshot({{"", 10, NodeKind::directory, NodeFlags::allocatedLowerBound},
                            {"Gone", 0, NodeKind::directory, kUnread},
                            {"Music", 10}},
                           after))});
    pane();
    model().setShowsChanges(true);
    const auto& note = pane().notComparedNote();
    ASSERT_TRUE(note.isVisibleTo(&pane()));
    EXPECT_EQ(note.buttons()[0]->text(), "Gone");
    // The place is still named, but without a node in the tree there is nothing for the link to
    // open.
    EXPECT_FALSE(note.buttons()[0]->isEnabled());
    EXPECT_FALSE(note.moreLabel().isVisibleTo(&pane()));
}

TEST_F(ListPaneTest, HeaderSwitchesViewsAndShowsThePeriodRowOnlyForChanges) {
    compare();
    auto& header = pane().header();
    EXPECT_FALSE(header.changesButton().isEnabled()) << "no history store";
    EXPECT_FALSE(header.periodMenu().isVisibleTo(&pane()));
    EXPECT_TRUE(header.badge().isVisibleTo(&pane())) << "the root's change is known in both views";
    // The model can be switched to changes even while the header's button is disabled, and the
    // button still has to show as checked.
    model().setShowsChanges(true);
    EXPECT_TRUE(header.changesButton().isChecked());
    ASSERT_TRUE(header.periodMenu().isVisibleTo(&pane()));
    EXPECT_TRUE(header.periodMenu().isEnabled());
    EXPECT_TRUE(header.note().text().contains(QStringLiteral(" → ")));
    // Every period can be chosen; each choice reaches the model once.
    const auto actions = header.periodMenu().menu()->actions();
    // The count is asserted before an action is picked by position, so an added or removed period
    // fails here instead of choosing another one. Position 2 is the week.
    ASSERT_EQ(actions.size(), 8);
    actions[2]->trigger();
    EXPECT_EQ(model().effectivePeriod(), sablemere::HistoryPeriod::week);
    // A click on a disabled button does nothing in Qt, so the view stays on changes.
    header.contentsButton().click();
    EXPECT_TRUE(model().showsChanges()) << "the picker is off without a history store";
}

TEST_F(ListPaneTest, NoBadgeForAPlaceReadByOneScan) {
    compare();
    pane();
    // Node 2 is "a", which only the earlier snapshot read. There is no change to state, so neither
    // badge nor warning may show.
    model().navigator().open(NodeID{2});
    EXPECT_FALSE(pane().header().badge().isVisibleTo(&pane()));
    EXPECT_FALSE(pane().header().warning().isVisibleTo(&pane()));
}

TEST_F(ListPaneTest, AChangeRowsWarningRescansTheModel) {
    // The home folder's Documents grew, but its Private folder is closed (EPERM) and the latest scan read
    // Documents in part: a setting could open it, so its row carries the warning.
    const sablemere::testing::ItemFixtureTree home(machine.homeFolder);
    auto homeSource = folderSource(machine.homeFolder);
    model().setSource(homeSource);
    show(home.tree);
    analysis::Options before = analysis::at(clock->now().addingSeconds(-86400));
    before.rootPath = machine.homeFolder;
    analysis::Options after = analysis::at(clock->now());
    after.rootPath = machine.homeFolder;
    constexpr auto lower = NodeFlags::allocatedLowerBound;
    // Documents goes from 100 to 200, which gives it a row in the table, and its later size is a
    // lower bound, which makes its warning possible.
    model().setHistoryChanges(HistoryChanges{std::make_shared<const SnapshotComparison>(
        analysis::snapshot({{"", 100}, {"Documents", 100}}, before),
        analysis::snapshot({{"", 200, NodeKind::directory, lower}, {"Documents", 200, NodeKind::directory, lower}},
                           after))});
    pane();
    model().setShowsChanges(true);
    ChangesTable& changes = pane().changesTable();
    const auto row = changes.model().rowOf("Documents");
    ASSERT_TRUE(row.has_value());
    const QRect warning = changes.warningRect(*row);
    // An empty rectangle means the row has no warning, and its centre would be no place to click.
    ASSERT_FALSE(warning.isEmpty());

    // The click goes to the viewport and not to the table, because the rectangle is used in the
    // viewport's coordinates.
    QTest::mouseClick(changes.table().viewport(), Qt::LeftButton, {}, warning.center());
    auto* popup = changes.findChild<AccessFixView*>();
    ASSERT_NE(popup, nullptr);
    // Counted just before the click, so that scanners made while the test was being set up do not
    // matter: the click must add exactly one.
    const std::size_t scansBefore = scanners.count();
    popup->findChild<QPushButton*>(QStringLiteral("rescan"))->click();
    EXPECT_EQ(scanners.count(), scansBefore + 1);
    // TearDown stops only the fixture's own source, so the one made in this test is stopped here.
    homeSource->stopAccessing();
}

// The folder on screen has one change badge in the header and, in the compact layout, one after the map's
// path; both show that folder's card beside them.
TEST_F(ListPaneTest, TheShownFoldersBadgesCarryItsChangeAndCard) {
    compare();
    auto& badge = pane().header().badge();
    ASSERT_TRUE(badge.isVisibleTo(&pane()));
    const auto& content = badge.badge().content();
    // The empty path is the scanned root itself, the folder on screen at this point.
    const auto root = model().historyChanges()->comparison->change("");
    EXPECT_EQ(content.change, root.bytes);
    EXPECT_EQ(content.isUncertain, root.isUncertain);
    // The dates are those of the two snapshots, three days apart, from which the badge gets its
    // age text "3d".
    EXPECT_EQ(content.since, clock->now().addingSeconds(-3 * 86400));
    EXPECT_EQ(content.until, clock->now());
    EXPECT_EQ(badge.badge().ageText(), "3d");
    EXPECT_EQ(badge.card(), (ChangeBadgeCard{"list-header", true, true, model().tree()->path(NodeID::root)}));
    // The model holds the ID of the card to show, and a badge opens its popover when that ID is
    // its own. Setting nullopt closes it.
    model().setFolderCard("list-header");
    const auto shown = model().shownFolderItem();
    ASSERT_TRUE(shown);
    // The popover pointer is checked before it is used, as a badge may have none yet.
    ASSERT_TRUE(badge.popover() && badge.popover()->isShown());
    EXPECT_EQ(badge.popover()->card().item().path, shown->path);
    model().setFolderCard(std::nullopt);
    EXPECT_FALSE(badge.popover()->isShown());

    AppMapModel map(model());
    // The chart works on the same model as the pane, so navigation and card changes reach both.
    ChartPane chart(map);
    chart.resize(500, 600);
    chart.show();
    struct Case {
        const char* what;
        bool compact;
        NodeID folder;
        bool shows;
    };
    const Case cases[] = {
        {"outside the compact layout only the path", false, NodeID::root, false},
        {"compact, with the folder's change", true, NodeID::root, true},
        {"compact, a folder read by one scan", true, NodeID{2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases change shared model state. The loop ends in the compact layout inside "a",
        // where no badge shows.
        model().setPrefersCompactLayout(c.compact);
        model().navigator().open(c.folder);
        EXPECT_EQ(chart.pathBadge().isVisibleTo(&chart), c.shows);
    }
    // Back to the root, because the path's badge shows only for a folder whose change is known.
    // The compact layout is still on from the last case.
    model().navigator().open(NodeID::root);
    EXPECT_EQ(chart.pathBadge().card().cardID, "compact-path");
    EXPECT_TRUE(chart.pathBadge().card().isInDetail);
    // One ID replaces the other in the model, so opening this card also closes the one at the
    // header.
    model().setFolderCard("compact-path");
    EXPECT_TRUE(chart.pathBadge().popover() && chart.pathBadge().popover()->isShown());
    EXPECT_FALSE(badge.popover()->isShown()) << "one card at a time";
    // Both values are screen coordinates, and y grows downwards, so the card's bottom edge must
    // have the smaller number.
    EXPECT_LT(chart.pathBadge().popover()->card().geometry().bottom(), chart.pathBadge().mapToGlobal(QPoint(0, 0)).y())
        << "the card stands above the badge";
}

}  // namespace
}  // namespace ferrowind
