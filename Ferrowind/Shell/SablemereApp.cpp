/*
 * Runs start-up as a fixed row of calls on a services interface and names the folder that holds
 * the disk histories. The model and the notifier are made first; the history store is then cleaned
 * and handed over before the daily scans start, and the agent listener starts last.
 */
#include "Ferrowind/Shell/SablemereApp.hpp"

#include "Ferrowind/Platform/OpenMainWindow.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

namespace ferrowind {

std::filesystem::path SablemereApp::historyDirectory() {
    return sablemere::dataDirectory() / "History";
}

void SablemereApp::start(Services& services, const std::filesystem::path& historyDirectory,
                         const sablemere::Calendar& calendar) {
    sablemere::assertMainThread("SablemereApp::start");
    services.makeModel();
    services.makeNotifier();
    auto store = services.makeHistoryStore(historyDirectory, calendar, historySizeLimit);
    // Only whole-disk histories are kept between runs; a folder that cannot be removed stays for now and
    // start-up goes on with what is left.
    if (store) {
        if (auto removed = store->removeFolderSources(); !removed) {
            sablemere::log(sablemere::LogCategory::history, sablemere::LogLevel::error,
                           "history: couldn't remove the histories of single folders at start-up");
        }
    }
    // A null store is handed over too, since start-up goes on without one.
    services.setHistory(store);
    services.connectHistory();
    services.makeDailyScans();
    services.startDailyScans();
    services.setSpaceWatchNotifier();
    // The closure keeps a reference to `services`, so they must outlive it. The main window is
    // asked for before the path is opened.
    services.setNotifierOpen([&services](const std::string& path) {
        services.setActivationPolicyRegular();
        OpenMainWindow::call();
        services.activateApplication();
        services.openAlertPath(path);
    });
    services.startSpaceWatch();
    services.startAgentListener();
}

}  // namespace ferrowind
