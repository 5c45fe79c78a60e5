/*
 * Turns one volume and its optional change summary into the texts and figures of a panel entry.
 * make() fills in the name and free space first, then the changes, the snapshot's age and the
 * places that grew most, as far as the data goes. Time is measured against the now passed in, with
 * the locale's calendar.
 */
#include "Ferrowind/MenuBar/PanelDiskContent.hpp"

#include <algorithm>

#include "Ferrowind/MenuBar/DiskChanges.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"

namespace ferrowind {

std::string PanelDiskContent::sinceText(sablemere::Date date, sablemere::Date now, const TextLocale& locale) {
    // Compares calendar days, not spans of 24 hours: a snapshot from 23:50 seen at 00:10 is
    // already since yesterday.
    if (locale.calendar.dayNumber(date) + 1 == locale.calendar.dayNumber(now)) return localized("since yesterday");
    return localized("since %1", {shortDateText(date, locale)});
}

PanelDiskContent PanelDiskContent::make(const VolumeEntry& volume, const DiskChanges* changes,
                                        std::optional<int> number, bool isAlerted, sablemere::Date now,
                                        std::string_view home, const TextLocale& locale) {
    PanelDiskContent made;
    made.hoverID = "disk " + volume.url.fileSystemPath();
    made.accessibleName = localized("Open %1", {volume.name});
    made.symbol = volume.isInternal == false ? "externaldrive.fill" : "internaldrive.fill";
    made.number = number;
    made.name = volume.name;
    made.isAlerted = isAlerted;
    if (volume.availableBytes) {
        made.availableText = localized("%1 available", {sablemere::ByteFormat::string(*volume.availableBytes, locale.numbers)});
        // A total below 1 would divide by zero or make no sense as a capacity, so usedFraction
        // stays unset.
        if (volume.totalBytes && *volume.totalBytes >= 1) {
            // In long double: a difference of two 64-bit figures may not fit in one.
            const long double used = (static_cast<long double>(*volume.totalBytes) - *volume.availableBytes) /
                                     static_cast<long double>(*volume.totalBytes);
            // A total of 500 with 125 available gives 375 / 500 = 0.75. If more is reported
            // available than the total, the negative result is clamped to 0.
            made.usedFraction = std::clamp(static_cast<double>(used), 0.0, 1.0);
        }
    }
    // Without a summary the entry ends here, with its name and free space already filled in.
    if (!changes) {
        made.snapshotLine = localized("No snapshots yet: scan it once in Ferrowind.");
        return made;
    }
    auto addChange = [&](const DiskChanges::Change& change) {
        made.changes.push_back({ChangeLabel(change.bytes, change.isUncertain, ChangeLabel::Style::arrow),
                                sinceText(change.since, now, locale)});
    };
    // The day is added before the month, and that order is the order of the lines.
    if (changes->day) addChange(*changes->day);
    // A month that starts at the day's snapshot would repeat the day.
    if (changes->month && !(changes->day && changes->day->since == changes->month->since)) addChange(*changes->month);
    // A snapshot taken today needs no line; an older one tells its age, so the changes are not
    // taken for current.
    if (!locale.calendar.isSameDay(changes->scannedAt, now)) {
        made.snapshotLine = localized("Snapshot %1", {ageText(changes->scannedAt, now, locale)});
    }
    // The heading needs the start date, so places without one are left out.
    if (!changes->hotspots.empty() && changes->hotspotsSince) {
        made.placesHeading = localized("Grew most %1", {sinceText(*changes->hotspotsSince, now, locale)});
        made.places.reserve(changes->hotspots.size());
        for (const sablemere::SnapshotChange& place : changes->hotspots) {
            // The "place " prefix keeps this id apart from the "disk " one, even where both have
            // the same path.
            made.places.push_back({"place " + place.path, place.path, place.relativePath, displayPath(place.path, home),
                                   compactPathText(place.path, home), ChangeLabel(place, ChangeLabel::Style::arrow)});
        }
    }
    return made;
}

}  // namespace ferrowind
