#pragma once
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

}  // namespace sablemere
