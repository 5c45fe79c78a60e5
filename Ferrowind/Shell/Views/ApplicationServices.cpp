#include "Ferrowind/Shell/Views/ApplicationServices.hpp"

#include "Ferrowind/Agent/AgentListener.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/AutostartEntry.hpp"
#include "Ferrowind/Platform/FileManagerReveal.hpp"
#include "Ferrowind/Platform/SystemAlertNotifier.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Shell/DocumentOpener.hpp"
#include "Ferrowind/Shell/Views/KeyMonitor.hpp"
#include "Ferrowind/Sources/Views/OpenPanel.hpp"
#include "Ferrowind/Shell/Views/WindowSizing.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace ferrowind {

ApplicationServices::ApplicationServices() = default;

ApplicationServices::~ApplicationServices() { shutDown(); }

void ApplicationServices::shutDown() {
    // The daily snapshots first: their scan's outcome must find no model to store into.
    dailyScans_.reset();
    notifier_.reset();
    model_.reset();
    history_.reset();
}

void ApplicationServices::makeModel() {
    AppEnvironment environment = AppEnvironment::system();
    environment.runOpenPanel = [](const OpenPanelRequest& request, OpenPanelCompletion completion) {
        OpenPanel::run(request, std::move(completion));
    };
    model_ = std::make_unique<AppModel>(UserDefaults::standard(), std::move(environment));
    model_->panels().widenWindow = [](double contentWidth) { return WindowSizing::widenWindow(contentWidth); };
    model_->copyToClipboard = [](const std::string& text) {
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
    };
    // Items handed to other applications may have been moved away meanwhile.
    if (qGuiApp) {
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, model_.get(),
                         [model = model_.get()](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) model->checkHandedOutItems();
                         });
    }
    // Escape and Return reach the folder search wherever the focus is in the window.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) KeyMonitor::install(model_.get());
    // Without a file manager on the bus, the folders that hold the items open on the desktop, through the
    // handler that documents open with, which starts it detached: the file manager stays when Ferrowind quits.
    auto* folders = new DocumentOpener("xdg-open", model_.get());
    model_->fileManager->openFolders = [folders = QPointer<DocumentOpener>(folders)](const std::vector<std::string>& paths) {
        if (!folders) return;
        for (const auto& path : paths) {
            // The folder's bytes, percent-encoded: a detour through QString would lose a name that is not UTF-8.
            folders->open(FileManagerReveal::fileURI(path),
                          [](const DocumentOpener::Failure&) {});
        }
    };
}

void ApplicationServices::startAgentListener() {
    if (!model_) return;
    AgentTools::Environment environment = AgentTools::Environment::system();
    // The services outlive the listener, which is closed at quit.
    environment.history = [this] { return std::shared_ptr<const sablemere::HistoryStore>(history_); };
    environment.dailyScansEnabled = [] { return UserDefaults::standard().boolValue("DailyScansEnabled"); };
    AgentListener::shared().start(*model_, std::move(environment));
}

void ApplicationServices::closeAgentListener() { AgentListener::shared().close(); }

std::shared_ptr<sablemere::HistoryStore> ApplicationServices::makeHistoryStore(const std::filesystem::path& directory,
                                                                               const sablemere::Calendar& calendar,
                                                                               std::int64_t sizeLimit) {
    return std::make_shared<sablemere::HistoryStore>(directory, calendar, sizeLimit,
                                                     [] { return sablemere::SystemClock().now(); });
}

std::optional<AppDelegate::Model> ApplicationServices::delegateModel() const {
    if (!model_) return std::nullopt;
    const QPointer<AppModel> model(model_.get());
    AppDelegate::Model delegate;
    delegate.open = [model](const std::vector<std::string>& paths, bool compact) {
        if (!model || paths.empty()) return;
        std::vector<sablemere::FileURL> urls;
        for (const auto& path : paths) urls.push_back(sablemere::FileURL::directory(path));
        model->open(urls, compact);
    };
    delegate.closeResult = [model] {
        if (model) model->closeResult();
    };
    const QPointer<DailyScans> daily(dailyScans_.get());
    delegate.dailyScans = [daily]() -> std::optional<AppDelegate::Features> {
        if (!daily) return std::nullopt;
        return AppDelegate::Features{daily->isEnabled(), daily->showsMenuBarItem()};
    };
    return delegate;
}

// The model stores every finished scan in the one store the application opened.
void ApplicationServices::setHistory(std::shared_ptr<sablemere::HistoryStore> store) {
    history_ = std::move(store);
    if (model_) model_->setHistory(history_);
}

void ApplicationServices::connectHistory() {
    // The model follows the store from here on: the disks' timelines and the changes of the result on screen.
    if (model_) model_->connectHistory();
}

// The daily snapshots start Ferrowind at login through the desktop's autostart entry; one left behind by
// a copy of Ferrowind that was moved or reinstalled is pointed at this one first.
void ApplicationServices::makeDailyScans() {
    if (!model_) return;
    const AutostartEntry autostart = AutostartEntry::system();
    autostart.rewriteIfStale();
    dailyScans_ = std::make_unique<DailyScans>(*model_, model_->preferences(), LoginItem::autostart(autostart), true);
    dailyScans_->hasVisibleMainWindow = [] { return WindowSizing::hasVisibleMainWindow(); };
    model_->dailyScans = dailyScans_.get();
}

void ApplicationServices::startDailyScans() {
    if (dailyScans_) dailyScans_->start();
}

// Alerts reach the desktop's notification server on the session bus; without one every posting reports
// failure at once and the watch tries again at its next check.
void ApplicationServices::makeNotifier() {
    notifier_ = std::make_unique<SystemAlertNotifier>();
}

void ApplicationServices::setSpaceWatchNotifier() {
    if (model_ && notifier_) model_->spaceWatch().setNotifier(notifier_.get());
}

void ApplicationServices::setNotifierOpen(std::function<void(const std::string&)> open) {
    if (notifier_) notifier_->open = std::move(open);
}

void ApplicationServices::startSpaceWatch() {
    if (!model_) return;
    SpaceWatch* watch = &model_->spaceWatch();
    watch->start();
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, watch,
                         [watch](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) watch->becameActive();
                         });
    }
}

void ApplicationServices::openAlertPath(const std::string& path) {
    if (model_) model_->openAlertPath(path);
}

}  // namespace ferrowind
