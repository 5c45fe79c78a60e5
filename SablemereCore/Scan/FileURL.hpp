#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sablemere {

/// A file-system location as the core passes it around: an absolute path and whether it is marked as a
/// directory. The path is in the stored form (see `storedForm`), as the tree's names are: `diskPath` gives
/// the bytes that go to the system. A path that is not UTF-8 is taken as bytes.
struct FileURL {
    std::string path;
    bool isDirectory = false;

    static FileURL directory(std::string path) { return FileURL{std::move(path), true}; }
    static FileURL file(std::string path) { return FileURL{std::move(path), false}; }

    /// The path form used everywhere in the core: the stored form, without trailing slashes ("/" stays "/").
    std::string fileSystemPath() const;
    /// The path as the system takes it, without trailing slashes.
    std::string diskPath() const;

    /// This URL with `relativePath` appended as path components, the result marked as given.
    FileURL appending(std::string_view relativePath, bool resultIsDirectory) const;
    /// The last path component; "/" for the file-system root, "" for an empty path.
    std::string lastPathComponent() const;
    /// The parent folder as a directory URL; the file-system root stays itself.
    FileURL deletingLastPathComponent() const;

    /// The path with symbolic links, "." and ".." resolved, in the stored form; none when it cannot be resolved.
    std::optional<std::string> realPath() const;

    /// URLs are equal when their paths read alike and both are, or both are not, directories.
    friend bool operator==(const FileURL& a, const FileURL& b);
};

/// A path with "." components and repeated slashes removed and ".." taken back textually, without
/// looking at the disk ("/a/./b/../c" -> "/a/c"). A relative path stays relative.
std::string standardizedPath(std::string_view path);

/// `path` without trailing slashes; "/" stays "/".
std::string_view withoutTrailingSlashes(std::string_view path);

}  // namespace sablemere
