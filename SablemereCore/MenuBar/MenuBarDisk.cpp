/*
 * Computes a disk's free share, checking that the capacity is positive before dividing by it.
 */
#include "SablemereCore/MenuBar/MenuBarDisk.hpp"

#include <algorithm>

namespace sablemere {

std::optional<double> MenuBarDisk::freeShare() const {
    if (!capacity || !available || *capacity < 1) return std::nullopt;
    return std::clamp(double(*available) / double(*capacity), 0.0, 1.0);
}

}  // namespace sablemere
