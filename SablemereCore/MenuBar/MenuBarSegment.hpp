#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace sablemere {

/// What the tray label draws for one disk: only the figures its style shows.
struct MenuBarSegment {
    std::string diskID;
    std::string name;
    /// The label names the disk in front of its figures.
    bool showsName = false;
    std::optional<double> freeShare;
    std::optional<std::int64_t> freeBytes;
    /// Present only when the style shows changes and this one is large enough.
    std::optional<std::int64_t> change;
    bool changeIsUncertain = false;
    bool isAlerted = false;
    std::optional<int> number;

    bool operator==(const MenuBarSegment&) const = default;

    bool isEmpty() const { return !freeShare && !freeBytes && !change; }
};

}  // namespace sablemere
