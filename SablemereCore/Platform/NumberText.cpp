/*
 * Converts numbers to text and back with `to_chars` and `from_chars`, which ignore the locale. The
 * grouping functions format first, set the sign aside, put commas between the digits and join the
 * parts again. The parsers accept a text only when the conversion consumes all of it.
 */
#include "SablemereCore/Platform/NumberText.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace sablemere {
namespace {

// Expects bare digits, without sign or point. The first group takes the one to three digits left
// over: "1234567" has a lead of 1 and gives "1,234,567", while "123456" starts with a full group
// and so gets no leading comma.
std::string grouped(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits.substr(0, lead));
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out.push_back(',');
        out.append(digits.substr(i, 3));
    }
    return out;
}

}  // namespace

std::string fixedDecimal(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Also keeps a negative count from becoming a huge buffer size below.
    decimals = std::clamp(decimals, 0, 40);
    // The largest double has 309 integer digits.
    std::vector<char> buffer(320 + static_cast<std::size_t>(decimals));
    // The buffer has room for sign, integer digits, point and decimals, so the conversion cannot
    // run out of space and its error code is not examined.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string groupedInteger(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (text.empty() || text.front() != '-') return grouped(text);
    std::string negative = "-";
    // The sign is taken off the text, not the value: the smallest int64 has no positive
    // counterpart.
    negative += grouped(text.substr(1));
    return negative;
}

std::string groupedDecimal(double value, int decimals) {
    std::string text = fixedDecimal(value, decimals);
    if (!std::isfinite(value)) return text;
    std::string_view view(text);
    std::string sign;
    if (!view.empty() && view.front() == '-') {
        sign = "-";
        view.remove_prefix(1);
    }
    // With zero decimals there is no point, and the whole text is the integer part.
    const std::size_t point = view.find('.');
    const std::string_view integerPart = view.substr(0, point);
    const std::string_view rest = point == std::string_view::npos ? std::string_view{} : view.substr(point);
    sign += grouped(integerPart);
    sign += rest;
    return sign;
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // `from_chars` accepts "inf" and "nan", hence the check for finiteness; "12,3" fails because
    // parsing stops at the comma.
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace sablemere
