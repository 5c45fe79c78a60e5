/*
 * Decides whether the application runs with a window or in the background, and passes folders to
 * open on to the model. At launch, applicationWillFinishLaunching() may leave the choice
 * undecided, mainWindowAppeared() hides windows meanwhile, and applicationDidFinishLaunching()
 * settles it; launch_ carries the state between them. Folders wait in openedFolders_ until
 * setModel() supplies a model. The platform is reached through hooks that may be left unset.
 */
#include "Ferrowind/Shell/AppDelegate.hpp"

#include "Ferrowind/Platform/InstanceServer.hpp"
#include "Ferrowind/Platform/OpenMainWindow.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

template <class F, class... A> void callIfSet(const F& function, A&&... arguments) {
    if (function) function(std::forward<A>(arguments)...);
}

bool storedTrue(UserDefaults& defaults, std::string_view key) {
    const auto value = defaults.object(key);
    // Stricter than a conversion: a stored number 1 or text "true" counts as false.
    return value && value->is_boolean() && value->get<bool>();
}

}  // namespace

AppDelegate::AppDelegate(UserDefaults& defaults, Platform platform, bool launchedAsLoginItem, QObject* parent)
    : QObject(parent), defaults_(defaults), platform_(std::move(platform)), launchedAsLoginItem_(launchedAsLoginItem) {}

void AppDelegate::setModel(std::optional<Model> model) {
    model_ = std::move(model);
    // Delivers the folders that arrived before there was a model.
    if (model_) flushOpenedFolders();
}

void AppDelegate::flushOpenedFolders() {
    if (!model_ || openedFolders_.empty()) return;
    // The queue is taken out before the calls, so a handler that opens further folders adds to an
    // empty queue, not to the one being walked. clear() gives the moved-from vector a definite
    // state.
    auto queue = std::move(openedFolders_);
    openedFolders_.clear();
    for (const auto& [paths, compact] : queue) callIfSet(model_->open, paths, compact);
}

void AppDelegate::setPolicy(ActivationPolicy policy) {
    callIfSet(platform_.setActivationPolicy, policy);
}

bool AppDelegate::trayAvailable() const {
    // Without a hook the tray counts as available.
    return !platform_.trayAvailable || platform_.trayAvailable();
}

std::optional<AppDelegate::Features> AppDelegate::features() const {
    if (!model_ || !model_->dailyScans) return std::nullopt;
    auto features = model_->dailyScans();
    // A tray item that cannot appear must not keep the application running without a window, so
    // the callers see it as switched off.
    if (features && !trayAvailable()) features->showsMenuBarItem = false;
    return features;
}

void AppDelegate::applicationWillFinishLaunching() {
    sablemere::assertMainThread("AppDelegate::applicationWillFinishLaunching");
    if (launch_ != Launch::window) return;
    // "DailyScansEnabled" as the daily snapshots read it; the tray item only when stored as a Boolean true.
    const bool daily = defaults_.boolValue("DailyScansEnabled");
    const bool tray = storedTrue(defaults_, "MenuBarItemShown") && trayAvailable();
    const bool active = platform_.isActive && platform_.isActive();
    // An application that is already active keeps its window launch, even with daily scans on.
    if ((daily || tray) && !active) {
        setPolicy(ActivationPolicy::accessory);
        launch_ = Launch::undecided;
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    sablemere::assertMainThread("AppDelegate::applicationDidFinishLaunching");
    if (launch_ == Launch::undecided) {
        // A start at login stays in the background. An existing window is closed at once; without
        // one, the menuBar state makes mainWindowAppeared() close the first that comes. Any other
        // start shows the windows held back until now.
        if (launchedAsLoginItem_) {
            const bool hasWindow = platform_.hasMainWindow && platform_.hasMainWindow();
            if (hasWindow) {
                launch_ = Launch::window;
                callIfSet(platform_.closeMainWindows);
            } else {
                launch_ = Launch::menuBar;
            }
        } else {
            launch_ = Launch::window;
            setPolicy(ActivationPolicy::regular);
            callIfSet(platform_.showMainWindows);
        }
    }
    callIfSet(platform_.registerServices);
}

// False means the window was opened here; true leaves the rest to the caller, which
// handleInstanceRequest() answers by bringing the window forward.
bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows && OpenMainWindow::isSet()) {
        setPolicy(ActivationPolicy::regular);
        OpenMainWindow::call();
        return false;
    }
    return true;
}

// Stays running only for enabled daily scans or a tray item that can be shown; without a model or
// its features, the last window ends the application.
bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const {
    if (!model_) return true;
    const auto daily = features();
    if (!daily) return true;
    if (daily->isEnabled) return false;
    return !daily->showsMenuBarItem;
}

void AppDelegate::applicationWillTerminate() {
    callIfSet(platform_.closeAgentListener);
    callIfSet(platform_.restoreFullFrame);
}

void AppDelegate::open(const std::vector<std::string>& paths) {
    openedFolders_.emplace_back(paths, false);
    flushOpenedFolders();
}

std::optional<std::string> AppDelegate::previewInFerrowind(const std::vector<std::string>& paths) {
    if (paths.empty()) return std::string("Ferrowind didn't get a folder to preview.");
    // The true marks a compact opening, where open() passes false. Without a model the folders
    // stay queued, yet the window still comes forward and the result is nullopt for success.
    openedFolders_.emplace_back(paths, true);
    flushOpenedFolders();
    callIfSet(platform_.bringMainWindowForward);
    return std::nullopt;
}

void AppDelegate::handleInstanceRequest(const InstanceRequest& request) {
    sablemere::assertMainThread("AppDelegate::handleInstanceRequest");
    using Request = LaunchOptions::Request;
    if (request.request == Request::background) return;
    // A request without folders still brings the window.
    if (!request.paths.empty()) {
        openedFolders_.emplace_back(request.paths, request.request == Request::preview);
        flushOpenedFolders();
    }
    // Linux cannot activate an application that shows no window, so every request brings the window.
    const bool visible = platform_.hasVisibleWindow && platform_.hasVisibleWindow();
    if (applicationShouldHandleReopen(visible)) callIfSet(platform_.bringMainWindowForward);
}

void AppDelegate::mainWindowAppeared() {
    sablemere::assertMainThread("AppDelegate::mainWindowAppeared");
    switch (launch_) {
    case Launch::window: setPolicy(ActivationPolicy::regular); break;
    case Launch::undecided: callIfSet(platform_.hideMainWindows); break;
    case Launch::menuBar:
        // Only the first window is sent away; the next one finds Launch::window and appears
        // normally.
        launch_ = Launch::window;
        if (platform_.post) {
            // Posted so that the window is not closed while it is still appearing. The hook is
            // copied into the closure, which then does not depend on this object.
            platform_.post([close = platform_.closeMainWindows] { callIfSet(close); });
        }
        break;
    }
}

void AppDelegate::retreatToMenuBarIfNeeded() {
    sablemere::assertMainThread("AppDelegate::retreatToMenuBarIfNeeded");
    const auto daily = features();
    if (!daily || !(daily->isEnabled || daily->showsMenuBarItem)) return;
    setPolicy(ActivationPolicy::accessory);
    // features() has a value only when there is a model, so model_ can be used without another
    // check.
    callIfSet(model_->closeResult);
}

}  // namespace ferrowind
