#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "SablemereCore/Scan/InaccessibleArea.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"

namespace ferrowind {

/// The language that lists of places are joined in, so that the joining word matches the surrounding
/// text: the first translation the application ships, "en" while it ships none.
std::string preferredLanguages();

/// The texts joined as a list with "and" ("a, b, and c") in a language. Every language gets the English
/// list while no translation ships.
std::string andListText(std::span<const std::string> items, const std::string& language = preferredLanguages());

/// One group of unreadable items as a noun phrase: "Documents", "3 items without permission", or for a
/// single item of some areas the item itself.
std::string phrase(sablemere::InaccessibleArea area, std::int64_t count, const std::vector<std::string>& examples);

/// The groups named in one phrase, the first `limit` of them and then how many more.
std::string listText(std::span<const sablemere::InaccessibleSummary::Group> groups, std::size_t limit,
                     const std::string& language = preferredLanguages());

}  // namespace ferrowind
