#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Ferrowind/MenuBar/DiskChanges.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

class AppModel;
class DailyScans;

/// What the tray panel shows at one instant: the header's status, one row per mounted disk the tray style
/// covers, whether it invites to switch the daily snapshot on, and whether "Scan Now" can run.
struct MenuBarPanelContent {
    struct Row {
        VolumeEntry volume;
        bool isAlerted = false;
        /// The disk's change summary; none before its first snapshot.
        std::optional<DiskChanges> changes;
        friend bool operator==(const Row&, const Row&) = default;
    };

    /// "Scanning “Data”…", "Snapshot 2 hours ago", or nothing.
    std::optional<std::string> status;
    std::vector<Row> rows;
    bool isEnabled = false;
    bool canScanNow = false;

    /// Every disk the style covers (no limit of three, whatever the layout) that is mounted, in the order
    /// of the tray's disks; ages measured from `now`.
    static MenuBarPanelContent make(const AppModel& model, const DailyScans& daily, sablemere::Date now,
                                    const TextLocale& locale = TextLocale::current());

    static std::string noDisksText();
    static std::string invitationText();

    friend bool operator==(const MenuBarPanelContent&, const MenuBarPanelContent&) = default;
};

}  // namespace ferrowind
