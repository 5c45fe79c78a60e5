#include "Ferrowind/Agent/AgentListener.hpp"
#include "Ferrowind/Agent/CommandLineMode.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Inspector/Views/InspectorColumn.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/Views/MenuBarPanel.hpp"
#include "Ferrowind/MenuBar/Views/TrayItem.hpp"
#include "Ferrowind/Platform/TrayHostWatch.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Owners/OwnerIndexStore.hpp"
#include "Ferrowind/Owners/OwnerNames.hpp"
#include "Ferrowind/Platform/InstanceLock.hpp"
#include "Ferrowind/Platform/InstanceServer.hpp"
#include "Ferrowind/Platform/LaunchOptions.hpp"
#include "Ferrowind/Platform/OpenMainWindow.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Platform/UserCalendar.hpp"
#include "Ferrowind/Platform/QuitDeadline.hpp"
#include "Ferrowind/Platform/QuitSignals.hpp"
#include "Ferrowind/Platform/ReadySignal.hpp"
#include "Ferrowind/Platform/SessionBusProbe.hpp"
#include "Ferrowind/Platform/StallLog.hpp"
#include "Ferrowind/Platform/TextClock.hpp"
#include "Ferrowind/Platform/Views/TimedApplication.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Shell/AppDelegate.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Shell/DocumentOpener.hpp"
#include "Ferrowind/Shell/Views/AboutDialog.hpp"
#include "Ferrowind/Shell/Views/ApplicationServices.hpp"
#include "Ferrowind/Shell/Views/DocumentOpenFailure.hpp"
#include "Ferrowind/Shell/Views/AppCommands.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Shell/Views/FirstUseWarmUp.hpp"
#include "Ferrowind/Sidebar/Views/SourcesSidebar.hpp"
#include "Ferrowind/Shell/Views/MainWindow.hpp"
#include "Ferrowind/Sources/Views/OpenPanel.hpp"
#include "Ferrowind/Shell/PlaceOpening.hpp"
#include "Ferrowind/Shell/ProcessEntry.hpp"
#include "Ferrowind/Shell/SablemereApp.hpp"
#include "Ferrowind/Shell/Views/SettingsView.hpp"
#include "Ferrowind/Shell/Views/WindowSizing.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Agent/AgentChannel.hpp"
#include "SablemereCore/Agent/CodeIdentity.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Agent/LocalCommandLine.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/SystemLogSink.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"
#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "SablemereCore/Scan/RunningScans.hpp"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ferrowind;

int runCommandLine(const std::vector<std::string_view>& arguments, std::string_view programPath) {
    const std::vector<std::string> words(arguments.begin(), arguments.end());
    const std::string tool =
        sablemere::commandLineToolName(programPath, sablemere::currentExecutablePath(programPath));
    return CommandLineMode::run(words, tool, std::cout, std::cerr,
                                CommandLineMode::Environment::system(std::string(programPath)));
}

std::string workingDirectory() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}

InstanceRequest requestOf(const LaunchOptions& options) {
    return InstanceRequest{options.request, options.items};
}

// How long quitting waits for the running scans to stop: a cancelled scan ends within moments, unless a
// system call holds one of its threads.
constexpr std::chrono::seconds scanStopBound{2};
// How long quitting waits for another process to let go of the settings' lock. The changes that wait are in
// their journal, where the next start takes them over, so the quit need not wait long; together with the
// scans' bound it stays within the quit's deadline.
constexpr std::chrono::seconds settingsStoreBound{1};
// How long a start beside an instance whose socket is gone waits for that instance to make it again: it looks
// every second.
constexpr std::chrono::milliseconds unreachableInstanceBound{5000};

void logNotice(const std::string& message) {
    sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::notice, message);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (launchRoute(arguments) == LaunchRoute::commandLine) {
        return runCommandLine(arguments, argc > 0 ? argv[0] : "");
    }

    // Before any thread is made, since each takes its signal mask from the one that makes it: the quit signals
    // reach one thread of their own, whatever the others are doing, and the deadline's thread is ready. That
    // thread reads them from here on, before anything that may wait for good (the working folder on a dead
    // mount, a display that does not answer): a quit signal then ends the start within the deadline's bound.
    QuitSignals::blockInThisThread();
    QuitDeadline::install();
    QuitSignals quitSignals;

    // Trees freed by rescans go back to the system instead of staying in the heap for good.
    sablemere::MemoryTrim::setUpAllocator();

    // A later start hands its request to the running instance before anything needs a display: only the
    // instance that shows windows makes the application object, which ends the process without one.
    const auto ours = withoutToolkitOptions(arguments);
    auto parsed = parseLaunchOptions(ours, workingDirectory());
    if (auto* refusal = std::get_if<LaunchRefusal>(&parsed)) {
        std::cerr << refusal->message << "\n";
        return refusal->status;
    }
    const LaunchOptions options = std::get<LaunchOptions>(std::move(parsed));
    if (options.verbose) sablemere::setWritesDebugLines(true);
    ReadySignal ready(options.readyDescriptor);

    // One instance per user: a later start hands its request to the holder of the lock and ends. One that
    // comes while the holder quits waits for it to end, then starts and opens what it was asked.
    std::unique_ptr<InstanceLock> lock;
    std::filesystem::path instanceFolder;
    if (auto socket = sablemere::agentSocketPath()) {
        instanceFolder = socket->parent_path();
        // A quit signal, taken by the signals' own thread, ends the wait as it ends any short command.
        auto started = handOverOrTakeOver(instanceFolder, requestOf(options), startBesideInstanceBound,
                                          [&quitSignals] { return quitSignals.signalTaken(); });
        if (quitSignals.signalTaken()) return 0;
        if (!started && InstanceLock::isHeld(instanceFolder)) {
            std::cerr << "ferrowind: " << started.error() << "\n";
            return 1;
        }
        if (!started) {
            logNotice("instance: " + started.error() + "; running without the one-instance check");
        } else if (!started->lock) {
            ready.signal();
            return 0;
        } else {
            lock = std::move(started->lock);
        }
    } else {
        logNotice("instance: no private folder for the instance socket (" + socket.error() + ")");
    }

    // One application per data folder too: the runtime folder may go while an instance runs (a session's
    // cleanup at logout), and a start would find no lock there. That instance makes its sockets again within
    // a second or two; the start hands its request over then, or says why it cannot.
    std::unique_ptr<InstanceLock> dataLock;
    const auto dataFolder = sablemere::dataDirectory();
    auto besideData = InstanceLock::acquireBesideData(dataFolder);
    // An instance that ends lets go of its locks one after the other: the one here comes free a moment after.
    for (int look = 0; lock && look < 25 && besideData && std::holds_alternative<InstanceLock::HeldElsewhere>(*besideData);
         ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        besideData = InstanceLock::acquireBesideData(dataFolder);
    }
    if (!besideData) {
        logNotice("instance: " + besideData.error() + "; running without the one-instance check of the data folder");
    } else if (auto* taken = std::get_if<std::unique_ptr<InstanceLock>>(&*besideData)) {
        dataLock = std::move(*taken);
    } else {
        lock.reset();
        const auto holder = InstanceLock::holderBesideData(dataFolder);
        const std::string running =
            "Ferrowind is already running" + (holder ? " (process " + std::to_string(*holder) + ")" : std::string()) +
            " with the data in " + dataFolder.string();
        const auto socket = sablemere::agentSocketPath();
        if (socket) {
            auto handed = handOverToInstance(socket->parent_path() / InstanceLock::socketFileName, requestOf(options),
                                             unreachableInstanceBound);
            if (handed) {
                ready.signal();
                return 0;
            }
        }
        std::cerr << "ferrowind: " << running << ", but it can't be reached: "
                  << (socket ? "it hasn't made its socket " + (socket->parent_path() / InstanceLock::socketFileName).string() +
                                   " again within " + std::to_string(unreachableInstanceBound.count() / 1000) +
                                   " s (it may be stopped)"
                             : "there is no private folder for its socket (" + socket.error() + ")")
                  << ". Quit it, then try again.\n";
        return 1;
    }
    if (dataLock) {
        // Changes to the settings that an earlier run kept waiting for another process's lock, and could not
        // store before it ended: stored now, or as soon as that lock comes free.
        const auto earlier = UserDefaults::standard().takeOverEarlierChanges();
        if (!earlier.keys.empty()) {
            std::string keys;
            for (const auto& key : earlier.keys) keys += (keys.empty() ? "" : ", ") + key;
            logNotice("settings: " + std::to_string(earlier.keys.size()) +
                      " changes that an earlier run could not store are stored now: " + keys);
        }
        if (earlier.unreadable > 0) {
            sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::error,
                           "settings: " + std::to_string(earlier.unreadable) +
                               " changes of an earlier run were cut short as it ended and were not stored");
        }
        for (const auto& problem : earlier.problems) {
            sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::error,
                           "settings: changes of an earlier run can't be taken over yet (" + problem + ")");
        }
    }

    // A quit signal taken during the checks above ends the start before it connects to the display.
    if (quitSignals.signalTaken()) return 0;
    // Asked before Qt is: a session bus that takes connections but never answers (its daemon stopped) would
    // hold the GUI thread in Qt's own first call on it.
    SessionBusProbe::keepQtOffASilentBus();
    TimedApplication application(argc, argv);
    SessionBusProbe::settleQtOffTheSilentBus();
    // Every quit from here, from a signal, the menu, the tray, the last window or the session, is bounded.
    quitSignals.watch(application);
    QApplication::setApplicationName(QStringLiteral("Ferrowind"));
    QApplication::setApplicationVersion(QStringLiteral(FERROWIND_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ferrowind"));
    // Every window (settings, dialogs) shows the icon the desktop entry names.
    QApplication::setWindowIcon(MainWindow::applicationIcon());
    // The last-window rule decides when closing the main window quits.
    QApplication::setQuitOnLastWindowClosed(false);
    sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(&application));
    // Dates of another year than now carry their year in the window and the notifications.
    TextClock::set(std::make_shared<const sablemere::SystemClock>());
    // Only now: a client that started this process learns at once when it could not make its windows.
    ready.signal();
    // Folders named after applications show the applications' names as soon as the index is read.
    OwnerNames::startLoading();

    // Only while a developer measures the GUI thread's freezes.
    const auto stallLog = StallLog::fromEnvironment();
    application.time(stallLog.get());
    // A silent session bus is left alone, and so is the desktop's global menu, which Qt asks for over it.
    const bool sessionBus = SessionBusProbe::sessionBusAnswers();
    if (!sessionBus) QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The tray host may come after Ferrowind (a panel that starts late): every question is answered anew while
    // the application runs. Quitting takes the last answer: Qt asks the bus again at each question, and a bus
    // that stopped answering since would hold the quit.
    TrayHostWatch trayHost;
    auto quitting = std::make_shared<bool>(false);
    auto lastTrayAnswer = std::make_shared<bool>(false);
    const auto trayAvailable = [&trayHost, sessionBus, quitting, lastTrayAnswer] {
        if (!*quitting) *lastTrayAnswer = sessionBus && TrayItem::systemTrayAvailable(trayHost.hasHost());
        return *lastTrayAnswer;
    };
    (void)trayAvailable();
    auto window = std::make_unique<MainWindow>();
    MainWindow* mainWindow = window.get();
    // Where and how large the user left the window, on a screen that is still there.
    mainWindow->restoreFrame(UserDefaults::standard());
    // A background start shows its first window without taking the focus.
    auto withoutActivating = std::make_shared<bool>(options.background);
    auto bringForward = [mainWindow, withoutActivating] {
        const bool quietly = std::exchange(*withoutActivating, false);
        mainWindow->setAttribute(Qt::WA_ShowWithoutActivating, quietly);
        mainWindow->show();
        mainWindow->setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (!quietly) {
            mainWindow->raise();
            mainWindow->activateWindow();
        }
    };
    OpenMainWindow::set(bringForward);

    AppDelegate::Platform platform;
    platform.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    platform.trayAvailable = trayAvailable;
    platform.hasMainWindow = [] { return WindowSizing::hasMainWindow(); };
    platform.hasVisibleWindow = [] { return WindowSizing::hasVisibleMainWindow(); };
    platform.hideMainWindows = [] { WindowSizing::hideMainWindows(); };
    platform.closeMainWindows = [] { WindowSizing::closeMainWindows(); };
    platform.showMainWindows = bringForward;
    platform.bringMainWindowForward = bringForward;
    platform.restoreFullFrame = [] { WindowSizing::restoreFullFrame(); };
    platform.post = [&application](std::function<void()> work) {
        QTimer::singleShot(0, &application, std::move(work));
    };
    AppDelegate delegate(UserDefaults::standard(), std::move(platform), options.loginItem);

    ApplicationServices services;
    AppCommands* commands = nullptr;
    SablemereApp::start(services, SablemereApp::historyDirectory(), userCalendar());
    if (AppModel* model = services.model()) {
        ContentView::Actions actions;
        actions.chooseFolder = [model] { PlaceOpening::chooseFolderToScan(*model, OpenPanel::run); };
        actions.showVolume = [model](const VolumeEntry& volume) { PlaceOpening::showVolume(*model, volume); };
        actions.rescan = [model] { PlaceOpening::rescan(*model); };
        actions.clearHistory = [model] { model->clearHistory(); };
        actions.size = [mainWindow](bool compact, QSize minimum) { mainWindow->sizing().request(compact, minimum); };
        auto content = std::make_unique<ContentView>(*model, std::move(actions));
        content->setSidebar(new SourcesSidebar(*model));
        content->setInspector(new InspectorColumn(*model));
        mainWindow->addToolBar(Qt::TopToolBarArea, &content->toolBar());
        mainWindow->setContent(std::move(content));

        // Documents open with the desktop's handler; where none opens them the window says so, and where they are.
        auto* documents = new DocumentOpener("xdg-open", mainWindow);
        const auto openDocument = [documents, mainWindow](const std::string& url, const std::string& title) {
            documents->open(url, [mainWindow, title](const DocumentOpener::Failure& failure) {
                DocumentOpenFailure::present(title, failure, mainWindow);
            });
        };
        AppCommands::Operations operations;
        operations.about = [mainWindow, openDocument] {
            auto* box = new AboutDialog({{localized("Ferrowind Support"), AppCommands::supportURL()},
                                         {localized("Privacy Policy"), AppCommands::privacyURL()}},
                                        [openDocument](const AboutDialog::Document& document) {
                                            openDocument(document.url, document.title);
                                        },
                                        mainWindow);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
        };
        operations.settings = [model] { SettingsView::showWindow(*model); };
        operations.quit = [] { QCoreApplication::quit(); };
        operations.chooseFolder = [model] { PlaceOpening::chooseFolderToScan(*model, OpenPanel::run); };
        operations.scanHomeFolder = [model] { PlaceOpening::scanHomeFolder(*model); };
        operations.rescan = [model] { PlaceOpening::rescan(*model); };
        operations.copyPath = [model](const std::string& path) { model->copyPath(path); };
        operations.hasHistory = [&services] { return services.history() != nullptr; };
        operations.copyText = [model] {
            if (auto text = model->textForCopy(); text && model->copyToClipboard) model->copyToClipboard(*text);
        };
        operations.askToClearHistory = [model] { model->askToClearHistory(); };
        operations.forgetRememberedAccess = [model] { model->forgetAllAccess(); };
        operations.showInFileManager = [model] { model->showInFinder(std::nullopt); };
        operations.canFindFolders = [model] { return model->canFindFolders(); };
        operations.findFolders = [model] { model->openFolderSearch(); };
        operations.findLargestFolders = [model] { model->showFolderSearch(FolderSearchSession::Lens::largest(), std::nullopt); };
        operations.openURL = openDocument;
        commands = new AppCommands(*model, *mainWindow->menuBar(), std::move(operations), mainWindow);
    }

    // The tray item, while it is switched on and the desktop has a tray; a click opens its panel at the icon,
    // and its context menu holds the panel's commands for hosts that only show menus.
    std::unique_ptr<TrayItem> tray;
    std::unique_ptr<MenuBarPanel> trayPanel;
    QMenu trayMenu;
    if (AppModel* model = services.model(); model && services.dailyScans()) {
        MenuBarPanel::Actions panelActions;
        panelActions.openMainWindow = bringForward;
        panelActions.openSettings = [commands] {
            if (commands) commands->action(AppCommands::Item::settings).trigger();
        };
        panelActions.quit = [] { QCoreApplication::quit(); };
        trayPanel = std::make_unique<MenuBarPanel>(*model, *services.dailyScans(), std::move(panelActions));
        tray = std::make_unique<TrayItem>(*services.dailyScans(), model->spaceWatch(), model->disks(),
                                          [&trayPanel, &tray] { trayPanel->openAt(tray->iconGeometry()); });
        QObject::connect(&trayMenu, &QMenu::aboutToShow, &trayMenu, [&trayMenu, &trayPanel] {
            trayMenu.clear();
            trayPanel->addCommands(trayMenu);
        });
        tray->setContextMenu(&trayMenu);
        tray->trayAvailable = trayAvailable;
        tray->followTrayHost(trayHost);
        tray->update();
    }

    std::unique_ptr<InstanceServer> instanceServer;
    if (lock) {
        auto own = sablemere::CodeIdentity::ownSigner();
        auto listener = sablemere::LineListener::listen(instanceFolder / InstanceLock::socketFileName);
        if (own && listener) {
            instanceServer = std::make_unique<InstanceServer>(
                std::move(*listener), *own, &application,
                [&delegate](const InstanceRequest& request) { delegate.handleInstanceRequest(request); });
        } else {
            logNotice("instance: not listening for later starts");
        }
    }

    // A session's cleanup may remove the runtime folder, or the socket files in it, while the application runs:
    // later starts and command lines would find nobody there. Looked at every second and made again.
    QTimer keepReachable;
    if (lock) {
        QObject::connect(&keepReachable, &QTimer::timeout, &application, [&] {
            if (*quitting) return;
            const auto socket = sablemere::agentSocketPath();
            if (!socket) return;
            const auto folder = socket->parent_path();
            const auto missing = [](const std::filesystem::path& path) {
                struct stat info{};
                return ::lstat(path.c_str(), &info) != 0;
            };
            if (!lock->isAt(folder)) {
                auto acquired = InstanceLock::acquire(folder);
                // Held for a moment by a start that finds this instance beside the data: the next look.
                if (!acquired || !std::holds_alternative<std::unique_ptr<InstanceLock>>(*acquired)) return;
                lock = std::move(std::get<std::unique_ptr<InstanceLock>>(*acquired));
                logNotice("instance: the lock in " + instanceFolder.string() + " was gone; made again in " + folder.string());
            }
            instanceFolder = folder;
            if (missing(folder / InstanceLock::socketFileName)) {
                if (instanceServer) instanceServer->close();
                instanceServer.reset();
                auto own = sablemere::CodeIdentity::ownSigner();
                auto listener = sablemere::LineListener::listen(folder / InstanceLock::socketFileName);
                if (own && listener) {
                    instanceServer = std::make_unique<InstanceServer>(
                        std::move(*listener), *own, &application,
                        [&delegate](const InstanceRequest& request) { delegate.handleInstanceRequest(request); });
                    logNotice("instance: the instance socket was gone; listening again in " + folder.string());
                }
            }
            if (AgentListener::shared().isListening() && missing(*socket)) AgentListener::shared().listenAgain(*socket);
        });
        keepReachable.start(1000);
    }

    auto handModelOver = [&delegate, &services] {
        delegate.setModel(services.delegateModel());
        delegate.mainWindowAppeared();
    };
    QObject::connect(mainWindow, &MainWindow::appeared, &application, handModelOver);
    // Once the window is up, what showing the first result would do the first time is done ahead of it.
    auto* warmUp = new FirstUseWarmUp(&application);
    QObject::connect(mainWindow, &MainWindow::appeared, warmUp, [warmUp] { warmUp->start(); });
    QObject::connect(mainWindow, &MainWindow::closed, &application, [&delegate] {
        delegate.retreatToMenuBarIfNeeded();
        if (!WindowSizing::hasVisibleMainWindow() && delegate.applicationShouldTerminateAfterLastWindowClosed()) {
            QCoreApplication::quit();
        }
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [&] {
        *quitting = true;
        keepReachable.stop();
        // Requests still waiting are answered before anything that may wait (the settings' lock), and before
        // the model they read goes.
        services.closeAgentListener();
        if (instanceServer) instanceServer->close();
        // A compact window is back at its full frame first, so the full one is what the next launch opens.
        delegate.applicationWillTerminate();
        mainWindow->saveFrame(UserDefaults::standard());
    });

    delegate.applicationWillFinishLaunching();
    if (options.request == LaunchOptions::Request::preview) {
        delegate.previewInFerrowind(options.items);
    } else if (options.request == LaunchOptions::Request::open) {
        delegate.open(options.items);
    }
    // The window scene appears at launch; while the launch mode is undecided it stays hidden, as the
    // delegate would hide it at once.
    if (delegate.launch() == AppDelegate::Launch::undecided) handModelOver();
    else bringForward();
    QTimer::singleShot(0, &application, [&delegate] { delegate.applicationDidFinishLaunching(); });

    const int status = QApplication::exec();
    // The views go before the model and the daily snapshots they observe.
    instanceServer.reset();
    tray.reset();
    trayPanel.reset();
    window.reset();
    // A scan held in a system call that does not return (a network mount that stopped answering) cannot
    // stop: quitting goes on without it, so that the model still stores the scans that finished.
    const bool scansStopped = sablemere::RunningScans::stopAllAndWait(scanStopBound);
    if (!scansStopped) logNotice("quit: a scan did not stop in time; leaving without waiting for it");
    // The last waits for background work (the pools, the owner index's refresh), which reads the model's trees
    // and the process's tables. No work starts after them, so the model's end below stores the pending
    // history write on this thread and starts nothing, and nothing runs while the exit tears down.
    ferrowind::BackgroundWork::closeAndWait();
    OwnerIndexStore::shared().close();
    services.shutDown();
    // Settings that waited for another process's lock are stored now, or said to be lost, within the quit's
    // bound rather than in the exit's handlers.
    if (!UserDefaults::standard().finishStoring(settingsStoreBound)) {
        logNotice("quit: another process held the settings' lock; " +
                  std::to_string(UserDefaults::standard().pendingCount()) + " changes are kept in " +
                  UserDefaults::standard().journalFile().string() + " and stored by the next start");
    }
    if (!scansStopped) {
        // The scan's thread may come back from the kernel at any moment and read what the exit handlers
        // would destroy: the process ends here, with everything it had to store stored.
        dataLock.reset();
        lock.reset();
        std::cout.flush();
        std::cerr.flush();
        ::_exit(status);
    }
    return status;
}
