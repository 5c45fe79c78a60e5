#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "Ferrowind/Results/Views/ItemMenu.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace ferrowind {

class AppModel;

/// What the result window's views call on the application beyond the model's properties: its operations
/// on items (reveal, show, drag, rescan, the item menu). `fromModel` fills what the model offers today; an
/// operation left empty does nothing, and a row without a drag URL does not drag.
struct ResultActions {
    /// No side panel is drawn over the map and the list.
    std::function<bool()> isContentUncovered;
    /// Shows the items of the tree on screen in the file manager, after checking them against the disk.
    std::function<void(std::vector<sablemere::NodeID>)> revealInFinder;
    /// Opens a folder, selects any other item.
    std::function<void(sablemere::NodeID)> showNode;
    /// The file URL a row drags, once the item was found to be the scanned one; none refuses the drag.
    std::function<std::optional<QUrl>(sablemere::NodeID)> dragURL;
    std::function<void()> rescan;
    /// Puts a path on the clipboard and marks it copied for a moment.
    std::function<void(const std::string& path)> copyPath;
    /// Asks for access to the whole disk of the open source.
    std::function<void()> explainWholeDisk;
    /// The folder search of the toolbar; without `canFindFolders` the button stays disabled.
    std::function<bool()> canFindFolders;
    std::function<void()> findFolders;
    ItemMenu::Model itemMenu;

    /// The daily snapshots, where the application runs them; without them nothing offers to switch them on.
    struct DailySnapshots {
        /// Whether the disk with this history key is among those the daily snapshot takes.
        std::function<bool(const std::string& historyKey)> covers;
        std::function<bool()> isEnabled;
        std::function<void(bool)> setEnabled;
    };
    std::optional<DailySnapshots> dailySnapshots;

    static ResultActions fromModel(AppModel& model);
};

}  // namespace ferrowind
