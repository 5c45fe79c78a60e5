/*
 * Gathers what the tray panel shows from DailyScans, which gives the summaries, the running scan
 * and the style, and from the model's list of volumes. The rows follow the order of shownDisks;
 * each is joined to its volume by disk key and to its summary by mount path. The result holds
 * copies, so it has to be made again when the disks or summaries change.
 */
#include "Ferrowind/MenuBar/MenuBarPanelContent.hpp"

#include <algorithm>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/MenuBar/MenuBarItem.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

MenuBarPanelContent MenuBarPanelContent::make(const AppModel& model, const DailyScans& daily, sablemere::Date now,
                                              const TextLocale& locale) {
    MenuBarPanelContent made;
    const auto& summaries = daily.disks();
    // A running scan takes precedence over the snapshot's age; with neither a scan nor a summary,
    // the status stays empty.
    if (daily.scanningName()) {
        made.status = localized("Scanning “%1”…", {sablemere::readableName(*daily.scanningName())});
    } else if (!summaries.empty()) {
        // The newest snapshot of all summaries counts, including disks the style leaves out: with
        // scans two hours and three days old, the header tells two hours.
        const auto newest = std::max_element(summaries.begin(), summaries.end(), [](const auto& a, const auto& b) {
            return a.scannedAt < b.scannedAt;
        });
        made.status = localized("Snapshot %1", {ageText(newest->scannedAt, now, locale)});
    }

    const auto shown = sablemere::MenuBarItem::shownDisks(daily.menuBarDisks(model.spaceWatch().exceededRules()),
                                                          daily.menuBarStyle());
    const auto& volumes = model.disks().volumes();
    for (const sablemere::MenuBarDisk& disk : shown) {
        // The tray's disk key: the UUID, else the mount point.
        const auto volume = std::find_if(volumes.begin(), volumes.end(), [&disk](const VolumeEntry& entry) {
            return entry.volumeUUID.value_or(entry.url.fileSystemPath()) == disk.id;
        });
        // A chosen disk that is not mounted has no row.
        if (volume == volumes.end()) continue;
        // The row starts without changes and keeps none if no summary matches, which tells a disk
        // without a summary from one whose change is unknown.
        Row row{*volume, disk.isAlerted, std::nullopt};
        const std::string path = volume->url.fileSystemPath();
        const auto summary = std::find_if(summaries.begin(), summaries.end(), [&path](const DiskChanges& changes) {
            return changes.volume.url.fileSystemPath() == path;
        });
        if (summary != summaries.end()) row.changes = *summary;
        made.rows.push_back(std::move(row));
    }

    made.isEnabled = daily.isEnabled();
    // A pass scans the daily disks only: the summary of a disk image the user scanned starts none.
    const auto covered = daily.coveredDiskKeys();
    // Three conditions must hold: daily scans are on, no scan is running, and at least one
    // summarised disk is covered by the pass. With no summaries at all, this is false.
    made.canScanNow = daily.isEnabled() && !daily.scanningName() &&
                      std::any_of(summaries.begin(), summaries.end(), [&covered](const DiskChanges& changes) {
                          return covered.contains(changes.volume.historyKey());
                      });
    return made;
}

std::string MenuBarPanelContent::noDisksText() { return localized("No disks to show. Choose them in Customize…."); }

std::string MenuBarPanelContent::invitationText() {
    return localized("Then the changes are ready every day, without opening Ferrowind.");
}

}  // namespace ferrowind
