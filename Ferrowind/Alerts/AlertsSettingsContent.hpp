#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Model/AppAlert.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"

namespace ferrowind {

class AppModel;
class DailyScans;
class Disks;
class SpaceWatch;
struct VolumeEntry;

/// What the alerts settings pane shows, worked out from the space watch, the disk list and the daily
/// snapshots each time one of them changes, and the pane's operations on them. Keeps nothing between calls.
struct AlertsSettingsContent {
    /// One rule of a place: its condition and latest reading in one line.
    struct RuleLine {
        std::string id;
        std::string text;
        bool isExceeded = false;
    };

    /// A place that has rules, a disk or a folder.
    struct Place {
        /// As the rules store it.
        std::string path;
        /// "internaldrive" for a place with a fullness rule, else "folder".
        std::string symbol;
        std::string name;
        /// The path with the home folder written "~", as plain text.
        std::string tooltip;
        /// The number of the disk the place's rules are measured on, while it holds the place and has one.
        std::optional<int> diskNumber;
        std::vector<RuleLine> lines;
        /// "Remove Alert" for one rule, else "Remove Alerts".
        std::string removeTitle;
    };

    /// An item of the "Add Alert" menu that opens the editor for a disk.
    struct DiskItem {
        std::string title;
        /// The volume's own path.
        std::string path;
        std::string name;
    };

    std::vector<Place> places;
    std::vector<DiskItem> diskItems;
    /// The switch of the daily snapshot shows while it and the tray item are both off.
    bool showsDailySection = false;

    static AlertsSettingsContent make(const AppModel& model);

    /// Each path of `rules` once, in the order of its first rule.
    static std::vector<std::string> placePaths(const std::vector<sablemere::SpaceAlert>& rules);
    /// The badge of a place: the number of the disk that holds it, only while that disk is the one its rules
    /// are measured on (their own disk; for a rule stored before rules kept one, the disk a rule made now
    /// would be given).
    static std::optional<int> diskNumber(const Disks& disks, std::string_view path,
                                         const std::vector<sablemere::SpaceAlert>& rules);
    /// Whether the daily snapshot's switch is offered: only while the object exists and both switches are off.
    static bool showsDailySwitch(const DailyScans* daily);

    /// The pane came on screen: the disk list is read again, then every rule is checked.
    static void shown(AppModel& model);
    /// Opens the settings editor for the place's rules.
    static void edit(SpaceWatch& watch, std::string_view path);
    /// Removes every rule of the place, asking nothing; false when that could not be stored (then none is
    /// removed, and `notSaved` tells the user).
    static bool remove(SpaceWatch& watch, std::string_view path);
    /// The message of a change of the rules that could not be stored, and why.
    static AppAlert notSaved(const AppModel& model);
    /// Opens the settings editor for a disk of the menu, with the disk's rules.
    static void addDiskAlert(SpaceWatch& watch, const DiskItem& disk);
    /// Opens the settings editor for a chosen folder; a mount point is taken as its disk.
    static void addFolderAlert(SpaceWatch& watch, std::string_view path);
};

}  // namespace ferrowind
