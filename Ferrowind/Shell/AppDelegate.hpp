#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

namespace ferrowind {

class UserDefaults;
struct InstanceRequest;

/// Decides at launch whether the main window shows or the application stays in the system tray (a login
/// start while the daily snapshots or the tray item are on), returns to the tray when the main window
/// closes while one of them keeps it running, answers reopen, last-window and quit, and keeps the places
/// handed over by later starts until the model is there.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    enum class Launch { window = 0, undecided = 1, menuBar = 2 };
    /// Regular shows the application's windows; accessory keeps it in the tray alone. Linux has no Dock
    /// icon to add or take away, so the policy is only recorded.
    enum class ActivationPolicy { regular, accessory };

    /// The switches of the daily snapshots as the delegate reads them.
    struct Features {
        bool isEnabled = false;
        bool showsMenuBarItem = false;
    };

    /// What the delegate uses of the model.
    struct Model {
        std::function<void(const std::vector<std::string>& paths, bool compact)> open;
        std::function<void()> closeResult;
        /// None once the daily-snapshot object is gone.
        std::function<std::optional<Features>()> dailyScans;
    };

    /// The platform around the delegate; each part may be left empty.
    struct Platform {
        std::function<void(ActivationPolicy)> setActivationPolicy;
        std::function<bool()> isActive;
        /// Without a tray, the tray item counts as not shown.
        std::function<bool()> trayAvailable;
        std::function<bool()> hasMainWindow;
        std::function<bool()> hasVisibleWindow;
        std::function<void()> hideMainWindows;
        std::function<void()> closeMainWindows;
        std::function<void()> showMainWindows;
        /// Shows, raises and activates the main window.
        std::function<void()> bringMainWindowForward;
        std::function<void()> restoreFullFrame;
        std::function<void()> closeAgentListener;
        /// Runs on a later turn of the event loop.
        std::function<void(std::function<void()>)> post;
        /// Records the Services registration, which Linux does not have.
        std::function<void()> registerServices;
    };

    AppDelegate(UserDefaults& defaults, Platform platform, bool launchedAsLoginItem, QObject* parent = nullptr);

    /// Hands the model over (or takes it away); a present model opens the places queued so far.
    void setModel(std::optional<Model> model);
    bool hasModel() const { return model_.has_value(); }
    Launch launch() const { return launch_; }
    bool launchedAsLoginItem() const { return launchedAsLoginItem_; }

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    /// Answers whether the platform should go on with its own reopen handling.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool applicationShouldTerminateAfterLastWindowClosed() const;
    void applicationWillTerminate();
    /// Places handed over to be opened in the full layout.
    void open(const std::vector<std::string>& paths);
    /// Places handed over for a compact preview; the error text when there is none.
    std::optional<std::string> previewInFerrowind(const std::vector<std::string>& paths);
    /// A later start handed a request over: opens its places and brings the window back.
    void handleInstanceRequest(const InstanceRequest& request);

    /// Each time the main window goes from hidden to shown.
    void mainWindowAppeared();
    /// Each time the main window closes.
    void retreatToMenuBarIfNeeded();

private:
    void flushOpenedFolders();
    void setPolicy(ActivationPolicy policy);
    bool trayAvailable() const;
    std::optional<Features> features() const;

    UserDefaults& defaults_;
    Platform platform_;
    const bool launchedAsLoginItem_;
    std::optional<Model> model_;
    std::vector<std::pair<std::vector<std::string>, bool>> openedFolders_;
    Launch launch_ = Launch::window;
};

}  // namespace ferrowind
