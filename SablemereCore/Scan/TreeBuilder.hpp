#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/IssueKind.hpp"
#include "SablemereCore/Scan/NameColumn.hpp"
#include "SablemereCore/Scan/NodeFlags.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanIssue.hpp"

namespace sablemere {

class ScanTree;
struct RestBuckets;

/// Whole seconds since 2001-01-01 UTC, rounded down, for the date columns of trees and snapshots.
/// No date, a non-finite one, or one whose rounded value lies outside (INT32_MIN, INT32_MAX] gives
/// INT32_MIN (no date), so INT32_MIN never stands for a real date. Unlike `referenceSeconds(Date)`, which
/// clamps, a date out of range here counts as no date.
std::int32_t referenceSecondsFrom(std::optional<Date> date);

/// The latest birth time that counts as none, in the seconds of the date columns: 1970-01-01 00:00 UTC. File
/// systems that keep no birth time may report 0, and no file was made before then; a snapshot that kept
/// only the day of such a time holds a day that begins at or before it, whatever the time zone.
inline constexpr std::int32_t lastUnknownBirthSeconds = -978307200;
/// Whether a birth time of the date columns is a real one.
constexpr bool isKnownBirth(std::int32_t seconds) { return seconds > lastUnknownBirthSeconds; }
/// As `referenceSecondsFrom`, for birth times: one that is not `isKnownBirth` is no date.
std::int32_t birthSecondsFrom(std::optional<Date> date);

/// Collects the rows of a tree in the order they are found, then makes the `ScanTree` in one pass.
/// Collection only appends and patches columns; `finish` works out hidden bits, flags, folder totals,
/// dates and the child order. Owned by one thread at a time.
///
/// The columns are open to the core's own code (the preview tracker appends column by column, the
/// rebuild from a snapshot replaces own flags); whoever writes them directly keeps all ten at one entry
/// per row and every parent smaller than its row. A row outside the builder is a checked programming error.
struct TreeBuilder {
    /// A tree holds at most this many rows (rows 0 to INT32_MAX - 1).
    static constexpr std::int32_t maximumRows = INT32_MAX;

    NameColumn names;
    std::vector<std::int32_t> parents;
    std::vector<NodeKind> kinds;
    /// The row's own flags, before derivation.
    std::vector<NodeFlags> nodeFlags;
    /// The row's own sizes: a folder's own blocks and no content bytes as a scan lists it (`append` gives it 0,
    /// `addSizes` its blocks).
    std::vector<std::int64_t> allocated;
    std::vector<std::int64_t> logical;
    std::vector<std::uint64_t> fileIDs;
    std::vector<std::int32_t> modified;
    std::vector<std::int32_t> created;
    /// 1 when the item itself is hidden.
    std::vector<std::uint8_t> hidden;
    /// (row, oldest creation date of items inside that folder that have no rows of their own), in the order
    /// they were set, the last for a row holding. A list, not a map: a tree made from a snapshot sets one for
    /// nearly every folder, and a map would allocate (and later free) once each.
    std::vector<std::pair<std::int32_t, std::int32_t>> oldestWithoutNodes;
    std::vector<ScanIssue> issues;
    /// Room for the columns that `finish` adds (child groups, oldest dates and a working column of leaf
    /// marks), one entry per row already appended when `prepareFinish` last ran; empty otherwise.
    std::vector<std::int32_t> preparedChildStart;
    std::vector<std::int32_t> preparedChildCounts;
    std::vector<std::int32_t> preparedOrderedChildren;
    std::vector<std::int32_t> preparedOldest;
    std::vector<std::uint8_t> preparedLeaf;
    /// Threads that `finish` may use, the calling one included; 0 chooses by the number of rows (one for
    /// a small tree). The finished tree is the same whatever the number.
    int finishThreads = 0;

    /// Starts with the root row; reserves `capacity` rows in every column when it is 1 or more.
    TreeBuilder(std::string_view rootName, NodeKind rootKind, std::optional<std::uint64_t> rootFileID,
                std::int64_t capacity = 0);

    /// Appends a row and returns it. Leaves keep their sizes (absent: 0 and an unknown flag; negative: 0);
    /// folders, packages and mount points get sizes 0 whatever is given. The builder must not be full.
    NodeID append(NodeID parent, std::string_view name, NodeKind kind, std::optional<std::int64_t> allocatedSize,
                  std::optional<std::int64_t> logicalSize, std::optional<std::uint64_t> fileID,
                  std::optional<Date> modifiedDate, std::optional<Date> createdDate, bool isHidden);

    /// Makes room in every column for `rows` more rows whose names take `nameBytes` together. Whoever
    /// appends in batches calls it first, so that the appends copy nothing and a large tree's columns are
    /// not faulted in 4 KB at a time.
    void reserveAhead(std::size_t rows, std::size_t nameBytes);

    /// Writes the room of the columns that `finish` adds up to the rows appended so far. The first write
    /// of fresh memory costs far more than the work done in it, and a scanner's rows come while its
    /// workers still read: writing the room then, a little at a time, leaves `finish` only the work.
    void prepareFinish();

    void setDetails(NodeID node, std::optional<Date> modifiedDate, std::optional<Date> createdDate, bool isHidden);
    /// Records the oldest creation date of items inside the folder that have no rows; no date does nothing.
    void setOldestDate(std::optional<Date> date, NodeID node);
    /// Adds to the row's own sizes, held at INT64_MAX on overflow (flagged), lower bounds when asked.
    void addSizes(NodeID node, std::int64_t allocatedAmount, std::int64_t logicalAmount, bool lowerBound);
    void markContentsUnread(NodeID node);
    void markStillScanning(NodeID node);
    /// Flags the row `readFailed` and records the issue. Issues past INT32_MAX are not kept (the flag is).
    void recordIssue(NodeID node, IssueKind kind, std::int64_t code, std::string message);

    std::string_view name(NodeID node) const;
    NodeKind kind(NodeID node) const;
    std::int32_t count() const { return static_cast<std::int32_t>(parents.size()); }
    /// Whether `append` would refuse another row; a scanner checks this and leaves the rest unread.
    bool isFull() const { return parents.size() >= static_cast<std::size_t>(maximumRows); }

    /// Makes the tree. The builder's columns move into it, so the builder is empty afterwards.
    /// The scanner keeps details; live previews don't; only the rebuild from a snapshot passes rests.
    std::shared_ptr<const ScanTree> finish(FileURL rootURL, ScanCoverage coverage, bool keepDetails,
                                           std::shared_ptr<const RestBuckets> rests = nullptr);
    /// `finish` for work that may be given up midway: none once `stopRequested` has answered true. It is asked
    /// every few thousand rows of each step, on whichever of the threads of `finish` comes to it, several at
    /// once, and must answer alike on all of them. The builder is empty afterwards either way.
    std::shared_ptr<const ScanTree> finishUnlessStopped(FileURL rootURL, ScanCoverage coverage, bool keepDetails,
                                                        std::shared_ptr<const RestBuckets> rests,
                                                        const std::function<bool()>& stopRequested);
};

}  // namespace sablemere
