#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// The state of one path as a status call that follows symbolic links reports it.
struct FileStatus {
    /// 0 when the call succeeded, else its errno; then the other fields are 0.
    int error = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t size = 0;
    bool isDirectory = false;

    friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

/// The file-system calls of the owner-index cache, behind an interface so that tests can refuse a path
/// (tests run as root, which no permission stops) and count what a refresh touched.
/// Every call may run on several threads at once; failures come back as errno values.
class FileProbe {
public:
    virtual ~FileProbe() = default;

    /// fstatat relative to the working folder, following links.
    virtual FileStatus status(const std::string& path) const = 0;
    /// Whether the entry itself (not what a link points to) is a folder.
    virtual bool isRealDirectory(const std::string& path) const = 0;
    /// Whether open for reading succeeds; the descriptor is closed at once. Only regular files and folders
    /// are opened at all.
    virtual bool canOpen(const std::string& path) const = 0;
    /// The names in a folder, "." and ".." left out, in no particular order.
    virtual Expected<std::vector<std::string>, int> list(const std::string& path) const = 0;
    /// The whole file; EFBIG when it holds more than `maxBytes`. An entry that is neither a regular file nor a
    /// folder (a FIFO, a socket, a device) is never opened: ENODEV, and a log line.
    virtual Expected<std::string, int> read(const std::string& path, std::size_t maxBytes) const = 0;
};

std::shared_ptr<const FileProbe> systemFileProbe();

}  // namespace sablemere
