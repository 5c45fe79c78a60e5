/*
 * Replaces whole files, appends single lines and reads files up to a size limit, reporting
 * failures as PlatformError values built from errno. A replacement is written to a temporary file
 * in the target's own folder, synced, closed and then renamed over the target, so a reader sees
 * either the old contents or the new. The variants ending in At work relative to an open folder
 * descriptor that the caller keeps, and use the shown path for messages only.
 */
#include "SablemereCore/Platform/AtomicFile.hpp"

#include "SablemereCore/Platform/FileDescriptor.hpp"

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sablemere {
namespace {

/// Six letters and digits, as mkstemp would choose them.
std::string randomSuffix() {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, so callers on different threads share no state and need no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string suffix(6, 'X');
    for (char& c : suffix) c = letters[pick(generator)];
    return suffix;
}

/// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    // Made only after the file exists; from then on each early return removes it, until release()
    // empties the path.
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void release() { path_.clear(); }

private:
    std::string path_;
};

// Returns 0 or the errno of the failed write. A write may take only part of the bytes, so the loop
// drops what was taken and goes on with the rest.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

Unexpected<PlatformError> failure(int error, const std::string& what, const std::filesystem::path& path) {
    return Unexpected{platformErrorFromErrno(error, what + " " + path.string())};
}

}  // namespace

Expected<void, PlatformError> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                  unsigned mode) {
    // A path that is empty or ends in a slash names no file to replace.
    if (path.filename().empty()) return failure(EISDIR, "write", path);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temporaryName = ".";
    temporaryName += path.filename().string();
    temporaryName += ".tmp-XXXXXX";
    // The temporary file shares the target's folder because rename cannot cross file systems.
    const std::string pattern = (folder / temporaryName).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    // Replaces the X characters in the buffer with the chosen ones, so from here on name holds the
    // real path. That is why a writable, zero-terminated copy was made.
    FileDescriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file.valid()) return failure(errno, "create a temporary file for", path);
    TemporaryFile temporary(name.data());

    if (const int error = writeAll(file.get(), bytes)) return failure(error, "write", path);
    // The temporary file starts out readable by its owner alone; fchmod then sets the exact mode,
    // which the umask does not reduce.
    if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) return failure(errno, "set the mode of", path);
    // The data must reach the disk before the rename does, or a crash could leave the target's
    // name on incomplete contents.
    if (::fsync(file.get()) != 0) return failure(errno, "sync", path);
    if (const int error = file.close()) return failure(error, "close", path);
    if (::rename(name.data(), path.c_str()) != 0) return failure(errno, "replace", path);
    // The temporary name is gone now, so there is nothing left to unlink. An error returned below
    // this point means that the new contents are already in place, but perhaps not yet durable.
    temporary.release();

    // The rename is durable only once the folder's entry is on disk too.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return failure(errno, "open the folder of", path);
    // EINVAL is let through because some file systems cannot sync a folder.
    if (::fsync(directory.get()) != 0 && errno != EINVAL) return failure(errno, "sync the folder of", path);
    return {};
}

Expected<void, PlatformError> writeFileAtomicallyAt(int folder, std::string_view name, std::string_view bytes,
                                                    unsigned mode, const std::filesystem::path& shown) {
    // The name must be a single component; a slash or ".." would lead out of the given folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return failure(EINVAL, "write", shown);
    }
    const std::string target(name);
    std::string temporaryName;
    FileDescriptor file;
    // O_EXCL makes the open fail with EEXIST if the name is taken, and only then is another suffix
    // worth trying. Any other error ends the loop at once, and 100 attempts bound it.
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporaryName = "." + target + ".tmp-" + randomSuffix();
        file = FileDescriptor(
            ::openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid() && errno != EEXIST) break;
    }
    if (!file.valid()) return failure(errno, "create a temporary file for", shown);
    // Does the work of TemporaryFile relative to the folder descriptor. It points at
    // temporaryName, which is declared earlier and so outlives it; a null pointer disarms it.
    struct Unlinker {
        int folder;
        const std::string* name;
        ~Unlinker() {
            if (name) ::unlinkat(folder, name->c_str(), 0);
        }
    } temporary{folder, &temporaryName};

    if (const int error = writeAll(file.get(), bytes)) return failure(error, "write", shown);
    if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) return failure(errno, "set the mode of", shown);
    if (::fsync(file.get()) != 0) return failure(errno, "sync", shown);
    if (const int error = file.close()) return failure(error, "close", shown);
    if (::renameat(folder, temporaryName.c_str(), folder, target.c_str()) != 0) return failure(errno, "replace", shown);
    temporary.name = nullptr;
    if (::fsync(folder) != 0 && errno != EINVAL) return failure(errno, "sync the folder of", shown);
    return {};
}

// Opens the parent folder and leaves the rest to appendLineAt. Links in the folder part are
// followed, but not one in the last component.
Expected<void, PlatformError> appendLine(const std::filesystem::path& path, std::string_view line) {
    if (path.filename().empty()) return failure(EISDIR, "open", path);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return failure(errno, "open", path);
    return appendLineAt(directory.get(), path.filename().string(), line, 0644, path);
}

// The line is given without its newline. The mode counts only when the file is created, and the
// umask applies to it.
Expected<void, PlatformError> appendLineAt(int folder, std::string_view name, std::string_view line, unsigned mode,
                                           const std::filesystem::path& shown) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return failure(EINVAL, "open", shown);
    }
    // O_NOFOLLOW: a link put in the log's place must not carry the line into whatever file it names.
    // O_NONBLOCK: a FIFO there must not hang the writer; it is refused below.
    FileDescriptor file(::openat(folder, std::string(name).c_str(),
                                 O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                 static_cast<mode_t>(mode)));
    if (!file.valid()) return failure(errno, "open", shown);
    struct stat info{};
    if (::fstat(file.get(), &info) != 0) return failure(errno, "inspect", shown);
    if (!S_ISREG(info.st_mode)) return failure(EINVAL, "append to", shown);
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    // Other writers of the same log take the same lock, so the look at the last byte stays true until we write.
    while (::flock(file.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return failure(errno, "lock", shown);
    }
    // Asks again under the lock, since another writer may have made the file longer while this one
    // waited.
    if (::fstat(file.get(), &info) != 0) return failure(errno, "inspect", shown);

    std::string record;
    // Room for the closing newline and for one that may be needed in front.
    record.reserve(line.size() + 2);
    // An empty file has no last byte, and the offset below would be -1.
    if (info.st_size > 0) {
        char last = 0;
        ssize_t got;
        do {
            got = ::pread(file.get(), &last, 1, info.st_size - 1);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return failure(errno, "read", shown);
        // Ends a line that was left unfinished: appending "c" to "a\nb" gives "a\nb\nc\n", not
        // "a\nbc\n".
        if (got == 1 && last != '\n') record.push_back('\n');
    }
    record.append(line);
    record.push_back('\n');
    // Written while the lock is held; the lock goes when the descriptor is closed on return.
    if (const int error = writeAll(file.get(), record)) return failure(error, "append to", shown);
    return {};
}

// A file of exactly maxBytes is accepted and one byte more gives EFBIG; no partial contents are
// returned.
Expected<std::string, PlatformError> readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // Non-blocking open: a FIFO put where a file was expected must not hang the reader.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) return failure(errno, "open", path);
    struct stat info{};
    // Looks at the open descriptor rather than the path, so the checks concern the very file that
    // is read.
    if (::fstat(file.get(), &info) != 0) return failure(errno, "inspect", path);
    if (S_ISDIR(info.st_mode)) return failure(EISDIR, "read", path);
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return failure(EINVAL, "read", path);
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    // Turns down a large regular file before anything is read or reserved. Other kinds, such as
    // devices, give no useful size and are limited only in the loop.
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > maxBytes) return failure(EFBIG, "read", path);

    std::string contents;
    if (S_ISREG(info.st_mode)) contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(errno, "read", path);
        }
        if (got == 0) break;
        // The file may have grown since fstat, or may not be a regular file at all.
        if (contents.size() + static_cast<std::size_t>(got) > maxBytes) return failure(EFBIG, "read", path);
        // Reached only when the piece still fits, so contents never grows beyond maxBytes.
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return contents;
}

}  // namespace sablemere
