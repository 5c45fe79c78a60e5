/*
 * Translates between the stored tray style and the controls that edit it. make() reads the style
 * into a choice and rows, while choosing(), ticking() and showing() take a style by value and
 * return the edited copy, so nothing changes until the caller stores it. Chosen disks are matched
 * by diskKey(), which has to follow the same rule as the ids from DailyScans::menuBarDisks(), or a
 * ticked disk would not be recognised in the tray.
 */
#include "Ferrowind/MenuBar/MenuBarSettingsContent.hpp"

#include <algorithm>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

using sablemere::MenuBarStyle;

MenuBarSettingsContent::DiskChoice MenuBarSettingsContent::choiceOf(const MenuBarStyle& style) {
    if (std::holds_alternative<MenuBarStyle::All>(style.disks)) return DiskChoice::all;
    if (std::holds_alternative<MenuBarStyle::Physical>(style.disks)) return DiskChoice::physical;
    return DiskChoice::chosen;
}

std::string MenuBarSettingsContent::diskKey(const VolumeEntry& volume) {
    return volume.volumeUUID.value_or(volume.url.fileSystemPath());
}

std::vector<VolumeEntry> MenuBarSettingsContent::listedVolumes(const Disks& disks) {
    std::vector<VolumeEntry> listed;
    for (const auto& volume : disks.volumes()) {
        if (!volume.unsupportedReason) listed.push_back(volume);
    }
    return listed;
}

bool MenuBarSettingsContent::isShown(const MenuBarStyle& style, Figure figure) {
    switch (figure) {
        case Figure::freePercent: return style.showsFreePercent;
        case Figure::freeBytes: return style.showsFreeBytes;
        case Figure::change: return style.showsChange;
    }
    return false;
}

// With only free percent on, the sum is 1 and that figure is locked; with two on, the sum is 2 and
// neither is. A figure that is off is not locked.
bool MenuBarSettingsContent::isLocked(const MenuBarStyle& style, Figure figure) {
    const int shown = int(style.showsFreePercent) + int(style.showsFreeBytes) + int(style.showsChange);
    return shown == 1 && isShown(style, figure);
}

// Switching to all or physical replaces the chosen list, so its ids are gone from the returned
// style and a later return to chosen builds a new list.
MenuBarStyle MenuBarSettingsContent::choosing(MenuBarStyle style, DiskChoice choice,
                                              const std::vector<VolumeEntry>& listed) {
    switch (choice) {
        case DiskChoice::all: style.disks = MenuBarStyle::All{}; break;
        case DiskChoice::physical: style.disks = MenuBarStyle::Physical{}; break;
        case DiskChoice::chosen: {
            // Rebuilding here would undo the user's ticks and lose the ids of disks that are not
            // listed now.
            if (std::holds_alternative<MenuBarStyle::Chosen>(style.disks)) break;
            MenuBarStyle::Chosen chosen;
            for (const auto& volume : listed) {
                if (!volume.isDiskImage) chosen.ids.push_back(diskKey(volume));
            }
            style.disks = std::move(chosen);
            break;
        }
    }
    return style;
}

MenuBarStyle MenuBarSettingsContent::ticking(MenuBarStyle style, const std::string& key, bool on) {
    auto* chosen = std::get_if<MenuBarStyle::Chosen>(&style.disks);
    if (chosen == nullptr) return style;
    // Erasing first covers both cases: unticking needs no more, and ticking cannot leave a
    // duplicate. Ticking A in [A, B] gives [B, A].
    std::erase(chosen->ids, key);
    if (on) chosen->ids.push_back(key);
    return style;
}

// Sets the flag without asking isLocked(), so the caller has to keep a locked switch from being
// turned off.
MenuBarStyle MenuBarSettingsContent::showing(MenuBarStyle style, Figure figure, bool on) {
    switch (figure) {
        case Figure::freePercent: style.showsFreePercent = on; break;
        case Figure::freeBytes: style.showsFreeBytes = on; break;
        case Figure::change: style.showsChange = on; break;
    }
    return style;
}

MenuBarSettingsContent MenuBarSettingsContent::make(const AppModel& model, const DailyScans& daily) {
    sablemere::assertMainThread("MenuBarSettingsContent::make");
    MenuBarSettingsContent content;
    content.showsItem = daily.showsMenuBarItem();
    content.style = daily.menuBarStyle();
    content.footer =
        daily.isEnabled()
            ? localized("Ferrowind opens at login and stays in the menu bar. The change is since yesterday's snapshot.")
            : localized("Ferrowind opens at login and stays in the menu bar. The change since yesterday shows once "
                        "there are daily snapshots, or scans on two days.");
    content.choice = choiceOf(content.style);
    // Rows come from the listed volumes, not from the chosen ids. An id whose disk is absent gets
    // no row but stays in content.style, so edits made from that style keep it.
    if (const auto* chosen = std::get_if<MenuBarStyle::Chosen>(&content.style.disks)) {
        const Disks& disks = model.disks();
        for (const auto& volume : listedVolumes(disks)) {
            const std::string key = diskKey(volume);
            const bool on = std::find(chosen->ids.begin(), chosen->ids.end(), key) != chosen->ids.end();
            content.diskRows.push_back(DiskRow{key, volume.name, disks.number(volume), on});
        }
    }
    return content;
}

void MenuBarSettingsContent::shown(AppModel& model, DailyScans& daily) {
    sablemere::assertMainThread("MenuBarSettingsContent::shown");
    // The disk list is read first because DailyScans::refresh() walks the model's volumes; in the
    // other order the summaries would follow the old list.
    model.disks().refresh();
    model.reloadVolumeTimelines();
    model.reloadFolderItems();
    daily.refresh();
}

}  // namespace ferrowind
