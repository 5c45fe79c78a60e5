#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sablemere {

class ScanTree;

/// How the map colours its nodes; stored under its raw string (also in the "colorMode" preference).
enum class ColorMode : std::uint8_t {
    contentType,
    owner,
    lastModified,
    created,
    caches,
    hiddenFromFinder,
    onDiskVsSize,
};

inline constexpr std::array<ColorMode, 7> kAllColorModes{ColorMode::contentType,  ColorMode::owner,
                                                         ColorMode::lastModified, ColorMode::created,
                                                         ColorMode::caches,       ColorMode::hiddenFromFinder,
                                                         ColorMode::onDiskVsSize};

std::string_view rawValue(ColorMode mode);
/// None for any text but the seven raw values.
std::optional<ColorMode> colorMode(std::string_view raw);

/// Whether nodes fall into colour groups (content, owner and date modes) rather than shares or ratios.
constexpr bool hasBucketGroups(ColorMode mode) {
    return mode == ColorMode::contentType || mode == ColorMode::owner || mode == ColorMode::lastModified ||
           mode == ColorMode::created;
}
constexpr bool usesDates(ColorMode mode) { return mode == ColorMode::lastModified || mode == ColorMode::created; }
/// The content, owner and caches modes colour every tree; the others need a tree made with dates.
bool isAvailable(ColorMode mode, const ScanTree& tree);

}  // namespace sablemere
