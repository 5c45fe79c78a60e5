#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/MountInfo.hpp"
#include "SablemereCore/Scan/ScanScope.hpp"

namespace sablemere {

/// Why a chosen place cannot be scanned. It carries no text: the application words each case.
struct ScopeError {
    enum class Kind {
        /// On a file system that is not local, or whose type is a network type.
        networkVolume,
        /// On a virtual file system (/proc, /sys, FUSE...).
        virtualFileSystem,
        /// No mount information could be read for the place (it does not exist, for one).
        unreachable,
        /// The startup disk's data volume exists but was not identified with certainty.
        macDataVolumeNotFound,
    };

    Kind kind = Kind::unreachable;
    /// The refused type, for the first two kinds.
    std::string fileSystemType;

    static ScopeError networkVolume(std::string type) { return {Kind::networkVolume, std::move(type)}; }
    static ScopeError virtualFileSystem(std::string type) { return {Kind::virtualFileSystem, std::move(type)}; }
    static ScopeError unreachable() { return {Kind::unreachable, {}}; }
    static ScopeError macDataVolumeNotFound() { return {Kind::macDataVolumeNotFound, {}}; }

    friend bool operator==(const ScopeError&, const ScopeError&) = default;
};

/// Finds the file system of a path; callers pass `MountInfo::forPath` except in tests.
using MountLookup = std::function<std::optional<MountInfo>(std::string_view path)>;

/// Tells what a chosen place is, refuses what cannot be scanned, and gives every path the one form in
/// which it is stored and compared across scans, snapshots and settings.
class ScopeResolver {
public:
    ScopeResolver() = delete;

    /// The data volume of a startup disk that keeps its user data apart. Linux has none; paths of that
    /// form still fold into their short form so that stored paths from such disks compare equal.
    static constexpr std::string_view dataVolumePath = "/System/Volumes/Data";
    static constexpr std::string_view firmlinkFile = "/usr/share/firmlinks";

    static const std::vector<std::string_view>& networkFileSystemTypes();
    static const std::vector<std::string_view>& virtualFileSystemTypes();
    static bool isNetworkFileSystemType(std::string_view type);
    /// In the virtual list, or beginning with "fuse" unless the network list names it ("fuse.sshfs").
    static bool isVirtualFileSystemType(std::string_view type);

    /// Used when the firmlink file cannot be read or names no target.
    static const std::vector<std::string>& builtInFirmlinkTargets();
    /// The data-volume folders joined into the root folder: read once per process.
    static const std::vector<std::string>& firmlinkTargets();
    /// The targets a firmlink file names, or the built-in list.
    static std::vector<std::string> firmlinkTargets(const std::filesystem::path& file);
    /// The last non-empty tab-separated field of each non-empty line; empty when there is none.
    static std::vector<std::string> parseFirmlinkTargets(std::string_view text);

    static Expected<ScanScope, ScopeError> resolve(const FileURL& chosen);
    static Expected<ScanScope, ScopeError> resolve(const FileURL& chosen, const MountLookup& lookup);

    /// The data-volume form of a firmlinked path folded into its short form; other paths unchanged.
    static std::string canonicalPath(std::string_view path);
    static std::string canonicalPath(std::string_view path, const std::vector<std::string>& targets);
};

}  // namespace sablemere
