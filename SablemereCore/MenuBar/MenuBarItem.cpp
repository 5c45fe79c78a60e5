/*
 * Picks the disks for the tray item and builds a segment for each from the figures the style asks
 * for. `segments` ties the steps together: one layout takes the single most notable disk, the
 * other takes the covered disks in order, up to a limit. Segments left without any figure are
 * dropped in both. Nothing is kept between calls, and the results are copies.
 */
#include "SablemereCore/MenuBar/MenuBarItem.hpp"

#include <algorithm>

namespace sablemere {
namespace {

// The magnitude of the smallest 64-bit value does not fit a signed one.
std::uint64_t magnitude(std::int64_t value) {
    // Unsigned subtraction wraps, so −5 gives 5 and the smallest value gives 2^63 without signed
    // overflow.
    return value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
}

// Growth and shrinkage count alike. A negative threshold acts as 0, which even a change of 0
// reaches.
bool reaches(std::int64_t change, std::int64_t threshold) {
    return magnitude(change) >= std::uint64_t(std::max<std::int64_t>(threshold, 0));
}

}  // namespace

std::vector<MenuBarDisk> MenuBarItem::shownDisks(const std::vector<MenuBarDisk>& disks, const MenuBarStyle& style) {
    if (std::holds_alternative<MenuBarStyle::All>(style.disks)) return disks;
    std::vector<MenuBarDisk> shown;
    if (std::holds_alternative<MenuBarStyle::Physical>(style.disks)) {
        std::copy_if(disks.begin(), disks.end(), std::back_inserter(shown),
                     [](const MenuBarDisk& disk) { return !disk.isDiskImage; });
        return shown;
    }
    const auto& ids = std::get<MenuBarStyle::Chosen>(style.disks).ids;
    // The result follows the order of `disks`, not that of the chosen ids, and an id without a
    // matching disk is skipped.
    std::copy_if(disks.begin(), disks.end(), std::back_inserter(shown), [&ids](const MenuBarDisk& disk) {
        return std::find(ids.begin(), ids.end(), disk.id) != ids.end();
    });
    return shown;
}

MenuBarSegment MenuBarItem::segment(const MenuBarDisk& disk, const MenuBarStyle& style, std::int64_t changeThreshold,
                                    bool showsName) {
    MenuBarSegment segment;
    if (style.showsFreePercent) segment.freeShare = disk.freeShare();
    if (style.showsFreeBytes) segment.freeBytes = disk.available;
    // The uncertainty flag is copied only together with the change, so it never stands alone in a
    // segment.
    if (style.showsChange && disk.change && reaches(*disk.change, changeThreshold)) {
        segment.change = disk.change;
        segment.changeIsUncertain = disk.changeIsUncertain;
    }
    segment.diskID = disk.id;
    segment.name = disk.name;
    segment.showsName = showsName;
    segment.isAlerted = disk.isAlerted;
    segment.number = disk.number;
    return segment;
}

std::optional<MenuBarDisk> MenuBarItem::fullest(const std::vector<MenuBarDisk>& disks) {
    const MenuBarDisk* best = nullptr;
    double bestShare = 0;
    for (const auto& disk : disks) {
        const double share = disk.freeShare().value_or(1.0);
        // The strict comparison keeps the earliest of equals. Shares of 0.4, none, 0.1 and 0.1
        // select the third disk.
        if (!best || share < bestShare) {
            best = &disk;
            bestShare = share;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<MenuBarDisk> MenuBarItem::mostNotable(const std::vector<MenuBarDisk>& disks, const MenuBarStyle& style,
                                                    std::int64_t changeThreshold) {
    const auto shown = shownDisks(disks, style);
    std::vector<MenuBarDisk> alerted;
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(alerted),
                 [](const MenuBarDisk& disk) { return disk.isAlerted; });
    // Only disks the style covers can win by an alert, and one that does outranks a larger change
    // elsewhere.
    if (!alerted.empty()) return fullest(alerted);

    if (style.showsChange) {
        const MenuBarDisk* largest = nullptr;
        std::uint64_t largestMagnitude = 0;
        for (const auto& disk : shown) {
            const std::int64_t change = disk.change.value_or(0);
            if (!reaches(change, changeThreshold)) continue;
            // Magnitudes are compared, and a tie keeps the earlier disk: with changes of −9, +4
            // and +9 and a threshold of 5, the first is chosen.
            if (!largest || magnitude(change) > largestMagnitude) {
                largest = &disk;
                largestMagnitude = magnitude(change);
            }
        }
        if (largest) return *largest;
    }
    if (style.showsFreePercent || style.showsFreeBytes) return fullest(shown);
    return std::nullopt;
}

std::vector<MenuBarSegment> MenuBarItem::segments(const std::vector<MenuBarDisk>& disks, const MenuBarStyle& style,
                                                  std::int64_t changeThreshold) {
    std::vector<MenuBarSegment> result;
    if (style.layout == MenuBarStyle::Layout::mostNotable) {
        auto disk = mostNotable(disks, style, changeThreshold);
        if (!disk) return result;
        auto only = segment(*disk, style, changeThreshold, false);
        if (!only.isEmpty()) result.push_back(std::move(only));
        return result;
    }
    for (const auto& disk : shownDisks(disks, style)) {
        auto built = segment(disk, style, changeThreshold, true);
        if (!built.isEmpty()) result.push_back(std::move(built));
    }
    // Counted after empty segments are gone, so two covered disks of which one has no figure give
    // a single segment without a name.
    if (result.size() == 1) result.front().showsName = false;
    // The cut keeps the first segments in disk order, regardless of fullness or alerts.
    if (result.size() > eachLimit) result.resize(eachLimit);
    return result;
}

}  // namespace sablemere
