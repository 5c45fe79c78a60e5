#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;

namespace ferrowind {

class AppModel;
class DailyScans;

/// The menu bar: every command of the application with its shortcut. Items are thin fronts to the model's
/// operations; they decide only whether an item is enabled or checked, and follow the model's signals, so a
/// disabled item's shortcut never fires. The operations re-check their conditions anyway.
class AppCommands final : public QObject {
    Q_OBJECT

public:
    enum class Item {
        about, connectAgent, settings, dailySnapshots, showInTray, quit,
        chooseFolder, scanHomeFolder, addToFavorites,
        copyAsText, copyPath, findFolders, findLargestFolders,
        compactView, keepSidebarOpen, keepInspectorOpen,
        rescan, stop, showIssues, allDisks, showChanges, clearHistory, forgetRememberedAccess,
        back, forward, enclosingFolder, openFolder, showPackageContents, showInFileManager,
        aboutSizeMeasurements, whyTotalsDiffer, support, privacyPolicy,
    };
    static constexpr std::size_t itemCount = static_cast<std::size_t>(Item::privacyPolicy) + 1;

    /// The operations that live outside the model, or that later work adds to it. An item whose operation
    /// is missing stays disabled.
    struct Operations {
        std::function<void()> about;
        std::function<void()> settings;
        std::function<void()> quit;
        std::function<void()> chooseFolder;
        std::function<void()> scanHomeFolder;
        std::function<void()> rescan;
        std::function<void()> copyText;
        std::function<void(const std::string& path)> copyPath;
        std::function<void()> findFolders;
        std::function<void()> findLargestFolders;
        std::function<bool()> canFindFolders;
        std::function<void()> askToClearHistory;
        std::function<void()> forgetRememberedAccess;
        std::function<bool()> hasHistory;
        std::function<void()> showInFileManager;
        /// Opens a document; `title` names it to the user where it could not be opened.
        std::function<void(const std::string& url, const std::string& title)> openURL;
    };

    /// Fills `menuBar` with the menus File, Edit, View, Scan, Go and Help. Linux has no application menu: its
    /// items end the menus where Linux applications keep them ("Quit Ferrowind" File, "Settings…" Edit,
    /// "About Ferrowind" Help). The two daily-snapshot switches show while the model has its daily snapshots.
    AppCommands(AppModel& model, QMenuBar& menuBar, Operations operations, QObject* parent = nullptr);

    QAction& action(Item item) const { return *actions_[static_cast<std::size_t>(item)]; }
    /// The menus in order.
    const std::vector<QMenu*>& menus() const { return menus_; }
    /// Recomputes every enabled state and checkmark.
    void refresh();
    /// Opens the File menu, as F10 does.
    void openFirstMenu();

    /// What Help › Ferrowind Support and Help › Privacy Policy open: the page the build names, else the README
    /// and PRIVACY.md that `HelpDocuments` finds for the running program.
    static std::string supportURL();
    static std::string privacyURL();

private:
    QAction* add(QMenu& menu, Item item, const std::string& title, const QList<QKeySequence>& shortcuts,
                 std::function<void()> action, bool checkable = false);
    void followScan();
    void followFolderSearch();
    void followDailyScans();
    /// The folder "Add to Favorites" would add: the candidate of the model while it is no favourite yet.
    std::optional<std::string> favoriteToAdd() const;

    AppModel& model_;
    Operations operations_;
    std::array<QAction*, itemCount> actions_{};
    std::vector<QMenu*> menus_;
    QPointer<QMenuBar> menuBar_;
    QMetaObject::Connection scanPreview_;
    QMetaObject::Connection searchSelection_;
    QPointer<DailyScans> followedDaily_;
    std::vector<QMetaObject::Connection> dailyConnections_;
};

}  // namespace ferrowind
