#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sablemere {

/// What kind of content a file is, stored as one byte. Where an optional category is kept in a
/// byte, `kNoContentCategory` (13) stands for none, and every byte of 13 or more reads as none.
enum class ContentCategory : std::uint8_t {
    video = 0,
    photos = 1,
    music = 2,
    documents = 3,
    apps = 4,
    developer = 5,
    ai = 6,
    virtualMachines = 7,
    archives = 8,
    caches = 9,
    logs = 10,
    system = 11,
    other = 12,
};

inline constexpr std::uint8_t kContentCategoryCount = 13;
inline constexpr std::uint8_t kNoContentCategory = 13;

inline constexpr std::array<ContentCategory, kContentCategoryCount> kAllContentCategories{
    ContentCategory::video,    ContentCategory::photos,
    ContentCategory::music,    ContentCategory::documents,
    ContentCategory::apps,     ContentCategory::developer,
    ContentCategory::ai,       ContentCategory::virtualMachines,
    ContentCategory::archives, ContentCategory::caches,
    ContentCategory::logs,     ContentCategory::system,
    ContentCategory::other,
};

constexpr std::uint8_t rawValue(ContentCategory category) {
    return static_cast<std::uint8_t>(category);
}

/// The category of a stored byte: 0 to 12, none for anything else.
constexpr std::optional<ContentCategory> contentCategory(std::uint8_t raw) {
    if (raw >= kContentCategoryCount)
        return std::nullopt;
    return static_cast<ContentCategory>(raw);
}

/// The byte form of an optional category.
constexpr std::uint8_t rawValue(std::optional<ContentCategory> category) {
    return category ? rawValue(*category) : kNoContentCategory;
}

/// The case name ("video", "virtualMachines"), for messages and logs.
std::string_view caseName(ContentCategory category);

} // namespace sablemere
