/*
 * Turns one folder on disk into a list of entries, keeping the slow work for the items that need
 * it. `entries` reads all names through one open descriptor and only then looks up each item
 * relative to that descriptor. An item then takes one of four ways out: another mount, anything
 * that is not a folder, a subfolder the caller already holds, or a subfolder measured by a scanner
 * run. Only the last way costs a scan, so the order of these checks also decides how long a
 * listing takes. The constructor fills in the services beforehand, and the listing and its scans
 * share them.
 */
#include "SablemereCore/History/FolderListing.hpp"

#include <cerrno>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

#include "SablemereCore/Maps/ContentClassifier.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/DirectoryHandle.hpp"
#include "SablemereCore/Scan/HomeFolders.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {
namespace {

// A ".hidden" file longer than this is read only this far (as the scanner does).
constexpr std::size_t hiddenFileLimit = 1 << 20;

// An absent time stays absent; it must not turn into the first second of 1970.
std::optional<Date> dateFromUnix(std::optional<std::int64_t> seconds) {
    if (!seconds) return std::nullopt;
    return Date::fromUnixSeconds(static_cast<double>(*seconds));
}

// The names in a folder's ".hidden" file, one per line, as the file managers write them.
std::unordered_set<std::string> hiddenNames(std::string_view contents) {
    // The contents "a\r\n\nb" give "a" and "b": the carriage return is cut off, the empty line is
    // skipped, and the last line counts without a line end.
    std::unordered_set<std::string> names;
    while (!contents.empty()) {
        const auto end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) names.emplace(line);
        // `npos + 1` wraps to 0, so without this break the last line would be read again forever.
        if (end == std::string_view::npos) break;
        contents.remove_prefix(end + 1);
    }
    return names;
}

// Adds a slash only where one is missing: "/" and "home" give "/home", "/srv" and "home" give
// "/srv/home".
std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// The raw names of the folder's items, "." and ".." left out. A record the kernel handed back damaged has
// no name to stat, so it yields no entry, like any other item whose attributes cannot be read.
Expected<std::vector<std::string>, int> readNames(const DirectoryLister& lister, int descriptor) {
    // Left uninitialised on purpose: the cursor is only given the `n` bytes that a read has
    // filled.
    const auto buffer = std::make_unique_for_overwrite<char[]>(FileScanner::listingBufferSize);
    std::vector<std::string> names;
    for (;;) {
        const long n = lister.readEntries(descriptor, buffer.get(), FileScanner::listingBufferSize);
        // One read may return only part of a large folder, so reading goes on until 0 marks the
        // end. A negative result is a negated errno, and it discards the names gathered so far: a
        // partial list is never returned as a whole one.
        if (n == 0) return names;
        if (n < 0) return Unexpected{static_cast<int>(-n)};
        DirentCursor cursor(buffer.get(), static_cast<std::size_t>(n));
        DirentRecord record;
        for (auto step = cursor.next(record); step != DirentCursor::Step::end; step = cursor.next(record)) {
            if (step != DirentCursor::Step::record) continue;
            if (record.name == "." || record.name == "..") continue;
            // Copied into a string of its own, because the next read overwrites the buffer.
            names.emplace_back(record.name);
        }
    }
}

}  // namespace

FolderListing::FolderListing(FileScanner::Services services, std::optional<Calendar> calendar)
    : services_(std::move(services)), calendar_(calendar ? std::move(*calendar) : Calendar::current()) {
    // `entries` uses the lister and the home folder check without testing them, so both must be
    // set once the constructor is done.
    if (!services_.lister) services_.lister = systemDirectoryLister();
    if (!services_.isHomeFolder) {
        services_.isHomeFolder = [](std::string_view path, std::optional<std::string_view> volumeRoot) {
            return HomeFolders::isHomeFolder(path, volumeRoot);
        };
    }
}

Expected<std::vector<LiveEntry>, PlatformError> FolderListing::entries(const FileURL& folder,
                                                                       const std::unordered_set<std::string>& known,
                                                                       const ScanTree* tree,
                                                                       std::optional<NodeID> node) const {
    const DirectoryLister& lister = *services_.lister;
    const std::string folderPath = folder.fileSystemPath();

    // The lister reports failure as a negated errno, hence the sign change in the message below.
    const int descriptor = lister.openDirectory(DirectoryLister::noParent, folder.diskPath().c_str());
    if (descriptor < 0) return Unexpected{platformErrorFromErrno(-descriptor, "Listing the folder " + folderPath)};
    const DirectoryHandle handle(lister, descriptor);
    auto names = readNames(lister, descriptor);
    if (!names) return Unexpected{platformErrorFromErrno(names.error(), "Listing the folder " + folderPath)};

    EntryStatus own;
    // 0 stands for an unknown mount. If the folder's own status cannot be read the listing still
    // goes on, but the mount ids are then not compared.
    const std::uint64_t folderMount = lister.statDescriptor(descriptor, own) == 0 ? own.mountID : 0;
    std::unordered_set<std::string> hidden;
    // A missing or unreadable ".hidden" file is no error: the set stays empty and hides nothing.
    if (std::string contents; lister.readSmallFile(descriptor, ".hidden", hiddenFileLimit, contents) == 0) {
        hidden = hiddenNames(contents);
    }
    std::optional<bool> isHomeFolder;
    // Asked at most once per listing, and only when an item named "Library" turns up that
    // ".hidden" does not name already.
    auto listedFolderIsHome = [&] {
        if (!isHomeFolder) isHomeFolder = services_.isHomeFolder(folderPath, std::nullopt);
        return *isHomeFolder;
    };

    // The children of the same folder in the tree on screen, by name; the first in child order wins when
    // two are stored alike (trees of old snapshots may hold invalid bytes replaced).
    std::unordered_map<std::string, NodeID> treeChildren;
    if (tree && node) {
        for (const NodeID child : tree->children(*node)) treeChildren.try_emplace(std::string(tree->name(child)), child);
    }

    std::vector<LiveEntry> result;
    result.reserve(names->size());
    for (const std::string& rawName : *names) {
        EntryStatus status;
        // An item deleted after the names were read ends here too, and the listing goes on without
        // it.
        if (lister.statEntry(descriptor, rawName.c_str(), status) != 0) continue;

        LiveEntry entry;
        // Two forms of the name are in use: the raw bytes for system calls and for ".hidden", the
        // stored form for the tree, `known` and the result. Mixing them up would miss names whose
        // two forms differ.
        entry.name = storedForm(rawName);
        std::optional<Date> treeDate;
        if (const auto found = treeChildren.find(entry.name); found != treeChildren.end()) {
            treeDate = tree->modified(found->second);
        }
        // The tree's date wins over the disk's; the disk's is used when the tree lacks the child
        // or has no date for it.
        const std::optional<Date> chosenModified = treeDate ? treeDate : dateFromUnix(status.modifiedUnixSeconds);
        const bool isHidden = hidden.contains(rawName) || (entry.name == "Library" && listedFolderIsHome());

        if (status.type == EntryType::directory) {
            // Bind mounts share the device, so the mount id and the mount-root mark decide, as in a scan.
            const bool otherMount = status.isMountRoot || status.isAutomountTrigger ||
                                    (folderMount != 0 && status.mountID != 0 && status.mountID != folderMount);
            // Tested before `known`, so a held subfolder that has since become a mount point is
            // reported as one. It gets no sizes and is not scanned.
            if (otherMount) {
                entry.kind = NodeKind::mountPoint;
                entry.modified = chosenModified;
                result.push_back(std::move(entry));
                continue;
            }
        }
        if (status.type != EntryType::directory) {
            // Linux has no alias files.
            entry.kind = status.type == EntryType::symlink   ? NodeKind::symlink
                         : status.type == EntryType::regular ? NodeKind::file
                                                             : NodeKind::other;
            // Sizes the system did not report count as 0.
            entry.allocated = status.allocatedBytes.value_or(0);
            entry.logical = status.logicalBytes.value_or(0);
            entry.modified = chosenModified;
            entry.created = dateFromUnix(status.createdUnixSeconds);
            entry.hidden = isHidden;
            result.push_back(std::move(entry));
            continue;
        }

        // A folder is told from a package by the extension of its name alone, before any scan.
        entry.kind = hasPackageExtension(entry.name) ? NodeKind::package : NodeKind::directory;
        if (known.contains(entry.name)) {
            // The caller holds this one already: no measuring, only that it is there.
            entry.modified = chosenModified;
            result.push_back(std::move(entry));
            continue;
        }

        const auto scanner = FileScanner::make(FileURL::directory(joined(folderPath, entry.name)),
                                               ScanCoverage::defaultCoverage(), ScanWorkers::adaptive(), false,
                                               ScanPriority::userInitiated, services_);
        const ScanOutcome outcome = scanner->run();
        if (!outcome.tree) continue;
        const ScanTree& measured = *outcome.tree;
        std::shared_ptr<const ContentMap> content = outcome.content;
        // The rests need a content map, so one is built from the tree when the scan did not
        // deliver it.
        if (!content) content = std::make_shared<const ContentMap>(measured, ContentMap::kDefaultThreshold);
        const NodeID root = NodeID::root;
        // The span takes the address of the local `root`: one starting node, matched by a list
        // holding one empty vector.
        RestBuckets rests(measured, *content, std::span<const NodeID>(&root, 1), std::vector<std::vector<NodeID>>(1),
                          outcome.finishedAt, calendar_);

        entry.allocated = measured.allocated(root);
        entry.logical = measured.logical(root);
        entry.created = measured.created(root);
        entry.oldestItem = measured.oldest(root);
        entry.flags = measured.flags(root);
        entry.hidden = measured.isHiddenFromFinder(root).value_or(false);
        // Falls back to the date the scan found for its root, not to the earlier status of the
        // item.
        entry.modified = treeDate ? treeDate : measured.modified(root);
        entry.rests = std::move(rests);
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace sablemere
