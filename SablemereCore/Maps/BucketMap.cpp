/*
 * Answers how many allocated bytes below a row of a scan tree belong to each bucket. A static map
 * sums one bucket per row into a matrix of folders by buckets, keeps the totals of the root and of
 * folders that reach the threshold, and walks the tree again for the others. A dynamic map allows
 * more buckets and keeps share lists only for rows that mix several. Both builds need each parent
 * to have a smaller row than its children, so that a backward pass completes a folder before
 * passing it up. A failed check ends the process.
 */
#include "SablemereCore/Maps/BucketMap.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {
namespace {

[[noreturn]] void failCheck(const char* what) {
    std::fprintf(stderr, "BucketMap: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) [[unlikely]]
        failCheck(what);
}

/// A row's allocated size less its children's: a file's whole size, a folder's own allocation
/// plus whatever below it has no row of its own.
std::int64_t ownBytes(const ScanTree& tree, std::int32_t row) {
    const auto& allocated = tree.allocated();
    std::int64_t children = 0;
    for (const std::int32_t child : tree.childSlice(NodeID{row})) {
        children = addToTotal(children, allocated[static_cast<std::size_t>(child)]);
    }
    // A folder of 100 bytes whose children hold 30 and 50 has 20 of its own. The result is
    // negative when the children sum to more than the row itself, so callers test it before adding
    // it.
    return saturatingSubtract(allocated[static_cast<std::size_t>(row)], children);
}

/// Spreads `own` bytes over the rest shares in proportion, the last share taking what remains,
/// and hands each part to `add(bucket, bytes)`.
template <class Add>
void spread(std::int64_t own, std::span<const BucketShare> shares, std::int64_t sum, Add&& add) {
    std::int64_t remaining = own;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        std::int64_t part = remaining;
        if (i + 1 < shares.size()) {
            // The product is formed in doubles, as two 64-bit sizes could overflow an integer. 100
            // bytes over shares of 1, 1 and 2 give 25 and 25, and the last share takes the 50 left
            // over without a division. `sum` must not be zero; callers make sure of that by
            // passing only what `usableRests` returns.
            const double exact =
                static_cast<double>(own) * static_cast<double>(shares[i].bytes) / static_cast<double>(sum);
            part = std::min(remaining, clampedInt64(exact));
        }
        add(shares[i].bucket, part);
        remaining = saturatingSubtract(remaining, part);
    }
}

std::int64_t shareSum(std::span<const BucketShare> shares) {
    std::int64_t sum = 0;
    for (const BucketShare& share : shares)
        sum = addToTotal(sum, share.bytes);
    return sum;
}

/// The dense index of each folder-like row among the folder-like rows, from a running count per
/// 128 rows and the kind bytes themselves: a thirty-second of a byte per row, where a 32-bit index
/// per row would cost four.
class FolderRank {
public:
    static constexpr std::size_t kBlock = 128;

    explicit FolderRank(std::span<const NodeKind> kinds) : kinds_(kinds) {
        before_.reserve(kinds.size() / kBlock + 1);
        std::uint32_t running = 0;
        for (std::size_t start = 0; start < kinds.size(); start += kBlock) {
            // Stored before the block is counted, so the entry holds the folder-like rows ahead of
            // the block, not those in it.
            before_.push_back(running);
            running +=
                static_cast<std::uint32_t>(countFolders(start, std::min(start + kBlock, kinds.size())));
        }
        count_ = running;
    }

    std::size_t count() const { return count_; }
    // Counts the folder-like rows before `row`: for row 300 the stored count for row 256 plus a
    // scan of rows 256 to 299. For a row that is not folder-like this is the index of the next
    // folder-like one, which lets a parallel slice start at any row. `row` must lie below the
    // number of rows.
    std::size_t index(std::size_t row) const {
        const std::size_t start = row - row % kBlock;
        return before_[row / kBlock] + countFolders(start, row);
    }

private:
    /// Folder-like kinds are 0 and 1: with the low bit cleared, their bytes are zero.
    std::size_t countFolders(std::size_t from, std::size_t to) const {
        static_assert(rawValue(NodeKind::directory) == 0 && rawValue(NodeKind::package) == 1);
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
        std::size_t count = 0;
        std::size_t row = from;
        for (; row + 8 <= to; row += 8) {
            std::uint64_t word = 0;
            // Eight kinds are taken at once; memcpy lets the block start at any address, whatever
            // the alignment of a 64-bit word.
            std::memcpy(&word, kinds_.data() + row, 8);
            word &= 0xFEFEFEFEFEFEFEFEull;
            // Adding 0x7F to the low seven bits of a byte carries into its top bit unless those
            // bits are all zero, and no carry leaves the byte, as 0x7F + 0x7F is 0xFE. After the
            // inversion a byte is 0x80 where the word had a zero byte and 0 elsewhere. Kinds 0, 1
            // and 2, for example, are masked to 0, 0 and 2, so the first two count.
            const std::uint64_t zeroBytes = ~(((word & low7) + low7) | word | low7);
            // One per zero byte, summed by a multiply (no popcount instruction is assumed).
            count += static_cast<std::size_t>(((zeroBytes >> 7) * 0x0101010101010101ull) >> 56);
        }
        for (; row < to; ++row)
            count += isFolderLike(kinds_[row]);
        return count;
    }

    std::span<const NodeKind> kinds_;
    std::vector<std::uint32_t> before_;
    std::size_t count_ = 0;
};

// The matrix comes from calloc and has to go back through free; the default deleter of unique_ptr
// would use delete[].
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// Keeps the list sorted by bucket with one entry for each, which the binary search relies on.
// Adding 5 bytes of bucket 3 to {2: 10, 7: 4} gives {2: 10, 3: 5, 7: 4}.
void addShare(std::vector<BucketShare>& shares, std::int64_t bucket, std::int64_t bytes) {
    const auto at =
        std::lower_bound(shares.begin(), shares.end(), bucket,
                         [](const BucketShare& share, std::int64_t b) { return share.bucket < b; });
    if (at != shares.end() && at->bucket == bucket) {
        at->bytes = addToTotal(at->bytes, bytes);
    } else {
        shares.insert(at, BucketShare{bucket, bytes});
    }
}

// Equal sizes are ordered by bucket number, so the result does not depend on the order in which
// the shares were gathered.
void sortLargestFirst(std::vector<BucketShare>& shares) {
    std::stable_sort(shares.begin(), shares.end(), [](const BucketShare& a, const BucketShare& b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.bucket < b.bucket;
    });
}

std::vector<std::uint8_t> bucketsFromFunction(const ScanTree& tree,
                                              const std::function<int(NodeID)>& bucketOf) {
    std::vector<std::uint8_t> buckets(static_cast<std::size_t>(tree.nodeCount()));
    for (std::int32_t row = 0; row < tree.nodeCount(); ++row) {
        const int bucket = bucketOf(NodeID{row});
        // This only guards the narrowing to a byte. Whether a bucket lies below the width is
        // checked during the build, where the bucket is used.
        require(bucket >= 0 && bucket <= 255, "a bucket function returned a value outside 0 to 255");
        buckets[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(bucket);
    }
    return buckets;
}

/// Adds to every folder's totals its own bytes (in its fallback bucket) and those of its children that are
/// not folders (in their categories), folders side by side on several threads for a large tree. That
/// order of adding differs from a walk down the rows, which makes no difference as long as no count is
/// negative: answers false, the totals half made, at the first negative size, and the caller starts over.
/// `folderRows` gets the row of every folder at its index, and `parentFolders` the index of its parent, or
/// -1 where that is no folder (the root's).
bool addOwnAndFileBytes(const ScanTree& tree, const FolderRank& rank,
                        std::span<const std::uint8_t> categories, std::span<const std::uint8_t> fallbacks,
                        std::size_t width, std::span<std::int64_t> matrix, std::span<std::int32_t> folderRows,
                        std::span<std::int32_t> parentFolders) {
    const auto& kinds = tree.kinds();
    const auto& parents = tree.parents();
    const auto& allocated = tree.allocated();
    const auto rowCount = kinds.size();
    std::atomic<bool> negative{false};
    ParallelPass pass(ParallelPass::threadsFor(rowCount));
    // A slice writes only to the totals, row and parent entries of the folders inside it, and
    // otherwise reads columns that do not change, so the threads need no lock. For this a file is
    // added while its folder's row is handled, not while its own is, even if the two lie in
    // different slices.
    pass.runSlices(rowCount, 16384, [&](std::size_t begin, std::size_t end) {
        // The rank gives the slice its first folder index without waiting for the slices before
        // it.
        std::size_t folder = rank.index(begin);
        for (std::size_t row = begin; row < end; ++row) {
            if (!isFolderLike(kinds[row])) {
                // Only the check happens here; the bytes are added from the parent folder's side.
                require(categories[row] < width, "a category lies beyond the width");
                continue;
            }
            folderRows[folder] = static_cast<std::int32_t>(row);
            const std::int32_t parent = parents[row];
            parentFolders[folder] =
                parent >= 0 && isFolderLike(kinds[static_cast<std::size_t>(parent)])
                    ? static_cast<std::int32_t>(rank.index(static_cast<std::size_t>(parent)))
                    : -1;
            std::int64_t* totals = matrix.data() + folder++ * width;
            std::int64_t children = 0;
            for (const std::int32_t child : tree.childSlice(NodeID{static_cast<std::int32_t>(row)})) {
                const auto c = static_cast<std::size_t>(child);
                children = addToTotal(children, allocated[c]);
                // A folder child counts towards `children`, so that it does not end up in this
                // folder's own bytes, but its totals are passed up later by the backward pass of
                // `buildStatic`.
                if (isFolderLike(kinds[c]))
                    continue;
                if (allocated[c] < 0) {
                    // The slice gives up here while others may run on. Relaxed ordering is enough
                    // because the flag publishes no other data: whatever totals were made are
                    // cleared by the caller.
                    negative.store(true, std::memory_order_relaxed);
                    return;
                }
                const std::size_t bucket = categories[c];
                require(bucket < width, "a category lies beyond the width");
                totals[bucket] = addToTotal(totals[bucket], allocated[c]);
            }
            const std::int64_t own = saturatingSubtract(allocated[row], children);
            if (own >= 1) {
                const std::size_t bucket = fallbacks[row];
                require(bucket < width, "a fallback bucket lies beyond the width");
                totals[bucket] = addToTotal(totals[bucket], own);
            }
        }
    });
    return !negative.load();
}

} // namespace

BucketMap::BucketMap(const ScanTree& tree, std::int64_t width, std::int64_t unknown,
                     std::vector<std::uint8_t> categories, std::vector<std::uint8_t> fallbacks,
                     RestShares rests, std::int64_t threshold)
    : nodeCount_(tree.nodeCount()), tree_(tree.identity()), width_(width), unknown_(unknown),
      categories_(std::move(categories)), fallbacks_(std::move(fallbacks)), rests_(std::move(rests)) {
    buildStatic(tree, threshold);
}

BucketMap::BucketMap(const ScanTree& tree, std::int64_t width, std::int64_t unknown, std::int64_t threshold,
                     const std::function<int(NodeID)>& bucketOf)
    : nodeCount_(tree.nodeCount()), tree_(tree.identity()), width_(width), unknown_(unknown),
      categories_(bucketsFromFunction(tree, bucketOf)) {
    // Copied before the build, which overwrites each folder's category with its dominant bucket.
    // The copy keeps the bucket the function gave, and later walks still need that one for the
    // folder's own bytes.
    fallbacks_ = categories_;
    buildStatic(tree, threshold);
}

BucketMap::BucketMap(const ScanTree& tree, std::int64_t width, std::int64_t unknown,
                     std::vector<std::int32_t> buckets)
    : nodeCount_(tree.nodeCount()), tree_(tree.identity()), width_(width), unknown_(unknown), isDynamic_(true) {
    require(width >= 1, "the width of a dynamic map must be at least 1");
    require(buckets.size() == static_cast<std::size_t>(nodeCount_), "one bucket per row is required");
    buildDynamic(tree, std::move(buckets));
}

// Fills the stored rows and totals and replaces each folder's entry in `categories_` by its
// dominant bucket. Without rest shares the files are added in parallel first and only folder
// totals are passed up afterwards; with rest shares, or after a negative size, a single backward
// walk over all rows does both.
void BucketMap::buildStatic(const ScanTree& tree, std::int64_t threshold) {
    // Buckets are stored in bytes with 255 meaning none, so a static map holds at most 254.
    require(width_ >= 1 && width_ <= kLargestStaticWidth, "the width of a static map must lie in 1 to 254");
    require(unknown_ >= 0 && unknown_ < width_, "the unknown bucket must lie below the width");
    require(categories_.size() == static_cast<std::size_t>(nodeCount_), "one category per row is required");
    require(fallbacks_.size() == static_cast<std::size_t>(nodeCount_), "one fallback per row is required");
    const auto& kinds = tree.kinds();
    const auto& parents = tree.parents();
    const auto& allocated = tree.allocated();
    const auto rowCount = static_cast<std::size_t>(nodeCount_);
    const auto width = static_cast<std::size_t>(width_);

    const FolderRank rank(kinds);
    // Fresh pages from the system are zero already; calloc does not clear them a second time.
    const std::unique_ptr<std::int64_t[], FreeDeleter> matrixStorage(static_cast<std::int64_t*>(
        std::calloc(std::max<std::size_t>(rank.count() * width, 1), sizeof(std::int64_t))));
    if (!matrixStorage)
        throw std::bad_alloc();
    const std::span<std::int64_t> matrix(matrixStorage.get(), rank.count() * width);
    // The root folder is kept whatever its size, so asking for the whole tree's totals needs no
    // walk.
    const auto isStored = [&](std::size_t row) {
        return isFolderLike(kinds[row]) && (row == 0 || allocated[row] >= threshold);
    };

    // Must run once for each folder, when its totals are complete, and from the last row to the
    // first, as the reversal further down turns `storedRows_` into ascending order. A folder whose
    // totals have no dominant bucket gets 255.
    const auto finishFolder = [&](std::size_t row, const std::int64_t* totals) {
        const auto dominant = BucketTotals::dominantBucket(std::span<const std::int64_t>(totals, width));
        categories_[row] = dominant ? static_cast<std::uint8_t>(*dominant) : kNoBucket;
        if (isStored(row))
            storedRows_.push_back(static_cast<std::int32_t>(row));
    };

    // Sized only for the parallel route; with rest shares both lists stay empty and unused.
    std::vector<std::int32_t> folderRows(rests_.empty() ? rank.count() : 0);
    std::vector<std::int32_t> parentFolders(folderRows.size());
    if (rests_.empty() &&
        addOwnAndFileBytes(tree, rank, categories_, fallbacks_, width, matrix, folderRows, parentFolders)) {
        WorkStop::checkpoint();
        std::size_t storedCount = 0;
        for (const std::int32_t row : folderRows)
            storedCount += isStored(static_cast<std::size_t>(row));
        storedRows_.reserve(storedCount);
        // Every folder holds its own bytes and its files' already; only the folders' totals are left to
        // pass up, each folder complete before its parent, as every parent is a smaller row.
        for (std::size_t folder = folderRows.size(); folder-- > 0;) {
            WorkStop::checkpointAt(folder);
            const auto row = static_cast<std::size_t>(folderRows[folder]);
            const std::int64_t* totals = matrix.data() + folder * width;
            finishFolder(row, totals);
            // The root, or a folder whose parent is not folder-like, has nowhere to pass its
            // totals.
            if (parentFolders[folder] < 0)
                continue;
            std::int64_t* parentTotals =
                matrix.data() + static_cast<std::size_t>(parentFolders[folder]) * width;
            for (std::size_t bucket = 0; bucket < width; ++bucket)
                parentTotals[bucket] = addToTotal(parentTotals[bucket], totals[bucket]);
        }
    } else {
        // What a parallel adding that met a negative size left behind.
        if (rests_.empty())
            std::fill(matrix.begin(), matrix.end(), 0);
        std::size_t storedCount = 0;
        for (std::size_t row = 0; row < rowCount; ++row)
            storedCount += isStored(row);
        storedRows_.reserve(storedCount);
        // Children come after their parents, so walking backwards completes every folder (its
        // children added, then its own bytes) before it is added to its parent.
        std::size_t folder = rank.count();
        // No row has this number, so the first row with a folder-like parent looks that parent up.
        std::size_t lastParent = SIZE_MAX;
        std::int64_t* parentTotals = nullptr;
        for (std::size_t row = rowCount; row-- > 0;) {
            WorkStop::checkpointAt(row);
            const bool isFolder = isFolderLike(kinds[row]);
            std::int64_t* totals = nullptr;
            if (isFolder) {
                // Counting down in step with the backward walk gives each folder its dense index
                // without asking the rank.
                totals = matrix.data() + --folder * width;
                const std::int64_t own = ownBytes(tree, static_cast<std::int32_t>(row));
                if (own >= 1) {
                    // Rest shares, where they hold at least one byte together, take the place of
                    // the single fallback bucket for the folder's own bytes.
                    if (const auto shares = usableRests(static_cast<std::int32_t>(row)); !shares.empty()) {
                        spread(own, shares, shareSum(shares), [&](std::int64_t bucket, std::int64_t part) {
                            require(bucket >= 0 && bucket < width_,
                                    "a rest share names a bucket beyond the width");
                            totals[bucket] = addToTotal(totals[bucket], part);
                        });
                    } else {
                        const std::size_t bucket = fallbacks_[row];
                        require(bucket < width, "a fallback bucket lies beyond the width");
                        totals[bucket] = addToTotal(totals[bucket], own);
                    }
                }
                finishFolder(row, totals);
            } else {
                require(categories_[row] < width, "a category lies beyond the width");
            }
            // The root is finished by now and has no parent; going on would use its parent entry
            // as a row number.
            if (row == 0)
                break;
            const auto parent = static_cast<std::size_t>(parents[row]);
            if (!isFolderLike(kinds[parent]))
                continue;
            // Siblings mostly lie next to each other, so the parent's index is rarely looked up.
            if (parent != lastParent) {
                lastParent = parent;
                parentTotals = matrix.data() + rank.index(parent) * width;
            }
            // A folder passes up all its buckets, a file its whole size in one. A file inside a
            // row that is not folder-like never gets this far.
            if (isFolder) {
                for (std::size_t bucket = 0; bucket < width; ++bucket) {
                    parentTotals[bucket] = addToTotal(parentTotals[bucket], totals[bucket]);
                }
            } else {
                const std::size_t bucket = categories_[row];
                parentTotals[bucket] = addToTotal(parentTotals[bucket], allocated[row]);
            }
        }
    }

    // The rows were collected from the last to the first; `storedTotals` searches them by halves
    // and needs them ascending.
    std::reverse(storedRows_.begin(), storedRows_.end());
    storedBytes_.reserve(storedRows_.size() * width);
    for (std::size_t k = 0; k < storedRows_.size(); ++k) {
        WorkStop::checkpointAt(k);
        const auto row = static_cast<std::size_t>(storedRows_[k]);
        const std::int64_t* totals = matrix.data() + rank.index(row) * width;
        // Each stored row takes `width` entries in a run, so with a width of 10 the row at
        // position 3 owns entries 30 to 39. `storedTotals` computes the same offset.
        storedBytes_.insert(storedBytes_.end(), totals, totals + width);
    }
}

// During the build a row is in one of two states: single, with its bucket in `buckets` and its
// bytes in `single`, or mixed, with -1 in `buckets` and its shares in `dynamicTotals_`. Each row
// starts out single and turns mixed at most once, when a second bucket reaches it from below. The
// given buckets may not be negative, as -1 is the mark of a mixed row.
void BucketMap::buildDynamic(const ScanTree& tree, std::vector<std::int32_t> buckets) {
    for (const std::int32_t bucket : buckets) {
        require(bucket >= 0 && bucket < width_, "a bucket lies beyond the width");
    }
    const auto& parents = tree.parents();
    const auto rowCount = static_cast<std::size_t>(nodeCount_);
    std::vector<std::int64_t> single(rowCount);
    for (std::size_t row = 0; row < rowCount; ++row)
        single[row] = ownBytes(tree, static_cast<std::int32_t>(row));

    // Adds bytes of one bucket to a parent. A parent with 5 bytes of bucket 1 that receives 3 more
    // of bucket 1 stays single with 8; 2 bytes of bucket 4 then make it mixed, with the shares {1:
    // 8, 4: 2}.
    const auto hand = [&](std::size_t parent, std::int64_t bucket, std::int64_t bytes) {
        const auto key = static_cast<std::int32_t>(parent);
        if (buckets[parent] == -1) {
            addShare(dynamicTotals_[key], bucket, bytes);
        } else if (single[parent] == 0 || buckets[parent] == bucket) {
            buckets[parent] = static_cast<std::int32_t>(bucket);
            single[parent] = addToTotal(single[parent], bytes);
        } else {
            // The list is new here, so putting the old bucket in first keeps the order that
            // `addShare` needs.
            auto& shares = dynamicTotals_[key];
            if (single[parent] >= 1)
                shares.push_back(BucketShare{buckets[parent], single[parent]});
            buckets[parent] = -1;
            addShare(shares, bucket, bytes);
        }
    };
    // Going backwards, a row has received everything from its children before it is handed on. Row
    // 0 is left out because it has no parent.
    for (std::size_t row = rowCount; row-- > 1;) {
        const auto parent = static_cast<std::size_t>(parents[row]);
        if (buckets[row] == -1) {
            // Inserting the parent into the map leaves references to other entries valid.
            const auto& shares = dynamicTotals_.at(static_cast<std::int32_t>(row));
            for (const BucketShare& share : shares) {
                if (share.bytes >= 1)
                    hand(parent, share.bucket, share.bytes);
            }
        } else if (single[row] >= 1) {
            hand(parent, buckets[row], single[row]);
        }
    }
    dynamicCategories_ = std::move(buckets);
}

// Shares that sum to less than one byte count as none: the caller falls back to the folder's
// single bucket, and `spread` is kept from dividing by zero.
std::span<const BucketShare> BucketMap::usableRests(std::int32_t row) const {
    const std::span<const BucketShare> shares = rests_.of(row);
    if (shareSum(shares) < 1)
        return {};
    return shares;
}

// An empty answer means that nothing is stored for the row, not that it holds nothing: it may be a
// file or a folder below the threshold, and `totals` then walks the tree.
std::span<const std::int64_t> BucketMap::storedTotals(NodeID node) const {
    const auto found = std::lower_bound(storedRows_.begin(), storedRows_.end(), node.rawValue);
    if (found == storedRows_.end() || *found != node.rawValue)
        return {};
    const auto offset =
        static_cast<std::size_t>(found - storedRows_.begin()) * static_cast<std::size_t>(width_);
    return std::span<const std::int64_t>(storedBytes_).subspan(offset, static_cast<std::size_t>(width_));
}

bool BucketMap::isFor(const ScanTree& tree) const { return tree_ == tree.identity(); }

bool BucketMap::isWorthReleasingElsewhere() const {
    // Measured by what it holds rather than by its node count, which a move leaves behind.
    return categories_.size() + dynamicCategories_.size() >= MemoryTrim::treeRowsWorthATrim;
}

std::optional<std::int64_t> BucketMap::bucket(NodeID node) const {
    if (node.rawValue < 0 || node.rawValue >= nodeCount_)
        return std::nullopt;
    const auto row = static_cast<std::size_t>(node.rawValue);
    if (isDynamic_) {
        // Each row marked -1 has an entry in this map, so the mark itself is never returned as a
        // bucket.
        const auto mixed = dynamicTotals_.find(node.rawValue);
        if (mixed != dynamicTotals_.end())
            return BucketShare::dominantBucket(mixed->second);
        return dynamicCategories_[row];
    }
    if (categories_[row] == kNoBucket)
        return std::nullopt;
    return categories_[row];
}

// Adds up a subtree with a stack of its own, so a deeply nested tree cannot exhaust the call
// stack. `into` must have one entry per bucket.
void BucketMap::walkStatic(std::int32_t start, const ScanTree& tree, std::span<std::int64_t> into) const {
    const auto& kinds = tree.kinds();
    const auto& allocated = tree.allocated();
    // A file row's bucket always lies below the width in the map's own tree; in another tree the row may be
    // a folder's, whose entry is its dominant bucket or none (255), and those bytes have no place here.
    const auto add = [&](std::int64_t bucket, std::int64_t bytes) {
        if (bucket < 0 || bucket >= width_) [[unlikely]]
            return;
        into[static_cast<std::size_t>(bucket)] = addToTotal(into[static_cast<std::size_t>(bucket)], bytes);
    };
    std::vector<std::int32_t> stack{start};
    while (!stack.empty()) {
        const std::int32_t row = stack.back();
        stack.pop_back();
        const auto index = static_cast<std::size_t>(row);
        // The tree may have more rows than the map was built for; their files and own bytes count
        // towards the unknown bucket.
        const bool isMapped = row < nodeCount_;
        if (!isFolderLike(kinds[index])) {
            add(isMapped ? categories_[index] : unknown_, allocated[index]);
            continue;
        }
        const auto children = tree.childSlice(NodeID{row});
        stack.insert(stack.end(), children.begin(), children.end());
        const std::int64_t own = ownBytes(tree, row);
        if (own < 1)
            continue;
        if (!isMapped) {
            add(unknown_, own);
        } else if (const auto shares = usableRests(row); !shares.empty()) {
            spread(own, shares, shareSum(shares), add);
        } else {
            add(fallbacks_[index], own);
        }
    }
}

// A dynamic map expands its share list into one entry per bucket, while a static one copies the
// stored totals or walks the tree. In `shares` the static case calls this method, so the two call
// each other and only the test of `isDynamic_` in both keeps them from doing so without end. A row
// outside the tree gives zeros in a static map unless totals are stored for it.
BucketTotals BucketMap::totals(NodeID node, const ScanTree& tree) const {
    BucketTotals result{std::vector<std::int64_t>(static_cast<std::size_t>(width_), 0)};
    if (isDynamic_) {
        for (const BucketShare& share : shares(node, tree)) {
            auto& entry = result.bytes[static_cast<std::size_t>(share.bucket)];
            entry = addToTotal(entry, share.bytes);
        }
        return result;
    }
    if (const auto stored = storedTotals(node); !stored.empty()) {
        result.bytes.assign(stored.begin(), stored.end());
        return result;
    }
    if (node.rawValue < 0 || node.rawValue >= tree.nodeCount())
        return result;
    walkStatic(node.rawValue, tree, result.bytes);
    return result;
}

std::vector<BucketShare> BucketMap::shares(NodeID node, const ScanTree& tree) const {
    std::vector<BucketShare> result;
    if (isDynamic_) {
        if (node.rawValue < 0 || node.rawValue >= nodeCount_)
            return result;
        const auto mixed = dynamicTotals_.find(node.rawValue);
        if (mixed != dynamicTotals_.end()) {
            result = mixed->second;
        } else if (const std::int64_t size = tree.allocated(node); size >= 1) {
            // The map keeps no byte count for a single-bucket row; its whole size is read from the
            // tree passed in, so that should be the tree the map was built for.
            result.push_back(BucketShare{dynamicCategories_[static_cast<std::size_t>(node.rawValue)], size});
        }
    } else {
        const BucketTotals all = totals(node, tree);
        for (std::size_t bucket = 0; bucket < all.bytes.size(); ++bucket) {
            if (all.bytes[bucket] >= 1)
                result.push_back(BucketShare{static_cast<std::int64_t>(bucket), all.bytes[bucket]});
        }
    }
    sortLargestFirst(result);
    return result;
}

// A static map works out all buckets to answer for one, so a caller that wants several does better
// to ask `totals` once.
std::int64_t BucketMap::bytes(std::int64_t bucket, NodeID node, const ScanTree& tree) const {
    require(bucket >= 0 && bucket < width_, "the asked bucket lies beyond the width");
    if (!isDynamic_)
        return totals(node, tree).bytes[static_cast<std::size_t>(bucket)];
    if (node.rawValue < 0 || node.rawValue >= nodeCount_)
        return 0;
    const auto mixed = dynamicTotals_.find(node.rawValue);
    if (mixed != dynamicTotals_.end()) {
        for (const BucketShare& share : mixed->second) {
            if (share.bucket == bucket)
                return share.bytes;
        }
        return 0;
    }
    return dynamicCategories_[static_cast<std::size_t>(node.rawValue)] == bucket ? tree.allocated(node) : 0;
}

// Each excluded node is subtracted in full, so the nodes should lie below `node` and not inside
// one another; an overlap would be taken off twice. A bucket of 100 bytes less excluded parts of
// 30 and 50 keeps 20, and one that would fall below zero is held at 0 and left out. Unlike the
// other overload, this one returns the shares in bucket order, not largest first.
std::vector<BucketShare> BucketMap::shares(NodeID node, std::span<const NodeID> excluding,
                                           const ScanTree& tree) const {
    BucketTotals remaining = totals(node, tree);
    for (const NodeID excluded : excluding) {
        const BucketTotals minus = totals(excluded, tree);
        for (std::size_t bucket = 0; bucket < remaining.bytes.size(); ++bucket) {
            remaining.bytes[bucket] =
                std::max<std::int64_t>(0, saturatingSubtract(remaining.bytes[bucket], minus.bytes[bucket]));
        }
    }
    std::vector<BucketShare> result;
    for (std::size_t bucket = 0; bucket < remaining.bytes.size(); ++bucket) {
        if (remaining.bytes[bucket] >= 1) {
            result.push_back(BucketShare{static_cast<std::int64_t>(bucket), remaining.bytes[bucket]});
        }
    }
    return result;
}

} // namespace sablemere
