/*
 * Rounds sizes for history points and picks a folder's symbol by comparing its path with home and
 * a set of user folders. The set comes from the desktop's locations, made canonical, or from fixed
 * names under a given home.
 */
#include "Ferrowind/Sidebar/FolderItem.hpp"

#include <QStandardPaths>

#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {
namespace {

constexpr std::int64_t pointUnit = 10'000'000;

std::string standardFolder(QStandardPaths::StandardLocation location) {
    const QString found = QStandardPaths::writableLocation(location);
    // A location Qt cannot determine stays an empty string, which symbolFor skips.
    if (found.isEmpty()) return {};
    return sablemere::ScopeResolver::canonicalPath(found.toStdString());
}

}  // namespace

std::int64_t FolderPoint::rounded(std::int64_t size) {
    if (size <= 0) return 0;
    // Integer division drops the remainder: 27,500,000 gives 2, then 20,000,000; anything below
    // one unit gives 0.
    return size / pointUnit * pointUnit;
}

FolderItem::UserFolders FolderItem::UserFolders::standard() {
    return UserFolders{standardFolder(QStandardPaths::DesktopLocation),
                       standardFolder(QStandardPaths::DocumentsLocation),
                       standardFolder(QStandardPaths::DownloadLocation),
                       standardFolder(QStandardPaths::MoviesLocation),
                       standardFolder(QStandardPaths::MusicLocation),
                       standardFolder(QStandardPaths::PicturesLocation)};
}

FolderItem::UserFolders FolderItem::UserFolders::inside(std::string_view home) {
    // Plain text joining, with no canonicalPath call, so `home` must already be canonical and
    // without a trailing slash.
    const std::string base(home);
    return UserFolders{base + "/Desktop", base + "/Documents", base + "/Downloads",
                       base + "/Movies",  base + "/Music",     base + "/Pictures"};
}

std::string FolderItem::symbolFor(std::string_view path, std::string_view home, const UserFolders& folders) {
    // Tested first, so a user folder set to home itself still gets the house.
    if (path == home) return "house";
    // Without the empty check, an empty path would match an undetermined folder.
    const auto is = [&](const std::string& folder) { return !folder.empty() && path == folder; };
    if (is(folders.desktop)) return "menubar.dock.rectangle";
    if (is(folders.documents)) return "doc";
    if (is(folders.downloads)) return "arrow.down.circle";
    if (is(folders.movies)) return "film";
    if (is(folders.music)) return "music.note";
    if (is(folders.pictures)) return "photo";
    // "/Applications" has no counterpart on Linux: no folder there holds the system's applications.
    return "folder";
}

}  // namespace ferrowind
