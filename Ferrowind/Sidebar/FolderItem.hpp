#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/NodeFlags.hpp"

namespace ferrowind {

/// One point of a folder's size history: never negative, a whole multiple of the snapshot threshold.
struct FolderPoint {
    sablemere::Date date;
    std::int64_t size = 0;

    /// The size as a point holds it: negative values become 0, the rest is rounded down to whole
    /// multiples of 10 000 000 bytes.
    static std::int64_t rounded(std::int64_t size);

    friend bool operator==(const FolderPoint&, const FolderPoint&) = default;
};

/// A favourite folder, or the folder on screen, as the sidebar shows it. Identified in lists by its path.
struct FolderItem {
    enum class Reason { favorite, shown };

    /// The user's folders that have their own symbols, as canonical paths (the desktop's user folders).
    struct UserFolders {
        std::string desktop;
        std::string documents;
        std::string downloads;
        std::string movies;
        std::string music;
        std::string pictures;

        /// The folders the desktop names for this user.
        static UserFolders standard();
        /// The folders of that name right inside `home`.
        static UserFolders inside(std::string_view home);
    };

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
    /// What is known of `size`: a scan that could not read everything inside leaves it a lower bound, or
    /// unknown, as the tree or the snapshot it comes from marks it.
    sablemere::NodeFlags sizeStatus{};
    /// Bytes gained over the comparison period (negative when it shrank); none when unknown.
    std::optional<std::int64_t> change;
    /// The change rests on a scan that did not read the folder fully.
    bool isUncertain = false;
    /// Oldest first.
    std::vector<FolderPoint> points;
    /// The date of the saved snapshot `size` comes from, when the folder is not in the tree on screen.
    std::optional<sablemere::Date> sizeDate;

    /// The symbol of a folder: the home folder's, a user folder's, the system's applications folder's, or
    /// "folder". Paths compare whole and exactly.
    static std::string symbolFor(std::string_view path, std::string_view home, const UserFolders& folders);

    friend bool operator==(const FolderItem&, const FolderItem&) = default;
};

}  // namespace ferrowind
