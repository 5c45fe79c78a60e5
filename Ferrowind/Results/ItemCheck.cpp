#include "Ferrowind/Results/ItemCheck.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScanIssue.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

std::string joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool fits(sablemere::NodeKind kind, sablemere::EntryType type) {
    using sablemere::EntryType;
    using sablemere::NodeKind;
    switch (kind) {
    case NodeKind::directory:
    case NodeKind::package:
    case NodeKind::mountPoint: return type == EntryType::directory;
    case NodeKind::file:
    case NodeKind::alias: return type == EntryType::regular;
    case NodeKind::symlink: return type == EntryType::symlink;
    case NodeKind::other: return type == EntryType::other;
    }
    return false;
}

/// The raw name in the open folder whose decoded form is `shown` and whose identifier is `fileID`.
std::optional<std::string> rawName(const sablemere::DirectoryLister& lister, int folder, std::string_view shown,
                                   std::optional<std::uint64_t> fileID) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const long filled = lister.readEntries(folder, buffer.data(), buffer.size());
        if (filled <= 0) return std::nullopt;
        sablemere::DirentCursor cursor(buffer.data(), static_cast<std::size_t>(filled));
        sablemere::DirentRecord record;
        for (auto step = cursor.next(record); step != sablemere::DirentCursor::Step::end; step = cursor.next(record)) {
            if (step != sablemere::DirentCursor::Step::record) continue;
            if (record.name == "." || record.name == ".." || sablemere::decodeUTF8(record.name) != shown) continue;
            sablemere::EntryStatus status;
            if (lister.statEntry(folder, std::string(record.name).c_str(), status) != 0) continue;
            if (fileID && status.fileID && *fileID != *status.fileID) continue;
            return std::string(record.name);
        }
    }
}

/// The path of `node` with every name that holds U+FFFD replaced by the bytes on disk that read so; none
/// when one of them cannot be found again. Trees read from snapshots written before names kept their bytes
/// hold such names in place of bytes that are not UTF-8.
std::optional<std::string> rawPath(const sablemere::ScanTree& tree, sablemere::NodeID node,
                                   const sablemere::DirectoryLister& lister) {
    std::string path = tree.rootURL().diskPath();
    const auto chain = tree.ancestors(node);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const std::string_view name = tree.name(chain[i]);
        if (name.find(replacementCharacter) == std::string_view::npos) {
            path = joined(path, sablemere::diskBytes(name));
            continue;
        }
        const int folder = lister.openDirectory(sablemere::DirectoryLister::noParent, path.c_str());
        if (folder < 0) return std::nullopt;
        auto found = rawName(lister, folder, name, tree.fileID(chain[i]));
        lister.closeDirectory(folder);
        if (!found) return std::nullopt;
        path = joined(path, *found);
    }
    return path;
}

}  // namespace

sablemere::Expected<std::string, ItemProblem> checkItem(const sablemere::ScanTree& tree, sablemere::NodeID node) {
    return checkItem(tree, node, *sablemere::systemDirectoryLister());
}

sablemere::Expected<std::string, ItemProblem> checkItem(const sablemere::ScanTree& tree, sablemere::NodeID node,
                                                        const sablemere::DirectoryLister& lister) {
    // No trailing "/": with one, a link to a folder would be followed and pass for the folder it replaced.
    // The bytes of the names on disk, which the tree's stored form keeps.
    std::string path = tree.url(node).diskPath();
    sablemere::EntryStatus status;
    int error = lister.statEntry(sablemere::DirectoryLister::noParent, path.c_str(), status);
    if (error != 0 && sablemere::issueKindFromErrno(error) == sablemere::IssueKind::notFound &&
        path.find(replacementCharacter) != std::string::npos) {
        if (auto raw = rawPath(tree, node, lister)) {
            path = std::move(*raw);
            error = lister.statEntry(sablemere::DirectoryLister::noParent, path.c_str(), status);
        }
    }
    if (error != 0) {
        auto classification = sablemere::ScanIssue::classify(error);
        if (classification.kind == sablemere::IssueKind::notFound) return sablemere::Unexpected{ItemProblem::missing()};
        return sablemere::Unexpected{ItemProblem::inaccessible(std::move(classification.message))};
    }
    const auto scannedID = tree.fileID(node);
    if (scannedID && status.fileID && *scannedID != *status.fileID) return sablemere::Unexpected{ItemProblem::changed()};
    if (!fits(tree.kind(node), status.type)) return sablemere::Unexpected{ItemProblem::changed()};
    return path;
}

}  // namespace ferrowind
