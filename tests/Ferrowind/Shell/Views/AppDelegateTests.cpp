/*
 * Drives an AppDelegate without a desktop: a recorder stands behind its platform and model
 * callbacks and logs what it asks for, in order. The tests set the recorder's answers and the
 * stored settings, call the delegate's entry points in launch order, and compare the log and the
 * launch mode. Settings live in a temporary folder. Work the delegate posts for a later turn waits
 * in the recorder until a test runs it, so the order of turns is under the test's control.
 */
#include "Ferrowind/Shell/AppDelegate.hpp"

#include "Ferrowind/Platform/InstanceServer.hpp"
#include "Ferrowind/Platform/OpenMainWindow.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using Launch = AppDelegate::Launch;
using sablemere::testing::TemporaryFolder;

namespace {

/// Records what the delegate asks of the platform and the model, in order.
class Recorder {
public:
    std::vector<std::string> calls;
    // Held here until runPosted(), which lets a test check that something has not happened yet.
    std::vector<std::function<void()>> posted;
    bool active = false;
    bool tray = true;
    bool hasWindow = true;
    bool visibleWindow = false;
    // The answer to dailyScans: a value tells which features are on, while an empty optional means
    // the daily snapshots are gone.
    std::optional<AppDelegate::Features> features = AppDelegate::Features{};

    AppDelegate::Platform platform() {
        AppDelegate::Platform p;
        p.setActivationPolicy = [this](AppDelegate::ActivationPolicy policy) {
            calls.push_back(policy == AppDelegate::ActivationPolicy::regular ? "regular" : "accessory");
        };
        // The answers are read from the recorder at each call, so a test can change them after the
        // delegate was made. The callbacks keep a pointer to this recorder, which must stay in
        // place as long as the delegate is used.
        p.isActive = [this] { return active; };
        p.trayAvailable = [this] { return tray; };
        p.hasMainWindow = [this] { return hasWindow; };
        p.hasVisibleWindow = [this] { return visibleWindow; };
        p.hideMainWindows = [this] { calls.push_back("hide"); };
        p.closeMainWindows = [this] { calls.push_back("close"); };
        p.showMainWindows = [this] { calls.push_back("show"); };
        p.bringMainWindowForward = [this] { calls.push_back("forward"); };
        p.restoreFullFrame = [this] { calls.push_back("restoreFullFrame"); };
        p.closeAgentListener = [this] { calls.push_back("closeAgentListener"); };
        p.post = [this](std::function<void()> work) { posted.push_back(std::move(work)); };
        p.registerServices = [this] { calls.push_back("registerServices"); };
        return p;
    }
    AppDelegate::Model model() {
        AppDelegate::Model m;
        m.open = [this](const std::vector<std::string>& paths, bool compact) {
            // The call and its paths become one entry: open for /a and /b reads "open /a /b", and
            // a compact one starts with "preview".
            std::string call = compact ? "preview" : "open";
            for (const auto& p : paths) call += " " + p;
            calls.push_back(call);
        };
        m.closeResult = [this] { calls.push_back("closeResult"); };
        m.dailyScans = [this] { return features; };
        return m;
    }
    void runPosted() {
        // Takes the due work out first. Anything posted while it runs goes into the emptied list
        // and waits for the next call, as on a real event loop, and the loop does not walk a
        // vector that is growing.
        auto due = std::move(posted);
        posted.clear();
        for (auto& work : due) work();
    }
};

class AppDelegateTest : public ::testing::Test {
protected:
    std::unique_ptr<AppDelegate> make(bool loginItem) {
        return std::make_unique<AppDelegate>(defaults, recorder.platform(), loginItem);
    }
    // The open-window action is global and a test may have set one that refers to its own local
    // variables, so it is removed before the next test runs.
    void TearDown() override { OpenMainWindow::set(nullptr); }

    // Declared before the defaults, whose file lies in it: it is made first and removed last.
    const TemporaryFolder folder{"ferrowind-delegate"};
    UserDefaults defaults{folder.path() / "defaults.json"};
    Recorder recorder;
};

}  // namespace

TEST_F(AppDelegateTest, LaunchModeFollowsTheTable) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> daily, trayShown;
        bool active, tray, loginItem, hasWindow;
        Launch afterWill, afterDid;
        std::vector<std::string> calls;
    };
    // Each row gives the settings, the surroundings and what must follow. A login start with daily
    // snapshots on and a window ends in window mode with that window closed; without a window it
    // ends in menu bar mode. When the user starts it, the window is shown again. A tray item
    // counts only if a tray exists and the setting is a real boolean: "YES" as text doesn't.
    const Case cases[] = {
        {"login, daily on, window exists", true, std::nullopt, false, true, true, true, Launch::undecided,
         Launch::window, {"accessory", "close", "registerServices"}},
        {"login, daily on, no window", true, std::nullopt, false, true, true, false, Launch::undecided,
         Launch::menuBar, {"accessory", "registerServices"}},
        {"user start, tray item on", std::nullopt, true, false, true, false, true, Launch::undecided,
         Launch::window, {"accessory", "regular", "show", "registerServices"}},
        {"login, both off", std::nullopt, std::nullopt, false, true, true, true, Launch::window, Launch::window,
         {"registerServices"}},
        {"already active", true, true, true, true, true, true, Launch::window, Launch::window,
         {"registerServices"}},
        {"tray item on without a tray", std::nullopt, true, false, false, true, true, Launch::window,
         Launch::window, {"registerServices"}},
        {"tray item stored as text", std::nullopt, "YES", false, true, true, true, Launch::window,
         Launch::window, {"registerServices"}},
        {"tray item stored false, daily off", false, false, false, true, true, true, Launch::window,
         Launch::window, {"registerServices"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, because the rows share one settings file and an absent setting is
        // a case of its own.
        defaults.removeObject("DailyScansEnabled");
        defaults.removeObject("MenuBarItemShown");
        if (c.daily) defaults.setObject("DailyScansEnabled", *c.daily);
        if (c.trayShown) defaults.setObject("MenuBarItemShown", *c.trayShown);
        // Assigning a new recorder clears the log and the answers. It has to be done before the
        // delegate is made and its launch methods read them.
        recorder = Recorder{};
        recorder.active = c.active;
        recorder.tray = c.tray;
        recorder.hasWindow = c.hasWindow;
        auto delegate = make(c.loginItem);
        EXPECT_EQ(delegate->launch(), Launch::window);
        delegate->applicationWillFinishLaunching();
        EXPECT_EQ(delegate->launch(), c.afterWill);
        delegate->applicationDidFinishLaunching();
        EXPECT_EQ(delegate->launch(), c.afterDid);
        EXPECT_EQ(recorder.calls, c.calls);
        // A second "did finish" changes nothing.
        recorder.calls.clear();
        delegate->applicationDidFinishLaunching();
        EXPECT_EQ(delegate->launch(), c.afterDid);
    }
}

// Follows one login start without a window through three showings, each treated differently
// because the launch mode has moved on in between.
TEST_F(AppDelegateTest, MainWindowShowingsByLaunchMode) {
    defaults.set("DailyScansEnabled", true);
    recorder.hasWindow = false;
    auto delegate = make(true);
    delegate->applicationWillFinishLaunching();
    recorder.calls.clear();
    delegate->mainWindowAppeared();  // undecided: stays hidden
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"hide"});
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(delegate->launch(), Launch::menuBar);
    recorder.calls.clear();
    // The mode changes at once, but the closing waits for runPosted(). Closing inside the notice
    // that the window appeared would act on a window still being shown.
    delegate->mainWindowAppeared();  // menu bar: closed on a later turn, the mode back to window
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(delegate->launch(), Launch::window);
    recorder.runPosted();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"close"});
    recorder.calls.clear();
    delegate->mainWindowAppeared();  // every later showing turns the application regular
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"regular"});
}

TEST_F(AppDelegateTest, LastWindowRuleAndRetreat) {
    struct Case {
        const char* name;
        bool model;
        std::optional<AppDelegate::Features> features;
        bool tray;
        bool quits;
        std::vector<std::string> retreat;
    };
    // The two answers go together: where closing the last window quits, there is no retreat, and
    // where the application stays, it becomes an accessory and drops its result. Daily snapshots
    // keep it running even without a tray, while the tray item alone does not: with features
    // {false, true} and no tray it quits.
    const Case cases[] = {
        {"no model", false, AppDelegate::Features{true, true}, true, true, {}},
        {"daily snapshots gone", true, std::nullopt, true, true, {}},
        {"daily snapshots on", true, AppDelegate::Features{true, false}, true, false, {"accessory", "closeResult"}},
        {"tray item on", true, AppDelegate::Features{false, true}, true, false, {"accessory", "closeResult"}},
        {"tray item on without a tray", true, AppDelegate::Features{false, true}, false, true, {}},
        {"daily on without a tray", true, AppDelegate::Features{true, true}, false, false, {"accessory", "closeResult"}},
        {"both off", true, AppDelegate::Features{false, false}, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = Recorder{};
        recorder.features = c.features;
        recorder.tray = c.tray;
        auto delegate = make(false);
        if (c.model) delegate->setModel(recorder.model());
        EXPECT_EQ(delegate->applicationShouldTerminateAfterLastWindowClosed(), c.quits);
        delegate->retreatToMenuBarIfNeeded();
        EXPECT_EQ(recorder.calls, c.retreat);
        EXPECT_EQ(delegate->launch(), Launch::window);
    }
}

TEST_F(AppDelegateTest, PlacesWaitForTheModelAndOpenInOrder) {
    auto delegate = make(false);
    // No model is set yet, so the paths are kept. Setting the model delivers them in the order
    // they came, each with its own kind, open or preview.
    delegate->open({"/a", "/b"});
    // An empty optional means the request was accepted; a refusal comes back as text for the user,
    // as with the empty list below.
    EXPECT_EQ(delegate->previewInFerrowind({"/c"}), std::nullopt);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"forward"});
    recorder.calls.clear();
    delegate->setModel(recorder.model());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"open /a /b", "preview /c"}));
    recorder.calls.clear();
    delegate->setModel(recorder.model());  // nothing queued any more
    EXPECT_TRUE(recorder.calls.empty());
    delegate->open({"/d"});
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"open /d"});

    recorder.calls.clear();
    EXPECT_EQ(delegate->previewInFerrowind({}), "Ferrowind didn't get a folder to preview.");
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(AppDelegateTest, ReopenAndLaterStarts) {
    auto delegate = make(false);
    delegate->setModel(recorder.model());
    // Without an open-window action the platform's own handling goes on.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
    int opened = 0;
    OpenMainWindow::set([&] { ++opened; });
    // False tells the platform that the delegate has handled the request by opening the window
    // itself. With a window already visible it returns true and opens nothing, so the count stays
    // at 1.
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"regular"});
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
    EXPECT_EQ(opened, 1);

    recorder.calls.clear();
    // A later start in the background must not disturb the running application: nothing is opened
    // or brought forward.
    delegate->handleInstanceRequest({LaunchOptions::Request::background, {}});
    EXPECT_TRUE(recorder.calls.empty());
    // Without a visible window the request opens one, after the path has gone to the model. Once a
    // window is visible, the requests below bring it forward instead.
    delegate->handleInstanceRequest({LaunchOptions::Request::open, {"/x"}});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"open /x", "regular"}));
    EXPECT_EQ(opened, 2);
    recorder.visibleWindow = true;
    recorder.calls.clear();
    delegate->handleInstanceRequest({LaunchOptions::Request::preview, {"/y"}});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"preview /y", "forward"}));
    recorder.calls.clear();
    delegate->handleInstanceRequest({LaunchOptions::Request::activate, {}});
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"forward"});
}

TEST_F(AppDelegateTest, WillTerminateClosesTheListenerThenRestoresTheFrame) {
    auto delegate = make(false);
    delegate->applicationWillTerminate();
    // The order is part of the check: the listener stops before the window's frame is put back.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"closeAgentListener", "restoreFullFrame"}));
}
