#pragma once
#include <cstdint>
#include <string>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// "1 item", else the grouped count and " items" ("0 items", "12,345 items").
std::string itemCountText(std::int64_t count, const sablemere::NumberLocale& locale = currentNumberLocale());
std::string objectCountText(std::int64_t count, const sablemere::NumberLocale& locale = currentNumberLocale());
std::string folderCountText(std::int64_t count, const sablemere::NumberLocale& locale = currentNumberLocale());
std::string scanCountText(std::int64_t count, const sablemere::NumberLocale& locale = currentNumberLocale());

/// The time between two dates as a clock reading: "0:05", "59:59", "1:00:00". An end before the start is 0.
std::string elapsedText(sablemere::Date start, sablemere::Date end);

/// Whole seconds in abbreviated units with zero units left out: "45 sec", "1 min, 5 sec", "2 hr, 3 sec".
std::string durationUnitsText(std::int64_t seconds);

/// The sentence shown while a scan finds no new items.
std::string stallText(std::int64_t seconds);

}  // namespace ferrowind
