/*
 * Decides whether a chosen place can be scanned and as what, and folds data-volume paths into
 * their short form. Resolving takes the real path, looks up its mount, refuses virtual and network
 * types, then sorts the rest into folder, ordinary volume or startup disk, the last only after
 * several mounts agree. Path folding is separate from this and relies on a target list taken from
 * the firmlink file or, failing that, from the built-in names. The state kept between calls is a
 * set of function-local statics, each filled on first use and constant afterwards.
 */
#include "SablemereCore/Scan/ScopeResolver.hpp"

#include <algorithm>

#include "SablemereCore/Platform/AtomicFile.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

namespace {

bool contains(const std::vector<std::string_view>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A firmlink file is a short list of folders; anything larger is not one.
constexpr std::size_t maximumFirmlinkFileBytes = 1024 * 1024;

}  // namespace

const std::vector<std::string_view>& ScopeResolver::networkFileSystemTypes() {
    static const std::vector<std::string_view> types{
        "smbfs", "nfs", "afpfs", "webdav", "ftp", "cifs",
        // The Linux names of network file systems.
        "nfs4", "smb3", "fuse.sshfs", "9p", "ceph", "glusterfs", "afs", "lustre",
    };
    return types;
}

const std::vector<std::string_view>& ScopeResolver::virtualFileSystemTypes() {
    static const std::vector<std::string_view> types{
        "devfs", "autofs", "fdesc", "nullfs", "bindfs", "cddafs", "osxfuse", "macfuse",
        // The Linux kernel's own views, which hold no user data and may never end (/proc).
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs", "configfs",
        "pstore", "bpf", "mqueue", "hugetlbfs", "binfmt_misc", "efivarfs", "nsfs", "fusectl", "rpc_pipefs",
    };
    return types;
}

bool ScopeResolver::isNetworkFileSystemType(std::string_view type) {
    return contains(networkFileSystemTypes(), type);
}

bool ScopeResolver::isVirtualFileSystemType(std::string_view type) {
    // The virtual list is asked first, so a type named in both lists would count as virtual.
    // "fuse.sshfs" falls through to the prefix test and comes out false, while an unlisted
    // "fuse.x" comes out true.
    if (contains(virtualFileSystemTypes(), type)) return true;
    // A FUSE file system that the network list names is a network share, and is refused as one.
    return type.starts_with("fuse") && !isNetworkFileSystemType(type);
}

const std::vector<std::string>& ScopeResolver::builtInFirmlinkTargets() {
    static const std::vector<std::string> targets{
        "Applications", "Library", "Users", "Volumes", "cores", "opt", "private", "usr/local", "System/Library/Caches",
    };
    return targets;
}

std::vector<std::string> ScopeResolver::parseFirmlinkTargets(std::string_view text) {
    std::vector<std::string> targets;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::string_view last;
        std::size_t fieldStart = 0;
        // The bound includes line.size() so that a trailing tab, which leaves an empty last field,
        // still ends the loop normally. "/Users\tUsers\t" yields "Users", since empty fields never
        // replace the last one found.
        while (fieldStart <= line.size()) {
            std::size_t fieldEnd = line.find('\t', fieldStart);
            if (fieldEnd == std::string_view::npos) fieldEnd = line.size();
            if (fieldEnd > fieldStart) last = line.substr(fieldStart, fieldEnd - fieldStart);
            fieldStart = fieldEnd + 1;
        }
        // The entry must own its text: `last` is only a view into the caller's buffer.
        if (!last.empty()) targets.emplace_back(last);
    }
    return targets;
}

std::vector<std::string> ScopeResolver::firmlinkTargets(const std::filesystem::path& file) {
    const auto bytes = readFile(file, maximumFirmlinkFileBytes);
    if (!bytes) return builtInFirmlinkTargets();
    auto targets = parseFirmlinkTargets(decodeUTF8(*bytes));
    if (targets.empty()) return builtInFirmlinkTargets();
    return targets;
}

const std::vector<std::string>& ScopeResolver::firmlinkTargets() {
    // Later changes to the file go unseen until the process restarts, so every path folded in one
    // run uses the same targets.
    static const std::vector<std::string> targets = firmlinkTargets(std::filesystem::path(firmlinkFile));
    return targets;
}

std::string ScopeResolver::canonicalPath(std::string_view path) { return canonicalPath(path, firmlinkTargets()); }

std::string ScopeResolver::canonicalPath(std::string_view path, const std::vector<std::string>& targets) {
    if (path == dataVolumePath) return "/";
    // The length test must come before the index, which would otherwise read past the end. The
    // slash test keeps "/System/Volumes/Database" from passing as a path inside the data volume.
    if (!path.starts_with(dataVolumePath) || path.size() <= dataVolumePath.size() ||
        path[dataVolumePath.size()] != '/') {
        return std::string(path);
    }
    const std::string_view rest = path.substr(dataVolumePath.size() + 1);
    for (const auto& target : targets) {
        // A target matches whole path components only: "Users/x" matches "Users" and becomes
        // "/Users/x", but "Users2" does not.
        if (rest == target ||
            (rest.size() > target.size() && rest.starts_with(target) && rest[target.size()] == '/')) {
            std::string shortForm;
            shortForm.reserve(rest.size() + 1);
            shortForm.push_back('/');
            shortForm.append(rest);
            return shortForm;
        }
    }
    return std::string(path);
}

Expected<ScanScope, ScopeError> ScopeResolver::resolve(const FileURL& chosen) {
    return resolve(chosen, [](std::string_view path) { return MountInfo::of(path); });
}

Expected<ScanScope, ScopeError> ScopeResolver::resolve(const FileURL& chosen, const MountLookup& lookup) {
    const std::string given = chosen.fileSystemPath();
    // When no real path can be had, the path is only tidied as text, and the mount lookup decides
    // whether it is reachable.
    const std::string resolved = chosen.realPath().value_or(standardizedPath(given));

    const auto mount = lookup(resolved);
    if (!mount) return Unexpected{ScopeError::unreachable()};
    // A virtual file system is refused before the local flag is looked at.
    if (isVirtualFileSystemType(mount->fileSystemType)) {
        return Unexpected{ScopeError::virtualFileSystem(mount->fileSystemType)};
    }
    // Either sign is enough: a listed network type is refused even if its mount claims to be
    // local.
    if (!mount->isLocal || isNetworkFileSystemType(mount->fileSystemType)) {
        return Unexpected{ScopeError::networkVolume(mount->fileSystemType)};
    }
    if (resolved != mount->mountPoint) return ScanScope{chosen, chosen, SourceKind::folder, *mount};
    if (mount->mountPoint != "/" && mount->mountPoint != dataVolumePath) {
        return ScanScope{chosen, chosen, SourceKind::volume, *mount};
    }

    // The root of the startup disk, or its data volume.
    const auto data = lookup(dataVolumePath);
    // Comparing the mount point rules out an answer for a file system that merely contains this
    // path.
    const bool dataVolumeExists = data && data->mountPoint == dataVolumePath;
    if (!dataVolumeExists && mount->mountPoint == "/") {
        // A startup disk without a separate data volume (every Linux system) is an ordinary volume.
        return ScanScope{chosen, chosen, SourceKind::volume, *mount};
    }
    if (!dataVolumeExists || data->fileSystemType != "apfs") return Unexpected{ScopeError::macDataVolumeNotFound()};
    const auto system = lookup("/");
    if (!system || system->mountPoint != "/") return Unexpected{ScopeError::macDataVolumeNotFound()};
    // Equal identifiers would mean that the root and the data volume are one file system, not a
    // separated pair.
    if (system->fileSystemID == data->fileSystemID) return Unexpected{ScopeError::macDataVolumeNotFound()};
    const auto users = lookup("/Users");
    if (!users || users->fileSystemID != data->fileSystemID) return Unexpected{ScopeError::macDataVolumeNotFound()};
    // Whether "/" or the data volume was chosen, reading starts at the data volume and the scope
    // carries its mount.
    return ScanScope{chosen, FileURL::directory(std::string(dataVolumePath)), SourceKind::macData, *data};
}

}  // namespace sablemere
