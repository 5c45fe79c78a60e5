#pragma once
#include <string>

#include "SablemereCore/Scan/ByteFormat.hpp"

namespace ferrowind {

/// A fraction as a percent with the given number of fraction digits and the locale's separators ("62%",
/// "12.5%"); a fraction that is not a number counts as 0, and an absurd one is held at a readable size.
std::string percentText(double fraction, int fractionDigits, const sablemere::NumberLocale& locale);

}  // namespace ferrowind
