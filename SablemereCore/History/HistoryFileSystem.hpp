#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/PlatformError.hpp"

namespace sablemere {

/// The file work of the history store, behind one seam so that tests can make any step fail (root ignores
/// permissions, so a read-only folder proves nothing there). Every method makes the real call; a test
/// overrides the ones it wants to break. Writes and deletions inside a source folder never leave the store
/// folder: they open it once and work relative to its descriptor, never following a symbolic link, so a
/// source folder that is a link fails them (ENOTDIR).
class HistoryFileSystem {
public:
    /// What identifies one version of a file, to notice that another process replaced it.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedNanoseconds = 0;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };

    struct ItemStatus {
        bool isDirectory = false;
        bool isRegularFile = false;
        FileIdentity identity;
    };

    /// An advisory lock on a folder, held until destroyed. An empty lock holds nothing.
    class Lock {
    public:
        Lock() = default;
        explicit Lock(int descriptor) : descriptor_(descriptor) {}
        Lock(Lock&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
        Lock& operator=(Lock&& other) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock();

    private:
        int descriptor_ = -1;
    };

    /// A file opened for reading in parts. What it reads is the version it opened, whatever takes its name
    /// meanwhile; one changed in place shows in `identityNow`.
    class OpenedFile {
    public:
        virtual ~OpenedFile() = default;
        /// The version opened, as it stood when opened.
        virtual const FileIdentity& identity() const = 0;
        /// What identifies it now.
        virtual Expected<FileIdentity, PlatformError> identityNow() const = 0;
        /// Reads `into.size()` bytes from `offset` on; a file that ends first is an error too.
        virtual Expected<void, PlatformError> readAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
    };

    virtual ~HistoryFileSystem() = default;

    /// Creates the folder and its missing parents; an existing folder is no error.
    virtual Expected<void, PlatformError> createDirectories(const std::filesystem::path& folder) const;
    virtual Expected<void, PlatformError> writeFileAtomically(const std::filesystem::path& file,
                                                              std::string_view bytes) const;
    virtual Expected<std::string, PlatformError> readFile(const std::filesystem::path& file,
                                                          std::size_t maxBytes) const;
    /// Opens a regular file to read it in parts, without waiting for a FIFO's writer: a folder is refused
    /// (EISDIR), as is anything else that is no regular file (EINVAL).
    virtual Expected<std::unique_ptr<OpenedFile>, PlatformError> openFile(const std::filesystem::path& file) const;
    /// Appends the line and a line feed to `file` in the folder `folder` of the store folder, on a fresh line
    /// when the file ends in a torn one. A link in the file's place is refused (ELOOP), as is anything but a
    /// regular file (EINVAL).
    virtual Expected<void, PlatformError> appendLine(const std::filesystem::path& store, std::string_view folder,
                                                     std::string_view file, std::string_view line) const;
    /// Renames within one file system, failing when `to` exists.
    virtual Expected<void, PlatformError> moveWithoutReplacing(const std::filesystem::path& from,
                                                               const std::filesystem::path& to) const;
    /// Makes the folder `folder` of the store folder; one that exists already is no error, unless it is no
    /// real folder.
    virtual Expected<void, PlatformError> createSourceFolder(const std::filesystem::path& store,
                                                             std::string_view folder) const;
    /// Writes `file` in the folder `folder` of the store folder atomically.
    virtual Expected<void, PlatformError> writeSourceFile(const std::filesystem::path& store, std::string_view folder,
                                                          std::string_view file, std::string_view bytes) const;
    /// Renames `from` over `to` in the folder `folder` of the store folder, then makes the entry durable.
    virtual Expected<void, PlatformError> replaceSourceFile(const std::filesystem::path& store,
                                                            std::string_view folder, std::string_view from,
                                                            std::string_view to) const;
    /// The names inside a folder ("." and ".." left out), in the order the file system gives them; none
    /// when the folder cannot be listed.
    virtual std::optional<std::vector<std::string>> listNames(const std::filesystem::path& folder) const;
    /// The item itself, a symbolic link not followed; none when it cannot be examined.
    virtual std::optional<ItemStatus> status(const std::filesystem::path& item) const;
    /// Deletes `file` inside the folder `folder` of the store folder (the store folder itself when `folder` is
    /// empty).
    virtual Expected<void, PlatformError> removeFile(const std::filesystem::path& store, std::string_view folder,
                                                     std::string_view file) const;
    /// Deletes the folder `folder` of the store folder with everything in it; links inside are removed,
    /// never followed.
    virtual Expected<void, PlatformError> removeFolder(const std::filesystem::path& store,
                                                       std::string_view folder) const;
    /// Waits for the exclusive advisory lock of an existing folder.
    virtual Expected<Lock, PlatformError> lockFolder(const std::filesystem::path& folder) const;
};

}  // namespace sablemere
