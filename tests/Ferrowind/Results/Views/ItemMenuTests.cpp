/*
 * Checks the menu that ItemMenu::make builds for a tree item, and the CopyPathSymbol button. A
 * FakeModel supplies the tree, the current root and the favorites, and its action callbacks add
 * lines of text to one log. The tests trigger entries by title and compare the whole log, so the
 * order of calls counts as much as the calls. The callbacks read the fake's fields when they run,
 * which lets a test swap the tree under a menu that is already built.
 */
#include "Ferrowind/Results/Views/ItemMenu.hpp"

#include <QMenu>
#include <gtest/gtest.h>

#include "Ferrowind/Widgets/CopyPathSymbol.hpp"
#include "Support/ItemFixtureTree.hpp"
#include "Support/TestApplication.hpp"

using namespace ferrowind;
using sablemere::NodeID;
using sablemere::NodeKind;
using sablemere::testing::ItemFixtureTree;
using Entry = ItemMenu::Entry;

namespace {

// A model that records what the menu asks of it.
struct FakeModel {
    std::shared_ptr<const sablemere::ScanTree> tree;
    NodeID currentRoot = NodeID::root;
    std::vector<std::string> favorites;
    std::vector<std::string> calls;

    // The callbacks capture this, so the FakeModel must stay alive and in place as long as a model
    // or menu made from it is used. A later change to tree or favorites is seen without building a
    // new model.
    ItemMenu::Model model() {
        ItemMenu::Model m;
        m.tree = [this] { return tree; };
        m.currentRoot = [this] { return currentRoot; };
        m.closeFolderSearch = [this] { calls.push_back("closeFolderSearch"); };
        m.open = [this](NodeID node) { calls.push_back("open " + std::to_string(node.rawValue)); };
        m.revealInFinder = [this](std::vector<NodeID> nodes) {
            // Only the first node is logged. at() throws on an empty list, so a reveal request
            // without nodes fails the test instead of reading past the end.
            calls.push_back("reveal " + std::to_string(nodes.at(0).rawValue));
        };
        m.copyPath = [this](const std::string& path) { calls.push_back("copy " + path); };
        m.isFavorite = [this](const std::string& path) {
            return std::find(favorites.begin(), favorites.end(), path) != favorites.end();
        };
        m.addFavorite = [this](const std::string& path) { calls.push_back("add " + path); };
        m.removeFavorite = [this](const std::string& path) { calls.push_back("remove " + path); };
        m.draftAlert = [this](const std::string& path) { calls.push_back("alert " + path); };
        return m;
    }
};

// Separators are kept as "—" so that their place is compared too. Indexes into the result
// therefore count them.
std::vector<QString> titles(const QMenu& menu) {
    std::vector<QString> result;
    for (const auto* action : menu.actions()) result.push_back(action->isSeparator() ? "—" : action->text());
    return result;
}

// Stops at the first action with the title. FAIL() leaves only this helper: the calling test goes
// on, and its log then lacks the entry.
void trigger(QMenu& menu, const QString& title) {
    for (auto* action : menu.actions()) {
        if (action->text() == title) return action->trigger();
    }
    FAIL() << title.toStdString();
}

}  // namespace

TEST(ItemMenu, EntriesByKind) {
    struct Case {
        NodeKind kind;
        bool isCurrentRoot;
        std::vector<Entry> entries;
    };
    const std::vector<Entry> revealAndCopy{Entry::showInFinder, Entry::copyPath};
    const Case cases[] = {
        {NodeKind::directory, false,
         {Entry::open, Entry::showInFinder, Entry::copyPath, Entry::favorite, Entry::alert}},
        {NodeKind::directory, true, {Entry::showInFinder, Entry::copyPath, Entry::favorite, Entry::alert}},
        {NodeKind::package, false, {Entry::showPackageContents, Entry::showInFinder, Entry::copyPath}},
        {NodeKind::package, true, revealAndCopy},
        {NodeKind::file, false, revealAndCopy},
        {NodeKind::symlink, false, revealAndCopy},
        {NodeKind::alias, false, revealAndCopy},
        {NodeKind::mountPoint, false, revealAndCopy},
        {NodeKind::other, false, revealAndCopy},
    };
    // The kind is printed as a number because a scoped enum has no stream output of its own.
    for (const auto& c : cases) {
        EXPECT_EQ(ItemMenu::entries(c.kind, c.isCurrentRoot), c.entries) << static_cast<int>(c.kind);
    }
}

TEST(ItemMenu, TheThreeMenusAndWhatTheyCall) {
    // Qt needs an application object before a widget such as QMenu is created.
    sablemere::testing::testApplication();
    const ItemFixtureTree f("/home/ann");
    FakeModel fake;
    fake.tree = f.tree;
    // Documents is the sole favorite, so its menu offers removal while the locked folder's menu
    // offers adding.
    fake.favorites = {"/home/ann/Documents"};
    const auto model = fake.model();

    auto folder = ItemMenu::make(model, f.tree, f.documents);
    ASSERT_TRUE(folder);
    EXPECT_EQ(titles(*folder), (std::vector<QString>{"Open", "Show in File Manager", "Copy Path", "—",
                                                     "Remove from Favorites", "Alert\u2026"}));
    auto locked = ItemMenu::make(model, f.tree, f.locked);
    // Index 4 is the entry after the separator: three entries come first at 0 to 2, and the "—" is
    // at 3.
    EXPECT_EQ(titles(*locked)[4], "Add to Favorites");
    auto package = ItemMenu::make(model, f.tree, f.package);
    EXPECT_EQ(titles(*package), (std::vector<QString>{"Show Package Contents", "Show in File Manager", "Copy Path"}));
    auto file = ItemMenu::make(model, f.tree, f.hostile);
    EXPECT_EQ(titles(*file), (std::vector<QString>{"Show in File Manager", "Copy Path"}));
    // An ID equal to the node count names no node, and the result is then an empty pointer rather
    // than an empty menu.
    EXPECT_FALSE(ItemMenu::make(model, f.tree, NodeID{f.tree->nodeCount()}));

    trigger(*folder, "Open");
    trigger(*folder, "Show in File Manager");
    trigger(*folder, "Copy Path");
    trigger(*folder, "Remove from Favorites");
    trigger(*folder, "Alert\u2026");
    trigger(*locked, "Add to Favorites");
    const auto documents = std::to_string(f.documents.rawValue);
    // Six triggers give seven lines, because "Open" first closes the folder search and then opens
    // the node.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"closeFolderSearch", "open " + documents, "reveal " + documents,
                                                    "copy /home/ann/Documents", "remove /home/ann/Documents",
                                                    "alert /home/ann/Documents", "add /home/ann/locked"}));
}

TEST(ItemMenu, ActsOnTheItemFoundAgainInANewerTree) {
    sablemere::testing::testApplication();
    const ItemFixtureTree first("/home/ann");
    FakeModel fake;
    fake.tree = first.tree;
    const auto model = fake.model();
    auto menu = ItemMenu::make(model, first.tree, first.package);

    // A rescan replaced the tree while the menu was open: the entries find the package by its path.
    const ItemFixtureTree rescanned("/home/ann");
    fake.tree = rescanned.tree;
    trigger(*menu, "Show Package Contents");
    trigger(*menu, "Show in File Manager");
    const auto package = std::to_string(rescanned.package.rawValue);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"closeFolderSearch", "open " + package, "reveal " + package}));

    // Another place on screen, or none: nothing opens and nothing is revealed; the path is still copied.
    fake.calls.clear();
    // A tree rooted at /home/bob holds no /home/ann/Library.bundle, so the search by path finds
    // nothing.
    const ItemFixtureTree other("/home/bob");
    fake.tree = other.tree;
    trigger(*menu, "Show Package Contents");
    trigger(*menu, "Show in File Manager");
    // With no tree at all, revealing must do nothing, while copying still works because it needs
    // only the path the menu holds.
    fake.tree = nullptr;
    trigger(*menu, "Show in File Manager");
    trigger(*menu, "Copy Path");
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"copy /home/ann/Library.bundle"}));
}

TEST(CopyPathSymbol, ShowsTheCheckMarkWhileCopiedAndClicksWhenInvisible) {
    sablemere::testing::testApplication();
    CopyPathSymbol symbol;
    int copies = 0;
    symbol.setAction([&] { ++copies; });
    EXPECT_EQ(symbol.size(), QSize(22, 22));
    EXPECT_FALSE(symbol.isGlyphVisible());
    EXPECT_EQ(symbol.accessibleName(), "Copy Path");
    EXPECT_EQ(symbol.accessibleDescription(), "");
    EXPECT_EQ(symbol.toolTip(), "Copy the path to the clipboard");
    // The click counts although the glyph is not visible: hiding the glyph must not switch the
    // button off.
    symbol.click();
    EXPECT_EQ(copies, 1);

    symbol.setCopied(true);
    EXPECT_TRUE(symbol.isGlyphVisible());
    EXPECT_EQ(symbol.text(), "Copied");
    EXPECT_EQ(symbol.accessibleDescription(), "Copied");
    symbol.setShowsShortcut(true);
    EXPECT_EQ(symbol.toolTip(), "Copy the path to the clipboard (Ctrl+Alt+C)");
    // Ending the copied state first matters: the glyph can then be visible only because of
    // setRevealed, and the text has to be back to "Copy Path".
    symbol.setCopied(false);
    symbol.setRevealed(true);
    EXPECT_TRUE(symbol.isGlyphVisible());
    EXPECT_EQ(symbol.text(), "Copy Path");
}
