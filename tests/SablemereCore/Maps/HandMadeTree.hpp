#pragma once
// Small trees written row by row for the map tests, independent of the scanner and the tree builder.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere::handmade {

inline constexpr std::int32_t kNoDate = INT32_MIN;

struct Row {
    std::int32_t parent = -1;
    NodeKind kind = NodeKind::file;
    /// A leaf's size; for a folder its own bytes, to which `makeTree` adds its children's totals.
    std::int64_t bytes = 0;
    std::string name;
    std::int32_t modified = kNoDate;
    std::int32_t created = kNoDate;
    /// 1: hidden itself, 2: hidden from the file manager.
    std::uint8_t hidden = 0;
    /// Defaults to the allocated size.
    std::int64_t logical = -1;
    NodeFlags flags{};
};

inline Row folder(std::int32_t parent, std::string name, std::int64_t ownBytes = 0) {
    return Row{.parent = parent, .kind = NodeKind::directory, .bytes = ownBytes, .name = std::move(name)};
}
inline Row file(std::int32_t parent, std::string name, std::int64_t bytes) {
    return Row{.parent = parent, .kind = NodeKind::file, .bytes = bytes, .name = std::move(name)};
}

/// Rows must list parents before children. Folder sizes become their own bytes plus their children's
/// (held at the largest value); children are ordered by size descending, then name, then row.
inline std::shared_ptr<const ScanTree> makeTree(const std::vector<Row>& rows, bool withDetails = true,
                                                std::shared_ptr<const RestBuckets> rests = nullptr,
                                                ScanCoverage coverage = ScanCoverage::whole()) {
    ScanTree::Columns c;
    c.rootURL = FileURL::directory("/test");
    c.coverage = std::move(coverage);
    c.rests = std::move(rests);
    const std::size_t n = rows.size();
    for (const Row& row : rows) {
        c.names.append(row.name);
        c.parents.push_back(row.parent);
        c.kinds.push_back(row.kind);
        c.nodeFlags.push_back(row.flags);
        c.allocated.push_back(row.bytes);
        c.logical.push_back(row.logical < 0 ? row.bytes : row.logical);
        c.fileIDs.push_back(0);
        if (withDetails) {
            c.modifiedSeconds.push_back(row.modified);
            c.createdSeconds.push_back(row.created);
            c.oldestSeconds.push_back(row.created);
            c.finderHidden.push_back(row.hidden);
        }
    }
    for (std::size_t i = n; i-- > 1;) {
        const auto p = static_cast<std::size_t>(rows[i].parent);
        c.allocated[p] = saturatingAdd(c.allocated[p], c.allocated[i]);
        if (rows[p].logical < 0) c.logical[p] = saturatingAdd(c.logical[p], c.logical[i]);
    }
    std::vector<std::vector<std::int32_t>> children(n);
    for (std::size_t i = 1; i < n; ++i) children[static_cast<std::size_t>(rows[i].parent)].push_back(static_cast<std::int32_t>(i));
    c.childStart.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& list = children[i];
        std::stable_sort(list.begin(), list.end(), [&](std::int32_t a, std::int32_t b) {
            const auto sa = c.allocated[static_cast<std::size_t>(a)], sb = c.allocated[static_cast<std::size_t>(b)];
            if (sa != sb) return sa > sb;
            if (rows[static_cast<std::size_t>(a)].name != rows[static_cast<std::size_t>(b)].name) {
                return rows[static_cast<std::size_t>(a)].name < rows[static_cast<std::size_t>(b)].name;
            }
            return a < b;
        });
        c.childStart[i] = static_cast<std::int32_t>(c.orderedChildren.size());
        c.orderedChildren.insert(c.orderedChildren.end(), list.begin(), list.end());
    }
    return std::make_shared<const ScanTree>(std::move(c));
}

}  // namespace sablemere::handmade
