#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "SablemereCore/Maps/ContentCategory.hpp"
#include "SablemereCore/Maps/ContentRule.hpp"

namespace sablemere {

/// Decides what an item holds from its name alone; the disk is never read. The tables are built
/// once on first use and are read-only afterwards, so every function may be called from any
/// thread. No lookup allocates. Format labels point into the tables and stay valid for the
/// whole process.
namespace ContentClassifier {

/// The category of a file, symlink or other non-folder item by its name; none when no rule knows it.
std::optional<ContentCategory> category(std::string_view fileName);

/// The rule of a folder or package: a package extension, a well-known folder name (optionally
/// inside a parent of a given name, or directly under the scan root), or a name containing
/// "backup". `parent` is none for the scan root.
std::optional<ContentRule> rule(std::string_view folderName, std::optional<std::string_view> parent,
                                bool isTopLevel);

/// The format label of an item: its folder rule's for a folder-like item, otherwise that of its
/// exact name or, failing that, of its extension.
std::optional<std::string_view> format(std::string_view name, bool isFolder,
                                       std::optional<std::string_view> parent, bool isTopLevel);

/// The category of the folder-name rule for this name and parent when that rule is strong.
/// Package extensions and the "backup" test take no part.
std::optional<ContentCategory> strongCategory(std::string_view folderName,
                                              std::optional<std::string_view> parent);

/// The extension used by every lookup: the text after the last "." (not a leading one), up to 16
/// bytes, lower-cased when it holds an ASCII capital.
std::optional<std::string> pathExtension(std::string_view name);

/// How many entries each table holds.
struct TableSizes {
    std::size_t exactNames = 0;
    std::size_t extensions = 0;
    std::size_t packageExtensions = 0;
    std::size_t folderNames = 0;
    std::size_t folderNameRules = 0;
    /// Extension keys per category, indexed by raw value.
    std::array<std::size_t, kContentCategoryCount> extensionsByCategory{};
};
TableSizes tableSizes();

} // namespace ContentClassifier

/// Whether a folder with this extension counts as a package (an application, a library, a project
/// bundle...) rather than a plain directory. Capitals are ignored, as in every lookup.
bool isPackageExtension(std::string_view extension);

/// Whether the name's extension is a package extension.
bool hasPackageExtension(std::string_view name);

} // namespace sablemere
