#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sablemere {

/// Which setting, if any, would open an unreadable item. Areas below `system` are openable; on Linux
/// almost every refusal is EACCES, which is `noPermission` (ordinary file permissions).
enum class InaccessibleArea : int {
    desktop = 0,
    documents = 1,
    downloads = 2,
    iCloudDrive = 3,
    cloudStorage = 4,
    otherApps = 5,
    /// Anything else inside the home folder.
    protectedByMacOS = 6,
    /// Anything outside the home folder, or everything when full access is in effect.
    system = 7,
    /// The error was EACCES.
    noPermission = 8,
};

inline constexpr std::array<InaccessibleArea, 9> allInaccessibleAreas{
    InaccessibleArea::desktop,      InaccessibleArea::documents, InaccessibleArea::downloads,
    InaccessibleArea::iCloudDrive,  InaccessibleArea::cloudStorage, InaccessibleArea::otherApps,
    InaccessibleArea::protectedByMacOS, InaccessibleArea::system, InaccessibleArea::noPermission,
};

/// The folders with per-folder consent.
inline constexpr std::array<InaccessibleArea, 3> userFolderAreas{
    InaccessibleArea::desktop, InaccessibleArea::documents, InaccessibleArea::downloads};

constexpr std::optional<InaccessibleArea> inaccessibleAreaFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue > 8) return std::nullopt;
    return static_cast<InaccessibleArea>(rawValue);
}

constexpr int rawValue(InaccessibleArea area) { return static_cast<int>(area); }

/// Whether some setting can open the area (raw value below 7).
constexpr bool isOpenable(InaccessibleArea area) { return rawValue(area) < 7; }

/// The area of one unreadable item from its full path, its error code, the home folder's path and
/// whether protected application data was readable (full access).
InaccessibleArea inaccessibleArea(std::string_view path, std::int64_t code, std::string_view home, bool fullAccess);

/// The path without a leading "/System/Volumes/Data" (its slash kept), whatever follows.
std::string_view strippingDataVolume(std::string_view path);

}  // namespace sablemere
