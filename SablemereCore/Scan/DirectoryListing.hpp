#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Scan/DirectoryHandle.hpp"
#include "SablemereCore/Scan/DirectoryTask.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace sablemere {

/// One item of a folder as a worker read it. Its names live in the listing's `names` storage, so a
/// batch of entries costs a few allocations rather than one per entry.
struct ListedEntry {
    /// The name as UTF-8 (invalid sequences replaced), for the tree.
    std::uint32_t nameOffset = 0;
    std::uint32_t nameLength = 0;
    /// The name's bytes on disk, for opening it; the same range as the name when the name is valid UTF-8.
    std::uint32_t rawNameOffset = 0;
    std::uint32_t rawNameLength = 0;
    NodeKind kind = NodeKind::other;
    /// Whether the item is hidden itself (named in its folder's ".hidden" file, or a "Library" folder
    /// directly in a home folder). Names beginning with "." are left to the tree builder.
    bool hidden = false;
    /// Absent for folders and when the file system did not report them.
    std::optional<std::int64_t> allocatedSize;
    std::optional<std::int64_t> logicalSize;
    std::optional<std::uint64_t> fileID;
    /// The errno value when the item's attributes could not be read.
    std::optional<std::int32_t> error;
    /// Whole seconds since 1970.
    std::optional<std::int64_t> modifiedUnixSeconds;
    std::optional<std::int64_t> createdUnixSeconds;
    /// The mount the item lies on; 0 when unknown.
    std::uint64_t mountID = 0;
};

/// What a worker hands to the scan thread: one batch of a folder's entries. Every batch but the last
/// comes in a partial listing; the final listing ends the folder.
struct DirectoryListing {
    DirectoryTask task;
    /// The open folder; absent when it could not be opened or was not opened.
    std::shared_ptr<const DirectoryHandle> handle;
    std::vector<ListedEntry> entries;
    /// The bytes of the entries' names.
    std::string names;
    bool isFinal = false;
    /// This or an earlier batch of the folder delivered records.
    bool hadEntries = false;
    /// The errno value that ended the folder's reading.
    std::optional<std::int32_t> error;
    /// Reading ended because the scan was stopped or lost its source.
    bool wasStopped = false;

    std::string_view name(const ListedEntry& entry) const {
        return std::string_view(names).substr(entry.nameOffset, entry.nameLength);
    }
    std::string_view rawName(const ListedEntry& entry) const {
        return std::string_view(names).substr(entry.rawNameOffset, entry.rawNameLength);
    }
};

}  // namespace sablemere
