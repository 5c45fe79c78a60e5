/*
 * Builds the context menu for one scan item and carries out the entry chosen from it. make()
 * captures the item, the favourite state and a copy of the callbacks in the menu's actions;
 * perform() runs when one is triggered and looks the item up again in the tree of that moment. The
 * callbacks in Model stand between this code and the application model, and modelOf() supplies
 * them bound to an AppModel. An unset callback is skipped, and both make() and perform() must run
 * on the main thread.
 */
#include "Ferrowind/Results/Views/ItemMenu.hpp"

#include <QMenu>
#include <QPointer>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::NodeKind;

// A directory below the current root gets open, showInFinder, copyPath, favorite and alert; the
// current root itself loses the first. A package gets showPackageContents, showInFinder and
// copyPath, and any other kind just the last two.
std::vector<ItemMenu::Entry> ItemMenu::entries(NodeKind kind, bool isCurrentRoot) {
    std::vector<Entry> list;
    if (kind == NodeKind::directory && !isCurrentRoot) list.push_back(Entry::open);
    if (kind == NodeKind::package && !isCurrentRoot) list.push_back(Entry::showPackageContents);
    list.push_back(Entry::showInFinder);
    list.push_back(Entry::copyPath);
    if (kind == NodeKind::directory) {
        list.push_back(Entry::favorite);
        list.push_back(Entry::alert);
    }
    return list;
}

std::string ItemMenu::title(Entry entry, bool isFavorite) {
    switch (entry) {
    case Entry::open: return localized("Open");
    case Entry::showPackageContents: return localized("Show Package Contents");
    case Entry::showInFinder: return localized("Show in Finder");
    case Entry::copyPath: return localized("Copy Path");
    case Entry::favorite: return isFavorite ? localized("Remove from Favorites") : localized("Add to Favorites");
    // Leaves the switch for the return below it, so the function still returns a title when the
    // value matches no case.
    case Entry::alert: break;
    }
    return localized("Alert\u2026");
}

std::unique_ptr<QMenu> ItemMenu::make(const Model& model, const std::shared_ptr<const sablemere::ScanTree>& tree,
                                      sablemere::NodeID node, QWidget* parent) {
    sablemere::assertMainThread("ItemMenu::make");
    auto item = ItemReference::make(tree, node);
    if (!item) return nullptr;
    // Without a currentRoot callback the node counts as not being the root, so an opening entry is
    // offered.
    const bool isCurrentRoot = model.currentRoot && model.currentRoot() == node;
    const std::string canonical = sablemere::ScopeResolver::canonicalPath(item->path());
    const bool isFavorite = model.isFavorite && model.isFavorite(canonical);

    auto menu = std::make_unique<QMenu>(parent);
    for (const Entry entry : entries(item->kind(), isCurrentRoot)) {
        if (entry == Entry::favorite) menu->addSeparator();
        auto* action = menu->addAction(ItemStyle::literalTitle(QString::fromStdString(title(entry, isFavorite))));
        action->setData(static_cast<int>(entry));
        // The menu is the context object, so the connection ends with it. The lambda owns copies
        // of the callbacks and the item, so the caller's model need not outlive this call.
        QObject::connect(action, &QAction::triggered, menu.get(),
                         [model, item = *item, entry, isFavorite] { perform(model, item, entry, isFavorite); });
    }
    return menu;
}

void ItemMenu::perform(const Model& model, const ItemReference& item, Entry entry, bool isFavorite) {
    sablemere::assertMainThread("ItemMenu::perform");
    const auto current = model.tree ? model.tree() : nullptr;
    const auto node = item.resolve(current);
    switch (entry) {
    case Entry::open:
    case Entry::showPackageContents:
        // Only what is still a folder (or a package) of the tree on screen opens.
        if (!node || current->kind(*node) != item.kind()) return;
        // ListPane shows a folder search in place of its list, so the search is closed for the
        // opened folder to be seen.
        if (model.closeFolderSearch) model.closeFolderSearch();
        if (model.open) model.open(*node);
        return;
    case Entry::showInFinder:
        if (node && model.revealInFinder) model.revealInFinder({*node});
        return;
    // This entry and the two after it work from the stored path, so they act even when the node no
    // longer resolves.
    case Entry::copyPath:
        if (model.copyPath) model.copyPath(item.path());
        return;
    case Entry::favorite:
        // Goes by the state the title was built from: a click on "Remove from Favorites" removes,
        // even if the favourites changed while the menu was open.
        if (isFavorite) {
            if (model.removeFavorite) model.removeFavorite(item.path());
        } else if (model.addFavorite) {
            model.addFavorite(item.path());
        }
        return;
    case Entry::alert:
        if (model.draftAlert) model.draftAlert(item.path());
        return;
    }
}

// Each callback holds a QPointer, so one called after the AppModel is destroyed answers with no
// tree, the root node or false, or does nothing.
ItemMenu::Model ItemMenu::modelOf(AppModel& model) {
    QPointer<AppModel> weak(&model);
    ItemMenu::Model menu;
    menu.tree = [weak] { return weak ? weak->tree() : nullptr; };
    menu.currentRoot = [weak] { return weak ? weak->navigator().currentRoot() : sablemere::NodeID::root; };
    menu.closeFolderSearch = [weak] {
        if (weak) weak->closeFolderSearch();
    };
    menu.open = [weak](sablemere::NodeID node) {
        if (weak) weak->navigator().open(node);
    };
    menu.revealInFinder = [weak](std::vector<sablemere::NodeID> nodes) {
        if (weak) weak->revealInFinder(nodes);
    };
    menu.copyPath = [weak](const std::string& path) {
        if (weak) weak->copyPath(path);
    };
    menu.isFavorite = [weak](const std::string& path) { return weak && weak->isFavorite(path); };
    menu.addFavorite = [weak](const std::string& path) {
        if (weak) weak->addFavorite(path);
    };
    menu.removeFavorite = [weak](const std::string& path) {
        if (weak) weak->removeFavorite(path);
    };
    menu.draftAlert = [weak](const std::string& path) {
        if (weak) weak->spaceWatch().draft(path, false);
    };
    return menu;
}

}  // namespace ferrowind
