#pragma once
#include <optional>
#include <string_view>

#include "SablemereCore/Maps/ContentCategory.hpp"

namespace sablemere {

/// What the classifier says of a folder or package: a strong rule decides every file beneath the
/// folder, a weak one only fills in for files that no file rule recognises.
/// `format` is a short description shown for the item ("Docker disk"); it points into the
/// classifier's tables, which live for the whole process.
struct ContentRule {
    ContentCategory category = ContentCategory::other;
    bool isStrong = false;
    std::optional<std::string_view> format;

    friend bool operator==(const ContentRule&, const ContentRule&) = default;
};

} // namespace sablemere
