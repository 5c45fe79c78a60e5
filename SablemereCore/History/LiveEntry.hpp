#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/NodeFlags.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace sablemere {

/// One item of a folder as listed from the disk now, next to the folders a saved snapshot keeps.
/// A measured subfolder carries its whole content in `allocated` and `logical`, the oldest creation date
/// found inside it, and its own rest parts as a single entry of `rests`.
struct LiveEntry {
    /// The last path component as the file system gives it (as UTF-8).
    std::string name;
    NodeKind kind = NodeKind::file;
    std::int64_t allocated = 0;
    std::optional<Date> modified;
    std::optional<Date> created;
    /// Only for a measured subfolder.
    std::optional<Date> oldestItem;
    std::int64_t logical = 0;
    bool hidden = false;
    NodeFlags flags;
    /// Only for a measured subfolder: one entry, its own rests.
    std::optional<RestBuckets> rests;

    LiveEntry() = default;

    LiveEntry(std::string name, NodeKind kind, std::int64_t allocated, std::optional<Date> modified,
              std::optional<Date> created, std::optional<Date> oldestItem, std::int64_t logical, bool hidden,
              NodeFlags flags, std::optional<RestBuckets> rests)
        : name(std::move(name)), kind(kind), allocated(allocated), modified(modified), created(created),
          oldestItem(oldestItem), logical(logical), hidden(hidden), flags(flags), rests(std::move(rests)) {}

    /// Without a logical size: it equals the allocated one.
    LiveEntry(std::string name, NodeKind kind, std::int64_t allocated, std::optional<Date> modified,
              std::optional<Date> created, std::optional<Date> oldestItem, bool hidden, NodeFlags flags,
              std::optional<RestBuckets> rests)
        : LiveEntry(std::move(name), kind, allocated, modified, created, oldestItem, allocated, hidden, flags,
                    std::move(rests)) {}

    friend bool operator==(const LiveEntry&, const LiveEntry&) = default;
};

}  // namespace sablemere
