#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sablemere {

/// The type of a file-system object as its mode tells it.
enum class EntryType : std::uint8_t { directory, regular, symlink, other };

/// What the file system says of one object, never following a symbolic link or triggering an automount.
struct EntryStatus {
    EntryType type = EntryType::other;
    /// Bytes on disk (blocks of 512); absent when the file system did not report them.
    std::optional<std::int64_t> allocatedBytes;
    /// Content bytes.
    std::optional<std::int64_t> logicalBytes;
    /// The inode number; absent when not reported.
    std::optional<std::uint64_t> fileID;
    /// Whole seconds since 1970, rounded down.
    std::optional<std::int64_t> modifiedUnixSeconds;
    /// Many Linux file systems keep no birth time: then this is absent, also when one reports a time of 0.
    std::optional<std::int64_t> createdUnixSeconds;
    /// The mount the object lies on; 0 when the kernel did not say.
    std::uint64_t mountID = 0;
    /// The object is the root of a mount (bind mounts included).
    bool isMountRoot = false;
    /// The object is an automount point that was not triggered.
    bool isAutomountTrigger = false;
    std::uint32_t deviceMajor = 0;
    std::uint32_t deviceMinor = 0;

    friend bool operator==(const EntryStatus&, const EntryStatus&) = default;
};

/// The system calls a scan makes to read folders, behind an interface so that tests can put failures
/// (a permission refused, an entry that vanishes, a damaged record) where root would never see them.
/// Every call may run on any thread at the same time; errors come back as errno values.
class DirectoryLister {
public:
    /// As a parent descriptor: the name is a full path (or relative to the working folder).
    static constexpr int noParent = -100;  // AT_FDCWD

    virtual ~DirectoryLister() = default;

    /// Opens a folder by its raw name relative to an open folder, without following a final symbolic link.
    /// Answers the descriptor (0 or more), or the errno value negated.
    virtual int openDirectory(int parent, const char* name) const = 0;
    virtual void closeDirectory(int descriptor) const = 0;

    /// Reads the folder's next records into the buffer in the kernel's dirent64 layout ("." and ".."
    /// included): the number of bytes filled, 0 at the end, or the errno value negated.
    virtual long readEntries(int descriptor, char* buffer, std::size_t size) const = 0;

    /// The status of `name` inside the open folder `directory` (or of a path with `noParent`): 0 or an errno.
    /// On success every field of `status` is written, so that one status can serve entry after entry.
    virtual int statEntry(int directory, const char* name, EntryStatus& status) const = 0;

    /// The status of an open descriptor itself, every field written as by `statEntry`: 0 or an errno.
    virtual int statDescriptor(int descriptor, EntryStatus& status) const = 0;

    /// Reads at most `limit` bytes of a small regular file inside an open folder into `contents`:
    /// 0 or an errno. A longer file is cut at the limit.
    virtual int readSmallFile(int directory, const char* name, std::size_t limit, std::string& contents) const = 0;
};

/// The lister that makes the real calls: openat, getdents64, statx.
std::shared_ptr<const DirectoryLister> systemDirectoryLister();

/// One record of a dirent64 buffer.
struct DirentRecord {
    /// The raw name (never empty for a sound record); its terminating zero follows it in the buffer.
    std::string_view name;
    /// DT_* value of the record; DT_UNKNOWN (0) when the file system does not fill it.
    std::uint8_t type = 0;
};

/// Walks the records of a dirent64 buffer without copying. A record whose length is impossible ends
/// the walk and is reported as damaged, because the next record can no longer be found.
class DirentCursor {
public:
    DirentCursor(const char* buffer, std::size_t length) : buffer_(buffer), length_(length) {}

    enum class Step { record, damaged, end };
    /// Advances to the next record. `damaged` is answered once for a record whose length or name is
    /// not sound; after a bad length the walk ends.
    Step next(DirentRecord& record);

private:
    const char* buffer_;
    std::size_t length_;
    std::size_t offset_ = 0;
};

/// Appends one record in dirent64 layout to a buffer, for listers that make records themselves (tests).
/// Answers the bytes written, or 0 when the record does not fit in `space`.
std::size_t writeDirent(char* buffer, std::size_t space, std::string_view name, std::uint8_t type = 0,
                        std::uint64_t inode = 1);

}  // namespace sablemere
