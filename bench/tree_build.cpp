// Builds a synthetic tree of ten million rows through TreeBuilder and reports the cost of appending and
// of finishing per row, the finished tree's bytes per row and the builder's peak while finishing.
//
// Usage: tree_build [rows]   (default 10000000)
// Build it in Release: the figures of a debug or sanitizer build say nothing.

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace {

// Live heap bytes and their high-water mark, kept by the replaced global allocation functions below.
std::atomic<long long> liveBytes{0};
// Raised by track() and set back to the live count just before finishing, so that it then holds
// the peak of that step alone.
std::atomic<long long> peakBytes{0};

// fetch_add returns the count before the change, hence the second delta. A failed exchange reloads
// peak, so the loop ends as soon as this thread has stored its value or another has stored one at
// least as high.
void track(long long delta) {
    const long long now = liveBytes.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at alignment 64
// become 128. The plain operators pass alignment 0 and so take the malloc branch, where a request
// for zero bytes asks for one, to get a distinct pointer.
void* allocate(std::size_t size, std::size_t alignment) {
    void* p = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                                                    : std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    // Counts the block's usable size, not the requested one, because release() can ask for the
    // same figure from the pointer alone and the two then cancel out.
    track(static_cast<long long>(malloc_usable_size(p)));
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    // The size must be read before the block is freed.
    track(-static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

// These replacements serve the whole program, library containers included. Every form of new shown
// here goes through allocate() and every delete through release(); a form that bypassed them would
// leave the live count wrong.
void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
// The deletes can ignore size and alignment, since free() takes blocks from both malloc and
// aligned_alloc.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace {

using namespace sablemere;
using Clock = std::chrono::steady_clock;

// One row to append. The parent is an index into the rows, always lower than the row's own, and
// the name is an offset into the shared string, which stays valid when that string reallocates.
struct RowSpec {
    std::int32_t parent;
    std::uint32_t nameStart;
    std::uint16_t nameLength;
    NodeKind kind;
    std::int64_t size;
    std::int32_t modified;
    std::int32_t created;
};

struct Synthetic {
    std::vector<RowSpec> rows;
    std::string names;
};

/// Rows in the order a scanner finds them: a folder's whole listing, then its subfolders depth first.
/// Most folders hold a handful of entries, some hundreds, a few thousands; about one entry in nine is a
/// folder; names are 4 to 28 characters with common extensions.
Synthetic makeSynthetic(std::size_t total) {
    // The fixed seed gives each configuration in main() the same rows, so their figures can be
    // compared.
    std::mt19937_64 random(20240601);
    Synthetic s;
    s.rows.reserve(total);
    s.names.reserve(total * 16);
    const char* extensions[] = {".txt", ".jpg", ".png", ".json", ".js", ".h", ".cpp", ".o", ".pdf", ".mp3", ""};
    const auto addName = [&](bool folder) {
        const auto start = static_cast<std::uint32_t>(s.names.size());
        const int length = 3 + static_cast<int>(random() % 18);
        for (int i = 0; i < length; ++i) s.names.push_back(static_cast<char>('a' + random() % 26));
        if (!folder) s.names.append(extensions[random() % 11]);
        return std::pair{start, static_cast<std::uint16_t>(s.names.size() - start)};
    };
    // Row 0 stands for the root, with no parent and no name; run() skips it because the builder is
    // constructed with its root.
    s.rows.push_back(RowSpec{-1, 0, 0, NodeKind::directory, 0, 0, 0});
    // Used as a stack: the folder pushed last is listed next.
    std::vector<std::pair<std::int32_t, int>> pending{{0, 0}};  // folder row, depth
    while (!pending.empty() && s.rows.size() < total) {
        const auto [folder, depth] = pending.back();
        pending.pop_back();
        const std::uint64_t roll = random() % 1000;
        // Of 1000 rolls, 700 give 1 to 12 entries, 250 give 10 to 99, 45 give 100 to 999 and 5
        // give 1000 to 9999.
        std::size_t fanOut = roll < 700 ? 1 + random() % 12 : roll < 950 ? 10 + random() % 90 : roll < 995 ? 100 + random() % 900 : 1000 + random() % 9000;
        std::vector<std::int32_t> subfolders;
        for (std::size_t i = 0; i < fanOut && s.rows.size() < total; ++i) {
            // A folder at depth 40 gets files only, which bounds the nesting.
            const bool isFolder = depth < 40 && random() % 9 == 0;
            const auto [start, length] = addName(isFolder);
            // Taken before the push, so it is the index the new row will have and its children
            // will name as parent.
            const auto row = static_cast<std::int32_t>(s.rows.size());
            // File sizes are multiples of 4096, from 0 up to 3 * 4096 * 200 = 2,457,600 bytes; one
            // in four is zero.
            s.rows.push_back(RowSpec{folder, start, length, isFolder ? NodeKind::directory : NodeKind::file,
                                     isFolder ? 0 : static_cast<std::int64_t>((random() % 4) * 4096 * (1 + random() % 200)),
                                     static_cast<std::int32_t>(random() % 700000000),
                                     static_cast<std::int32_t>(random() % 700000000)});
            if (isFolder) subfolders.push_back(row);
        }
        // Pushed in reverse so that the first subfolder is popped first: with rows 5 and 9, 9 goes
        // in before 5 and 5 is walked next.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.emplace_back(*it, depth + 1);
        // Keep the walk going when every folder so far came out empty.
        if (pending.empty() && s.rows.size() < total) pending.emplace_back(folder, depth);
    }
    return s;
}

double nanosecondsPerRow(Clock::duration elapsed, std::size_t rows) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(rows);
}

// Measures one configuration. The inner block ends the builder's life before the report, while the
// finished tree, declared outside, lives on to be queried.
void run(std::size_t total, bool keepDetails, bool reserve) {
    std::shared_ptr<const ScanTree> tree;
    double appendNs = 0;
    double finishNs = 0;
    long long builderBytes = 0;
    long long finishPeak = 0;
    {
        Synthetic s = makeSynthetic(total);
        const std::size_t rows = s.rows.size();
        TreeBuilder builder("root", NodeKind::directory, std::nullopt, reserve ? static_cast<std::int64_t>(rows) : 0);
        const auto appendStart = Clock::now();
        // Starts after the root. The parent indices serve directly as node IDs, so rows must be
        // appended in exactly this order.
        for (std::size_t i = 1; i < rows; ++i) {
            const RowSpec& r = s.rows[i];
            const std::string_view name(s.names.data() + r.nameStart, r.nameLength);
            if (r.kind == NodeKind::file) {
                builder.append(NodeID{r.parent}, name, r.kind, r.size, r.size - 100, i, Date{double(r.modified)},
                               Date{double(r.created)}, false);
            } else {
                builder.append(NodeID{r.parent}, name, r.kind, std::nullopt, std::nullopt, i, Date{double(r.modified)},
                               Date{double(r.created)}, false);
            }
        }
        appendNs = nanosecondsPerRow(Clock::now() - appendStart, rows);
        // The specification rows go before finishing, so the heap holds only the builder.
        std::vector<RowSpec>().swap(s.rows);
        // Swapping with a temporary frees the buffer at once; clear() would keep the capacity, and
        // its bytes would count as the builder's.
        std::string().swap(s.names);

        builderBytes = liveBytes.load();
        // Without this reset the peak would still include the generated rows and names.
        peakBytes.store(builderBytes);
        const auto finishStart = Clock::now();
        tree = builder.finish(FileURL::directory("/bench"), ScanCoverage::defaultCoverage(), keepDetails);
        finishNs = nanosecondsPerRow(Clock::now() - finishStart, rows);
        finishPeak = peakBytes.load();
    }
    const auto rows = static_cast<double>(tree->nodeCount());
    // The tree's own account of its size, not the heap counter.
    const double treeBytes = static_cast<double>(tree->memoryBytes());
    const double nameBytes = static_cast<double>(tree->names().characterBytes());
    std::printf("%s details, %s, %d rows (%.1f name bytes per row)\n", keepDetails ? "with" : "without",
                reserve ? "columns reserved ahead" : "columns growing", tree->nodeCount(), nameBytes / rows);
    std::printf("  append:   %.1f ns per row\n", appendNs);
    std::printf("  finish:   %.1f ns per row\n", finishNs);
    std::printf("  tree:     %.1f bytes per row plus the name bytes (%.1f in all)\n", (treeBytes - nameBytes) / rows,
                treeBytes / rows);
    // The peak covers the whole live heap, builder and growing tree together, so 2.00 means twice
    // the finished tree's bytes.
    std::printf("  builder before finishing: %.1f bytes per row; peak while finishing: %.2f x the finished tree\n",
                static_cast<double>(builderBytes) / rows, static_cast<double>(finishPeak) / treeBytes);
    std::printf("  root total %lld bytes, %d children of the root\n", static_cast<long long>(tree->allocated(NodeID::root)),
                tree->childCount(NodeID::root));
}

}  // namespace

int main(int argc, char** argv) {
    // An argument that is not a number reads as 0, and the run then has the root row alone.
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    // A scan does not know its size ahead; the rebuild from a snapshot does.
    run(rows, true, false);
    // Differs from the first run only in dropping the details, and the next one only in reserving,
    // so each shows the cost of one choice.
    run(rows, false, false);
    run(rows, true, true);
    return 0;
}
