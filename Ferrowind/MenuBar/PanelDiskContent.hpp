#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

struct DiskChanges;

/// What one disk's entry in the tray panel shows: its title line and free space, the used share for the
/// bar, its changes with their starts, the age of its last snapshot and the places that grew most.
struct PanelDiskContent {
    /// One change of the change line, with "since yesterday" or "since <date>".
    struct Change {
        ChangeLabel label;
        std::string since;
        friend bool operator==(const Change&, const Change&) = default;
    };
    /// One place that grew.
    struct Place {
        /// "place <absolute path>".
        std::string hoverID;
        std::string path;
        std::string relativePath;
        /// The path with the home folder written "~".
        std::string toolTip;
        CompactPath texts;
        ChangeLabel change;
        friend bool operator==(const Place&, const Place&) = default;
    };

    /// "disk <mount point>".
    std::string hoverID;
    std::string accessibleName;
    /// "internaldrive.fill" unless the system says the disk is external.
    std::string symbol;
    std::optional<int> number;
    std::string name;
    /// "<size> available", when the free space is known.
    std::optional<std::string> availableText;
    bool isAlerted = false;
    /// The used share (0…1), when the capacity (at least one byte) and the free space are known.
    std::optional<double> usedFraction;
    /// The day's change, then the month's unless both start at the same snapshot.
    std::vector<Change> changes;
    std::optional<std::string> snapshotLine;
    /// "Grew most since …", present exactly when there are places.
    std::optional<std::string> placesHeading;
    std::vector<Place> places;

    static PanelDiskContent make(const VolumeEntry& volume, const DiskChanges* changes, std::optional<int> number,
                                 bool isAlerted, sablemere::Date now, std::string_view home,
                                 const TextLocale& locale = TextLocale::current());

    /// "since yesterday" for a date in the calendar day before `now`'s, else "since <short date>".
    static std::string sinceText(sablemere::Date date, sablemere::Date now,
                                 const TextLocale& locale = TextLocale::current());

    friend bool operator==(const PanelDiskContent&, const PanelDiskContent&) = default;
};

}  // namespace ferrowind
