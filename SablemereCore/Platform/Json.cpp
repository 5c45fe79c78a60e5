#include "SablemereCore/Platform/Json.hpp"

#include <cmath>
#include <limits>

namespace sablemere {
namespace {

// nlohmann's writer and comparisons recurse; a hostile file of a million '[' must not exhaust the stack.
constexpr std::size_t maximumNesting = 512;

bool nestsTooDeeply(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maximumNesting) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string dumped(const nlohmann::json& value, int indent) {
    try {
        return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "null";
    }
}

}  // namespace

std::string dumpJSON(const nlohmann::json& value) { return dumped(value, -1); }

// nlohmann::json keeps objects in a std::map, so its keys come out sorted by their bytes.
std::string dumpPrettySortedJSON(const nlohmann::json& value) { return dumped(value, 2); }

Expected<nlohmann::json, std::string> parseJSON(std::string_view text) {
    if (nestsTooDeeply(text)) return Unexpected{std::string("JSON nests more than 512 levels deep")};
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const std::exception& error) {
        return Unexpected{std::string(error.what())};
    }
}

std::optional<std::int64_t> integralValue(double number) {
    // 2^63 itself does not fit; every integral double below it does, and so does -2^63.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(number) || number != std::trunc(number) || number >= limit || number < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

std::optional<std::int64_t> integralValue(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) return integralValue(value.get<double>());
    return std::nullopt;
}

}  // namespace sablemere
