/*
 * Checks the start-up sequence with services that mostly just write down that they were called,
 * while the history store is a real one in a temporary folder. SablemereApp::start drives the
 * services; the tests then read the recorded steps, the store that was handed over and the
 * callback for opening an alert. Further tests fill the store beforehand, to see which histories
 * start-up keeps and what happens when it cannot remove the others.
 */
#include "Ferrowind/Shell/SablemereApp.hpp"

#include "Ferrowind/Platform/OpenMainWindow.hpp"
#include "SablemereCore/Platform/Logger.hpp"

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "Support/ScopedEnvironment.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using namespace sablemere::storefixture;
using sablemere::HistorySource;
using sablemere::HistoryStore;

namespace {

// Stands in for the application's services. Each call appends its name to one list, so order,
// omissions and repeats all show up in a single comparison.
class RecordingServices final : public SablemereApp::Services {
public:
    std::vector<std::string> steps;
    std::filesystem::path storeDirectory;
    std::int64_t storeLimit = 0;
    std::shared_ptr<HistoryStore> store;
    // Handed to the store while start runs, so a test that wants failing file operations has to
    // set it before calling start.
    std::shared_ptr<const sablemere::HistoryFileSystem> fileSystem;
    // The callback start registers; calling it plays the part of a click on an alert.
    std::function<void(const std::string&)> notifierOpen;

    void makeModel() override { steps.push_back("makeModel"); }
    void makeNotifier() override { steps.push_back("makeNotifier"); }
    std::shared_ptr<HistoryStore> makeHistoryStore(const std::filesystem::path& directory,
                                                   const sablemere::Calendar& calendar, std::int64_t limit) override {
        steps.push_back("makeHistoryStore");
        storeDirectory = directory;
        storeLimit = limit;
        // The date is fixed at 15 June 2026, two weeks after the snapshots of saveSources, so the
        // outcome does not depend on the day the tests run.
        return std::make_shared<HistoryStore>(directory, calendar, limit, [] { return utc(2026, 6, 15); }, fileSystem);
    }
    void setHistory(std::shared_ptr<HistoryStore> s) override {
        steps.push_back("setHistory");
        store = std::move(s);
    }
    void connectHistory() override { steps.push_back("connectHistory"); }
    void makeDailyScans() override { steps.push_back("makeDailyScans"); }
    void startDailyScans() override { steps.push_back("startDailyScans"); }
    void setSpaceWatchNotifier() override { steps.push_back("setSpaceWatchNotifier"); }
    void setNotifierOpen(std::function<void(const std::string&)> open) override {
        steps.push_back("setNotifierOpen");
        notifierOpen = std::move(open);
    }
    void startSpaceWatch() override { steps.push_back("startSpaceWatch"); }
    void startAgentListener() override { steps.push_back("startAgentListener"); }
    void setActivationPolicyRegular() override { steps.push_back("regular"); }
    void activateApplication() override { steps.push_back("activate"); }
    void openAlertPath(const std::string& path) override { steps.push_back("openAlertPath " + path); }
};

// Fills a store with two disks, each with one history of the whole disk (empty path) and one of a
// folder. The store is local, so it is gone before start opens the same directory with its own.
void saveSources(const std::filesystem::path& directory) {
    HistoryStore store(directory, sablemere::Calendar::utc(), SablemereApp::historySizeLimit,
                       [] { return utc(2026, 6, 1); });
    for (const auto& source : {HistorySource{"DISK-A", ""}, HistorySource{"DISK-A", "home/ann"},
                               HistorySource{"DISK-B", "srv/photos"}, HistorySource{"DISK-B", ""}}) {
        // A failed ASSERT leaves only this helper; the calling test runs on and fails at its own
        // checks too.
        ASSERT_TRUE(store.save(snapshotAt(utc(2026, 6, 1)), source, 0, false));
    }
}

// Puts sources in order of volume, then path, so that a comparison does not depend on the order in
// which the store lists them.
std::vector<HistorySource> sorted(std::vector<HistorySource> sources) {
    std::sort(sources.begin(), sources.end(),
              [](const auto& a, const auto& b) { return std::tie(a.volume, a.path) < std::tie(b.volume, b.path); });
    return sources;
}

}  // namespace

TEST(SablemereApp, StartsItsServicesInOrderWithTheStoreInTheDataFolder) {
    const sablemere::testing::TemporaryFolder folder{"ferrowind-startup"};
    // Set before historyDirectory is asked, because the expected folder is derived from this
    // variable.
    const sablemere::testing::ScopedEnvironment data("XDG_DATA_HOME", (folder.path() / "data").string());
    EXPECT_EQ(SablemereApp::historyDirectory(), folder.path() / "data" / "Ferrowind" / "History");

    RecordingServices services;
    SablemereApp::start(services, SablemereApp::historyDirectory(), sablemere::Calendar::utc());
    const std::vector<std::string> order{"makeModel",       "makeNotifier",          "makeHistoryStore",
                                         "setHistory",      "connectHistory",        "makeDailyScans",
                                         "startDailyScans", "setSpaceWatchNotifier", "setNotifierOpen",
                                         "startSpaceWatch", "startAgentListener"};
    // Compares the whole list, so a step that is missing, repeated or out of place fails here.
    EXPECT_EQ(services.steps, order);
    EXPECT_EQ(services.storeDirectory, folder.path() / "data" / "Ferrowind" / "History");
    EXPECT_EQ(services.storeLimit, 200'000'000);
    ASSERT_TRUE(services.store);
    EXPECT_TRUE(services.store->sources().empty());  // a first launch: nothing there, nothing removed
}

TEST(SablemereApp, AClickedAlertBringsTheWindowThenOpensItsPath) {
    const sablemere::testing::TemporaryFolder folder{"ferrowind-startup"};
    RecordingServices services;
    SablemereApp::start(services, folder.path() / "History", sablemere::Calendar::utc());
    // Drops the eleven start-up steps, leaving only what the click causes.
    services.steps.clear();
    // Before any window was shown there is no open-window action, and the path is still opened.
    services.notifierOpen("/srv/photos");
    EXPECT_EQ(services.steps, (std::vector<std::string>{"regular", "activate", "openAlertPath /srv/photos"}));
    services.steps.clear();
    // With an action set, the window is opened between "regular" and "activate", and the path
    // comes last, when there is a window to show it.
    OpenMainWindow::set([&] { services.steps.push_back("openMainWindow"); });
    services.notifierOpen("/home");
    EXPECT_EQ(services.steps, (std::vector<std::string>{"regular", "openMainWindow", "activate", "openAlertPath /home"}));
    // The action holds a reference to the local services and is kept outside this test, so it has
    // to be cleared before they go out of scope.
    OpenMainWindow::set(nullptr);
}

TEST(SablemereApp, OnlyWholeDiskHistoriesRemain) {
    const sablemere::testing::TemporaryFolder folder{"ferrowind-startup"};
    saveSources(folder.path() / "History");
    RecordingServices services;
    SablemereApp::start(services, folder.path() / "History", sablemere::Calendar::utc());
    // Of the four saved sources, "home/ann" on DISK-A and "srv/photos" on DISK-B are gone; the two
    // with an empty path stay.
    EXPECT_EQ(sorted(services.store->sources()),
              (std::vector<HistorySource>{HistorySource{"DISK-A", ""}, HistorySource{"DISK-B", ""}}));
}

TEST(SablemereApp, AFailedRemovalIsLoggedAndStartUpGoesOn) {
    const sablemere::testing::TemporaryFolder folder{"ferrowind-startup"};
    saveSources(folder.path() / "History");
    auto fileSystem = std::make_shared<FaultyFileSystem>();
    // The index cannot be rewritten, so no folder history can be taken out of it.
    fileSystem->fail("writeFileAtomically", "index.json");
    // Both ways of writing the index are made to fail. saveSources ran before this with a store of
    // its own, so the four histories are already on disk.
    fileSystem->fail("replace", "index.json");
    RecordingServices services;
    services.fileSystem = fileSystem;
    // Has to be in place before start, which logs the failure while it runs.
    auto sink = std::make_shared<sablemere::CapturingLogSink>();
    const sablemere::ScopedLogSink scoped(sink);
    SablemereApp::start(services, folder.path() / "History", sablemere::Calendar::utc());
    EXPECT_TRUE(sink->contains("history: couldn't remove the histories of single folders"));
    EXPECT_EQ(services.steps.back(), "startAgentListener");
    // Eleven is the full number of steps in the order test above: the failure neither skips a
    // service nor starts one twice.
    EXPECT_EQ(services.steps.size(), 11u);
    // Nothing is half removed: both folder histories are still listed beside the two whole disks.
    EXPECT_EQ(services.store->sources().size(), 4u);
}
