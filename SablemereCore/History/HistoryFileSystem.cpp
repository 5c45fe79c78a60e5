/*
 * Does the history store's disk work with POSIX calls. Work inside a source folder first checks
 * the given names, then opens the store folder and the source folder below it, and acts relative
 * to that descriptor, so a link in the source folder's place cannot divert it. Failures carry the
 * errno together with the action and the path, while `listNames` and `status` just return nothing.
 * Files are written with mode 0600 and folders made with 0700, which keeps them to their owner.
 * `lockFolder` gives a lock that lasts as long as the returned object, and no other method here
 * takes it by itself.
 */
#include "SablemereCore/History/HistoryFileSystem.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SablemereCore/Platform/AtomicFile.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

namespace sablemere {
namespace {

// Deep enough for any folder the store makes; a deeper tree was not made by it and is left in place.
constexpr std::size_t deepestRemoval = 64;

// Takes the code as a number instead of reading errno, so callers can also report a code they
// chose, such as EINVAL for a name that is not plain.
Unexpected<PlatformError> failure(int error, const std::string& what, const std::filesystem::path& path) {
    return Unexpected{platformErrorFromErrno(error, what + " " + path.string())};
}

/// One path component that cannot climb out of its folder.
bool isPlainName(std::string_view name) {
    // A zero byte is refused because the C calls would stop at it: "a\0b" would act on "a".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

struct DirectoryCloser {
    // `closedir` also closes the descriptor under the stream, so a descriptor handed to
    // `fdopendir` must not be closed a second time.
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

int openFolderAt(int parent, const char* name) {
    // `O_NOFOLLOW` makes the open fail when `name` itself is a link. The error may be ELOOP or
    // ENOTDIR, so callers allow for both.
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/// The source folder `folder` of the store folder, opened without following a link at either step past
/// the store folder itself. A link or a file where the folder should be is no folder: ENOTDIR.
Expected<FileDescriptor, PlatformError> openSourceFolder(const std::filesystem::path& store, std::string_view folder,
                                                        const std::string& what, const std::filesystem::path& shown) {
    if (!isPlainName(folder)) return failure(EINVAL, what, shown);
    FileDescriptor storeFolder(::open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!storeFolder.valid()) return failure(errno, what, shown);
    // The view need not end in a zero byte, so it is copied to a string for the C call. The new
    // descriptor stays usable after the store folder's is closed on return.
    FileDescriptor sourceFolder(openFolderAt(storeFolder.get(), std::string(folder).c_str()));
    if (!sourceFolder.valid()) return failure(errno == ELOOP ? ENOTDIR : errno, what, shown);
    return Expected<FileDescriptor, PlatformError>(std::move(sourceFolder));
}

std::int64_t nanoseconds(const struct timespec& time) {
    // 2 s and 5 ns give 2'000'000'005. A signed 64-bit count of nanoseconds reaches to the year
    // 2262.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

HistoryFileSystem::FileIdentity identityOf(const struct stat& info) {
    // Device and inode tell which file it is; size and times tell whether it changed. The change
    // time is included because a program can set the modification time back, which itself moves
    // the change time forward.
    return HistoryFileSystem::FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                                           static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim),
                                           nanoseconds(info.st_ctim)};
}

/// A regular file read through its one descriptor.
class DescriptorFile final : public HistoryFileSystem::OpenedFile {
public:
    DescriptorFile(FileDescriptor descriptor, const HistoryFileSystem::FileIdentity& identity, std::filesystem::path path)
        : descriptor_(std::move(descriptor)), identity_(identity), path_(std::move(path)) {}

    const HistoryFileSystem::FileIdentity& identity() const override { return identity_; }

    // Asks the descriptor, not the path, so a file put under the same name since is not mistaken
    // for this one. Comparing the answer with `identity` shows whether the file changed after it
    // was opened.
    Expected<HistoryFileSystem::FileIdentity, PlatformError> identityNow() const override {
        struct stat info{};
        if (::fstat(descriptor_.get(), &info) != 0) return failure(errno, "inspect", path_);
        return identityOf(info);
    }

    // Fills the whole span or fails; an empty span succeeds without reading. `pread` leaves the
    // descriptor's position alone, so reads at different offsets do not disturb each other.
    Expected<void, PlatformError> readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        while (!into.empty()) {
            const ssize_t got = ::pread(descriptor_.get(), into.data(), into.size(), static_cast<off_t>(offset));
            if (got < 0) {
                if (errno == EINTR) continue;
                return failure(errno, "read", path_);
            }
            // The file ends before what its size promised: it was cut short while read.
            if (got == 0) return failure(EIO, "read", path_);
            // A short read is continued: of 10 bytes wanted at offset 100, 6 received leave 4 to
            // read at 106.
            into = into.subspan(static_cast<std::size_t>(got));
            offset += static_cast<std::uint64_t>(got);
        }
        return {};
    }

private:
    FileDescriptor descriptor_;
    HistoryFileSystem::FileIdentity identity_;
    std::filesystem::path path_;
};

/// Empties and removes the folder `name` inside the open folder `parent`, depth first with an explicit stack.
int removeTree(int parent, const std::string& name) {
    struct Frame {
        DirectoryStream stream;
        // Borrowed, not owned: it belongs to the frame below, or to the caller for the first
        // frame. The stack is emptied from the top, so it is still open when this folder is
        // removed.
        int parent;
        std::string name;
    };
    std::vector<Frame> stack;
    const auto open = [&stack](int in, const std::string& child) -> int {
        // Each frame holds a descriptor open, so the depth limit also bounds how many are in use
        // at once.
        if (stack.size() >= deepestRemoval) return ELOOP;
        const int fd = openFolderAt(in, child.c_str());
        if (fd < 0) return errno;
        DIR* stream = ::fdopendir(fd);
        if (!stream) {
            // When `fdopendir` fails the descriptor is still ours to close, and errno is saved
            // first because the close may change it.
            const int error = errno;
            ::close(fd);
            return error;
        }
        stack.push_back(Frame{DirectoryStream(stream), in, child});
        return 0;
    };

    // The stack is empty at this call, so ELOOP can only come from a link here, not from the depth
    // limit.
    if (const int error = open(parent, name)) {
        // Not a folder (or a link to one): the name itself goes.
        if (error == ENOTDIR || error == ELOOP) return ::unlinkat(parent, name.c_str(), 0) == 0 ? 0 : errno;
        return error;
    }
    // An item that cannot be removed does not stop the rest; the first error is kept, as later
    // ones are often only its consequence.
    int firstError = 0;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const int fd = ::dirfd(frame.stream.get());
        // `readdir` returns null both at the end and on an error. Only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(frame.stream.get());
        if (entry) {
            const std::string child = entry->d_name;
            if (child == "." || child == "..") continue;
            // Tried as a file first, which saves a status call. For a link this removes the link
            // and leaves its target alone.
            if (::unlinkat(fd, child.c_str(), 0) == 0) continue;
            // Linux answers EISDIR for a folder, POSIX allows EPERM. EPERM can also mean a file
            // that may not be deleted; opening it as a folder then fails, and that error is
            // recorded.
            if (errno == EISDIR || errno == EPERM) {
                // A successful open adds a frame, which may move the others in memory, so `frame`
                // must not be used after this call. The next round works on the new top, which
                // makes the walk depth first.
                if (const int error = open(fd, child)) {
                    if (!firstError) firstError = error;
                }
            } else if (!firstError) {
                firstError = errno;
            }
            continue;
        }
        // After a read error the folder is still closed and its removal tried, so the loop always
        // gets shorter.
        if (errno != 0 && !firstError) firstError = errno;
        const int in = frame.parent;
        // Copied out because `pop_back` destroys the frame, closing the folder before it is
        // removed.
        const std::string own = frame.name;
        stack.pop_back();
        // A folder that still holds something fails here with ENOTEMPTY, but the error that left
        // the item behind is already recorded.
        if (::unlinkat(in, own.c_str(), AT_REMOVEDIR) != 0 && !firstError) firstError = errno;
    }
    return firstError;
}

}  // namespace

HistoryFileSystem::Lock& HistoryFileSystem::Lock::operator=(Lock&& other) noexcept {
    // Without this test a move onto itself would close the descriptor and so give up the lock.
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.descriptor_;
        // Leaves the source with no descriptor; otherwise its destructor would close this one and
        // release the lock early.
        other.descriptor_ = -1;
    }
    return *this;
}

HistoryFileSystem::Lock::~Lock() {
    // Closing the descriptor releases the lock.
    if (descriptor_ >= 0) ::close(descriptor_);
}

Expected<void, PlatformError> HistoryFileSystem::createDirectories(const std::filesystem::path& folder) const {
    return sablemere::createDirectories(folder, 0700);
}

Expected<void, PlatformError> HistoryFileSystem::writeFileAtomically(const std::filesystem::path& file,
                                                                     std::string_view bytes) const {
    return sablemere::writeFileAtomically(file, bytes, 0600);
}

Expected<std::string, PlatformError> HistoryFileSystem::readFile(const std::filesystem::path& file,
                                                                 std::size_t maxBytes) const {
    return sablemere::readFile(file, maxBytes);
}

Expected<std::unique_ptr<HistoryFileSystem::OpenedFile>, PlatformError> HistoryFileSystem::openFile(
    const std::filesystem::path& file) const {
    // Non-blocking open: a FIFO put where a file was expected must not hang the reader.
    FileDescriptor opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!opened.valid()) return failure(errno, "open", file);
    struct stat info{};
    // Type and identity are taken from the open descriptor, so they describe the very file that
    // will be read, even if the path is given to another one meanwhile.
    if (::fstat(opened.get(), &info) != 0) return failure(errno, "inspect", file);
    if (S_ISDIR(info.st_mode)) return failure(EISDIR, "read", file);
    if (!S_ISREG(info.st_mode)) return failure(EINVAL, "read", file);
    return std::unique_ptr<OpenedFile>(std::make_unique<DescriptorFile>(std::move(opened), identityOf(info), file));
}

Expected<void, PlatformError> HistoryFileSystem::appendLine(const std::filesystem::path& store,
                                                            std::string_view folder, std::string_view file,
                                                            std::string_view line) const {
    const std::filesystem::path shown = store / folder / file;
    // Only the file name is checked here; `openSourceFolder` checks the folder name. The joined
    // path serves for messages.
    if (!isPlainName(file)) return failure(EINVAL, "append to", shown);
    auto opened = openSourceFolder(store, folder, "append to", shown);
    if (!opened) return Unexpected{opened.error()};
    return appendLineAt(opened->get(), file, line, 0600, shown);
}

Expected<void, PlatformError> HistoryFileSystem::moveWithoutReplacing(const std::filesystem::path& from,
                                                                      const std::filesystem::path& to) const {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // These two codes mean that the no-replace rename is not available. Others, such as EEXIST for
    // a taken name, are final.
    if (errno != EINVAL && errno != ENOSYS) return failure(errno, "move", from);
    // A file system without the no-replace rename: a new link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return failure(errno, "move", from);
    // Between the link and this call the file has both names; if the unlink fails, it keeps both
    // and the move is reported as failed.
    if (::unlink(from.c_str()) != 0) return failure(errno, "move", from);
    return {};
}

Expected<void, PlatformError> HistoryFileSystem::createSourceFolder(const std::filesystem::path& store,
                                                                    std::string_view folder) const {
    const std::filesystem::path shown = store / folder;
    if (!isPlainName(folder)) return failure(EINVAL, "create", shown);
    FileDescriptor storeFolder(::open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!storeFolder.valid()) return failure(errno, "create", shown);
    // A name that exists already is accepted, so creating the same source folder twice succeeds.
    if (::mkdirat(storeFolder.get(), std::string(folder).c_str(), 0700) != 0 && errno != EEXIST) {
        return failure(errno, "create", shown);
    }
    // What was there already must be a real folder: a link would take the writes elsewhere.
    if (auto opened = openSourceFolder(store, folder, "create", shown); !opened) return Unexpected{opened.error()};
    return {};
}

Expected<void, PlatformError> HistoryFileSystem::writeSourceFile(const std::filesystem::path& store,
                                                                 std::string_view folder, std::string_view file,
                                                                 std::string_view bytes) const {
    const std::filesystem::path shown = store / folder / file;
    if (!isPlainName(file)) return failure(EINVAL, "write", shown);
    auto opened = openSourceFolder(store, folder, "write", shown);
    if (!opened) return Unexpected{opened.error()};
    return writeFileAtomicallyAt(opened->get(), file, bytes, 0600, shown);
}

Expected<void, PlatformError> HistoryFileSystem::replaceSourceFile(const std::filesystem::path& store,
                                                                   std::string_view folder, std::string_view from,
                                                                   std::string_view to) const {
    const std::filesystem::path shown = store / folder / to;
    if (!isPlainName(from) || !isPlainName(to)) return failure(EINVAL, "replace", shown);
    auto opened = openSourceFolder(store, folder, "replace", shown);
    if (!opened) return Unexpected{opened.error()};
    const int sourceFolder = opened->get();
    // Both names are resolved in the same open folder, and the rename replaces `to` in one step:
    // whoever opens it gets the old file or the new one, never a gap.
    if (::renameat(sourceFolder, std::string(from).c_str(), sourceFolder, std::string(to).c_str()) != 0) {
        return failure(errno, "replace", shown);
    }
    // The rename happened; a folder that cannot be synced only makes it less durable.
    ::fsync(sourceFolder);
    return {};
}

// An empty list means an empty folder. None means the folder could not be opened or read to its
// end, so a partial list is never taken for the whole.
std::optional<std::vector<std::string>> HistoryFileSystem::listNames(const std::filesystem::path& folder) const {
    DirectoryStream stream(::opendir(folder.c_str()));
    if (!stream) return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (!entry) {
            if (errno != 0) return std::nullopt;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    return names;
}

std::optional<HistoryFileSystem::ItemStatus> HistoryFileSystem::status(const std::filesystem::path& item) const {
    struct stat info{};
    // `lstat` looks at a link itself, so a link is neither a directory nor a regular file here.
    // None covers every failure, not just a missing item.
    if (::lstat(item.c_str(), &info) != 0) return std::nullopt;
    ItemStatus status;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.isRegularFile = S_ISREG(info.st_mode);
    status.identity = identityOf(info);
    return status;
}

Expected<void, PlatformError> HistoryFileSystem::removeFile(const std::filesystem::path& store,
                                                            std::string_view folder, std::string_view file) const {
    const std::filesystem::path shown = store / folder / file;
    if (!isPlainName(file)) return failure(EINVAL, "delete", shown);
    // An empty folder name means a file directly in the store folder.
    auto opened = folder.empty()
                      ? Expected<FileDescriptor, PlatformError>(
                            FileDescriptor(::open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)))
                      : openSourceFolder(store, folder, "delete", shown);
    if (!opened) return Unexpected{opened.error()};
    // Only the store folder's own open can arrive here without a valid descriptor;
    // `openSourceFolder` has returned an error by then.
    if (!opened->valid()) return failure(errno, "delete", shown);
    if (::unlinkat(opened->get(), std::string(file).c_str(), 0) != 0) return failure(errno, "delete", shown);
    return {};
}

Expected<void, PlatformError> HistoryFileSystem::removeFolder(const std::filesystem::path& store,
                                                              std::string_view folder) const {
    const std::filesystem::path shown = store / folder;
    if (!isPlainName(folder)) return failure(EINVAL, "delete", shown);
    FileDescriptor storeFolder(::open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!storeFolder.valid()) return failure(errno, "delete", shown);
    // A link under this name is removed without touching what it points to. A missing folder is
    // reported as an error, and a removal that fails partway may already have deleted some items.
    if (const int error = removeTree(storeFolder.get(), std::string(folder))) return failure(error, "delete", shown);
    return {};
}

Expected<HistoryFileSystem::Lock, PlatformError> HistoryFileSystem::lockFolder(
    const std::filesystem::path& folder) const {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure(errno, "open", folder);
    // Owns the descriptor before the wait, so the error return below closes it.
    Lock lock(fd);
    // Waits without a time limit. The lock belongs to this particular open, so a second call for
    // the same folder waits even in the same process, and a thread that already holds the lock
    // would wait for itself. A signal merely restarts the wait.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return failure(errno, "lock", folder);
    }
    return Expected<Lock, PlatformError>(std::move(lock));
}

}  // namespace sablemere
