#pragma once
// A finished tree with every way a size can go unread, made by the tree builder as a scan makes it:
//
//   /test                  at least 6 MB
//     deep/                at least 4 MB: a folder two levels down could not be listed
//       inner/             at least 3 MB
//         data.bin         3 MB
//         locked/          listing refused, nothing read
//       notes.txt          1 MB
//     whole.bin            2 MB, exact
//     closed/              listing refused, nothing read
//     nox/                 listed, but without search permission no entry could be measured
//       child              no size: the file system refused to tell it
#include <cerrno>
#include <memory>

#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere::testing {

struct UnreadSizesTree {
    static constexpr std::int64_t MB = 1'000'000;
    std::shared_ptr<const ScanTree> tree;
    NodeID deep, inner, data, locked, notes, whole, closed, nox, child;

    UnreadSizesTree() {
        TreeBuilder builder("test", NodeKind::directory, std::nullopt);
        const auto add = [&](NodeID parent, const char* name, NodeKind kind, std::optional<std::int64_t> bytes) {
            return builder.append(parent, name, kind, bytes, bytes, std::nullopt, std::nullopt, std::nullopt, false);
        };
        const auto refuse = [&](NodeID node) {
            builder.markContentsUnread(node);
            builder.recordIssue(node, IssueKind::permissionDenied, EACCES, "Permission denied");
        };
        deep = add(NodeID::root, "deep", NodeKind::directory, std::nullopt);
        inner = add(deep, "inner", NodeKind::directory, std::nullopt);
        data = add(inner, "data.bin", NodeKind::file, 3 * MB);
        locked = add(inner, "locked", NodeKind::directory, std::nullopt);
        refuse(locked);
        notes = add(deep, "notes.txt", NodeKind::file, MB);
        whole = add(NodeID::root, "whole.bin", NodeKind::file, 2 * MB);
        closed = add(NodeID::root, "closed", NodeKind::directory, std::nullopt);
        refuse(closed);
        nox = add(NodeID::root, "nox", NodeKind::directory, std::nullopt);
        // What the scanner appends for an entry it listed but could not measure.
        child = add(nox, "child", NodeKind::other, std::nullopt);
        builder.recordIssue(child, IssueKind::permissionDenied, EACCES, "Permission denied");
        tree = builder.finish(FileURL::directory("/test"), ScanCoverage::whole(), true);
    }
};

}  // namespace sablemere::testing
