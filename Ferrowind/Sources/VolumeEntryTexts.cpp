/*
 * Builds the localized texts shown for a volume from an entry already read, without asking the
 * system again. The help text joins the capacity and place texts with type and access on one line,
 * then adds a line for each condition that applies. Unknown values are left out instead of being
 * shown as blanks.
 */
#include "Ferrowind/Sources/VolumeEntry.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

namespace {

// Works byte by byte. The unsigned parameter matters: `std::toupper` has undefined behaviour for
// negative values other than EOF, which a signed char above 127 would give.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string bytes(std::int64_t count) { return sablemere::ByteFormat::string(count, currentNumberLocale()); }

}  // namespace

std::optional<std::string> VolumeEntry::placeWord(const VolumeEntry& volume) {
    // A loop device is a file attached as a disk: whether the disk that holds the file is built in says
    // nothing of the volume.
    if (volume.isDiskImage) return localized("Disk image");
    // The first test asks whether the place is known, the second what it is; an unknown place
    // gives no word.
    if (volume.isInternal) return *volume.isInternal ? localized("Internal") : localized("External");
    return std::nullopt;
}

std::string VolumeEntry::capacityText() const {
    // An available figure without a total is not shown.
    if (!totalBytes) return {};
    if (!availableBytes) return localized("Capacity %1", {bytes(*totalBytes)});
    return localized("%1 available of %2", {bytes(*availableBytes), bytes(*totalBytes)});
}

std::string VolumeEntry::helpText(bool isAccessRemembered, bool sandboxed) const {
    std::vector<std::string> parts;
    if (auto capacity = capacityText(); !capacity.empty()) parts.push_back(std::move(capacity));
    if (fileSystemType) parts.push_back(upper(*fileSystemType));
    if (const auto where = placeWord(*this)) parts.push_back(*where);
    if (sandboxed && isAccessRemembered) parts.push_back(localized("Access remembered"));
    std::string text;
    // The separator goes in only between parts, so missing ones leave no gap: type "ext4",
    // internal, no total and no remembered access give "EXT4 · Internal".
    for (const auto& part : parts) {
        if (!text.empty()) text += " · ";
        text += part;
    }
    if (isStartupVolume) {
        text += "\n" + localized("Scans the Mac's data volume. The read-only system volume and snapshots aren't "
                                 "included.");
    }
    // Compared in upper case, so the spelling "apfs" matches too.
    if (fileSystemType && upper(*fileSystemType) == "APFS") {
        text += "\n" + localized("APFS volumes in one container share their available space, so the figures of "
                                 "such volumes aren't added up.");
    }
    if (sandboxed && !isAccessRemembered) {
        text += "\n" + localized("The first scan asks you to confirm in a system dialog that Ferrowind may read the "
                                 "disk; later scans start right away.");
    }
    return text;
}

}  // namespace ferrowind
