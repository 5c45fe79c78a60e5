#pragma once
#include <string>

#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// How long ago a period began, as short as possible: "3h" under a day, "5d" up to 60 calendar days of
/// `calendar`, else "2mo".
std::string periodAgeText(sablemere::Date since, sablemere::Date until, const sablemere::Calendar& calendar);

}  // namespace ferrowind
