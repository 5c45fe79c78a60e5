#pragma once
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Maps/FolderNameRule.hpp"
#include "SablemereCore/Maps/TextKeyTable.hpp"

namespace sablemere {

/// Well-known folder names and what they hold ("node_modules", "Caches", a coding agent's data
/// folder), each with its rules in the order they were added. Built once, read-only afterwards.
class FolderNameTable {
public:
    static const FolderNameTable& shared();

    /// The rule for a folder named `name` directly inside a folder named `parent` (none for the
    /// scan root); `isTopLevel` when it lies directly under the scan root. A rule that names a
    /// parent wins over one that does not.
    const FolderNameRule* find(std::string_view name, std::optional<std::string_view> parent,
                               bool isTopLevel) const;

    /// Every rule of `name`, in the order added; empty when the name is no key.
    std::span<const FolderNameRule> rules(std::string_view name) const;

    std::size_t keyCount() const { return table_.size(); }
    std::size_t ruleCount() const { return ruleCount_; }

    FolderNameTable(const FolderNameTable&) = delete;
    FolderNameTable& operator=(const FolderNameTable&) = delete;

private:
    FolderNameTable();
    void add(std::string_view name, const FolderNameRule& rule);

    TextKeyTable<std::vector<FolderNameRule>> table_;
    std::deque<std::string> agentFormats_; // a deque keeps the views of earlier entries valid
    std::size_t ruleCount_ = 0;
};

} // namespace sablemere
