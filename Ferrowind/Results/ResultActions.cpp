/*
 * Builds the set of callbacks through which result views act on the model, including those of the
 * item menu. Each callback holds a QPointer, not a reference, so it may outlive the model: once
 * the model is destroyed, commands do nothing and queries give a fallback (uncovered, no tree, the
 * root).
 */
#include "Ferrowind/Results/ResultActions.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/PanelLayout.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

namespace {

bool contentUncovered(const AppModel& model) {
    if (!model.source() || model.isCompactLayout()) return true;
    const PanelLayout& panels = model.panels();
    for (const auto side : PanelLayout::allSides) {
        const auto state = panels.state(side);
        const bool shown = panels.fitsPinned(side) || state.isHovered || state.isHeldOpen;
        // A panel that fits pinned doesn't count as covering the content; one that doesn't fit
        // counts only while it is hovered or held open.
        if (shown && !panels.fitsPinned(side)) return false;
    }
    return true;
}

}  // namespace

ResultActions ResultActions::fromModel(AppModel& model) {
    QPointer<AppModel> weak(&model);
    ResultActions actions;
    actions.isContentUncovered = [weak] { return !weak || contentUncovered(*weak); };
    actions.showNode = [weak](sablemere::NodeID node) {
        if (!weak) return;
        const auto tree = weak->tree();
        // An id outside the current tree is dropped here, before kind() could read with it.
        if (!tree || node.rawValue < 0 || node.rawValue >= tree->nodeCount()) return;
        if (tree->kind(node) == sablemere::NodeKind::directory) {
            // Directories are opened, which also ends a folder search; anything else is only
            // selected.
            weak->closeFolderSearch();
            weak->navigator().open(node);
        } else {
            weak->navigator().setSelection(node);
        }
    };
    actions.rescan = [weak] {
        if (weak) weak->rescan();
    };
    actions.explainWholeDisk = [weak] {
        if (weak && weak->source()) weak->explainAccess(weak->source()->disk());
    };
    actions.copyPath = [weak](const std::string& path) {
        if (!weak) return;
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(path));
        // The clipboard gets the path as given, while the model's mark holds the canonical form,
        // so comparisons with it need that form too.
        const std::string canonical = sablemere::ScopeResolver::canonicalPath(path);
        weak->setLastCopiedPath(canonical);
        // The mark goes after a moment unless another copy took its place.
        QTimer::singleShot(1500, weak.data(), [weak, canonical] {
            // If A is copied and then B within 1.5 seconds, A's timer finds B here and leaves its
            // mark alone.
            if (weak && weak->lastCopiedPath() == canonical) weak->setLastCopiedPath(std::nullopt);
        });
    };
    // This copies the callback as it stands, so it must follow the assignment of actions.copyPath
    // above.
    actions.itemMenu.copyPath = actions.copyPath;
    actions.itemMenu.tree = [weak] { return weak ? weak->tree() : nullptr; };
    actions.itemMenu.currentRoot = [weak] {
        return weak ? weak->navigator().currentRoot() : sablemere::NodeID::root;
    };
    actions.itemMenu.closeFolderSearch = [weak] {
        if (weak) weak->closeFolderSearch();
    };
    actions.itemMenu.open = [weak](sablemere::NodeID node) {
        if (weak) weak->navigator().open(node);
    };
    return actions;
}

}  // namespace ferrowind
