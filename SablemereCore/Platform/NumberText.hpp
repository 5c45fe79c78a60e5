#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sablemere {

// Locale-free: Qt sets the C locale from the environment, which would turn "12.3" into "12,3" in printf.

/// The value with exactly `decimals` digits after the point ("12.30"); "nan", "inf", "-inf" for those.
std::string fixedDecimal(double value, int decimals);
/// en_US digit grouping: "1,234,567", "-1,000".
std::string groupedInteger(std::int64_t value);
/// A fixed decimal with en_US grouping of the integer part ("1,234.5").
std::string groupedDecimal(double value, int decimals);
/// The whole text must be a number (no spaces, no grouping, no leading "+"); "nan", "inf" and overflow give nothing.
std::optional<double> parseDouble(std::string_view text);
std::optional<std::int64_t> parseInt64(std::string_view text);

}  // namespace sablemere
