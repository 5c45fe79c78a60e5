#pragma once
// One small tree with an item of every kind and state that the item texts, cells and menus tell apart,
// rooted at a given home folder and never read from disk.
#include <memory>
#include <string>
#include <string_view>

#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere::testing {

/// A name that Qt would read as markup and as a mnemonic: every view must show it literally.
inline constexpr std::string_view hostileName = "<img src=/etc/hostname> A&B";

struct ItemFixtureTree {
    std::shared_ptr<const ScanTree> tree;
    std::string home;

    NodeID documents, report, privateFolder, package, link, alias, mount, locked, app, appCache, hostile, socket,
        scanning, unknownSize;

    /// `coverage` limits the scan to some folders, as a scan of chosen folders does.
    explicit ItemFixtureTree(std::string homePath, ScanCoverage coverage = ScanCoverage::whole())
        : home(std::move(homePath)) {
        TreeBuilder b(home == "/" ? "/" : home.substr(home.rfind('/') + 1), NodeKind::directory, 100);
        const auto add = [&](NodeID parent, std::string_view name, NodeKind kind, std::int64_t bytes = 0) {
            return b.append(parent, name, kind, bytes, bytes, std::nullopt, std::nullopt, std::nullopt, false);
        };
        documents = add(NodeID::root, "Documents", NodeKind::directory);
        report = add(documents, "report.txt", NodeKind::file, 12'345);
        // Refused by the system's own protection (EPERM), inside a user folder.
        privateFolder = add(documents, "Private", NodeKind::directory);
        b.markContentsUnread(privateFolder);
        b.recordIssue(privateFolder, IssueKind::permissionDenied, 1, "Operation not permitted");
        package = add(NodeID::root, "Library.bundle", NodeKind::package);
        add(package, "contents.bin", NodeKind::file, 4'000'000);
        link = add(NodeID::root, "shortcut", NodeKind::symlink, 40);
        alias = add(NodeID::root, "old alias", NodeKind::alias, 900);
        mount = add(NodeID::root, "usb", NodeKind::mountPoint);
        // Refused by its file permissions (EACCES).
        locked = add(NodeID::root, "locked", NodeKind::directory);
        b.markContentsUnread(locked);
        b.recordIssue(locked, IssueKind::permissionDenied, 13, "Permission denied");
        const NodeID var = add(NodeID::root, ".var", NodeKind::directory);
        const NodeID apps = add(var, "app", NodeKind::directory);
        app = add(apps, "org.example.Maps", NodeKind::directory);
        appCache = add(app, "cache", NodeKind::directory);
        add(appCache, "tiles.db", NodeKind::file, 2'500'000);
        hostile = add(NodeID::root, hostileName, NodeKind::file, 1'500);
        socket = add(NodeID::root, "daemon.sock", NodeKind::other);
        scanning = add(NodeID::root, "Downloads", NodeKind::directory);
        b.markStillScanning(scanning);
        unknownSize = b.append(NodeID::root, "sparse.img", NodeKind::file, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, false);
        tree = b.finish(FileURL::directory(home), std::move(coverage), true);
    }
};

}  // namespace sablemere::testing
