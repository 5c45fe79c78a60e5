/*
 * Fills the menu bar and keeps each item's enabled state, check mark and visibility in step with
 * the model. The constructor makes the menus, then connects the model's signals to one refresh
 * that reads the whole state again. A triggered item runs its handler, which calls the model or
 * one of the operations passed in, and then refreshes. Scans, folder searches and the daily scans
 * come and go, so separate followers move the connections from the old object to the new one.
 */
#include "Ferrowind/Shell/Views/AppCommands.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Shell/HelpDocuments.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

/// An item's shortcuts, the one its menu shows first.
QList<QKeySequence> keys(QKeyCombination first, std::optional<QKeyCombination> second = std::nullopt) {
    QList<QKeySequence> made{QKeySequence(first)};
    if (second) made.append(QKeySequence(*second));
    return made;
}

}  // namespace

// An address set in the build wins; with an empty setting the README.md among the help documents
// is used.
std::string AppCommands::supportURL() {
    const std::string_view configured = FERROWIND_SUPPORT_URL;
    return configured.empty() ? HelpDocuments::current().url("README.md") : std::string(configured);
}

// Works like supportURL(), with PRIVACY.md as the document to fall back on.
std::string AppCommands::privacyURL() {
    const std::string_view configured = FERROWIND_PRIVACY_URL;
    return configured.empty() ? HelpDocuments::current().url("PRIVACY.md") : std::string(configured);
}

// The order matters: the items must exist before the first refresh looks them up, and the
// connections are in place before the closing calls read the present state.
AppCommands::AppCommands(AppModel& model, QMenuBar& menuBar, Operations operations, QObject* parent)
    : QObject(parent), model_(model), operations_(std::move(operations)), menuBar_(&menuBar) {
    // The menus are also collected in the order they are made, which is how openFirstMenu() finds
    // the File menu.
    const auto menu = [&](const std::string& title) {
        QMenu* made = menuBar.addMenu(QString::fromStdString(title));
        menus_.push_back(made);
        return made;
    };
    // Wraps a copy of an operation so that an empty one can be triggered without throwing.
    const auto call = [](const std::function<void()>& operation) {
        return [operation] {
            if (operation) operation();
        };
    };
    using I = Item;

    // Each menu opens with Alt and its underlined letter, as in the desktops' programs; no two share one.
    QMenu* file = menu("&File");
    add(*file, I::chooseFolder, localized("Choose Folder…"), keys(Qt::CTRL | Qt::Key_O), [this] {
        // Checked again on the trigger, because the enabled state is only as fresh as the last
        // refresh. The same holds for the other handlers that repeat a condition.
        if (!model_.scan() && operations_.chooseFolder) operations_.chooseFolder();
    });
    add(*file, I::scanHomeFolder, localized("Scan Home Folder…"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_H), [this] {
        if (!model_.scan() && operations_.scanHomeFolder) operations_.scanHomeFolder();
    });
    file->addSeparator();
    add(*file, I::addToFavorites, localized("Add to Favorites"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] {
        // The folder is worked out at the click, so one that has become a favorite since the last
        // refresh is not added twice.
        if (const auto folder = favoriteToAdd()) model_.addFavorite(*folder);
    });
    // Where file managers keep "Connect to Server…": connecting something to the application.
    file->addSeparator();
    add(*file, I::connectAgent, localized("Connect an Agent…"), {}, [this] { model_.setShowsAgentConnect(true); });
    file->addSeparator();
    add(*file, I::quit, localized("Quit Ferrowind"), keys(Qt::CTRL | Qt::Key_Q), call(operations_.quit));

    QMenu* edit = menu("&Edit");
    add(*edit, I::copyAsText, localized("Copy as Text"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] {
        if (model_.resultState() && operations_.copyText) operations_.copyText();
    });
    add(*edit, I::copyPath, localized("Copy Path"), keys(Qt::CTRL | Qt::ALT | Qt::Key_C), [this] {
        const auto tree = model_.tree();
        if (!tree || !operations_.copyPath) return;
        // The selection wins over the folder being shown.
        auto node = model_.commandSelection().value_or(model_.navigator().currentRoot());
        // A node from outside this tree falls back to the root, so the lookup below stays in
        // range. With 100 nodes, 0 to 99 are accepted, while -1 and 100 both give the path of the
        // root.
        if (node.rawValue < 0 || node.rawValue >= tree->nodeCount()) node = sablemere::NodeID::root;
        operations_.copyPath(tree->url(node).fileSystemPath());
    });
    edit->addSeparator();
    add(*edit, I::findFolders, localized("Find Folders…"), keys(Qt::CTRL | Qt::Key_F), call(operations_.findFolders));
    add(*edit, I::findLargestFolders, localized("Find Largest Folders"), keys(Qt::CTRL | Qt::ALT | Qt::Key_F),
        call(operations_.findLargestFolders));
    // The application's own settings end the Edit menu, the two daily-snapshot switches beside them.
    edit->addSeparator();
    add(*edit, I::dailySnapshots, localized("Take a Snapshot of Disks Daily"), {}, [this] {
        // The pointer is read from the model at each click and not captured, since the object may
        // appear or go while the menus live.
        if (DailyScans* daily = model_.dailyScans) daily->setEnabled(!daily->isEnabled());
    }, true);
    add(*edit, I::showInTray, localized("Show in Menu Bar"), {}, [this] {
        if (DailyScans* daily = model_.dailyScans) daily->setShowsMenuBarItem(!daily->showsMenuBarItem());
    }, true);
    add(*edit, I::settings, localized("Settings…"), keys(Qt::CTRL | Qt::Key_Comma), call(operations_.settings));

    QMenu* view = menu("&View");
    add(*view, I::compactView, localized("Compact View"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
        [this] { model_.toggleCompactLayout(); }, true);
    // Makes the handler for one side panel. The conditions are those under which refresh() enables
    // the two items: a source is open and the layout is not compact.
    const auto keepOpen = [this](PanelLayout::Side side) {
        return [this, side] {
            if (!model_.source() || model_.isCompactLayout()) return;
            model_.panels().toggleKeptOpen(side, true);
        };
    };
    add(*view, I::keepSidebarOpen, localized("Keep Sidebar Open"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        keepOpen(PanelLayout::Side::sidebar), true);
    add(*view, I::keepInspectorOpen, localized("Keep Inspector Open"), keys(Qt::CTRL | Qt::ALT | Qt::Key_I),
        keepOpen(PanelLayout::Side::inspector), true);

    QMenu* scan = menu("&Scan");
    add(*scan, I::rescan, localized("Rescan"), keys(Qt::CTRL | Qt::Key_R), [this] {
        if (model_.source() && !model_.scan() && operations_.rescan) operations_.rescan();
    });
    // A Linux file manager stops loading with Escape; the other platform's key stays as the second. Escape
    // while the scan is stopping already does nothing more.
    add(*scan, I::stop, localized("Stop"), keys(QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_Period), [this] {
        if (model_.scan() && !model_.scan()->isStopping()) model_.stopScan();
    });
    scan->addSeparator();
    add(*scan, I::showIssues, localized("Show Issues"), {}, [this] { model_.showReadIssues(); });
    add(*scan, I::allDisks, localized("All Disks"), {}, [this] { model_.showDiskList(); });
    scan->addSeparator();
    // Flips the model's present value and not the item's check mark, which Qt has already changed
    // by the time the handler runs.
    add(*scan, I::showChanges, localized("Show Changes"), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
        [this] { model_.setShowsChanges(!model_.showsChanges()); }, true);
    add(*scan, I::clearHistory, localized("Clear History…"), {}, call(operations_.askToClearHistory));
    scan->addSeparator();
    add(*scan, I::forgetRememberedAccess, localized("Forget Remembered Access"), {},
        call(operations_.forgetRememberedAccess));

    // The keys of a Linux file manager first, the other platform's as second shortcuts.
    QMenu* go = menu("&Go");
    add(*go, I::back, localized("Back"), keys(Qt::ALT | Qt::Key_Left, Qt::CTRL | Qt::Key_BracketLeft), [this] {
        if (!model_.canGoBack()) return;
        // An open search counts as one step: the first Back only closes it and leaves the
        // navigator where it was, and the next one goes back through the folders.
        if (model_.folderSearch()) model_.closeFolderSearch();
        else model_.navigator().goBack();
    });
    add(*go, I::forward, localized("Forward"), keys(Qt::ALT | Qt::Key_Right, Qt::CTRL | Qt::Key_BracketRight), [this] {
        // Unlike Back, Forward and Enclosing Folder close the search and move in the same step.
        model_.closeFolderSearch();
        model_.navigator().goForward();
    });
    add(*go, I::enclosingFolder, localized("Enclosing Folder"), keys(Qt::ALT | Qt::Key_Up, Qt::CTRL | Qt::Key_Up), [this] {
        model_.closeFolderSearch();
        model_.navigator().goUp();
    });
    add(*go, I::openFolder, localized("Open Folder"), keys(Qt::ALT | Qt::Key_Down, Qt::CTRL | Qt::Key_Down),
        [this] { model_.openSelectedFolder(); });
    // Linux has no packages: the item stays for the model's sake, hidden as the sandbox's items are.
    add(*go, I::showPackageContents, localized("Show Package Contents"), {}, [this] { model_.showPackageContents(); });
    action(I::showPackageContents).setVisible(false);
    go->addSeparator();
    add(*go, I::showInFileManager, localized("Show in Finder"), keys(Qt::CTRL | Qt::ALT | Qt::Key_R),
        call(operations_.showInFileManager));

    QMenu* help = menu("&Help");
    add(*help, I::aboutSizeMeasurements, localized("About Size Measurements"), {}, [this] { model_.setShowsSizeHelp(true); });
    add(*help, I::whyTotalsDiffer, localized("Why Totals Differ"), {}, [this] { model_.setShowsDiscrepancyHelp(true); });
    help->addSeparator();
    add(*help, I::support, localized("Ferrowind Support"), {}, [this] {
        if (operations_.openURL) operations_.openURL(supportURL(), localized("Ferrowind Support"));
    });
    add(*help, I::privacyPolicy, localized("Privacy Policy"), {}, [this] {
        if (operations_.openURL) operations_.openURL(privacyURL(), localized("Privacy Policy"));
    });
    help->addSeparator();
    add(*help, I::about, localized("About Ferrowind"), {}, call(operations_.about));

    // The list compiles only while these signals share one signature, because the loop deduces a
    // single pointer type for them. A signal with other parameters needs its own connection.
    for (auto signal : {&AppModel::sourceChanged, &AppModel::sessionChanged, &AppModel::showsDiskListChanged,
                        &AppModel::showsChangesChanged, &AppModel::folderSearchChanged,
                        &AppModel::prefersCompactLayoutChanged, &AppModel::historyChangesChanged,
                        &AppModel::changeSelectionChanged, &AppModel::folderSearchFocusChanged,
                        &AppModel::folderItemsChanged}) {
        connect(&model_, signal, this, &AppCommands::refresh);
    }
    // The same signal already refreshes the items through the loop above; this connection moves
    // the selection signal over to the new search.
    connect(&model_, &AppModel::folderSearchChanged, this, &AppCommands::followFolderSearch);
    connect(&model_, &AppModel::scanChanged, this, [this] {
        followScan();
        refresh();
    });
    // Connected once and not followed like the scan, so the model must keep the same navigator for
    // as long as the menus live. The panels and disks below rely on the same.
    Navigator& navigator = model_.navigator();
    for (auto signal : {&Navigator::currentRootChanged, &Navigator::backStackChanged, &Navigator::forwardStackChanged,
                        &Navigator::selectionChanged}) {
        connect(&navigator, signal, this, &AppCommands::refresh);
    }
    connect(&model_.panels(), &PanelLayout::statesChanged, this, &AppCommands::refresh);
    Disks& disks = model_.disks();
    connect(&disks, &Disks::rememberedVolumeUUIDsChanged, this, &AppCommands::refresh);
    connect(&disks, &Disks::rememberedFoldersChanged, this, &AppCommands::refresh);
    // The daily snapshots join the model after the menus may have been made, and may go before them; a
    // menu that opens reads them again.
    for (QMenu* shown : menus_) connect(shown, &QMenu::aboutToShow, this, &AppCommands::refresh);
    // F10 opens the first menu, as in the desktops' programs with a menu bar (a desktop that keeps the key
    // for itself never passes it on). The key belongs to the menu bar's window.
    auto* openMenus = new QShortcut(QKeySequence(Qt::Key_F10), &menuBar, nullptr, nullptr, Qt::WindowShortcut);
    connect(openMenus, &QShortcut::activated, this, &AppCommands::openFirstMenu);
    // A scan or a search may already be open when the menus are made, and no signal would announce
    // it again.
    followScan();
    followFolderSearch();
    refresh();
}

// Makes one item, wires its trigger and files it under its enum value, where refresh() looks it
// up. The title is turned into literal text, so an ampersand in it does not mark a shortcut letter
// as it does in the menu titles.
QAction* AppCommands::add(QMenu& menu, Item item, const std::string& title, const QList<QKeySequence>& shortcuts,
                          std::function<void()> action, bool checkable) {
    QAction* made = menu.addAction(ItemStyle::literalTitle(title));
    made->setShortcuts(shortcuts);
    made->setCheckable(checkable);
    // Without this, Qt on macOS may move items such as About, Settings or Quit into the
    // application menu, judging by their text.
    made->setMenuRole(QAction::NoRole);
    // A checkmark item hands its own decision to the operation: the click's new check state is dropped and
    // set again from the model.
    connect(made, &QAction::triggered, this, [this, action = std::move(action)] {
        action();
        refresh();
    });
    actions_[static_cast<std::size_t>(item)] = made;
    return made;
}

void AppCommands::openFirstMenu() {
    // A menu bar the desktop shows in its own panel has no menu here to open.
    if (!menuBar_ || menuBar_->isNativeMenuBar() || menus_.empty()) return;
    // Activating the menu's action on the bar is what drops the menu down.
    menuBar_->setActiveAction(menus_.front()->menuAction());
}

void AppCommands::followScan() {
    // Cuts the connection to the previous run first, so that only the current scan refreshes the
    // items. With no earlier connection this does nothing.
    disconnect(scanPreview_);
    // The preview's tree enables the items that work on a tree.
    if (ScanRun* run = model_.scan()) scanPreview_ = connect(run, &ScanRun::previewChanged, this, &AppCommands::refresh);
}

void AppCommands::followFolderSearch() {
    // The earlier search's connection goes first; when the search has closed, nothing is connected
    // in its place.
    disconnect(searchSelection_);
    // The search's selection is the command selection while a search is open.
    if (const auto& search = model_.folderSearch()) {
        searchSelection_ = connect(search.get(), &FolderSearchSession::selectedChanged, this, &AppCommands::refresh);
    }
}

// Ties the refresh to the daily scans the model holds now. It is called from each refresh, so it
// must cost nothing when the object is unchanged: repeating the connections would make one change
// refresh the items several times over.
void AppCommands::followDailyScans() {
    DailyScans* daily = model_.dailyScans;
    if (daily == followedDaily_) return;
    // Cutting a connection whose sender is already destroyed is harmless, so this also works after
    // the old object has gone.
    for (const auto& connection : dailyConnections_) disconnect(connection);
    dailyConnections_.clear();
    followedDaily_ = daily;
    if (daily == nullptr) return;
    dailyConnections_.push_back(connect(daily, &DailyScans::isEnabledChanged, this, &AppCommands::refresh));
    dailyConnections_.push_back(connect(daily, &DailyScans::showsMenuBarItemChanged, this, &AppCommands::refresh));
    // Gone, the two items go with it; queued, as the object is half destroyed when it says so.
    dailyConnections_.push_back(connect(daily, &QObject::destroyed, this, &AppCommands::refresh, Qt::QueuedConnection));
}

std::optional<std::string> AppCommands::favoriteToAdd() const {
    auto candidate = model_.favoriteCandidatePath();
    // Nothing is offered without a candidate or for a folder that is a favorite already; both the
    // item's enabled state and its handler rest on this answer.
    if (!candidate || model_.isFavorite(*candidate)) return std::nullopt;
    return candidate;
}

// Sets each item from the present state and not from what changed, so that one slot serves all the
// signals. A disabled item's shortcut does not fire either. While a scan runs, for example, Choose
// Folder, Scan Home Folder and Rescan are off and Stop is on.
void AppCommands::refresh() {
    using I = Item;
    // Without `checked` the mark is left as it is. Setting a mark emits toggled but not triggered,
    // so no handler runs and the refresh does not call itself.
    const auto set = [this](Item item, bool enabled, std::optional<bool> checked = std::nullopt) {
        QAction& made = action(item);
        made.setEnabled(enabled);
        if (checked) made.setChecked(*checked);
    };
    // An operation the caller left empty disables its item.
    const auto has = [](const auto& operation) { return static_cast<bool>(operation); };
    const bool scanning = model_.scan() != nullptr;
    const bool sourceOpen = model_.source() != nullptr;
    const auto tree = model_.tree();
    const bool treeShown = tree != nullptr;
    const ResultState* result = model_.resultState();
    const bool compact = model_.isCompactLayout();
    // A missing question counts as "no"; hasHistory below is treated the same way.
    const bool canFind = operations_.canFindFolders && operations_.canFindFolders();

    set(I::about, has(operations_.about));
    set(I::connectAgent, true);
    set(I::settings, has(operations_.settings));
    // Runs before the pointer is read below, so that an object which has just joined the model is
    // followed from this refresh on.
    followDailyScans();
    const DailyScans* daily = model_.dailyScans;
    // Without daily scans the two switches disappear altogether instead of staying greyed out.
    action(I::dailySnapshots).setVisible(daily != nullptr);
    action(I::showInTray).setVisible(daily != nullptr);
    set(I::dailySnapshots, daily != nullptr, daily != nullptr && daily->isEnabled());
    set(I::showInTray, daily != nullptr, daily != nullptr && daily->showsMenuBarItem());
    set(I::quit, has(operations_.quit));

    set(I::chooseFolder, !scanning && has(operations_.chooseFolder));
    set(I::scanHomeFolder, !scanning && has(operations_.scanHomeFolder));
    set(I::addToFavorites, favoriteToAdd().has_value());

    set(I::copyAsText, result != nullptr && has(operations_.copyText));
    set(I::copyPath, treeShown && has(operations_.copyPath));
    set(I::findFolders, canFind && has(operations_.findFolders));
    set(I::findLargestFolders, canFind && has(operations_.findLargestFolders));

    set(I::compactView, sourceOpen, compact);
    set(I::keepSidebarOpen, sourceOpen && !compact, model_.panels().isKeptOpen(PanelLayout::Side::sidebar));
    set(I::keepInspectorOpen, sourceOpen && !compact, model_.panels().isKeptOpen(PanelLayout::Side::inspector));

    set(I::rescan, sourceOpen && !scanning && has(operations_.rescan));
    set(I::stop, scanning);
    set(I::showIssues, result != nullptr && result->readIssues().kind != ResultState::ReadIssues::Kind::none);
    set(I::allDisks, sourceOpen && !model_.showsDiskList());
    // Show Changes needs a history, a completed result and the wide layout all at once. Its mark
    // follows the model even while the item is disabled.
    const bool hasHistory = operations_.hasHistory && operations_.hasHistory();
    set(I::showChanges, hasHistory && result != nullptr && result->isCompleted() && !compact, model_.showsChanges());
    set(I::clearHistory, has(operations_.askToClearHistory));
    set(I::forgetRememberedAccess, model_.disks().hasRememberedAccess() && has(operations_.forgetRememberedAccess));
    // Unconfined, nothing is remembered to forget.
    action(I::forgetRememberedAccess).setVisible(model_.disks().isSandboxed());

    // Forward needs both a tree and a step to return to; an entry on the stack is not enough once
    // the tree has gone.
    const Navigator& navigator = model_.navigator();
    set(I::back, model_.canGoBack());
    set(I::forward, navigator.tree() != nullptr && !navigator.forwardStack().empty());
    set(I::enclosingFolder, model_.isBelowTreeRoot());
    // One kind is compared twice, so at most one of Open Folder and Show Package Contents is
    // enabled.
    const auto kind = model_.commandSelectionKind();
    set(I::openFolder, kind == sablemere::NodeKind::directory);
    set(I::showPackageContents, kind == sablemere::NodeKind::package);
    set(I::showInFileManager, treeShown && has(operations_.showInFileManager));

    set(I::aboutSizeMeasurements, treeShown);
    set(I::whyTotalsDiffer, treeShown);
    set(I::support, has(operations_.openURL));
    set(I::privacyPolicy, has(operations_.openURL));
}

}  // namespace ferrowind
