#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// Compact JSON; invalid UTF-8 in strings is replaced by U+FFFD instead of throwing.
std::string dumpJSON(const nlohmann::json& value);
/// Indented by two spaces, object keys sorted; invalid UTF-8 replaced.
std::string dumpPrettySortedJSON(const nlohmann::json& value);
/// Never throws: a syntax error comes back as its description.
Expected<nlohmann::json, std::string> parseJSON(std::string_view text);

/// The integer that a number without a fraction stands for when it fits a signed 64-bit value, however it
/// is written: 3, 3.0 and 3e0 alike. Every reader of an integer field reads numbers through this one rule.
std::optional<std::int64_t> integralValue(double number);
/// The same for a JSON value; none for anything that is not such a number.
std::optional<std::int64_t> integralValue(const nlohmann::json& value);

}  // namespace sablemere
