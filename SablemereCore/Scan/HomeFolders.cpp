#include "SablemereCore/Scan/HomeFolders.hpp"

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/UserDatabase.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

namespace sablemere {

namespace {

std::string canonicalKey(std::string_view path) {
    return ScopeResolver::canonicalPath(std::string(withoutTrailingSlashes(path)));
}

const HomeFolders::Folders& systemFolders() {
    static const HomeFolders::Folders folders =
        HomeFolders::compute(SystemUserDatabase(), homeDirectory().string());
    return folders;
}

}  // namespace

HomeFolders::Folders HomeFolders::compute(const UserDatabase& database, std::string_view fallbackHome) {
    Folders folders;
    const auto own = database.currentUserHome();
    folders.home = FileURL::directory(own ? *own : std::string(fallbackHome));
    folders.allHomeFolders.insert(canonicalKey(folders.home.fileSystemPath()));
    for (const auto& directory : database.allHomeDirectories()) {
        folders.allHomeFolders.insert(canonicalKey(FileURL::directory(directory).fileSystemPath()));
    }
    return folders;
}

const FileURL& HomeFolders::home() { return systemFolders().home; }

const std::unordered_set<std::string>& HomeFolders::allHomeFolders() { return systemFolders().allHomeFolders; }

bool HomeFolders::isHomeFolder(std::string_view path, std::optional<std::string_view> volumeRoot) {
    return isHomeFolder(path, volumeRoot, systemFolders(),
                        [](std::string_view folder) { return MountInfo::of(folder); });
}

bool HomeFolders::isHomeFolder(std::string_view path, std::optional<std::string_view> volumeRoot,
                               const Folders& folders, const MountLookup& lookup) {
    const FileURL folder = FileURL::directory(ScopeResolver::canonicalPath(path));
    const std::string folderPath = folder.fileSystemPath();
    if (folders.allHomeFolders.contains(folderPath)) return true;

    const std::string name = folder.lastPathComponent();
    if (name.empty() || name == "/" || name == "Shared" || name.starts_with('.')) return false;
    const FileURL parent = folder.deletingLastPathComponent();
    if (parent.lastPathComponent() != "Users") return false;

    std::string root;
    if (volumeRoot) {
        root = std::string(*volumeRoot);
    } else {
        const auto mount = lookup(parent.fileSystemPath());
        if (!mount) return false;
        root = mount->mountPoint;
    }
    const FileURL grandparent = parent.deletingLastPathComponent();
    return canonicalKey(grandparent.fileSystemPath()) == canonicalKey(root);
}

}  // namespace sablemere
