#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace sablemere {

class UserDatabase;

/// The current user's home folder and the home folders of every account, computed once per process.
class HomeFolders {
public:
    HomeFolders() = delete;

    struct Folders {
        /// The current user's home folder, from the user database, else the $HOME fallback.
        FileURL home;
        /// Canonical paths of `home` and of every account's home directory.
        std::unordered_set<std::string> allHomeFolders;
    };

    static const FileURL& home();
    static const std::unordered_set<std::string>& allHomeFolders();

    /// Whether an account names the folder as its home, or it sits in a "Users" folder directly at the
    /// root of its volume and is neither "Shared" nor hidden. A caller that knows the mount point of the
    /// path's volume passes it, which saves a look at the mount table.
    static bool isHomeFolder(std::string_view path, std::optional<std::string_view> volumeRoot = std::nullopt);

    /// What `home` and `allHomeFolders` hold, from a given database and fallback home.
    static Folders compute(const UserDatabase& database, std::string_view fallbackHome);
    static bool isHomeFolder(std::string_view path, std::optional<std::string_view> volumeRoot, const Folders& folders,
                             const MountLookup& lookup);
};

}  // namespace sablemere
