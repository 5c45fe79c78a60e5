/*
 * Builds a bounded preview of a running scan, one recorded entry at a time. Each entry either gets
 * a node in the builder or is added to the bucket of its nearest ancestor that has one.
 * `placement` remembers which, so that the entry's children and the end of its listing find the
 * same node. A folder must therefore be recorded before its entries, and entries in the row order
 * of the full tree. Making a preview folds buckets and pending marks into a copy, so recording can
 * go on afterwards.
 */
#include "SablemereCore/Scan/PreviewTracker.hpp"

#include <cassert>
#include <utility>

#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {
namespace {

// A bucket's sums are held at the largest value; unlike a tree folder, a bucket keeps no overflow mark.
std::int64_t heldSum(std::int64_t a, std::int64_t b) { return saturatingAdd(a, b); }

}  // namespace

// Row 0 of the scan is placed at node 0, with depth 0, an empty bucket and one pending listing
// that `finishFolder(0, ...)` takes away.
PreviewTracker::PreviewTracker(std::string_view rootName, NodeKind rootKind, std::optional<std::uint64_t> rootFileID,
                               std::int64_t nodeLimit, std::int64_t shallowNodeLimit)
    : nodeLimit(nodeLimit), shallowNodeLimit(shallowNodeLimit), builder(rootName, rootKind, rootFileID),
      placement{0}, depths{0}, unlisted(1), waitingFolders{1} {}

// Each call appends exactly one placement, even for a mount point, because an entry's position in
// `placement` is its row in the scan's tree.
void PreviewTracker::recordEntry(std::int32_t parent, std::string_view name, NodeKind kind,
                                 std::optional<std::int64_t> allocatedSize, std::optional<std::int64_t> logicalSize,
                                 std::optional<std::uint64_t> fileID, bool willBeListed) {
    ++version;
    assert(parent >= 0 && static_cast<std::size_t>(parent) < placement.size());
    const std::int32_t p = placement[static_cast<std::size_t>(parent)];
    const bool folderLike = isFolderLike(kind);
    if (p >= 0) {
        const std::uint8_t depth = depths[static_cast<std::size_t>(p)];
        // With the default limits and 120000 nodes, an entry below a node of depth 2 still gets a
        // node, while one below depth 3 goes into a bucket.
        const std::int64_t budget = depth < 3 ? shallowNodeLimit : nodeLimit;
        if (depth < maximumDepth && builder.count() < budget) {
            // Read before the columns grow, so it is the row of the new node. Every column below
            // and the three per-node vectors must gain one element each to stay aligned.
            const std::int32_t n = builder.count();
            NodeFlags flags;
            std::int64_t allocated = 0;
            std::int64_t logical = 0;
            if (folderLike) {
                // A folder's own blocks, as the finished tree counts them.
                if (allocatedSize && *allocatedSize >= 0) allocated = *allocatedSize;
            } else if (kind != NodeKind::mountPoint) {
                if (allocatedSize && *allocatedSize >= 0) allocated = *allocatedSize;
                if (logicalSize && *logicalSize >= 0) logical = *logicalSize;
                if (!allocatedSize) flags.insert(NodeFlags::allocatedUnknown);
                if (!logicalSize) flags.insert(NodeFlags::logicalUnknown);
            }
            if (folderLike && !willBeListed) flags.insert(NodeFlags::contentsUnread);
            builder.names.append(name);
            builder.parents.push_back(p);
            builder.kinds.push_back(kind);
            builder.nodeFlags.push_back(flags);
            builder.allocated.push_back(allocated);
            builder.logical.push_back(logical);
            builder.fileIDs.push_back(fileID.value_or(0));
            builder.modified.push_back(INT32_MIN);
            builder.created.push_back(INT32_MIN);
            builder.hidden.push_back(0);
            placement.push_back(n);
            depths.push_back(static_cast<std::uint8_t>(depth + 1));
            unlisted.emplace_back();
            waitingFolders.push_back(willBeListed ? 1 : 0);
            return;
        }
    }
    // The complement tells a bucket at node 0 from node 0 itself: `~0` is -1 and `~5` is -6.
    // Children of an absorbed folder find a negative placement and land in the same bucket,
    // however deep they lie.
    const std::int32_t b = p >= 0 ? p : ~p;
    placement.push_back(~b);
    Unlisted& bucket = unlisted[static_cast<std::size_t>(b)];
    bucket.hasItems = true;
    if (folderLike) {
        if (allocatedSize && *allocatedSize >= 0) bucket.allocated = heldSum(bucket.allocated, *allocatedSize);
        if (willBeListed) {
            ++waitingFolders[static_cast<std::size_t>(b)];
        } else {
            bucket.includesUnknown = true;
        }
        return;
    }
    if (kind == NodeKind::mountPoint) return;
    if (!allocatedSize) {
        bucket.includesUnknown = true;
    } else if (*allocatedSize >= 0) {
        bucket.allocated = heldSum(bucket.allocated, *allocatedSize);
    }
    if (!logicalSize) {
        bucket.includesUnknown = true;
    } else if (*logicalSize >= 0) {
        bucket.logical = heldSum(bucket.logical, *logicalSize);
    }
}

void PreviewTracker::finishFolder(std::int32_t folder, bool complete) {
    ++version;
    assert(folder >= 0 && static_cast<std::size_t>(folder) < placement.size());
    const std::int32_t p = placement[static_cast<std::size_t>(folder)];
    const std::int32_t b = p >= 0 ? p : ~p;
    // Takes back the count raised in `recordEntry` or the constructor, so this must run once per
    // folder whose listing was announced; an extra call would hide another listing that is still
    // pending.
    --waitingFolders[static_cast<std::size_t>(b)];
    if (complete) return;
    if (p < 0) {
        unlisted[static_cast<std::size_t>(b)].includesUnknown = true;
    } else {
        builder.nodeFlags[static_cast<std::size_t>(p)].insert(NodeFlags::contentsUnread);
    }
}

// A full list leaves the version as it is, so refused items alone don't lead to a new preview.
bool PreviewTracker::addInaccessible(InaccessibleItem item) {
    if (inaccessible.size() >= inaccessibleLimit) return false;
    inaccessible.push_back(std::move(item));
    ++version;
    return true;
}

std::shared_ptr<const ScanPreview> PreviewTracker::makePreview(const FileURL& root, const ScanCoverage& coverage,
                                                               std::int64_t itemCount) const {
    // Bucket sums go into this copy only; added to `builder`, they would be counted again in each
    // later preview.
    TreeBuilder copy = builder;
    std::vector<bool> hasItems(unlisted.size());
    for (std::size_t i = 0; i < unlisted.size(); ++i) {
        const NodeID node{static_cast<std::int32_t>(i)};
        const Unlisted& bucket = unlisted[i];
        hasItems[i] = bucket.hasItems;
        if (bucket.hasItems) copy.addSizes(node, bucket.allocated, bucket.logical, bucket.includesUnknown);
        if (waitingFolders[i] >= 1) copy.markStillScanning(node);
    }
    auto tree = copy.finish(root, coverage, false);
    return std::make_shared<const ScanPreview>(std::move(tree), itemCount, inaccessible, std::move(hasItems));
}

}  // namespace sablemere
