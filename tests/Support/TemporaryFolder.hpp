#pragma once
// A fresh folder on the real disk for one test or benchmark, removed with everything in it at the end.
// Free of GoogleTest, so that the benchmarks can use it too.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace sablemere::testing {

/// Removes a folder and everything below it with one descriptor open at a time, so that trees deeper
/// than PATH_MAX and wider than the descriptor limit go too. Every folder on the way is given back its
/// owner's permissions first, so a test that locked part of its tree still leaves nothing behind.
inline void removeTree(const std::string& path) {
    std::vector<std::string> names; // the way down from `path`
    ::chmod(path.c_str(), 0700);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(path.c_str());
        return;
    }
    // A folder that cannot be emptied would be entered again and again: give up after a bound.
    for (long steps = 0; steps < 10'000'000; ++steps) {
        ::fchmod(fd, 0700);
        DIR* dir = ::fdopendir(::dup(fd));
        std::string subfolder;
        if (dir != nullptr) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                struct stat st;
                if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                    if (::unlinkat(fd, entry->d_name, AT_REMOVEDIR) != 0) {
                        subfolder = entry->d_name;
                        break;
                    }
                } else {
                    ::unlinkat(fd, entry->d_name, 0);
                }
            }
            ::closedir(dir);
        }
        if (!subfolder.empty()) {
            // Without read and search rights the folder could not be opened by anyone but root.
            ::fchmodat(fd, subfolder.c_str(), 0700, 0);
            const int child =
                ::openat(fd, subfolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                ::close(fd);
                fd = child;
                names.push_back(subfolder);
                continue;
            }
        }
        if (names.empty()) {
            ::close(fd);
            ::rmdir(path.c_str());
            return;
        }
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (parent < 0) return;
        fd = parent;
        ::unlinkat(fd, names.back().c_str(), AT_REMOVEDIR);
        names.pop_back();
    }
    ::close(fd);
}

/// A fresh, empty folder "<prefix>-XXXXXX" in the system's temporary folder, removed with everything in
/// it when the object goes. Throws std::system_error when no folder can be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot make a temporary folder " + pattern);
        }
        // The real path: tests that compare resolved paths hold where the temporary folder is behind a link.
        std::error_code error;
        path_ = std::filesystem::canonical(pattern, error);
        if (error) path_ = pattern;
    }
    ~TemporaryFolder() { removeTree(path_.string()); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace sablemere::testing
