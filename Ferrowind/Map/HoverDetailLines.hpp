#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Maps/NodeColor.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace ferrowind {

struct MapPaint;

/// The one line that explains a node's colour in the paint's mode (its owner, its last change, its share
/// of caches or hidden bytes, its space on disk against its size); none in the content mode or when there
/// is nothing to say. Dates are told from `now` in the locale's calendar.
std::optional<std::string> hoverDetailLines(sablemere::NodeID node, const MapPaint& paint, sablemere::Date now,
                                            const TextLocale& locale = TextLocale::current());

/// The node colour of the caches, hidden and on-disk modes; none in the other modes and without a colour
/// map of the paint's mode.
std::optional<sablemere::NodeColor> measuredColor(sablemere::NodeID node, const MapPaint& paint);

/// A part of a total as a whole percent; a total below 1 counts as 1.
std::string hoverPercentText(std::int64_t part, std::int64_t total, const TextLocale& locale = TextLocale::current());

/// "today", "yesterday", the month and day in this year, else with the year.
std::string hoverDateText(sablemere::Date date, sablemere::Date now, const TextLocale& locale = TextLocale::current());

std::string datePhrase(sablemere::DateGroup group, sablemere::ColorMode mode);

}  // namespace ferrowind
