/*
 * Puts Linux directory and status calls behind the DirectoryLister interface and decodes the raw
 * records they yield. readEntries fills a caller's buffer, DirentCursor steps through it, and the
 * names found can be passed to statEntry with the same directory descriptor. openDirectory and
 * readEntries report failure as a negative errno, since their other results are zero or more; the
 * status and file readers return 0 or a positive errno. writeDirent builds records in the layout
 * the cursor reads.
 */
#include "SablemereCore/Platform/DirectoryLister.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace sablemere {
namespace {

// openDirectory hands its parent straight to openat, where this value means the current directory.
static_assert(DirectoryLister::noParent == AT_FDCWD);

// The kernel's record: 8-byte inode, 8-byte offset, 2-byte length, 1-byte type, then the name and a zero.
constexpr std::size_t direntHeader = 19;

constexpr unsigned statxMask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MTIME |
                               STATX_BTIME | STATX_MNT_ID;

// Every field is written once: this runs for each entry of a scan, so the status is not cleared first.
void fill(const struct statx& sx, EntryStatus& status) {
    switch (sx.stx_mode & S_IFMT) {
    case S_IFDIR: status.type = EntryType::directory; break;
    case S_IFREG: status.type = EntryType::regular; break;
    case S_IFLNK: status.type = EntryType::symlink; break;
    default: status.type = EntryType::other; break;
    }
    const unsigned mask = sx.stx_mask;
    // The kernel sets a mask bit for each field it filled in; an unset bit gives nullopt, so
    // unknown stays distinct from 0. statx counts blocks in units of 512 bytes whatever the file
    // system uses: 8 blocks are 4096 bytes.
    status.allocatedBytes = (mask & STATX_BLOCKS) ? std::optional(static_cast<std::int64_t>(sx.stx_blocks) * 512)
                                                  : std::nullopt;
    status.logicalBytes = (mask & STATX_SIZE) ? std::optional(static_cast<std::int64_t>(sx.stx_size)) : std::nullopt;
    status.fileID = (mask & STATX_INO) ? std::optional<std::uint64_t>(sx.stx_ino) : std::nullopt;
    status.modifiedUnixSeconds =
        (mask & STATX_MTIME) ? std::optional<std::int64_t>(sx.stx_mtime.tv_sec) : std::nullopt;
    // Some file systems set the birth-time bit and report 0 for a time they do not keep; none was made
    // before 1970.
    status.createdUnixSeconds = (mask & STATX_BTIME) && sx.stx_btime.tv_sec > 0
                                    ? std::optional<std::int64_t>(sx.stx_btime.tv_sec)
                                    : std::nullopt;
    status.mountID = (mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    // An attribute bit has meaning only where the file system supports it, so false below can also
    // mean "not reported".
    const std::uint64_t attributes = sx.stx_attributes & sx.stx_attributes_mask;
    status.isMountRoot = (attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    status.isAutomountTrigger = (attributes & STATX_ATTR_AUTOMOUNT) != 0;
    status.deviceMajor = sx.stx_dev_major;
    status.deviceMinor = sx.stx_dev_minor;
}

class SystemDirectoryLister final : public DirectoryLister {
public:
    int openDirectory(int parent, const char* name) const override {
        for (;;) {
            // O_NOFOLLOW refuses a symbolic link as the last part of the name, which keeps a scan
            // from leaving its tree or looping through links.
            const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) return fd;
            if (errno != EINTR) return -errno;
        }
    }

    void closeDirectory(int descriptor) const override { ::close(descriptor); }

    long readEntries(int descriptor, char* buffer, std::size_t size) const override {
        for (;;) {
            const ssize_t n = ::getdents64(descriptor, buffer, size);
            // 0 means the end of the directory; a positive count is the number of bytes of records
            // in the buffer.
            if (n >= 0) return static_cast<long>(n);
            if (errno != EINTR) return -errno;
        }
    }

    int statEntry(int directory, const char* name, EntryStatus& status) const override {
        struct statx sx;
        // Describes a link itself, does not set off an automount, and accepts cached attributes
        // rather than waiting for a remote server.
        if (::statx(directory, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, statxMask, &sx) != 0) {
            return errno;
        }
        fill(sx, status);
        return 0;
    }

    int statDescriptor(int descriptor, EntryStatus& status) const override {
        struct statx sx;
        if (::statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, statxMask, &sx) != 0) return errno;
        fill(sx, status);
        return 0;
    }

    int readSmallFile(int directory, const char* name, std::size_t limit, std::string& contents) const override {
        contents.clear();
        // O_NONBLOCK matters at the open itself: a FIFO without a writer would block there, before
        // the type check below could turn it away.
        const FileDescriptor file(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!file.valid()) return errno;
        struct stat st;
        if (::fstat(file.get(), &st) != 0) return errno;
        // Only a regular file: reading a FIFO or a device named like it could block the worker for good.
        if (!S_ISREG(st.st_mode)) return EINVAL;
        char chunk[4096];
        // Stopping at the limit is not an error: a longer file is cut to `limit` bytes and 0 is
        // returned. After a read error, contents keeps what had arrived.
        while (contents.size() < limit) {
            const ssize_t n = ::read(file.get(), chunk, std::min(sizeof chunk, limit - contents.size()));
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            contents.append(chunk, static_cast<std::size_t>(n));
        }
        return 0;
    }
};

}  // namespace

std::shared_ptr<const DirectoryLister> systemDirectoryLister() {
    // Initialised once even when threads race to it; the lister has no state, so all callers can
    // share it.
    static const auto lister = std::make_shared<const SystemDirectoryLister>();
    return lister;
}

// Returns one record per call. The name is a view into the buffer, so it must be used or copied
// before the buffer is filled again.
DirentCursor::Step DirentCursor::next(DirentRecord& record) {
    if (offset_ >= length_) return Step::end;
    const char* at = buffer_ + offset_;
    std::uint16_t recordLength = 0;
    // Copied bytewise because the buffer need not be aligned. With fewer than 19 bytes left the
    // length stays 0 and counts as damaged below.
    if (length_ - offset_ >= direntHeader) std::memcpy(&recordLength, at + 16, sizeof recordLength);
    if (recordLength <= direntHeader || recordLength > length_ - offset_) {
        // Without a usable length the next record cannot be found, so the rest of the buffer is
        // given up and the following call returns end.
        offset_ = length_;
        record = DirentRecord{};
        return Step::damaged;
    }
    // Moves on before the name is checked, so a record with an empty or unterminated name costs
    // only itself.
    offset_ += recordLength;
    const char* name = at + direntHeader;
    const std::size_t room = recordLength - direntHeader;
    const auto* end = static_cast<const char*>(std::memchr(name, '\0', room));
    if (end == nullptr || end == name) {
        record = DirentRecord{};
        return Step::damaged;
    }
    record.name = std::string_view(name, static_cast<std::size_t>(end - name));
    record.type = static_cast<std::uint8_t>(at[18]);
    return Step::record;
}

std::size_t writeDirent(char* buffer, std::size_t space, std::string_view name, std::uint8_t type,
                        std::uint64_t inode) {
    // Header, name and closing zero, rounded up to a multiple of 8: a 1-byte name needs 21 bytes
    // and takes 24.
    const std::size_t length = (direntHeader + name.size() + 1 + 7) / 8 * 8;
    // 0 tells the caller that nothing was written, either for lack of space or because the length
    // exceeds its 16-bit field.
    if (length > space || length > 0xFFFF) return 0;
    // Clearing first supplies the name's closing zero, the padding and the offset field, none of
    // which is written later.
    std::memset(buffer, 0, length);
    std::memcpy(buffer, &inode, sizeof inode);
    const auto recordLength = static_cast<std::uint16_t>(length);
    std::memcpy(buffer + 16, &recordLength, sizeof recordLength);
    buffer[18] = static_cast<char>(type);
    std::memcpy(buffer + direntHeader, name.data(), name.size());
    return length;
}

}  // namespace sablemere
