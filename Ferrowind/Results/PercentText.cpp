#include "Ferrowind/Results/PercentText.hpp"

#include <algorithm>
#include <cmath>

#include "SablemereCore/Platform/NumberText.hpp"

namespace ferrowind {

std::string percentText(double fraction, int fractionDigits, const sablemere::NumberLocale& locale) {
    double value = std::isfinite(fraction) ? fraction * 100 : 0;
    value = std::clamp(value, -1e15, 1e15);
    const double scale = std::pow(10.0, fractionDigits);
    value = std::round(value * scale) / scale;
    if (value == 0) value = 0;  // never "-0%"
    // en_US grouping first, then this locale's separators through a placeholder, so that "." and "," can swap.
    std::string text = sablemere::groupedDecimal(value, fractionDigits);
    std::string result;
    for (const char c : text) {
        if (c == '.') result += locale.decimalSeparator;
        else if (c == ',') result += locale.groupingSeparator;
        else result += c;
    }
    return result + "%";
}

}  // namespace ferrowind
