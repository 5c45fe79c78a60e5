#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// One point of a folder's size history: never negative, a whole multiple of the snapshot threshold.
struct FolderPoint {
    sablemere::Date date;
    std::int64_t size = 0;

    friend bool operator==(const FolderPoint&, const FolderPoint&) = default;
};

/// A favourite folder, or the folder on screen, as the sidebar shows it. Identified in lists by its path.
struct FolderItem {
    enum class Reason { favorite, shown };

    /// Canonical and absolute.
    std::string path;
    std::string name;
    Reason reason = Reason::favorite;
    bool isHome = false;
    /// A symbol name of the application's symbol set.
    std::string symbol;
    std::optional<int> diskNumber;
    /// Allocated bytes; none when nothing measured the folder.
    std::optional<std::int64_t> size;
    /// Bytes gained over the comparison period (negative when it shrank); none when unknown.
    std::optional<std::int64_t> change;
    /// The change rests on a scan that did not read the folder fully.
    bool isUncertain = false;
    /// Oldest first.
    std::vector<FolderPoint> points;
    /// The date of the saved snapshot `size` comes from, when the folder is not in the tree on screen.
    std::optional<sablemere::Date> sizeDate;

    friend bool operator==(const FolderItem&, const FolderItem&) = default;
};

}  // namespace ferrowind
