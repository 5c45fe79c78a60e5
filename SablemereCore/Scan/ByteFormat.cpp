/*
 * Writes byte counts and whole numbers as text, using integers throughout so that no
 * floating-point error reaches the digits. The unit comes from truncating division and the
 * decimals from the whole part, and the value is rounded again with fewer decimals or a larger
 * unit while it has a fourth digit. Each rounding starts from the original bytes, so errors do not
 * add up.
 */
#include "SablemereCore/Scan/ByteFormat.hpp"

#include <array>
#include <charconv>

namespace sablemere::ByteFormat {

namespace {

constexpr std::array<std::string_view, 7> units = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};

std::string digits(std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::uint64_t powerOfTen(int exponent) {
    std::uint64_t value = 1;
    for (int i = 0; i < exponent; ++i) value *= 10;
    return value;
}

// b × 10^decimals ÷ d rounded half up; the product can pass 64 bits, so it is taken in 128.
std::uint64_t scaled(std::uint64_t bytes, int decimals, std::uint64_t divisor) {
    const unsigned __int128 product = static_cast<unsigned __int128>(bytes) * powerOfTen(decimals);
    const auto quotient = static_cast<std::uint64_t>(product / divisor);
    const auto remainder = static_cast<std::uint64_t>(product % divisor);
    // Rounds up when twice the remainder reaches the divisor: 1,005 bytes give 100 remainder 500,
    // hence 101 and "1.01 KB".
    return divisor - remainder <= remainder ? quotient + 1 : quotient;
}

}  // namespace

std::string string(std::int64_t count, const NumberLocale& locale) {
    if (count < 1000) return digits(static_cast<std::uint64_t>(count < 0 ? 0 : count)) + " B";
    const auto bytes = static_cast<std::uint64_t>(count);

    std::size_t unit = 1;
    std::uint64_t divisor = 1000;
    while (unit < units.size() - 1 && bytes / divisor >= 1000) {
        divisor *= 1000;
        ++unit;
    }
    const std::uint64_t whole = bytes / divisor;
    int decimals = whole <= 9 ? 2 : (whole <= 99 ? 1 : 0);
    std::uint64_t value = scaled(bytes, decimals, divisor);
    // 9,999 bytes round to 1000 hundredths, so one decimal goes and they read "10.0 KB"; 999,600
    // bytes round to 1000 KB and become "1.00 MB".
    while (value >= 1000) {
        if (decimals > 0) {
            --decimals;
        } else if (unit < units.size() - 1) {
            ++unit;
            divisor *= 1000;
            decimals = 2;
        } else {
            break;
        }
        value = scaled(bytes, decimals, divisor);
    }

    std::string text;
    if (decimals == 0) {
        text = digits(value);
    } else {
        const std::uint64_t scale = powerOfTen(decimals);
        std::string fraction = digits(value % scale);
        // 1,050 bytes leave a fraction of 5, which needs its leading zero back to read "1.05 KB".
        fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
        text = digits(value / scale) + (locale.decimalSeparator.empty() ? "." : locale.decimalSeparator) + fraction;
    }
    text += ' ';
    text += units[unit];
    return text;
}

std::string grouped(std::int64_t value, const NumberLocale& locale) {
    const bool negative = value < 0;
    // The magnitude of INT64_MIN does not fit a signed value.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string plain = digits(magnitude);
    std::string text = negative ? "-" : "";
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // A separator goes where a multiple of three digits remains, never before the first.
        if (i > 0 && (plain.size() - i) % 3 == 0) text += locale.groupingSeparator;
        text += plain[i];
    }
    return text;
}

}  // namespace sablemere::ByteFormat
