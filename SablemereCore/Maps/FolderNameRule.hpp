#pragma once
#include <optional>
#include <string_view>

#include "SablemereCore/Maps/ContentRule.hpp"

namespace sablemere {

/// One rule of the folder-name table: what a folder of a given name is, optionally only when it
/// lies directly inside a folder named `parent`, or only directly under the scan root.
struct FolderNameRule {
    ContentRule rule;
    std::optional<std::string_view> parent;
    bool topLevelOnly = false;

    friend bool operator==(const FolderNameRule&, const FolderNameRule&) = default;
};

} // namespace sablemere
