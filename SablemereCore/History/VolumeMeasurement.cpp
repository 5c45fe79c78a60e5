/*
 * Writes a capacity reading as one tab-separated line and parses such lines back. The three
 * leading fields must all parse or the line gives no reading, while the scanned value may be
 * missing or malformed. The date is stored in whole seconds, so a reading read back need not equal
 * the one written.
 */
#include "SablemereCore/History/VolumeMeasurement.hpp"

#include <charconv>
#include <cmath>

#include "SablemereCore/Platform/Saturating.hpp"

namespace sablemere {
namespace {

void appendDecimal(std::string& out, std::int64_t value) {
    // The longest value, INT64_MIN, takes 20 characters, so the conversion has room for every
    // value and its error code is not looked at.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

std::int64_t VolumeMeasurement::used() const { return saturatingSubtract(total, available); }

std::string VolumeMeasurement::logLine() const {
    std::string line;
    line.reserve(64);
    // Floor rather than a plain cast, which would round towards zero: -0.5 becomes -1, not 0.
    appendDecimal(line, clampedInt64(std::floor(date.unixSeconds())));
    line += '\t';
    appendDecimal(line, total);
    line += '\t';
    appendDecimal(line, available);
    line += '\t';
    if (scanned) appendDecimal(line, *scanned);
    line += '\n';
    return line;
}

std::optional<std::int64_t> VolumeMeasurement::decimalInteger(std::string_view text) {
    // from_chars takes a "-" but not a "+"; either may lead, and only digits may follow.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches a sign with nothing behind it and a second sign, as in "--5".
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    // Read the magnitude as unsigned so that the most negative value, whose magnitude does not fit, reads too.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t largest = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative) {
        if (magnitude > largest) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    // A magnitude of 2^63 is accepted only after a minus, and INT64_MIN is returned directly,
    // since negating it as a signed value would overflow.
    if (magnitude > largest + 1) return std::nullopt;
    return magnitude == largest + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

std::optional<VolumeMeasurement> VolumeMeasurement::fromLogLine(std::string_view line) {
    std::string_view fields[4];
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < 4) {
        const std::size_t tab = line.find('\t', start);
        // The fourth field ends at a tab too, so "1\t2\t3\t4\t5" gives a scanned value of 4.
        fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count < 3) return std::nullopt;
    const auto seconds = decimalInteger(fields[0]);
    const auto total = decimalInteger(fields[1]);
    const auto available = decimalInteger(fields[2]);
    if (!seconds || !total || !available) return std::nullopt;
    VolumeMeasurement reading;
    reading.date = Date::fromUnixSeconds(static_cast<double>(*seconds));
    reading.total = *total;
    reading.available = *available;
    if (count == 4 && !fields[3].empty()) reading.scanned = decimalInteger(fields[3]);
    return reading;
}

}  // namespace sablemere
