#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "SablemereCore/Scan/InaccessibleItem.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere {

class ScanPreview;
struct FileURL;
struct ScanCoverage;

/// The small second tree that a scan keeps beside its full one, so that the application can show the
/// part read so far: the upper levels get nodes, everything beyond the budget folds into the bucket of
/// its nearest node, and folders whose listing is pending are marked. Owned by the scan thread.
struct PreviewTracker {
    /// The entries below one preview node that received no node of their own.
    struct Unlisted {
        /// Held at INT64_MAX instead of overflowing.
        std::int64_t allocated = 0;
        std::int64_t logical = 0;
        /// Some size in the bucket is missing: absent, a folder that will not be listed, or a listing
        /// that ended incomplete.
        bool includesUnknown = false;
        bool hasItems = false;

        friend bool operator==(const Unlisted&, const Unlisted&) = default;
    };

    static constexpr std::int64_t defaultNodeLimit = 100000;
    static constexpr std::int64_t defaultShallowNodeLimit = 150000;
    /// No preview node lies deeper than this.
    static constexpr std::uint8_t maximumDepth = 6;
    static constexpr std::size_t inaccessibleLimit = 10000;

    /// Node budget for entries whose parent node lies at depth 3 or deeper.
    std::int64_t nodeLimit = defaultNodeLimit;
    /// Node budget for entries whose parent node lies at depth 0 to 2, so the top keeps filling longer.
    std::int64_t shallowNodeLimit = defaultShallowNodeLimit;
    /// The preview tree's columns; row 0 is the scan root.
    TreeBuilder builder;
    /// Per entry recorded by the scan, by its row in the scan's full tree: the preview node that shows
    /// it, or the bitwise complement of the node whose bucket absorbed it.
    std::vector<std::int32_t> placement;
    /// Per preview node.
    std::vector<std::uint8_t> depths;
    std::vector<Unlisted> unlisted;
    /// Per preview node: folder listings it stands for that are still pending (its own and absorbed ones).
    std::vector<std::int32_t> waitingFolders;
    /// Raised by every change, so an unchanged tracker is not made into a new preview.
    std::int64_t version = 0;
    /// Unreadable items found so far, with full paths, at most `inaccessibleLimit`.
    std::vector<InaccessibleItem> inaccessible;

    /// A tracker holding the root alone, whose own listing is pending.
    PreviewTracker(std::string_view rootName, NodeKind rootKind, std::optional<std::uint64_t> rootFileID,
                   std::int64_t nodeLimit = defaultNodeLimit, std::int64_t shallowNodeLimit = defaultShallowNodeLimit);

    /// One listed entry of the already recorded folder `parent` (its row in the scan's tree).
    void recordEntry(std::int32_t parent, std::string_view name, NodeKind kind, std::optional<std::int64_t> allocated,
                     std::optional<std::int64_t> logical, std::optional<std::uint64_t> fileID, bool willBeListed);

    /// The listing of the recorded folder `folder` has ended, read completely or not.
    void finishFolder(std::int32_t folder, bool complete);

    /// Appends an unreadable item and raises the version while the list holds fewer than the limit;
    /// answers whether it was added.
    bool addInaccessible(InaccessibleItem item);

    /// A new preview of the current state; the tracker itself is not changed.
    std::shared_ptr<const ScanPreview> makePreview(const FileURL& root, const ScanCoverage& coverage,
                                                   std::int64_t itemCount) const;
};

}  // namespace sablemere
