/*
 * Gathers what the inspector's builders need from the AppModel into one value, on the main thread.
 * The first overload picks the result to read; the second settles the tree, checks the node ids
 * against it and then copies in the remaining state. Without a tree it returns early with the
 * other fields at their defaults, so callers must test tree before building content. The allowable
 * pointer refers to an object the input does not own.
 */
#include "Ferrowind/Inspector/InspectorInput.hpp"

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

// Ids are indexes from zero: a tree of 10 nodes holds 0 to 9.
bool holds(const sablemere::ScanTree& tree, sablemere::NodeID node) {
    return node.rawValue >= 0 && node.rawValue < tree.nodeCount();
}

}  // namespace

InspectorInput InspectorInput::from(AppModel& model, bool isDark) {
    if (const ResultState* shown = model.resultState()) return from(model, shown, isDark);
    // Kept in a local because the second overload receives only a pointer to it and reads it
    // during the call.
    const std::optional<ResultState> running = model.currentResultState();
    return from(model, running ? &*running : nullptr, isDark);
}

InspectorInput InspectorInput::from(AppModel& model, const ResultState* result, bool isDark) {
    sablemere::assertMainThread("InspectorInput::from");
    InspectorInput input;
    input.tree = model.tree();
    if (!input.tree && result) input.tree = result->tree;
    if (!input.tree) return input;
    const sablemere::ScanTree& tree = *input.tree;

    // The selection and the folder were chosen in the tree on screen; an id that names no node of the tree
    // read here would show another item, so such an id falls back to the folder on screen, then to the root.
    const sablemere::NodeID currentRoot = model.navigator().currentRoot();
    input.currentRoot = holds(tree, currentRoot) ? currentRoot : sablemere::NodeID::root;
    const auto selection = model.commandSelection();
    // In a tree of 10 nodes a selection of 12 counts as no selection, and node becomes the current
    // folder. The flag must be set first, as it guards the dereference below.
    input.hasCommandSelection = selection && holds(tree, *selection);
    input.node = input.hasCommandSelection ? *selection : input.currentRoot;
    input.items = model.selectedNodes();
    std::erase_if(input.items, [&](sablemere::NodeID node) { return !holds(tree, node); });
    // Several items means at least two that exist in this tree: of 4 and 12 in a tree of 10 nodes
    // only 4 remains, and the list is emptied.
    if (input.items.size() < 2) input.items.clear();

    if (const auto& source = model.source()) {
        input.hasSource = true;
        input.sourceName = source->displayName();
        input.readsWholeDisk = source->scope().kind != sablemere::SourceKind::folder && source->coverage().isComplete();
    }
    input.scanRuns = model.scan() != nullptr;
    input.volumeCapacity = model.volumeCapacity();
    const ResultState* shown = result ? result : model.resultState();
    if (shown) {
        input.isFromSnapshot = shown->isFromSnapshot;
        input.readIssues = shown->readIssues();
    }
    input.inaccessible = model.inaccessibleSummary();
    input.allowable = &model.allowableIssueNodes(input.tree);
    input.homePath = model.homeDirectory().fileSystemPath();

    input.content = model.content();
    // Painted from the tree chosen above, so that input.node means the same item in both.
    input.paint = model.mapPaint(input.tree, isDark);
    input.isDark = isDark;
    input.canFindFolders = model.canFindFolders();

    if (const auto& changes = model.historyChanges()) input.comparison = changes->comparison;
    if (const auto timeline = model.currentVolumeTimeline()) input.forecast = timeline->forecast;
    input.showsChanges = model.showsChanges();
    input.isFolderSearchOpen = model.folderSearch() != nullptr;
    input.isCompactLayout = model.isCompactLayout();
    input.hoveredGrowthPlace = model.hoveredGrowthPlace();
    input.locale = TextLocale::current();
    return input;
}

}  // namespace ferrowind
