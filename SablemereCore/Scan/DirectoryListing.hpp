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

/// One item of a folder as a worker read it. Its names live in the listing's `names` storage, and the
/// values that may be missing say so in flags rather than in optionals, so that an entry takes 64 bytes:
/// a million of them pass from the workers to the scan thread in every large scan.
struct ListedEntry {
    /// No date, in the reference-seconds form of the tree's columns.
    static constexpr std::int32_t noDate = INT32_MIN;

    /// The name as UTF-8 (invalid sequences replaced), for the tree.
    std::uint32_t nameOffset = 0;
    std::uint32_t nameLength = 0;
    /// The name's bytes on disk, for opening it; the same range as the name when the name is valid UTF-8.
    std::uint32_t rawNameOffset = 0;
    std::uint32_t rawNameLength = 0;
    /// Bytes on disk and content bytes; meaningful only with `hasAllocatedSize` / `hasLogicalSize`
    /// (a folder carries its own blocks and no content bytes; a mount point neither).
    std::int64_t allocatedBytes = 0;
    std::int64_t logicalBytes = 0;
    /// The file system's identifier; 0 when unknown (no inode is numbered 0).
    std::uint64_t fileIdentifier = 0;
    /// The mount the item lies on; 0 when unknown.
    std::uint64_t mountID = 0;
    /// Whole seconds since 2001-01-01 UTC, `noDate` when absent.
    std::int32_t modifiedSeconds = noDate;
    std::int32_t createdSeconds = noDate;
    /// The errno value when the item's attributes could not be read; 0 when they could.
    std::int32_t errorNumber = 0;
    NodeKind kind = NodeKind::other;
    /// Whether the item is hidden itself (named in its folder's ".hidden" file, or a "Library" folder
    /// directly in a home folder). Names beginning with "." are left to the tree builder.
    bool hidden = false;
    bool hasAllocatedSize = false;
    bool hasLogicalSize = false;

    std::optional<std::int64_t> allocatedSize() const {
        return hasAllocatedSize ? std::optional<std::int64_t>(allocatedBytes) : std::nullopt;
    }
    std::optional<std::int64_t> logicalSize() const {
        return hasLogicalSize ? std::optional<std::int64_t>(logicalBytes) : std::nullopt;
    }
    std::optional<std::uint64_t> fileID() const {
        return fileIdentifier != 0 ? std::optional<std::uint64_t>(fileIdentifier) : std::nullopt;
    }
    std::optional<std::int32_t> error() const {
        return errorNumber != 0 ? std::optional<std::int32_t>(errorNumber) : std::nullopt;
    }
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
