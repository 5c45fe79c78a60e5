#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "SablemereCore/MenuBar/MenuBarDisk.hpp"
#include "SablemereCore/MenuBar/MenuBarSegment.hpp"
#include "SablemereCore/MenuBar/MenuBarStyle.hpp"

namespace sablemere {

/// The rules that pick the tray item's disks and turn each into a segment. Pure functions.
class MenuBarItem {
public:
    /// The `each` layout shows at most this many disks.
    static constexpr std::size_t eachLimit = 3;

    /// The disks the style covers, in their given order.
    static std::vector<MenuBarDisk> shownDisks(const std::vector<MenuBarDisk>& disks, const MenuBarStyle& style);
    /// No segment is ever empty; at most `eachLimit` of them.
    static std::vector<MenuBarSegment> segments(const std::vector<MenuBarDisk>& disks, const MenuBarStyle& style,
                                                std::int64_t changeThreshold);
    /// An alerted disk first (the fullest of them), else the largest change of at least the threshold when
    /// changes are shown, else the fullest disk when a free figure is shown.
    static std::optional<MenuBarDisk> mostNotable(const std::vector<MenuBarDisk>& disks, const MenuBarStyle& style,
                                                  std::int64_t changeThreshold);
    /// The disk with the smallest free share (none counts as entirely free); the earliest of equals.
    static std::optional<MenuBarDisk> fullest(const std::vector<MenuBarDisk>& disks);

    static MenuBarSegment segment(const MenuBarDisk& disk, const MenuBarStyle& style, std::int64_t changeThreshold,
                                  bool showsName);
};

}  // namespace sablemere
