/*
 * Maps a category to its name through a table ordered by raw value: 9 gives "caches", 13 or more
 * an empty text.
 */
#include "SablemereCore/Maps/ContentCategory.hpp"

namespace sablemere {

std::string_view caseName(ContentCategory category) {
    static constexpr std::array<std::string_view, kContentCategoryCount> names{
        "video",           "photos",   "music",  "documents", "apps",   "developer", "ai",
        "virtualMachines", "archives", "caches", "logs",      "system", "other",
    };
    const auto raw = rawValue(category);
    return raw < names.size() ? names[raw] : std::string_view{};
}

} // namespace sablemere
