#pragma once
// Small trees for the bucket and content map tests, made by the real tree builder so that sizes,
// child order and flags are what a scan would give.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere::fixture {

class FixtureTree {
public:
    explicit FixtureTree(std::string_view rootName = "scan", NodeKind rootKind = NodeKind::directory)
        : builder_(rootName, rootKind, std::nullopt) {}

    NodeID folder(NodeID parent, std::string_view name, std::int64_t ownBytes = 0,
                  NodeKind kind = NodeKind::directory) {
        const NodeID node = builder_.append(parent, name, kind, std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, false);
        if (ownBytes != 0)
            builder_.addSizes(node, ownBytes, ownBytes, false);
        return node;
    }
    NodeID package(NodeID parent, std::string_view name) {
        return folder(parent, name, 0, NodeKind::package);
    }
    NodeID file(NodeID parent, std::string_view name, std::int64_t bytes, NodeKind kind = NodeKind::file) {
        return builder_.append(parent, name, kind, bytes, bytes, std::nullopt, std::nullopt, std::nullopt,
                               false);
    }
    void addOwnBytes(NodeID node, std::int64_t bytes) { builder_.addSizes(node, bytes, bytes, false); }

    /// The rows so far, as a scan's tree builder holds them before it finishes.
    const TreeBuilder& builder() const { return builder_; }

    std::shared_ptr<const ScanTree> finish(std::shared_ptr<const RestBuckets> rests = nullptr) {
        return builder_.finish(FileURL::directory("/scan"), ScanCoverage::whole(), false, std::move(rests));
    }

private:
    TreeBuilder builder_;
};

} // namespace sablemere::fixture
