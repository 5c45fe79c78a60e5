#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Platform/NameMatch.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/NameColumn.hpp"
#include "SablemereCore/Scan/NodeFlags.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanCoverageLookup.hpp"
#include "SablemereCore/Scan/ScanIssue.hpp"

namespace sablemere {

struct RestBuckets;

/// The result of reading a folder or a volume: one row per item, stored column by column. Row 0 is the
/// scanned folder; every other row's parent is a smaller row. Made once by `TreeBuilder::finish` and never
/// changed afterwards, so it is shared as `std::shared_ptr<const ScanTree>` and read from any thread.
///
/// Folder sizes are totals of everything below (held at INT64_MAX on overflow, flagged `overflowed`).
/// Dates are whole seconds since 2001-01-01 UTC, INT32_MIN meaning no date. The four detail columns
/// (modified, created, oldest, hidden) are either full or all empty.
///
/// Every accessor that takes a NodeID checks the row and stops the process, naming itself, when it lies
/// outside the tree; the date and hidden accessors instead answer none for rows their column lacks.
class ScanTree {
public:
    /// Everything a tree is made of; `TreeBuilder::finish` fills it.
    struct Columns {
        FileURL rootURL;
        std::vector<ScanIssue> issues;
        std::shared_ptr<const RestBuckets> rests;
        ScanCoverage coverage;
        NameColumn names;
        std::vector<std::int32_t> parents;
        std::vector<NodeKind> kinds;
        std::vector<NodeFlags> nodeFlags;
        std::vector<std::int64_t> allocated;
        std::vector<std::int64_t> logical;
        std::vector<std::int32_t> modifiedSeconds;
        std::vector<std::int32_t> createdSeconds;
        std::vector<std::int32_t> oldestSeconds;
        std::vector<std::uint8_t> finderHidden;
        std::vector<std::uint64_t> fileIDs;
        /// Where each row's children begin in `orderedChildren`. The groups lie there in row order, one after
        /// another, so a row's group ends where the next row's begins (the last row's at the end): the
        /// counts are not stored, which spares four bytes a row for as long as the tree lives.
        std::vector<std::int32_t> childStart;
        std::vector<std::int32_t> orderedChildren;
        std::unordered_map<std::int32_t, std::int32_t> firstIssueByNode;
    };

    /// A node's children in child order: a view into the tree's `orderedChildren` (no copy).
    struct Children {
        std::span<const std::int32_t> storage;

        class Iterator {
        public:
            using value_type = NodeID;
            using difference_type = std::ptrdiff_t;
            Iterator() = default;
            explicit Iterator(const std::int32_t* position) : position_(position) {}
            NodeID operator*() const { return NodeID{*position_}; }
            Iterator& operator++() { ++position_; return *this; }
            Iterator operator++(int) { Iterator old = *this; ++position_; return old; }
            friend bool operator==(Iterator, Iterator) = default;

        private:
            const std::int32_t* position_ = nullptr;
        };

        std::size_t count() const { return storage.size(); }
        bool empty() const { return storage.empty(); }
        /// The child at `position` (0-based) in child order; a position outside is a checked error.
        NodeID operator[](std::size_t position) const;
        Iterator begin() const { return Iterator(storage.data()); }
        Iterator end() const { return Iterator(storage.data() + storage.size()); }
    };

    /// Checks the invariants of the columns' lengths; a violation is a programming error of the maker.
    explicit ScanTree(Columns columns);
    /// A large tree asks for its memory to be handed back to the system once the releases settle.
    ~ScanTree();

    ScanTree(const ScanTree&) = delete;
    ScanTree& operator=(const ScanTree&) = delete;

    // The stored fields, read directly by the rest of the core.
    const FileURL& rootURL() const { return c_.rootURL; }
    const std::vector<ScanIssue>& issues() const { return c_.issues; }
    /// Filled only in trees rebuilt from a snapshot.
    const std::shared_ptr<const RestBuckets>& rests() const { return c_.rests; }
    const ScanCoverage& coverage() const { return c_.coverage; }
    /// The coverage made ready for questions about many rows.
    const ScanCoverageLookup& coverageLookup() const { return coverageLookup_; }
    const NameColumn& names() const { return c_.names; }
    const std::vector<std::int32_t>& parents() const { return c_.parents; }
    const std::vector<NodeKind>& kinds() const { return c_.kinds; }
    const std::vector<NodeFlags>& nodeFlags() const { return c_.nodeFlags; }
    const std::vector<std::int64_t>& allocated() const { return c_.allocated; }
    const std::vector<std::int64_t>& logical() const { return c_.logical; }
    const std::vector<std::int32_t>& modifiedSeconds() const { return c_.modifiedSeconds; }
    const std::vector<std::int32_t>& createdSeconds() const { return c_.createdSeconds; }
    const std::vector<std::int32_t>& oldestSeconds() const { return c_.oldestSeconds; }
    /// Value 1: the item itself is hidden; value 2: hidden, itself or through a hidden ancestor.
    const std::vector<std::uint8_t>& finderHidden() const { return c_.finderHidden; }
    const std::vector<std::uint64_t>& fileIDs() const { return c_.fileIDs; }
    const std::vector<std::int32_t>& childStart() const { return c_.childStart; }
    const std::vector<std::int32_t>& orderedChildren() const { return c_.orderedChildren; }
    const std::unordered_map<std::int32_t, std::int32_t>& firstIssueByNode() const { return c_.firstIssueByNode; }

    std::int32_t nodeCount() const { return static_cast<std::int32_t>(c_.parents.size()); }
    /// Unique among all trees of the process, never 0 and never given again: what a map or cache made for
    /// a tree remembers, since a later tree may have the same rows or even the same address.
    std::uint64_t identity() const { return identity_; }
    bool hasDetails() const { return !c_.modifiedSeconds.empty(); }

    std::string_view name(NodeID node) const;
    NodeKind kind(NodeID node) const;
    NodeFlags flags(NodeID node) const;
    bool isAllocatedLowerBound(NodeID node) const;
    std::int64_t allocated(NodeID node) const;
    std::int64_t logical(NodeID node) const;
    std::optional<Date> modified(NodeID node) const;
    std::optional<Date> created(NodeID node) const;
    std::optional<Date> oldest(NodeID node) const;
    std::optional<bool> isHiddenFromFinder(NodeID node) const;
    /// None when the file system gave no identifier (stored as 0).
    std::optional<std::uint64_t> fileID(NodeID node) const;
    /// None for the root.
    std::optional<NodeID> parent(NodeID node) const;
    std::int32_t childCount(NodeID node) const;
    /// `childCount` without the check of the row, for walks over every row of the tree.
    std::int32_t childCountAt(std::size_t row) const { return childEnd(row) - c_.childStart[row]; }
    std::span<const std::int32_t> childSlice(NodeID node) const;
    Children children(NodeID node) const;
    /// The first issue recorded for the row.
    std::optional<ScanIssue> issue(NodeID node) const;

    /// Whether `candidate` is a proper ancestor of `node` (never the node itself).
    bool isAncestor(NodeID candidate, NodeID node) const;
    /// The child of `top` on the way down to `node`; none when `top` is not a proper ancestor of it.
    std::optional<NodeID> ancestor(NodeID node, NodeID top) const;
    /// The chain from the root down to the node, both included.
    std::vector<NodeID> ancestors(NodeID node) const;
    /// Parent steps up to the root; 0 for the root.
    std::int32_t depth(NodeID node) const;
    /// The names below the root down to the node joined with "/"; "" for the root.
    std::string relativePath(NodeID node) const;
    /// `rootURL` for the root; otherwise the relative path appended, marked as a directory by its kind.
    FileURL url(NodeID node) const;
    /// `url(node).fileSystemPath()`.
    std::string path(NodeID node) const;
    /// Whether a covered root lies strictly below the node; always false when the whole source was read.
    bool holdsCoveredRoot(NodeID node) const;

    /// The node at an absolute path, written plainly, through symbolic links or in the data-volume form;
    /// none when the path does not lie in the tree. Asks the disk for up to three real paths. Names below
    /// the root are matched as `match` says.
    std::optional<NodeID> node(std::string_view path, NameMatch match = NameMatch::exact) const;

    /// Heap bytes held by the columns (for measurements).
    std::size_t memoryBytes() const;

private:
    std::int32_t childEnd(std::size_t row) const {
        return row + 1 < c_.childStart.size() ? c_.childStart[row + 1]
                                              : static_cast<std::int32_t>(c_.orderedChildren.size());
    }

    Columns c_;
    std::uint64_t identity_;
    // A list asks every row whether it leads to a covered root.
    ScanCoverageLookup coverageLookup_;
};

}  // namespace sablemere
