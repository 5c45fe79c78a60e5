/*
 * Holds a scan result as parallel columns, where a node is simply a row number and row 0 is the
 * root. The constructor aborts on columns whose sizes or child groups do not fit together, and the
 * accessors then index them after checking only the node. Paths are not stored: they are put
 * together by walking the parent column upwards, and `node` goes the other way, from a path's text
 * to a row. The upward walks rely on each parent having a smaller row than its children and on the
 * root's parent being negative.
 */
#include "SablemereCore/Scan/ScanTree.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Platform/RealPath.hpp"
#include "SablemereCore/Platform/ReferenceDate.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/NodeAtRelativePath.hpp"

namespace sablemere {

namespace {

// Tests the range itself instead of calling `checkNode`, because the detail columns may be empty
// in a valid tree; every node then answers no date.
std::optional<Date> dateInColumn(const std::vector<std::int32_t>& column, NodeID node) {
    if (node.rawValue < 0 || static_cast<std::size_t>(node.rawValue) >= column.size()) return std::nullopt;
    return dateFromReferenceSeconds(column[static_cast<std::size_t>(node.rawValue)]);
}

template <class T> std::size_t heapBytes(const std::vector<T>& column) { return column.capacity() * sizeof(T); }

// Flushes before aborting, since `abort` need not write out buffered streams and the reason would
// be lost.
[[noreturn]] void failColumns(const char* what) {
    std::fprintf(stderr, "ScanTree::ScanTree: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

constexpr std::string_view dataVolumePrefix = "/System/Volumes/Data";

std::uint64_t nextTreeIdentity() {
    // 64 bits are not used up in the life of a process, so an identity never comes round again.
    static std::atomic<std::uint64_t> last{0};
    // Only uniqueness matters, which the atomic addition gives by itself, so relaxed order is
    // enough. The first tree gets 1; 0 is never handed out.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

NodeID ScanTree::Children::operator[](std::size_t position) const {
    // Clamped before narrowing: a position of 2^32 would otherwise become 0 and pass the check as
    // the first child.
    checkNode(NodeID{static_cast<std::int32_t>(std::min<std::size_t>(position, INT32_MAX))},
              static_cast<std::int64_t>(storage.size()), "ScanTree::Children::operator[]");
    return NodeID{storage[position]};
}

// The lookup is built from `c_.coverage`, after the columns have been moved in, so `c_` must stay
// declared before `coverageLookup_` in the class.
ScanTree::ScanTree(Columns columns)
    : c_(std::move(columns)), identity_(nextTreeIdentity()), coverageLookup_(c_.coverage) {
    const std::size_t n = c_.parents.size();
    if (n == 0) failColumns("a tree needs its root row");
    if (c_.names.size() != n || c_.kinds.size() != n || c_.nodeFlags.size() != n || c_.allocated.size() != n ||
        c_.logical.size() != n || c_.fileIDs.size() != n || c_.childStart.size() != n) {
        failColumns("every column needs one entry per row");
    }
    // The modification column decides whether the tree carries details; the other three must then
    // agree with it, full or empty.
    const bool details = !c_.modifiedSeconds.empty();
    const std::size_t detailRows = details ? n : 0;
    if (c_.modifiedSeconds.size() != detailRows || c_.createdSeconds.size() != detailRows ||
        c_.oldestSeconds.size() != detailRows || c_.finderHidden.size() != detailRows) {
        failColumns("the detail columns must all have one entry per row or all be empty");
    }
    // Every row but the root stands once in some parent's group, so a tree of the root alone has
    // no entries here.
    if (c_.orderedChildren.size() != n - 1) failColumns("orderedChildren needs one entry per row but the root");
    // A group's end is the next group's start, so the starts must run from 0 upwards within the children.
    if (c_.childStart[0] != 0) failColumns("the first child group must start at 0");
    const auto last = static_cast<std::int32_t>(n - 1);
    for (std::size_t i = 1; i < n; ++i) {
        // Equal starts are allowed and mean an empty group. With 4 rows, starts of 0, 2, 3, 3 give
        // the root two children, row 1 one child and the others none; a start of 3, one past the
        // last entry, is therefore valid.
        if (c_.childStart[i] < c_.childStart[i - 1] || c_.childStart[i] > last) {
            failColumns("the child groups must follow one another in row order");
        }
    }
}

// Trees with fewer rows than the threshold are freed in place by the ordinary member destruction.
ScanTree::~ScanTree() {
    // The last owner is often on the GUI thread (a view letting go of the result it showed), and freeing a
    // large tree's columns takes as long as a frame there: they are freed on the trim's thread instead, and
    // the memory handed back after them.
    if (c_.parents.size() >= MemoryTrim::treeRowsWorthATrim) MemoryTrim::release(std::make_shared<Columns>(std::move(c_)));
}

std::string_view ScanTree::name(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::name");
    return c_.names[static_cast<std::size_t>(node.rawValue)];
}

NodeKind ScanTree::kind(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::kind");
    return c_.kinds[static_cast<std::size_t>(node.rawValue)];
}

NodeFlags ScanTree::flags(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::flags");
    return c_.nodeFlags[static_cast<std::size_t>(node.rawValue)];
}

bool ScanTree::isAllocatedLowerBound(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::isAllocatedLowerBound");
    return c_.nodeFlags[static_cast<std::size_t>(node.rawValue)].contains(NodeFlags::allocatedLowerBound);
}

std::int64_t ScanTree::allocated(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::allocated");
    return c_.allocated[static_cast<std::size_t>(node.rawValue)];
}

std::int64_t ScanTree::logical(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::logical");
    return c_.logical[static_cast<std::size_t>(node.rawValue)];
}

// These three answer no date for a node out of range too, where most other accessors check the
// node first.
std::optional<Date> ScanTree::modified(NodeID node) const { return dateInColumn(c_.modifiedSeconds, node); }
std::optional<Date> ScanTree::created(NodeID node) const { return dateInColumn(c_.createdSeconds, node); }
std::optional<Date> ScanTree::oldest(NodeID node) const { return dateInColumn(c_.oldestSeconds, node); }

std::optional<bool> ScanTree::isHiddenFromFinder(NodeID node) const {
    if (node.rawValue < 0 || static_cast<std::size_t>(node.rawValue) >= c_.finderHidden.size()) return std::nullopt;
    // Only the bit of value 2 counts: an entry of 1 answers false, 3 answers true. Without a
    // column the answer is none, which callers must keep apart from false.
    return (c_.finderHidden[static_cast<std::size_t>(node.rawValue)] & 2) != 0;
}

std::optional<std::uint64_t> ScanTree::fileID(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::fileID");
    const std::uint64_t id = c_.fileIDs[static_cast<std::size_t>(node.rawValue)];
    // A stored 0 stands for "no file ID", so it is never returned as an ID.
    if (id == 0) return std::nullopt;
    return id;
}

std::optional<NodeID> ScanTree::parent(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::parent");
    const std::int32_t p = c_.parents[static_cast<std::size_t>(node.rawValue)];
    // A negative parent marks the root, the end of every upward walk.
    if (p < 0) return std::nullopt;
    return NodeID{p};
}

std::int32_t ScanTree::childCount(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::childCount");
    return childCountAt(static_cast<std::size_t>(node.rawValue));
}

// The span points into the tree's own column, so neither it nor the `Children` made from it may
// outlive the tree.
std::span<const std::int32_t> ScanTree::childSlice(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::childSlice");
    const auto row = static_cast<std::size_t>(node.rawValue);
    return std::span<const std::int32_t>(c_.orderedChildren)
        .subspan(static_cast<std::size_t>(c_.childStart[row]), static_cast<std::size_t>(childCountAt(row)));
}

ScanTree::Children ScanTree::children(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::children");
    return Children{childSlice(node)};
}

// The map holds one position per row, so a node with several issues answers a single one, as a
// copy.
std::optional<ScanIssue> ScanTree::issue(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::issue");
    const auto found = c_.firstIssueByNode.find(node.rawValue);
    if (found == c_.firstIssueByNode.end()) return std::nullopt;
    return c_.issues[static_cast<std::size_t>(found->second)];
}

// A node is not its own ancestor, as the walk begins at its parent. `candidate` is not checked: a
// row outside the tree just answers false.
bool ScanTree::isAncestor(NodeID candidate, NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::isAncestor");
    std::int32_t p = c_.parents[static_cast<std::size_t>(node.rawValue)];
    // Ancestors always have smaller rows, so the walk stops as soon as it passes the candidate.
    while (p >= 0 && p >= candidate.rawValue) {
        if (p == candidate.rawValue) return true;
        p = c_.parents[static_cast<std::size_t>(p)];
    }
    return false;
}

// Finds the child of `top` through which `node` is reached, or `node` itself when it is a direct
// child. With parents 9 to 4 to 1 to 0 and `top` 1, the answer for 9 is 4. None when `top` is the
// node itself or not above it.
std::optional<NodeID> ScanTree::ancestor(NodeID node, NodeID top) const {
    checkNode(node, nodeCount(), "ScanTree::ancestor");
    // Kept at 0 or more so that a negative `top` can neither match the root's missing parent nor
    // let the walk index the column with a negative row.
    const std::int32_t floor = std::max(top.rawValue, 0);
    std::int32_t c = node.rawValue;
    std::int32_t p = c_.parents[static_cast<std::size_t>(c)];
    while (p >= floor) {
        if (p == top.rawValue) return NodeID{c};
        c = p;
        p = c_.parents[static_cast<std::size_t>(c)];
    }
    return std::nullopt;
}

// Runs from the root down to the node, both included; for the root it holds just the root.
std::vector<NodeID> ScanTree::ancestors(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::ancestors");
    std::vector<NodeID> chain;
    for (std::int32_t row = node.rawValue; row >= 0; row = c_.parents[static_cast<std::size_t>(row)]) {
        chain.push_back(NodeID{row});
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Counts the steps up to the root, which itself has depth 0.
std::int32_t ScanTree::depth(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::depth");
    std::int32_t steps = 0;
    for (std::int32_t row = c_.parents[static_cast<std::size_t>(node.rawValue)]; row >= 0;
         row = c_.parents[static_cast<std::size_t>(row)]) {
        ++steps;
    }
    return steps;
}

// The first walk measures, the second fills, and both stop short of row 0, so the root's name is
// never part of the path and the root answers an empty string.
std::string ScanTree::relativePath(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::relativePath");
    std::size_t length = 0;
    std::size_t components = 0;
    for (std::int32_t row = node.rawValue; row > 0; row = c_.parents[static_cast<std::size_t>(row)]) {
        length += c_.names[static_cast<std::size_t>(row)].size();
        ++components;
    }
    if (components == 0) return {};
    // Filled from the end so the walk up needs no list of rows.
    std::string path(length + components - 1, '/');
    // For "docs/a.txt" the lengths 4 and 5 plus one slash make 10 bytes: "a.txt" goes to 5, `end`
    // steps to 4 over the slash, and "docs" goes to 0.
    std::size_t end = path.size();
    for (std::int32_t row = node.rawValue; row > 0; row = c_.parents[static_cast<std::size_t>(row)]) {
        const std::string_view name = c_.names[static_cast<std::size_t>(row)];
        end -= name.size();
        std::copy(name.begin(), name.end(), path.begin() + static_cast<std::ptrdiff_t>(end));
        // Skips the slash already filled in. At 0 the first component is written and no slash
        // precedes it, so the unsigned position must not go lower.
        if (end > 0) --end;
    }
    return path;
}

FileURL ScanTree::url(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::url");
    // The root's URL is returned as it was given, without appending an empty path.
    if (node == NodeID::root) return c_.rootURL;
    return c_.rootURL.appending(relativePath(node), hasDirectoryURL(kind(node)));
}

std::string ScanTree::path(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::path");
    return url(node).fileSystemPath();
}

bool ScanTree::holdsCoveredRoot(NodeID node) const {
    checkNode(node, nodeCount(), "ScanTree::holdsCoveredRoot");
    // Complete coverage has only the empty root, which lies strictly below nothing, so this spares
    // building the path. With the single root "a/b", the tree's root and "a" answer true but "a/b"
    // itself false.
    if (c_.coverage.isComplete()) return false;
    return coverageLookup_.reaches(relativePath(node));
}

// Compares several spellings of the asked path with each spelling of the root, and the first match
// wins. A spelling that cannot be resolved is left out, so a path that no longer exists on disk
// can still be found by its text.
std::optional<NodeID> ScanTree::node(std::string_view path, NameMatch match) const {
    const std::string rootPath = c_.rootURL.fileSystemPath();
    std::vector<std::string> rootForms{rootPath};
    if (auto real = c_.rootURL.realPath()) rootForms.push_back(std::move(*real));

    std::vector<std::string> candidates;
    const auto addCandidate = [&](std::string form) {
        candidates.push_back(form);
        // The data-volume form of a firmlinked path.
        candidates.push_back(std::string(dataVolumePrefix) + form);
    };
    addCandidate(std::string(path));
    const FileURL asked{std::string(path), false};
    const std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed.starts_with('/') && trimmed != "/") {
        // Resolves only the parent and keeps the last name, so that a symbolic link finds its own
        // node. This comes before the fully resolved form, which would lead to the link's target.
        if (auto parentReal = asked.deletingLastPathComponent().realPath()) {
            std::string joined = std::move(*parentReal);
            // The parent of "/x" resolves to "/", which already ends in a slash.
            if (joined.empty() || joined.back() != '/') joined.push_back('/');
            joined.append(asked.lastPathComponent());
            addCandidate(std::move(joined));
        }
    }
    if (auto real = asked.realPath()) addCandidate(std::move(*real));

    for (const auto& candidate : candidates) {
        for (const auto& root : rootForms) {
            if (candidate == root) return NodeID::root;
            // The closing slash keeps "/database" from counting as inside "/data"; the root "/"
            // already has it.
            const std::string prefix = root == "/" ? root : root + "/";
            if (!candidate.starts_with(prefix)) continue;
            if (auto found = nodeAtRelativePath(*this, std::string_view(candidate).substr(prefix.size()), match)) return found;
        }
    }
    return std::nullopt;
}

// An estimate: the hash map's layout is not visible, so each bucket is taken as one pointer and
// each entry as its pair plus two pointers. Columns count by capacity, which includes reserved but
// unused room.
std::size_t ScanTree::memoryBytes() const {
    std::size_t bytes = sizeof(ScanTree) + c_.names.memoryBytes() + heapBytes(c_.parents) + heapBytes(c_.kinds) +
                        heapBytes(c_.nodeFlags) + heapBytes(c_.allocated) + heapBytes(c_.logical) +
                        heapBytes(c_.modifiedSeconds) + heapBytes(c_.createdSeconds) + heapBytes(c_.oldestSeconds) +
                        heapBytes(c_.finderHidden) + heapBytes(c_.fileIDs) + heapBytes(c_.childStart) +
                        heapBytes(c_.orderedChildren);
    bytes += c_.firstIssueByNode.bucket_count() * sizeof(void*) +
             c_.firstIssueByNode.size() * (sizeof(std::pair<const std::int32_t, std::int32_t>) + 2 * sizeof(void*));
    for (const auto& issue : c_.issues) bytes += sizeof(ScanIssue) + issue.message.capacity();
    return bytes + coverageLookup_.memoryBytes();
}

}  // namespace sablemere
