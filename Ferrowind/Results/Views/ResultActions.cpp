/*
 * Binds the callbacks that the result views use to one model. The lambdas capture a weak pointer
 * and check it when called, so a copy of the actions may outlive the model. Operations then do
 * nothing, and queries answer with a fixed value.
 */
#include "Ferrowind/Results/Views/ResultActions.hpp"

#include <QPointer>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"

namespace ferrowind {

ResultActions ResultActions::fromModel(AppModel& model) {
    QPointer<AppModel> weak(&model);
    ResultActions actions;
    // With the model gone the content counts as uncovered, while the other queries then answer
    // false or no URL.
    actions.isContentUncovered = [weak] { return !weak || weak->isContentUncovered(); };
    actions.revealInFinder = [weak](std::vector<sablemere::NodeID> nodes) {
        if (weak) weak->revealInFinder(nodes);
    };
    actions.showNode = [weak](sablemere::NodeID node) {
        if (weak) weak->showNode(node);
    };
    actions.dragURL = [weak](sablemere::NodeID node) -> std::optional<QUrl> {
        if (!weak) return std::nullopt;
        return weak->copyPath(node);
    };
    actions.rescan = [weak] {
        if (weak) weak->rescan();
    };
    actions.explainWholeDisk = [weak] {
        // The source is tested first, as `disk()` is read through its pointer.
        if (weak && weak->source()) weak->explainAccess(weak->source()->disk());
    };
    actions.copyPath = [weak](const std::string& path) {
        if (weak) weak->copyPath(path);
    };
    actions.canFindFolders = [weak] { return weak && weak->canFindFolders(); };
    actions.findFolders = [weak] {
        if (weak) weak->openFolderSearch();
    };
    actions.itemMenu = ItemMenu::modelOf(model);
    // The daily snapshots are held weakly and read at each drawing: without them nothing is covered.
    actions.dailySnapshots = DailySnapshots{
        [weak](const std::string& historyKey) {
            return weak && weak->dailyScans && weak->dailyScans->coveredDiskKeys().contains(historyKey);
        },
        [weak] { return weak && weak->dailyScans && weak->dailyScans->isEnabled(); },
        [weak](bool on) {
            // `dailySnapshots` is filled even when the model has no daily scans; switching then
            // has no effect and `isEnabled` keeps answering false.
            if (weak && weak->dailyScans) weak->dailyScans->setEnabled(on);
        }};
    return actions;
}

}  // namespace ferrowind
