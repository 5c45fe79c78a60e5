#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace sablemere {

/// One mounted disk as the tray item sees it.
struct MenuBarDisk {
    /// The volume's UUID, otherwise its mount path.
    std::string id;
    std::string name;
    bool isDiskImage = false;
    std::optional<std::int64_t> capacity;
    std::optional<std::int64_t> available;
    /// Signed change of the disk's scanned size since yesterday's snapshot (positive: it grew).
    std::optional<std::int64_t> change;
    bool changeIsUncertain = false;
    /// A fullness alert of this disk is exceeded.
    bool isAlerted = false;
    std::optional<int> number;

    bool operator==(const MenuBarDisk&) const = default;

    /// Available over capacity, held to 0…1; none without both figures or with a capacity below 1.
    std::optional<double> freeShare() const;
};

}  // namespace sablemere
