#pragma once
// Trees written as relative paths for the owner tests, made through the tree builder.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Owners/PlaceOwner.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere::ownertest {

/// A tree rooted at `root`. Entries are paths below it: a trailing "/" marks a folder (the bytes are its
/// own, such as the rest of a folder whose small items have no rows), anything else is a file of the
/// given bytes; missing parent folders are added on the way.
class PathTree {
public:
    PathTree(std::string root, const std::vector<std::pair<std::string, std::int64_t>>& entries, bool withRests = false) {
        const std::string rootName = root == "/" ? "/" : root.substr(root.rfind('/') + 1);
        TreeBuilder builder(rootName, NodeKind::directory, std::nullopt);
        nodes_[""] = NodeID::root;
        for (const auto& [entry, bytes] : entries) {
            const bool isFolder = entry.ends_with('/');
            const std::string path = isFolder ? entry.substr(0, entry.size() - 1) : entry;
            std::size_t start = 0;
            while (true) {
                const std::size_t slash = path.find('/', start);
                const bool last = slash == std::string::npos;
                const std::string prefix = last ? path : path.substr(0, slash);
                if (!nodes_.contains(prefix)) {
                    const std::string parent = prefix.find('/') == std::string::npos ? "" : prefix.substr(0, prefix.rfind('/'));
                    const std::string name = prefix.substr(prefix.find('/') == std::string::npos ? 0 : prefix.rfind('/') + 1);
                    const bool folder = !last || isFolder;
                    nodes_[prefix] = builder.append(nodes_.at(parent), name, folder ? NodeKind::directory : NodeKind::file,
                                                    folder ? 0 : bytes, folder ? 0 : bytes, std::nullopt, std::nullopt,
                                                    std::nullopt, false);
                }
                if (last) {
                    if (isFolder && bytes > 0) builder.addSizes(nodes_.at(prefix), bytes, bytes, false);
                    break;
                }
                start = slash + 1;
            }
        }
        tree_ = builder.finish(FileURL::directory(root), ScanCoverage::defaultCoverage(), false,
                               withRests ? std::make_shared<RestBuckets>() : nullptr);
    }

    NodeID operator[](const std::string& relativePath) const { return nodes_.at(relativePath); }
    const ScanTree& tree() const { return *tree_; }
    std::shared_ptr<const ScanTree> shared() const { return tree_; }

private:
    std::map<std::string, NodeID> nodes_;
    std::shared_ptr<const ScanTree> tree_;
};

/// Home folders /home/ann and /Users/ann, and paths as they are.
inline PlaceOwner::Environment testEnvironment() {
    return PlaceOwner::Environment{
        [](std::string_view path) { return path == "/home/ann" || path == "/Users/ann"; },
        [](std::string_view path) { return std::string(path); },
    };
}

}  // namespace sablemere::ownertest
