// The menu bar: titles, shortcuts, enabled states and checkmarks in the model's states, and shortcuts that
// fire only when their item is enabled.
#include <map>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include "Ferrowind/Model/FolderFavorites.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Results/ItemMenu.hpp"
#include "Ferrowind/Shell/AppCommands.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "UI/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using Item = AppCommands::Item;

// Every operation handed to the commands only bumps a counter in `calls` or stores its argument,
// so a test sees which one an item reached without a dialog, clipboard or browser. The model, the
// fake scanners and the machine come from WindowTest. An item whose work lies in the model, such
// as Stop or Back, has no counter and is checked through the model's state.
class Commands : public windowtest::WindowTest {
protected:
    Commands() {
        AppCommands::Operations operations;
        operations.about = [this] { ++calls["about"]; };
        operations.quit = [this] { ++calls["quit"]; };
        operations.chooseFolder = [this] { ++calls["chooseFolder"]; };
        operations.scanHomeFolder = [this] { ++calls["scanHomeFolder"]; };
        operations.rescan = [this] { ++calls["rescan"]; };
        operations.copyText = [this] { ++calls["copyText"]; };
        operations.copyPath = [this](const std::string& path) { copied.push_back(path); };
        operations.askToClearHistory = [this] { ++calls["askToClearHistory"]; };
        operations.forgetRememberedAccess = [this] { ++calls["forgetRememberedAccess"]; };
        // Read through `this` at each question, so the answer is the field's value at that moment,
        // not the one it had at construction.
        operations.hasHistory = [this] { return hasHistory; };
        operations.showInFileManager = [this] { ++calls["showInFileManager"]; };
        operations.openURL = [this](const std::string& url) { opened.push_back(url); };
        commands = std::make_unique<AppCommands>(model(), *window.menuBar(), std::move(operations));
    }

    /// "title|shortcut|enabled|checked" of an item.
    std::string describe(Item item) const {
        // The text keeps an empty part where there is no shortcut, as in "Rescan|Ctrl+R|off"
        // beside "About Ferrowind||on". The fourth part comes only with checkable actions, so the
        // comparison also catches an item that gains or loses its checkmark.
        // QKeySequence::toString gives the portable form by default, which does not depend on the
        // language or platform.
        const QAction& action = commands->action(item);
        return action.text().toStdString() + "|" + action.shortcut().toString().toStdString() + "|" +
               (action.isEnabled() ? "on" : "off") + (action.isCheckable() ? (action.isChecked() ? "|checked" : "|unchecked") : "");
    }

    /// A text field holding the keyboard focus in the active window: shortcuts must reach the menus from it.
    QLineEdit* focusedTextField() {
        // The window owns the field. Setting another central widget deletes it, so a pointer from
        // an earlier call must not be used after a second one.
        auto* field = new QLineEdit(&window);
        window.setCentralWidget(field);
        window.show();
        window.activateWindow();
        // An ASSERT cannot stand in a function that returns a value, so callers assert
        // isActiveWindow() themselves before they send keys.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        return field;
    }

    // Puts a finished result straight into the model, with no scanner at work. The count of 3 is
    // the whole tree: ann, Docs and a.txt. The source and the tree name the same folder, home/ann.
    void showResult() {
        model().setSource(folderSource(path("home/ann")));
        ResultState state;
        state.tree = tree();
        state.itemCount = 3;
        model().showResult(std::move(state), nullptr, nullptr);
    }

    // Docs is the root's only child, which is why the tests take the first child of the root to be
    // Docs. A second entry beside it could break them.
    std::shared_ptr<const sablemere::ScanTree> tree() {
        using sablemere::NodeKind;
        sablemere::TreeBuilder builder("ann", NodeKind::directory, 100);
        const auto docs = builder.append(sablemere::NodeID::root, "Docs", NodeKind::directory, 0, 0, std::nullopt,
                                         std::nullopt, std::nullopt, false);
        builder.append(docs, "a.txt", NodeKind::file, 100, 100, std::nullopt, std::nullopt, std::nullopt, false);
        return builder.finish(sablemere::FileURL::directory(path("home/ann")), sablemere::ScanCoverage::whole(), true);
    }

    // Declared before `commands`, so it is destroyed after them: they were given its menu bar by
    // reference.
    QMainWindow window;
    std::unique_ptr<AppCommands> commands;
    // Looking up a name that was never counted gives 0, so a test can expect 0 calls without
    // preparing the entry.
    std::map<std::string, int> calls;
    std::vector<std::string> copied;
    std::vector<std::string> opened;
    bool hasHistory = true;
};

// The state before anything was chosen: no source, no tree and no scan. What needs none of them is
// on, such as choosing a folder, and what works on a result is off.
TEST_F(Commands, MenusStandInOrderWithTheirTitlesAndShortcuts) {
    std::vector<std::string> menus;
    for (QMenu* menu : commands->menus()) menus.push_back(menu->title().toStdString());
    EXPECT_EQ(menus, (std::vector<std::string>{"Ferrowind", "File", "Edit", "View", "Scan", "Go", "Help"}));
    // Off and checked are independent: Keep Inspector Open cannot be used yet but already shows
    // its checkmark, while Keep Sidebar Open starts without one.
    const std::map<Item, std::string> fresh = {
        {Item::about, "About Ferrowind||on"},
        {Item::connectAgent, "Connect an Agent…||on"},
        {Item::settings, "Settings…|Ctrl+,|off"},
        {Item::quit, "Quit Ferrowind|Ctrl+Q|on"},
        {Item::chooseFolder, "Choose Folder…|Ctrl+O|on"},
        {Item::scanHomeFolder, "Scan Home Folder…|Ctrl+Shift+H|on"},
        {Item::addToFavorites, "Add to Favorites|Ctrl+Shift+T|off"},
        {Item::copyAsText, "Copy as Text|Ctrl+Shift+C|off"},
        {Item::copyPath, "Copy Path|Ctrl+Alt+C|off"},
        {Item::findFolders, "Find Folders…|Ctrl+F|off"},
        {Item::findLargestFolders, "Find Largest Folders|Ctrl+Alt+F|off"},
        {Item::compactView, "Compact View|Ctrl+Shift+M|off|unchecked"},
        {Item::keepSidebarOpen, "Keep Sidebar Open|Ctrl+Shift+S|off|unchecked"},
        {Item::keepInspectorOpen, "Keep Inspector Open|Ctrl+Alt+I|off|checked"},
        {Item::rescan, "Rescan|Ctrl+R|off"},
        {Item::stop, "Stop|Ctrl+.|off"},
        {Item::showIssues, "Show Issues||off"},
        {Item::allDisks, "All Disks||off"},
        {Item::showChanges, "Show Changes|Ctrl+Shift+D|off|unchecked"},
        {Item::clearHistory, "Clear History…||on"},
        {Item::forgetRememberedAccess, "Forget Remembered Access||off"},
        {Item::back, "Back|Ctrl+[|off"},
        {Item::forward, "Forward|Ctrl+]|off"},
        {Item::enclosingFolder, "Enclosing Folder|Ctrl+Up|off"},
        {Item::openFolder, "Open Folder|Ctrl+Down|off"},
        {Item::showPackageContents, "Show Package Contents||off"},
        {Item::showInFileManager, "Show in File Manager|Ctrl+Alt+R|off"},
        {Item::aboutSizeMeasurements, "About Size Measurements||off"},
        {Item::whyTotalsDiffer, "Why Totals Differ||off"},
        {Item::support, "Ferrowind Support||on"},
        {Item::privacyPolicy, "Privacy Policy||on"},
    };
    // The expected text holds the title, so a failure names its item without a further message.
    for (const auto& [item, expected] : fresh) EXPECT_EQ(describe(item), expected);
    // Without the daily-snapshot service its two switches are not shown.
    EXPECT_FALSE(commands->action(Item::dailySnapshots).isVisible());
    EXPECT_EQ(commands->action(Item::showInTray).text(), QStringLiteral("Show in System Tray"));
}

// One model is taken through a scan without a tree, its preview, the finished result, the compact
// layout and the disk list. Each step builds on the one before, so their order matters.
TEST_F(Commands, EnabledStatesFollowAScanItsPreviewAndTheResult) {
    model().setSource(folderSource(path("home/ann")));
    model().startScan();
    // With a scan running, whatever would start another is off and Stop is on. The items that need
    // a tree are off too, because no preview has come yet.
    const std::map<Item, bool> scanning = {
        {Item::stop, true},          {Item::chooseFolder, false}, {Item::scanHomeFolder, false},
        {Item::rescan, false},       {Item::copyPath, false},     {Item::showInFileManager, false},
        {Item::copyAsText, false},   {Item::allDisks, true},      {Item::compactView, true},
        {Item::whyTotalsDiffer, false},
    };
    for (const auto& [item, enabled] : scanning) EXPECT_EQ(commands->action(item).isEnabled(), enabled) << describe(item);

    // Publishing only hands the tree to the fake scanner. The tick, called by hand, is what lets
    // the test check the items right after it.
    scanners.last().publishPreview(tree(), 3);
    model().scan()->tick();
    for (Item item : {Item::copyPath, Item::showInFileManager, Item::aboutSizeMeasurements, Item::whyTotalsDiffer}) {
        EXPECT_TRUE(commands->action(item).isEnabled()) << describe(item);
    }
    // A preview is enough for paths and size explanations, but the text copy waits for the
    // finished result.
    EXPECT_FALSE(commands->action(Item::copyAsText).isEnabled());

    // The end of the scan has to be waited for, and the wait is asserted because the checks below
    // need the finished result.
    scanners.last().finish(testing::completed(tree(), 3));
    ASSERT_TRUE(waitForScanToEnd());
    for (Item item : {Item::rescan, Item::copyAsText, Item::chooseFolder, Item::showChanges}) {
        EXPECT_TRUE(commands->action(item).isEnabled()) << describe(item);
    }
    EXPECT_FALSE(commands->action(Item::stop).isEnabled());

    // The items are checked at once, with no events processed in between: their states must follow
    // a model change directly.
    model().toggleCompactLayout();
    EXPECT_EQ(describe(Item::compactView), "Compact View|Ctrl+Shift+M|on|checked");
    EXPECT_FALSE(commands->action(Item::showChanges).isEnabled());
    EXPECT_FALSE(commands->action(Item::keepSidebarOpen).isEnabled());

    // With the disk list in front the compact layout is not shown, yet the item flips the stored choice.
    model().setShowsDiskList(true);
    // The toggle above stored true, while the mark now shows false, as the compact layout is not
    // on screen. Triggering must turn the stored true into false; an item that stored the opposite
    // of its mark would leave it true.
    EXPECT_EQ(describe(Item::compactView), "Compact View|Ctrl+Shift+M|on|unchecked");
    EXPECT_FALSE(commands->action(Item::allDisks).isEnabled());
    commands->action(Item::compactView).trigger();
    EXPECT_FALSE(model().prefersCompactLayout());
}

// Walks from ann into Docs, back and forward again, each time by triggering the menu item, and
// checks the navigator's current root after it.
TEST_F(Commands, GoItemsFollowTheNavigation) {
    showResult();
    EXPECT_FALSE(commands->action(Item::back).isEnabled());
    EXPECT_FALSE(commands->action(Item::enclosingFolder).isEnabled());
    const auto docs = *model().tree()->children(sablemere::NodeID::root).begin();
    model().navigator().setSelection(docs);
    EXPECT_TRUE(commands->action(Item::openFolder).isEnabled());
    // Docs is a plain folder, so it can be opened but has no package contents to show.
    EXPECT_FALSE(commands->action(Item::showPackageContents).isEnabled());
    commands->action(Item::openFolder).trigger();
    EXPECT_EQ(model().navigator().currentRoot(), docs);
    EXPECT_TRUE(commands->action(Item::back).isEnabled());
    EXPECT_TRUE(commands->action(Item::enclosingFolder).isEnabled());
    commands->action(Item::back).trigger();
    EXPECT_EQ(model().navigator().currentRoot(), sablemere::NodeID::root);
    EXPECT_TRUE(commands->action(Item::forward).isEnabled());
    commands->action(Item::forward).trigger();
    EXPECT_EQ(model().navigator().currentRoot(), docs);

    // Docs is the current folder again after Forward, so its full path is what reaches the
    // recorder.
    commands->action(Item::copyPath).trigger();
    EXPECT_EQ(copied, std::vector<std::string>{path("home/ann/Docs")});
    commands->action(Item::support).trigger();
    // Asserted, since the next line reads the first element and would be out of bounds in an empty
    // list.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], AppCommands::supportURL());
    EXPECT_TRUE(opened[0].starts_with("file:///"));
}

// The counters add up over the whole test: a key that must do nothing is proved by a number that
// stays the same. Keys go to the text field, so the field must not swallow them either.
TEST_F(Commands, ShortcutsFireOnlyWhenTheirItemIsEnabledAlsoFromATextField) {
    QLineEdit* field = focusedTextField();
    ASSERT_TRUE(window.isActiveWindow());
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(calls["rescan"], 0);
    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(calls["chooseFolder"], 1);

    showResult();
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(calls["rescan"], 1);
    // A running scan disables both items, so the two keys below leave both counters at 1.
    model().startScan();
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(calls["rescan"], 1);
    EXPECT_EQ(calls["chooseFolder"], 1);
    // Stop is not one of the recorded operations. The scan object stays in the model while it is
    // stopping, so the test can ask it.
    QTest::keyClick(field, Qt::Key_Period, Qt::ControlModifier);
    ASSERT_NE(model().scan(), nullptr);
    EXPECT_TRUE(model().scan()->isStopping());
}

TEST_F(Commands, AddToFavoritesFollowsTheCandidateAndTheListAndTheItemMenuFlips) {
    // The list is written with "~" but read back as full paths, so the expected values are spelled
    // out as paths here.
    const std::string home = path("home/ann"), docs = path("home/ann/Docs");
    const auto favorites = [this] { return model().folderFavorites().paths(machine.homeFolder); };
    const auto enabled = [this] { return commands->action(Item::addToFavorites).isEnabled(); };
    // The favourites entry of a menu for Docs, built as a right click would build it.
    std::unique_ptr<QMenu> menu;
    // Each call builds a new menu and deletes the one before, together with its actions. An entry
    // from an earlier call is therefore dangling and must be fetched again, which also gives the
    // text for the present list.
    const auto docsEntry = [this, &menu]() -> QAction* {
        menu = ItemMenu::make(ItemMenu::modelOf(model()), model().tree(),
                              *model().tree()->children(sablemere::NodeID::root).begin());
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == static_cast<int>(ItemMenu::Entry::favorite)) return action;
        }
        return nullptr;
    };
    model().folderFavorites().write({"~"}, machine.homeFolder);

    EXPECT_FALSE(enabled()) << "no tree, no candidate";
    // Triggering the disabled item must leave the list as it was.
    commands->action(Item::addToFavorites).trigger();
    EXPECT_EQ(favorites(), std::vector<std::string>{home});

    showResult();
    EXPECT_FALSE(enabled()) << "the folder on screen is home, listed as ~";
    model().navigator().setSelection(*model().tree()->children(sablemere::NodeID::root).begin());
    EXPECT_TRUE(enabled()) << "the selected folder";

    // Adding and removing through the item menu must change the menu bar's item too, though
    // neither goes through the menu bar.
    QAction* entry = docsEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Add to Favorites");
    entry->trigger();
    EXPECT_EQ(favorites(), (std::vector<std::string>{home, docs}));
    EXPECT_FALSE(enabled()) << "the menu bar follows a favourite added elsewhere";
    entry = docsEntry();
    EXPECT_EQ(entry->text(), "Remove from Favorites");
    entry->trigger();
    EXPECT_EQ(favorites(), std::vector<std::string>{home});
    EXPECT_TRUE(enabled());

    QLineEdit* field = focusedTextField();
    ASSERT_TRUE(window.isActiveWindow());
    QTest::keyClick(field, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(favorites(), (std::vector<std::string>{home, docs}));
    EXPECT_FALSE(enabled());
    // The first press added Docs and so disabled the item. The second must neither add it twice
    // nor remove it: only the item menu's entry flips.
    QTest::keyClick(field, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(favorites(), (std::vector<std::string>{home, docs})) << "added once";
    EXPECT_EQ(docsEntry()->text(), "Remove from Favorites");
}

}  // namespace
}  // namespace ferrowind
