/*
 * Translates colour modes to and from their stored text and tells which trees a mode can colour.
 */
#include "SablemereCore/Maps/ColorMode.hpp"

#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

std::string_view rawValue(ColorMode mode) {
    switch (mode) {
        case ColorMode::contentType: return "contentType";
        case ColorMode::owner: return "owner";
        case ColorMode::lastModified: return "lastModified";
        case ColorMode::created: return "created";
        case ColorMode::caches: return "caches";
        case ColorMode::hiddenFromFinder: return "hiddenFromFinder";
        case ColorMode::onDiskVsSize: return "onDiskVsSize";
    }
    // Reached only for a value outside the enum, as each mode returns above.
    return "contentType";
}

std::optional<ColorMode> colorMode(std::string_view raw) {
    // Searching through rawValue keeps both directions in step; the match is exact, so "Owner"
    // gives none.
    for (const ColorMode mode : kAllColorModes) {
        if (rawValue(mode) == raw) return mode;
    }
    return std::nullopt;
}

bool isAvailable(ColorMode mode, const ScanTree& tree) {
    switch (mode) {
        case ColorMode::contentType:
        case ColorMode::owner:
        case ColorMode::caches: return true;
        default: return tree.hasDetails();
    }
}

}  // namespace sablemere
