#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace sablemere {

/// The separators of the locale a number is written for. The agent always writes for en_US.
struct NumberLocale {
    std::string decimalSeparator = ".";
    std::string groupingSeparator = ",";

    static NumberLocale enUS() { return {}; }
    friend bool operator==(const NumberLocale&, const NumberLocale&) = default;
};

/// Byte counts as short texts in decimal units (1 KB = 1000 bytes) with at most three significant digits,
/// so that a size reads the same in every view and answer.
namespace ByteFormat {

std::string string(std::int64_t count, const NumberLocale& locale = NumberLocale::enUS());
/// A whole number with digit grouping ("1,234,567").
std::string grouped(std::int64_t value, const NumberLocale& locale = NumberLocale::enUS());

}  // namespace ByteFormat

}  // namespace sablemere
