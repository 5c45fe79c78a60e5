/*
 * Opens the place an alert names: as a volume when the path equals a listed volume's id, otherwise
 * as a folder.
 */
#include "Ferrowind/Model/AppModel.hpp"

#include "Ferrowind/Sidebar/FolderItem.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

void AppModel::openAlertPath(const std::string& path) {
    sablemere::assertMainThread("AppModel::openAlertPath");
    for (const auto& volume : disks().volumes()) {
        // The whole string must match, so a path inside a volume becomes a folder item.
        if (volume.id() == path) {
            showVolume(volume);
            return;
        }
    }
    FolderItem item;
    item.path = path;
    item.name = lastPathComponent(path);
    item.reason = FolderItem::Reason::favorite;
    item.symbol = "folder";
    openFolderItem(item);
}

}  // namespace ferrowind
