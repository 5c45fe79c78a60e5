/*
 * Checks how the model keeps settings, alerts, layout flags and navigation state, without starting
 * a scan. Tests of stored settings write to the suite first and then have model() build a fresh
 * model, since destroyModel() makes the next model() call read the store again. Tests of
 * navigation hand a hand-made tree to showResult instead. Signal spies count notifications, so
 * where a spy is attached decides which changes it sees.
 */
#include "Ferrowind/Model/AppModel.hpp"

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using testing::AppModelTest;

// A value that is not a string, or a string that matches no known name exactly, gives the default:
// "owner" is taken, but "Owner" falls back to contentType.
TEST_F(AppModelTest, StoredSettingsFallBackToTheirDefaults) {
    struct Case {
        const char* key;
        nlohmann::json stored;
        sablemere::HistoryPeriod period;
        sablemere::ColorMode mode;
    };
    using P = sablemere::HistoryPeriod;
    using M = sablemere::ColorMode;
    for (const auto& c : {Case{"HistoryPeriod", "fortnight", P::yesterday, M::contentType},
                          Case{"HistoryPeriod", "all", P::all, M::contentType},
                          Case{"HistoryPeriod", 3, P::yesterday, M::contentType},
                          Case{"colorMode", "owner", P::yesterday, M::owner},
                          Case{"colorMode", "Owner", P::yesterday, M::contentType}}) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored.dump());
        // Both keys are cleared so that a case starts with its one stored value, and the other
        // setting must show its default.
        suite->removeObject("HistoryPeriod");
        suite->removeObject("colorMode");
        suite->setObject(c.key, c.stored);
        destroyModel();
        EXPECT_EQ(model().chosenPeriod(), c.period);
        EXPECT_EQ(model().colorMode(), c.mode);
    }
}

// An unknown string costs only its own entry: "sideways" drops B and keeps A and C. A value of
// another type costs the whole map, so the 3 under B takes the valid A with it.
TEST_F(AppModelTest, ChartScalesKeepKnownStringsAndNothingWhenAValueIsNoString) {
    using Scale = sablemere::VolumeTimeline::Scale;
    struct Case {
        nlohmann::json stored;
        std::map<std::string, Scale> expected;
    };
    // The JSON library turns a list of pairs that each begin with a string into an object, so the
    // first two cases are objects and the third is deliberately an array.
    for (const auto& c : {Case{{{"A", "zoomed"}, {"B", "sideways"}, {"C", "full"}}, {{"A", Scale::zoomed}, {"C", Scale::full}}},
                          Case{{{"A", "zoomed"}, {"B", 3}}, {}},
                          Case{nlohmann::json::array({"zoomed"}), {}}}) {
        SCOPED_TRACE(c.stored.dump());
        suite->setObject("ChartScales", c.stored);
        destroyModel();
        EXPECT_EQ(model().chartScales(), c.expected);
    }
}

// A view preference that cannot reach the settings file still applies in the window, which says so once and
// again only after a write has reached the file since: a click on the colours should not bring a box each time.
TEST_F(AppModelTest, AViewPreferenceTheSettingsFileCannotTakeAppliesAndTheWindowSaysSoOnce) {
    using M = sablemere::ColorMode;
    using P = sablemere::HistoryPeriod;
    using Scale = sablemere::VolumeTimeline::Scale;
    using Side = PanelLayout::Side;
    // The chart scale belongs to a volume, so the disk list must be filled first; front() on an
    // empty list would be undefined.
    model().disks().refresh();
    ASSERT_FALSE(model().disks().volumes().empty());
    const VolumeEntry volume = model().disks().volumes().front();
    struct Case {
        const char* key;
        std::function<void()> change;
        std::function<bool()> applies;
    };
    // The cases run in this order on one model, and their changes add up. The sidebar case toggles
    // instead of setting a value, so it relies on the sidebar starting unpinned and on running
    // once.
    const std::vector<Case> cases{
        {"colorMode", [&] { model().setColorMode(M::caches); }, [&] { return model().colorMode() == M::caches; }},
        {"HistoryPeriod", [&] { model().setHistoryPeriod(P::week); },
         [&] { return model().effectivePeriod() == P::week; }},
        {"SidebarPinned", [&] { model().panels().toggleKeptOpen(Side::sidebar, false); },
         [&] { return model().panels().state(Side::sidebar).isPinned; }},
        {"ChartScales", [&] { model().setChartScale(Scale::zoomed, volume); },
         [&] { return model().chartScale(volume) == Scale::zoomed; }},
    };
    // A folder where the lock file belongs stops every writer, root included.
    const std::filesystem::path lock = suite->file().string() + ".lock";
    // The folder inside keeps the lock path from being an empty directory, which a plain remove
    // could delete. For the same reason this can't run twice in a row: remove throws on a folder
    // that isn't empty, so remove_all must come between.
    const auto breakFile = [&] {
        std::filesystem::remove(lock);
        std::filesystem::create_directories(lock / "inside");
    };
    breakFile();
    const std::string message = "Ferrowind can't write " + suite->file().string() +
                                " (Is a directory), so changes to the view last only until Ferrowind quits. Fix "
                                "the file to keep them.";
    // The colour mode reaches the file off the GUI thread: its outcome is known once the write has ended.
    const auto written = [&] { return testing::processEventsUntil([&] { return model().pendingPreferenceWrites() == 0; }); };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.change();
        EXPECT_TRUE(c.applies()) << "the window shows the change for this session";
        ASSERT_TRUE(written());
        // A separate UserDefaults on the same file is asked, so the value the model holds for the
        // session doesn't count as saved.
        EXPECT_FALSE(UserDefaults(suite->file()).contains(c.key));
        EXPECT_EQ(model().viewPreferenceFailure(), std::optional<std::string>("Is a directory"));
        // exchange returns the old value, so only the first pass expects the alert, whichever case
        // stands first.
        if (std::exchange(first, false)) {
            ASSERT_TRUE(model().alert());
            EXPECT_EQ(model().alert()->title, "The view settings couldn't be saved");
            EXPECT_EQ(model().alert()->message, message);
            EXPECT_EQ(model().alert()->action, AppAlert::Action::none);
            // Without this the first alert would still be up in the next pass and would look like
            // a second telling.
            model().dismissAlert(model().alert()->id);
        } else {
            EXPECT_FALSE(model().alert()) << "told once while the file stays unwritable";
        }
    }

    // Mended: the next change reaches the file, and a later failure is told again.
    std::filesystem::remove_all(lock);
    // Differs from the caches value set in the loop, so finding "owner" in the file proves that
    // this write arrived.
    model().setColorMode(M::owner);
    ASSERT_TRUE(written());
    EXPECT_EQ(UserDefaults(suite->file()).string("colorMode"), std::optional<std::string>("owner"));
    // The successful write clears the remembered failure, and after it the next failure brings an
    // alert again.
    EXPECT_EQ(model().viewPreferenceFailure(), std::nullopt);
    EXPECT_FALSE(model().alert());
    breakFile();
    model().setHistoryPeriod(P::month);
    // No wait here, unlike after the colour mode: the period's failure must already be known when
    // the setter returns.
    ASSERT_TRUE(model().alert());
    EXPECT_EQ(model().alert()->message, message);
}

TEST_F(AppModelTest, TheModelsSettingsLiveInItsDefaultsAndTheUsersInTheStandardOnes) {
    // The same key holds different values in the two stores, so a read from the wrong one would
    // show month. Both are set before the first model() call.
    suite->set("HistoryPeriod", "week");
    standard->set("HistoryPeriod", "month");
    EXPECT_EQ(model().chosenPeriod(), sablemere::HistoryPeriod::week);
    // Addresses are compared, so a separate store with equal contents would not pass.
    EXPECT_EQ(&model().disks().numberDefaults(), suite.get());
    EXPECT_EQ(&model().preferences(), suite.get());
}

TEST_F(AppModelTest, EqualWritesAreSilentExceptWhereEveryWriteNotifies) {
    QSignalSpy issues(&model(), &AppModel::showsIssuesChanged);
    // No signal for the first call either, which shows that the flag starts out false.
    model().setShowsIssues(false);
    model().setShowsIssues(false);
    EXPECT_EQ(issues.count(), 0);
    model().setShowsIssues(true);
    EXPECT_EQ(issues.count(), 1);

    const auto source = folderSource(path("folder"));
    QSignalSpy sources(&model(), &AppModel::sourceChanged);
    model().setSource(source);
    // Setting the very same source again still notifies, unlike the flag above and the sort below.
    model().setSource(source);
    EXPECT_EQ(sources.count(), 2);

    QSignalSpy sorts(&model(), &AppModel::changesSortChanged);
    // This equals the sort a new model starts with, hence no signal.
    model().setChangesSort(TableSort{"change", false});
    EXPECT_EQ(sorts.count(), 0);
    source->stopAccessing();
}

TEST_F(AppModelTest, DismissingAReplacedAlertKeepsTheNewerOne) {
    QSignalSpy alerts(&model(), &AppModel::alertChanged);
    model().dismissAlert(std::nullopt);
    EXPECT_EQ(alerts.count(), 1) << "no alert and no id count as the same";

    const AppAlert first = AppAlert::make("First", "one");
    const AppAlert second = AppAlert::make("Second", "two");
    model().setAlert(first);
    model().setAlert(second);
    // Dismissal goes by id: the first alert's id no longer matches the one showing, so a late
    // dismissal can't take away its successor.
    model().dismissAlert(first.id);
    ASSERT_TRUE(model().alert().has_value());
    EXPECT_EQ(model().alert()->title, "Second");
    // With an alert up, an empty id matches nothing, although the same call counted as a match
    // when there was none.
    model().dismissAlert(std::nullopt);
    EXPECT_TRUE(model().alert().has_value());
    model().dismissAlert(second.id);
    EXPECT_FALSE(model().alert().has_value());
}

TEST_F(AppModelTest, CompactLayoutNeedsASourceAndNoDiskListInFront) {
    // The preference is kept but has no effect until a source is set; showing the disk list
    // suspends it again.
    model().setPrefersCompactLayout(true);
    EXPECT_FALSE(model().isCompactLayout());
    const auto source = folderSource(path("folder"));
    model().setSource(source);
    EXPECT_TRUE(model().isCompactLayout());
    model().setShowsDiskList(true);
    EXPECT_FALSE(model().isCompactLayout());
    source->stopAccessing();
}

TEST_F(AppModelTest, TheSortOrderLivesInTheNavigatorAndRefreshesTheRows) {
    // The first argument is the index of the parent entry, -1 for the root, so both files lie
    // directly in entry 0.
    const auto tree = makeTree({folder(-1, "test"), file(0, "b", 1), file(0, "a", 2)});
    ResultState state;
    state.tree = tree;
    model().showResult(state, nullptr, nullptr);
    // Attached after showResult, so the rows made for the new result are not counted and the
    // single signal comes from the sort.
    QSignalSpy rows(&model().navigator(), &Navigator::rowsChanged);
    model().setSortOrder({{ChildRowComparator::Key::name, true}});
    EXPECT_EQ(rows.count(), 1);
    ASSERT_EQ(model().navigator().rows().size(), 2u);
    // The tree lists b before a, so a in front can't come from the order of the entries.
    EXPECT_EQ(model().navigator().rows().front().name, "a");
    EXPECT_EQ(model().sortOrder(), model().navigator().storedSortOrder());
}

TEST_F(AppModelTest, OpeningAFolderClearsHoverAndTheChangeSelection) {
    const auto tree = makeTree({folder(-1, "test"), folder(0, "A"), file(1, "x", 1)});
    ResultState state;
    state.tree = tree;
    model().showResult(state, nullptr, nullptr);
    model().setDetailHover(HoverTarget::center());
    model().setChangeSelection({"A"});
    model().setChangeFocusPath("A");
    // Entry 1 is the folder A. The hover, selection and focus are set after showResult, so opening
    // A is the only step left that can clear them.
    model().navigator().open(sablemere::NodeID{1});
    EXPECT_FALSE(model().detailHover().has_value());
    EXPECT_TRUE(model().changeSelection().empty());
    EXPECT_FALSE(model().changeFocusPath().has_value());
    EXPECT_TRUE(model().isBelowTreeRoot());
}

}  // namespace
}  // namespace ferrowind
