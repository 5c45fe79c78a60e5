#pragma once
#include <optional>
#include <string>
#include <vector>

#include "SablemereCore/MenuBar/MenuBarStyle.hpp"

namespace ferrowind {

class AppModel;
class DailyScans;
class Disks;
struct VolumeEntry;

/// What the tray tab of the settings shows, and the styles its controls write: each control changes one
/// field of the stored style and keeps the others. Keeps nothing between calls.
struct MenuBarSettingsContent {
    /// The disks a style covers, as the tab offers them.
    enum class DiskChoice { all, physical, chosen };
    /// A figure the tray item can show.
    enum class Figure { freePercent, freeBytes, change };

    /// A listed disk while the style names chosen disks.
    struct DiskRow {
        std::string key;
        std::string name;
        std::optional<int> number;
        bool isOn = false;
    };

    bool showsItem = false;
    std::string footer;
    DiskChoice choice = DiskChoice::all;
    /// Empty unless the style names chosen disks.
    std::vector<DiskRow> diskRows;
    sablemere::MenuBarStyle style;

    static MenuBarSettingsContent make(const AppModel& model, const DailyScans& daily);

    static DiskChoice choiceOf(const sablemere::MenuBarStyle& style);
    /// The key a chosen list names a disk by: its volume UUID, else its mount point's path.
    static std::string diskKey(const VolumeEntry& volume);
    /// The disks of the model's list that can be scanned, in the list's order.
    static std::vector<VolumeEntry> listedVolumes(const Disks& disks);

    static bool isShown(const sablemere::MenuBarStyle& style, Figure figure);
    /// A figure's switch is locked while it is the only one on, so the item always shows something.
    static bool isLocked(const sablemere::MenuBarStyle& style, Figure figure);

    /// The style with its disks chosen anew; choosing chosen disks again keeps the list, a new list starts
    /// with every listed disk that is no disk image.
    static sablemere::MenuBarStyle choosing(sablemere::MenuBarStyle style, DiskChoice choice,
                                            const std::vector<VolumeEntry>& listed);
    /// The style with a disk ticked or unticked in its chosen list: the key stands at most once, at the end
    /// when ticked. A style that names no chosen list is returned as it is.
    static sablemere::MenuBarStyle ticking(sablemere::MenuBarStyle style, const std::string& key, bool on);
    static sablemere::MenuBarStyle showing(sablemere::MenuBarStyle style, Figure figure, bool on);

    /// The tab came on screen: the disks, the model's timelines and folder items and the change summaries
    /// are read again, so the rows and the preview are current.
    static void shown(AppModel& model, DailyScans& daily);
};

}  // namespace ferrowind
