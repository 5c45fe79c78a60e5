// The menu bar: titles, shortcuts, enabled states and checkmarks in the model's states, and shortcuts that
// fire only when their item is enabled.
#include <map>
#include <set>

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Sidebar/FolderFavorites.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Results/Views/ItemMenu.hpp"
#include "Ferrowind/Shell/Views/AppCommands.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using Item = AppCommands::Item;

// Puts a real AppCommands on the menu bar of a plain window and replaces its operations with
// counters and lists. A test changes the model or triggers an item, then reads the item's state,
// the model or these records. Items that act on the model directly, such as Stop or Back, leave no
// count here.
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
        // Reads the member at the time of the call, so a test that changes hasHistory changes the
        // answer for the existing commands as well.
        operations.hasHistory = [this] { return hasHistory; };
        operations.showInFileManager = [this] { ++calls["showInFileManager"]; };
        operations.openURL = [this](const std::string& url, const std::string& title) {
            opened.push_back(url);
            openedTitles.push_back(title);
        };
        // Comes last because the operations are moved into the commands: a callback set after this
        // line would not reach them.
        commands = std::make_unique<AppCommands>(model(), *window.menuBar(), std::move(operations));
    }

    /// "title|shortcuts|enabled|checked" of an item, the shortcut its menu shows first.
    std::string describe(Item item) const {
        // Stop in its fresh state gives "Stop|Esc, Ctrl+.|off". The fourth part appears only for a
        // checkable item, so the expected strings also pin down which items carry a checkmark. The
        // shortcuts are written in Qt's portable form, which does not change with the language of
        // the system.
        const QAction& action = commands->action(item);
        QStringList shortcuts;
        for (const QKeySequence& shortcut : action.shortcuts()) shortcuts.append(shortcut.toString());
        return action.text().toStdString() + "|" + shortcuts.join(QStringLiteral(", ")).toStdString() + "|" +
               (action.isEnabled() ? "on" : "off") + (action.isCheckable() ? (action.isChecked() ? "|checked" : "|unchecked") : "");
    }

    /// A text field holding the keyboard focus in the active window: shortcuts must reach the menus from it.
    QLineEdit* focusedTextField() {
        // The window takes ownership of the field as its central widget. A second call in the same
        // test would replace the first field, and the pointer returned earlier must not be used
        // after that.
        auto* field = new QLineEdit(&window);
        window.setCentralWidget(field);
        window.show();
        window.activateWindow();
        // Key events lead to shortcuts only in the active window, and activation arrives from the
        // window system some time after the request. This is an EXPECT because gtest's ASSERT
        // macros can't be used in a function that returns a value; tests that depend on it assert
        // the active window themselves.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        return field;
    }

    // Gives the model a finished result without running a scan. The count of 3 matches tree(): the
    // root, Docs and a.txt.
    void showResult() {
        model().setSource(folderSource(path("home/ann")));
        ResultState state;
        state.tree = tree();
        state.itemCount = 3;
        model().showResult(std::move(state), nullptr, nullptr);
    }

    std::shared_ptr<const sablemere::ScanTree> tree() {
        using sablemere::NodeKind;
        // Builds home/ann holding Docs, which holds a.txt. Docs is appended first because the ID
        // it returns is the parent of a.txt. It is the root's only child, which is why tests can
        // take the first child of the root as Docs.
        sablemere::TreeBuilder builder("ann", NodeKind::directory, 100);
        const auto docs = builder.append(sablemere::NodeID::root, "Docs", NodeKind::directory, 0, 0, std::nullopt,
                                         std::nullopt, std::nullopt, false);
        builder.append(docs, "a.txt", NodeKind::file, 100, 100, std::nullopt, std::nullopt, std::nullopt, false);
        // The folder given here is the base for the paths of the nodes: Docs is later copied and
        // listed as home/ann/Docs. It has to match the source that showResult() sets.
        return builder.finish(sablemere::FileURL::directory(path("home/ann")), sablemere::ScanCoverage::whole(), true);
    }

    // Declared before the commands, so it is destroyed after them: they work on the menu bar this
    // window owns.
    QMainWindow window;
    std::unique_ptr<AppCommands> commands;
    // Reading a name that was not counted yet inserts it with 0, so a test can compare
    // calls["rescan"] with 0 before the operation has run.
    std::map<std::string, int> calls;
    std::vector<std::string> copied;
    std::vector<std::string> opened;
    std::vector<std::string> openedTitles;
    bool hasHistory = true;
};

TEST_F(Commands, MenusStandInOrderWithTheirTitlesAndShortcuts) {
    std::vector<std::string> menus;
    for (QMenu* menu : commands->menus()) menus.push_back(menu->title().toStdString());
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&View", "&Scan", "&Go", "&Help"}));
    // The state before a source or result exists: items that need a tree, a scan or a selection
    // are off, while choosing a folder, help and quitting are on. Clear History is on because the
    // fixture reports a history. Where an item has two shortcuts, the order counts too, since the
    // menu shows the first.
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
        {Item::stop, "Stop|Esc, Ctrl+.|off"},
        {Item::showIssues, "Show Issues||off"},
        {Item::allDisks, "All Disks||off"},
        {Item::showChanges, "Show Changes|Ctrl+Shift+D|off|unchecked"},
        {Item::clearHistory, "Clear History…||on"},
        {Item::forgetRememberedAccess, "Forget Remembered Access||off"},
        {Item::back, "Back|Alt+Left, Ctrl+[|off"},
        {Item::forward, "Forward|Alt+Right, Ctrl+]|off"},
        {Item::enclosingFolder, "Enclosing Folder|Alt+Up, Ctrl+Up|off"},
        {Item::openFolder, "Open Folder|Alt+Down, Ctrl+Down|off"},
        {Item::showPackageContents, "Show Package Contents||off"},
        {Item::showInFileManager, "Show in File Manager|Ctrl+Alt+R|off"},
        {Item::aboutSizeMeasurements, "About Size Measurements||off"},
        {Item::whyTotalsDiffer, "Why Totals Differ||off"},
        {Item::support, "Ferrowind Support||on"},
        {Item::privacyPolicy, "Privacy Policy||on"},
    };
    for (const auto& [item, expected] : fresh) EXPECT_EQ(describe(item), expected);
    // Without the daily-snapshot service its two switches are not shown.
    EXPECT_FALSE(commands->action(Item::dailySnapshots).isVisible());
    // Only the text is checked, because this item's visibility depends on the daily snapshots,
    // which this model lacks.
    EXPECT_EQ(commands->action(Item::showInTray).text(), QStringLiteral("Show in System Tray"));
}

/// The shown items of a menu top to bottom, "-" for a separator.
std::vector<std::string> shownItems(const QMenu& menu) {
    std::vector<std::string> shown;
    for (const QAction* action : menu.actions()) {
        // Hidden items are left out but separators are listed as they stand, so a group that is
        // hidden without its separator shows up as two "-" in a row or one at an end.
        if (!action->isVisible()) continue;
        shown.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    return shown;
}

TEST_F(Commands, LinuxKeepsTheApplicationMenusItemsAtTheEndsOfFileEditAndHelp) {
    using Items = std::vector<std::string>;
    testing::FakeLoginDaily daily;
    // Set so that the two switches of the daily snapshots are among the shown items of the Edit
    // menu.
    model().dailyScans = &daily.make(model(), *standard);
    const auto& menus = commands->menus();
    // An ASSERT, since the checks below index the list up to 5.
    ASSERT_EQ(menus.size(), 6u);
    // Sent by hand because no menu is really opened here. The commands were made before the model
    // got its daily snapshots, and opening a menu is the moment its items catch up with that.
    for (QMenu* menu : menus) emit menu->aboutToShow();
    EXPECT_EQ(shownItems(*menus[0]), (Items{"Choose Folder…", "Scan Home Folder…", "-", "Add to Favorites", "-",
                                            "Connect an Agent…", "-", "Quit Ferrowind"}));
    EXPECT_EQ(shownItems(*menus[1]), (Items{"Copy as Text", "Copy Path", "-", "Find Folders…", "Find Largest Folders", "-",
                                            "Take a Snapshot of Disks Daily", "Show in System Tray", "Settings…"}));
    EXPECT_EQ(shownItems(*menus[2]), (Items{"Compact View", "Keep Sidebar Open", "Keep Inspector Open"}));
    EXPECT_EQ(shownItems(*menus[3]), (Items{"Rescan", "Stop", "-", "Show Issues", "All Disks", "-", "Show Changes",
                                            "Clear History…", "-", "Forget Remembered Access"}));
    // No packages on Linux: their item is hidden.
    EXPECT_EQ(shownItems(*menus[4]), (Items{"Back", "Forward", "Enclosing Folder", "Open Folder", "-",
                                            "Show in File Manager"}));
    EXPECT_EQ(shownItems(*menus[5]), (Items{"About Size Measurements", "Why Totals Differ", "-", "Ferrowind Support",
                                            "Privacy Policy", "-", "About Ferrowind"}));
    // Connecting an agent has no operation in the fixture: its effect is seen in the model, while
    // Quit and About go through the callbacks.
    commands->action(Item::connectAgent).trigger();
    EXPECT_TRUE(model().showsAgentConnect());
    commands->action(Item::quit).trigger();
    commands->action(Item::about).trigger();
    EXPECT_EQ(calls["quit"], 1);
    EXPECT_EQ(calls["about"], 1);
}

TEST_F(Commands, TheDailySnapshotSwitchesFollowAndSetTheDailySnapshots) {
    QMenu& edit = *commands->menus()[1];
    testing::FakeLoginDaily made;
    // Set before the daily snapshots are made. Starting from an unregistered login item, switching
    // them on has to register it, which the count of 1 below confirms.
    made.login.status = LoginItem::Status::notRegistered;
    DailyScans& daily = made.make(model(), *standard);
    emit edit.aboutToShow();
    EXPECT_FALSE(commands->action(Item::dailySnapshots).isVisible()) << "the model has none yet";

    // The daily snapshots join the model after the menus were made: the menu shows them when it opens.
    model().dailyScans = &daily;
    emit edit.aboutToShow();
    EXPECT_EQ(describe(Item::dailySnapshots), "Take a Snapshot of Disks Daily||on|unchecked");
    EXPECT_EQ(describe(Item::showInTray), "Show in System Tray||on|unchecked");

    // One trigger must reach three places: the running object, the stored setting and the login
    // item.
    commands->action(Item::dailySnapshots).trigger();
    EXPECT_TRUE(daily.isEnabled());
    EXPECT_TRUE(standard->boolValue("DailyScansEnabled"));
    EXPECT_EQ(made.login.registers, 1);
    // Switched on, the tray item shows unless the user chose otherwise.
    EXPECT_EQ(describe(Item::dailySnapshots), "Take a Snapshot of Disks Daily||on|checked");
    EXPECT_EQ(describe(Item::showInTray), "Show in System Tray||on|checked");

    commands->action(Item::showInTray).trigger();
    EXPECT_FALSE(daily.showsMenuBarItem());
    // Compares the stored value itself with false. That tells a choice the user made from a
    // setting that was not written, for which the tray item would show along with the daily
    // snapshots.
    EXPECT_EQ(standard->object("MenuBarItemShown"), nlohmann::json(false));
    EXPECT_EQ(describe(Item::showInTray), "Show in System Tray||on|unchecked");

    // Switched elsewhere (the start screen, the settings), the checkmarks follow without a menu opening.
    daily.setEnabled(false);
    daily.setShowsMenuBarItem(true);
    EXPECT_EQ(describe(Item::dailySnapshots), "Take a Snapshot of Disks Daily||on|unchecked");
    EXPECT_EQ(describe(Item::showInTray), "Show in System Tray||on|checked");

    // Destroys the daily snapshots while the menu still has items for them. The event loop then
    // runs once, so that queued work is done before the items are expected to be hidden.
    made.daily.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(commands->action(Item::dailySnapshots).isVisible());
    EXPECT_FALSE(commands->action(Item::showInTray).isVisible());
    commands->action(Item::dailySnapshots).trigger();  // a shortcut-less item, yet it must do nothing
}

// Walks one scan through its stages: running without a tree, running with a preview, finished,
// then compact and with the disk list in front. Each stage builds on the one before, so the blocks
// can't be reordered.
TEST_F(Commands, EnabledStatesFollowAScanItsPreviewAndTheResult) {
    model().setSource(folderSource(path("home/ann")));
    model().startScan();
    // A scan is running but no tree has arrived: there is nothing to copy or show, and a new scan
    // can't be chosen until this one is stopped or ends. Items that only change the view stay on.
    const std::map<Item, bool> scanning = {
        {Item::stop, true},          {Item::chooseFolder, false}, {Item::scanHomeFolder, false},
        {Item::rescan, false},       {Item::copyPath, false},     {Item::showInFileManager, false},
        {Item::copyAsText, false},   {Item::allDisks, true},      {Item::compactView, true},
        {Item::whyTotalsDiffer, false},
    };
    for (const auto& [item, enabled] : scanning) EXPECT_EQ(commands->action(item).isEnabled(), enabled) << describe(item);

    // The preview is published on the scanner's side, and the tick is run by hand so the model
    // takes it up now without the test waiting for a timer.
    scanners.last().publishPreview(tree(), 3);
    model().scan()->tick();
    for (Item item : {Item::copyPath, Item::showInFileManager, Item::aboutSizeMeasurements, Item::whyTotalsDiffer}) {
        EXPECT_TRUE(commands->action(item).isEnabled()) << describe(item);
    }
    // A preview has paths to copy but its figures are still changing. Copy as Text turns on only
    // with the finished result below.
    EXPECT_FALSE(commands->action(Item::copyAsText).isEnabled());

    scanners.last().finish(testing::completed(tree(), 3));
    // The end of the scan reaches the model later than finish() returns, so the states are read
    // only after waiting for it.
    ASSERT_TRUE(waitForScanToEnd());
    for (Item item : {Item::rescan, Item::copyAsText, Item::chooseFolder, Item::showChanges}) {
        EXPECT_TRUE(commands->action(item).isEnabled()) << describe(item);
    }
    EXPECT_FALSE(commands->action(Item::stop).isEnabled());

    // The compact layout turns off the items for parts of the window it does not show, the changes
    // and the sidebar.
    model().toggleCompactLayout();
    EXPECT_EQ(describe(Item::compactView), "Compact View|Ctrl+Shift+M|on|checked");
    EXPECT_FALSE(commands->action(Item::showChanges).isEnabled());
    EXPECT_FALSE(commands->action(Item::keepSidebarOpen).isEnabled());

    // With the disk list in front the compact layout is not shown, yet the item flips the stored choice.
    model().setShowsDiskList(true);
    EXPECT_EQ(describe(Item::compactView), "Compact View|Ctrl+Shift+M|on|unchecked");
    EXPECT_FALSE(commands->action(Item::allDisks).isEnabled());
    // The stored choice is still compact although the checkmark is off. The trigger must flip the
    // stored choice, true to false; taking the new value from the checkmark, off to on, would
    // leave it true.
    commands->action(Item::compactView).trigger();
    EXPECT_FALSE(model().prefersCompactLayout());
}

TEST_F(Commands, GoItemsFollowTheNavigation) {
    showResult();
    EXPECT_FALSE(commands->action(Item::back).isEnabled());
    EXPECT_FALSE(commands->action(Item::enclosingFolder).isEnabled());
    const auto docs = *model().tree()->children(sablemere::NodeID::root).begin();
    // Selecting alone does not move the view: Open Folder turns on, and only its trigger makes
    // Docs the current root.
    model().navigator().setSelection(docs);
    EXPECT_TRUE(commands->action(Item::openFolder).isEnabled());
    EXPECT_FALSE(commands->action(Item::showPackageContents).isEnabled());
    commands->action(Item::openFolder).trigger();
    EXPECT_EQ(model().navigator().currentRoot(), docs);
    EXPECT_TRUE(commands->action(Item::back).isEnabled());
    EXPECT_TRUE(commands->action(Item::enclosingFolder).isEnabled());
    // Back returns to the root and leaves Docs ahead in the history, so Forward turns on and leads
    // there again.
    commands->action(Item::back).trigger();
    EXPECT_EQ(model().navigator().currentRoot(), sablemere::NodeID::root);
    EXPECT_TRUE(commands->action(Item::forward).isEnabled());
    commands->action(Item::forward).trigger();
    EXPECT_EQ(model().navigator().currentRoot(), docs);

    // After Forward the folder on screen is Docs, and the path is put together from the scanned
    // folder and the node's name: home/ann/Docs.
    commands->action(Item::copyPath).trigger();
    EXPECT_EQ(copied, std::vector<std::string>{path("home/ann/Docs")});
    commands->action(Item::support).trigger();
    commands->action(Item::privacyPolicy).trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], AppCommands::supportURL());
    EXPECT_EQ(opened[1], AppCommands::privacyURL());
    // The title travels with the URL, so that a failure to open can name the document the user
    // asked for.
    EXPECT_EQ(openedTitles, (std::vector<std::string>{"Ferrowind Support", "Privacy Policy"}));
    // Run from the build folder, both open the source tree's documents, which exist.
    for (const auto& url : opened) {
        EXPECT_TRUE(url.starts_with("file:///")) << url;
        EXPECT_TRUE(QFileInfo(QUrl(QString::fromStdString(url)).toLocalFile()).isFile()) << url;
    }
}

TEST_F(Commands, ShortcutsFireOnlyWhenTheirItemIsEnabledAlsoFromATextField) {
    QLineEdit* field = focusedTextField();
    ASSERT_TRUE(window.isActiveWindow());
    // Without a result Rescan is off, so the key must do nothing. Ctrl+O next shows that keys do
    // reach the menus from the field, without which the 0 would prove little.
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(calls["rescan"], 0);
    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(calls["chooseFolder"], 1);

    showResult();
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(calls["rescan"], 1);
    // The rescan operation here is only a counter and started no scan, so the test starts one.
    // Both keys are then off, and the counts must stay at 1.
    model().startScan();
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(calls["rescan"], 1);
    EXPECT_EQ(calls["chooseFolder"], 1);
    // Stop acts on the model. The scan only becomes "stopping", as ending it takes until the
    // scanner has answered.
    QTest::keyClick(field, Qt::Key_Period, Qt::ControlModifier);
    ASSERT_NE(model().scan(), nullptr);
    EXPECT_TRUE(model().scan()->isStopping());
}

TEST_F(Commands, AltAndAMenusLetterOrF10OpenTheMenusAlsoFromATextField) {
    const auto& menus = commands->menus();
    // insert() reports false in its second part when the letter is already there, which finds two
    // menus sharing one. Qt would then not open either menu directly for that key.
    std::set<QKeySequence> letters;
    for (QMenu* menu : menus) {
        // "&File" gives Alt+F. A title without "&" gives an empty sequence, and its menu could not
        // be reached by letter.
        const QKeySequence letter = QKeySequence::mnemonic(menu->title());
        EXPECT_FALSE(letter.isEmpty()) << menu->title().toStdString();
        EXPECT_TRUE(letters.insert(letter).second) << "a letter two menus share: " << menu->title().toStdString();
    }

    QLineEdit* field = focusedTextField();
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Position in menus() of the menu that must open. F10 opens the first one, File.
        std::size_t menu;
    };
    for (const auto& c : {Case{"Alt+F", Qt::Key_F, Qt::AltModifier, 0}, Case{"Alt+E", Qt::Key_E, Qt::AltModifier, 1},
                          Case{"Alt+V", Qt::Key_V, Qt::AltModifier, 2}, Case{"Alt+S", Qt::Key_S, Qt::AltModifier, 3},
                          Case{"Alt+G", Qt::Key_G, Qt::AltModifier, 4}, Case{"Alt+H", Qt::Key_H, Qt::AltModifier, 5},
                          Case{"F10", Qt::Key_F10, Qt::NoModifier, 0}}) {
        QTest::keyClick(field, c.key, c.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menus[c.menu]->isVisible(); })) << c.what;
        for (QMenu* menu : menus) {
            if (menu != menus[c.menu]) {
                EXPECT_FALSE(menu->isVisible()) << c.what;
            }
        }
        // An open menu takes the keyboard. Without closing it and giving the focus back to the
        // field, the next key would go to the menu and the case would not start from a text field.
        menus[c.menu]->close();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
}

TEST_F(Commands, TheFileManagersNavigationKeysWorkAlsoFromATextField) {
    QLineEdit* field = focusedTextField();
    showResult();
    const auto root = sablemere::NodeID::root;
    const auto docs = *model().tree()->children(root).begin();
    model().navigator().setSelection(docs);
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        sablemere::NodeID shown;
    };
    // Each case starts where the last one ended, so their order matters. With Docs selected at the
    // root, the view goes to Docs, up to the root, back to Docs, forward to the root, back to Docs
    // and up to the root. Going up is a step in the history of its own, which is why Back then
    // leads to Docs.
    for (const auto& c : {Case{"Alt+Down opens the selected folder", Qt::Key_Down, Qt::AltModifier, docs},
                          Case{"Alt+Up goes to the enclosing folder", Qt::Key_Up, Qt::AltModifier, root},
                          Case{"Alt+Left goes back", Qt::Key_Left, Qt::AltModifier, docs},
                          Case{"Alt+Right goes forward", Qt::Key_Right, Qt::AltModifier, root},
                          Case{"Ctrl+[ still goes back", Qt::Key_BracketLeft, Qt::ControlModifier, docs},
                          Case{"Ctrl+Up still goes up", Qt::Key_Up, Qt::ControlModifier, root}}) {
        QTest::keyClick(field, c.key, c.modifiers);
        EXPECT_EQ(model().navigator().currentRoot(), c.shown) << c.what;
    }
    // The keys did their work through the menus, and the user can go on typing in the field.
    EXPECT_TRUE(field->hasFocus());

    // Escape stops a running scan, once.
    model().startScan();
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_NE(model().scan(), nullptr);
    EXPECT_TRUE(model().scan()->isStopping());
    // The scan is already stopping, so a second Escape must not cancel the scanner again.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(scanners.last().cancels, 1);
}

TEST_F(Commands, AddToFavoritesFollowsTheCandidateAndTheListAndTheItemMenuFlips) {
    const std::string home = path("home/ann"), docs = path("home/ann/Docs");
    // Reads the list with the home folder written out, so the stored "~" comes back as home/ann.
    const auto favorites = [this] { return model().folderFavorites().paths(machine.homeFolder); };
    const auto enabled = [this] { return commands->action(Item::addToFavorites).isEnabled(); };
    // The favourites entry of a menu for Docs, built as a right click would build it.
    std::unique_ptr<QMenu> menu;
    // Builds a new menu on each call, because the entry's text is settled when the menu is made.
    // The previous menu is destroyed with its actions, so an entry from an earlier call must not
    // be used again.
    const auto docsEntry = [this, &menu]() -> QAction* {
        menu = ItemMenu::make(ItemMenu::modelOf(model()), model().tree(),
                              *model().tree()->children(sablemere::NodeID::root).begin());
        for (QAction* action : menu->actions()) {
            // Found by its entry number and not by its text, which changes between adding and
            // removing.
            if (action->data().toInt() == static_cast<int>(ItemMenu::Entry::favorite)) return action;
        }
        return nullptr;
    };
    model().folderFavorites().write({"~"}, machine.homeFolder);

    EXPECT_FALSE(enabled()) << "no tree, no candidate";
    // Triggered although it is off: the list must stay as it was.
    commands->action(Item::addToFavorites).trigger();
    EXPECT_EQ(favorites(), std::vector<std::string>{home});

    showResult();
    EXPECT_FALSE(enabled()) << "the folder on screen is home, listed as ~";
    model().navigator().setSelection(*model().tree()->children(sablemere::NodeID::root).begin());
    EXPECT_TRUE(enabled()) << "the selected folder";

    QAction* entry = docsEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Add to Favorites");
    entry->trigger();
    EXPECT_EQ(favorites(), (std::vector<std::string>{home, docs}));
    EXPECT_FALSE(enabled()) << "the menu bar follows a favourite added elsewhere";
    // Fetched anew, now that Docs is listed and the entry offers the opposite.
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
    // The first press added Docs and turned the item off, so the second finds nothing to do and
    // the list keeps one copy.
    QTest::keyClick(field, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(favorites(), (std::vector<std::string>{home, docs})) << "added once";
    EXPECT_EQ(docsEntry()->text(), "Remove from Favorites");
}

// Linux confines no application: nothing is remembered, so nothing is offered to forget.
class UnconfinedCommands : public windowtest::WindowTest {
protected:
    // Set before the test makes its commands, so they see an unconfined machine from the start.
    // The other fixture leaves the machine as the base class sets it up.
    UnconfinedCommands() { machine.sandboxed = false; }
    QMainWindow window;
};

TEST_F(UnconfinedCommands, ForgetRememberedAccessIsNotOffered) {
    AppCommands::Operations operations;
    // An operation is supplied, so the item is hidden because of the machine and not for want of
    // something to call.
    operations.forgetRememberedAccess = [] {};
    AppCommands commands(model(), *window.menuBar(), std::move(operations));
    EXPECT_FALSE(commands.action(Item::forgetRememberedAccess).isVisible());
    EXPECT_TRUE(commands.action(Item::scanHomeFolder).isVisible());
}

TEST_F(Commands, ForgetRememberedAccessIsOfferedWhereAccessIsGranted) {
    EXPECT_TRUE(commands->action(Item::forgetRememberedAccess).isVisible());
}

}  // namespace
}  // namespace ferrowind
