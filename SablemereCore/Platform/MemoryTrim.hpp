#pragma once
#include <chrono>
#include <cstddef>
#include <memory>

namespace sablemere::MemoryTrim {

/// The C library keeps what is freed for reuse: in the arena of the thread that allocated it (each scan
/// brings threads of its own), and, once a large block has been freed, serving later large blocks from the
/// heap instead of mapping them. A tree of millions of rows freed after a rescan thus stays resident, and a
/// process that rescans for weeks grows. These calls hand the free pages back to the system.

/// Releases `owner` on the thread that trims, which hands the free pages back once no further release has
/// come for `settleTime`: the releases of one rescan (its previews, the old tree, its analyses) make one
/// trim, after the last. For the last reference to a structure of many rows: freeing it takes milliseconds per hundred thousand rows, which the GUI thread,
/// where views and results let go of their trees, cannot spare. The structure must not need the thread that
/// made it to be destroyed. Without a trim while switched off, but released there all the same.
void release(std::shared_ptr<const void> owner);

/// Hands the free pages back now, on this thread; the pause of every thread that allocates meanwhile grows
/// with the heap, so not for the GUI thread.
void now();

/// Sets the C library's allocator up for a process that rescans for weeks; call once, at start:
/// - Every block of `mappedFrom` bytes or more is mapped on its own and unmapped when freed, instead of the
///   library's default, which after the first such block is freed serves later ones up to 32 MB from the
///   heap, where what is freed of them stays. A tree's columns are such blocks.
/// - All threads share `arenaCount` arenas instead of up to eight a processor. Each scan brings workers of
///   its own, and the small blocks they leave alive (a tree's lists, its analyses) would lie scattered over
///   arenas of their own, keeping pages resident that the trim cannot hand back: the resident set after a
///   rescan would differ by megabytes from one rescan to the next. The scan allocates little per item, so
///   sharing costs it nothing that can be measured.
void setUpAllocator();
inline constexpr std::size_t mappedFrom = std::size_t{1} << 20;
inline constexpr int arenaCount = 2;

/// On by default; a benchmark switches it off to measure what it saves.
void setEnabled(bool enabled);

/// How many trims `soon` has run; for tests and benchmarks.
std::size_t trimCount();

inline constexpr std::chrono::milliseconds settleTime{500};

/// Rows from which releasing a tree asks for a trim; smaller trees leave too little behind to matter.
inline constexpr std::size_t treeRowsWorthATrim = 32768;

}  // namespace sablemere::MemoryTrim
