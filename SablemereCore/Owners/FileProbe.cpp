#include "SablemereCore/Owners/FileProbe.hpp"

#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/Platform/Logger.hpp"

#include <cerrno>
#include <memory>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sablemere {
namespace {

/// Opens a regular file or a folder for reading without waiting and without touching anything else: a FIFO
/// would block the open (and the refresh) until a writer came, and opening a device can act on it. The
/// kind is checked before the open, so that no device is opened, and again on the open descriptor, for
/// an entry swapped in between. A link is followed to what it names, as desktop entries often are links.
FileDescriptor openQuietly(const std::string& path, int& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        return FileDescriptor();
    }
    const auto isPlain = [](mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); };
    if (!isPlain(info.st_mode)) {
        error = ENODEV;
        return FileDescriptor();
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        error = errno;
        return fd;
    }
    if (::fstat(fd.get(), &info) != 0 || !isPlain(info.st_mode)) {
        error = ENODEV;
        return FileDescriptor();
    }
    return fd;
}

class SystemFileProbe final : public FileProbe {
public:
    FileStatus status(const std::string& path) const override {
        struct stat info {};
        if (::fstatat(AT_FDCWD, path.c_str(), &info, 0) != 0) return FileStatus{errno};
        return FileStatus{0,
                          static_cast<std::uint64_t>(info.st_ino),
                          static_cast<std::int64_t>(info.st_mtim.tv_sec),
                          static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                          static_cast<std::int64_t>(info.st_size),
                          S_ISDIR(info.st_mode)};
    }

    bool isRealDirectory(const std::string& path) const override {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    bool canOpen(const std::string& path) const override {
        int error = 0;
        return openQuietly(path, error).valid();
    }

    Expected<std::vector<std::string>, int> list(const std::string& path) const override {
        const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(path.c_str()), &::closedir);
        if (!directory) return Unexpected{errno};
        std::vector<std::string> names;
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(directory.get());
            if (entry == nullptr) break;
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        if (errno != 0) return Unexpected{errno};
        return names;
    }

    Expected<std::string, int> read(const std::string& path, std::size_t maxBytes) const override {
        int error = 0;
        const FileDescriptor fd = openQuietly(path, error);
        if (!fd.valid()) {
            if (error == ENODEV) {
                log(LogCategory::owners, LogLevel::notice, "skipped " + redacted(path) + ": not a regular file");
            }
            return Unexpected{error};
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) return Unexpected{EISDIR};
        std::string contents;
        char buffer[16384];
        while (true) {
            const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR) continue;
                return Unexpected{errno};
            }
            if (count == 0) return contents;
            if (contents.size() + static_cast<std::size_t>(count) > maxBytes) return Unexpected{EFBIG};
            contents.append(buffer, static_cast<std::size_t>(count));
        }
    }
};

}  // namespace

std::shared_ptr<const FileProbe> systemFileProbe() {
    static const auto probe = std::make_shared<const SystemFileProbe>();
    return probe;
}

}  // namespace sablemere
