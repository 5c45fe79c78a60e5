#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace sablemere {

/// Asks the system to back the whole 2 MB pages inside [data, data + size) with huge pages. Touching a
/// fresh large buffer 4 KB at a time costs a page fault each, which on a virtual machine can cost more
/// than the writes themselves. Only advice: where the system offers no huge pages, nothing changes.
void adviseHugePages(void* data, std::size_t size);

/// Hands back the pages of a buffer that lie wholly past its first `usedBytes`, up to `capacityBytes`. Room
/// never written is address space only, except in a huge page the buffer's last bytes share: the whole
/// huge page is memory, up to 2 MB a buffer, for as long as the buffer lives. The pages handed back are
/// no longer advised for huge pages, so that the system does not fill that huge page back in later. Only
/// for a buffer that is written no further (what is written there later reads back as zeros until then,
/// never lost).
void releasePagesPast(const void* data, std::size_t usedBytes, std::size_t capacityBytes);

/// Below this a buffer holds too few whole huge pages to be worth advising.
inline constexpr std::size_t hugePageAdviceFrom = std::size_t{4} << 20;

/// The element count from `count` on at which a large buffer, with the allocator's own bytes, fills whole
/// huge pages. Such an allocation is a mapping of its own that the system places on a huge-page boundary,
/// so it can be backed by huge pages from its first byte to its last; otherwise its partial first and last
/// huge pages are faulted in 4 KB at a time, which for a few megabytes costs as much as all the rest.
template <class T> std::size_t hugePageCapacity(std::size_t count) {
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    // The allocator's header and the rounding of its request, within one mapping.
    constexpr std::size_t allocatorBytes = 32;
    const std::size_t bytes = count * sizeof(T);
    if (bytes < hugePageAdviceFrom) return count;
    const std::size_t mapping = (bytes + allocatorBytes + hugePage - 1) / hugePage * hugePage;
    return (mapping - allocatorBytes) / sizeof(T);
}

/// The capacity a growing buffer of `bytes` takes next: four times as much while it is too small for huge
/// pages, where each copy faults in its pages 4 KB at a time, and twice as much from there on.
inline std::size_t grownCapacity(std::size_t capacity, std::size_t bytes) {
    return bytes < hugePageAdviceFrom ? 4 * capacity : 2 * capacity;
}

/// Makes room in `column` for `more` elements beyond its size, growing as `grownCapacity` says. A large new
/// buffer is advised for huge pages before the old elements are copied into it, so the copy does not fault
/// it in 4 KB at a time.
template <class T> void reserveAhead(std::vector<T>& column, std::size_t more) {
    const std::size_t needed = column.size() + more;
    if (needed <= column.capacity()) return;
    const std::size_t capacity =
        hugePageCapacity<T>(std::max(needed, grownCapacity(column.capacity(), column.capacity() * sizeof(T))));
    std::vector<T> bigger;
    bigger.reserve(capacity);
    if (capacity * sizeof(T) >= hugePageAdviceFrom) adviseHugePages(bigger.data(), capacity * sizeof(T));
    bigger.insert(bigger.end(), column.begin(), column.end());
    column.swap(bigger);
}

/// Reserves room for `count` elements in `column` that are to be written from the front over time, perhaps
/// not all: the room past the first 512 KB is advised for huge pages, so a column that stays small keeps to
/// small pages, and one that grows is not faulted in 4 KB at a time.
template <class Column> void reserveGrowing(Column& column, std::size_t count) {
    column.reserve(count);
    constexpr std::size_t head = std::size_t{512} << 10;
    const std::size_t bytes = column.capacity() * sizeof(*column.data());
    if (bytes > hugePageAdviceFrom) adviseHugePages(reinterpret_cast<char*>(column.data()) + head, bytes - head);
}

/// `releasePagesPast` for the room of a column past its elements, where the column is large enough to
/// have been advised for huge pages.
template <class T> void releaseSpareRoom(std::vector<T>& column) {
    if (column.capacity() * sizeof(T) < hugePageAdviceFrom) return;
    releasePagesPast(column.data(), column.size() * sizeof(T), column.capacity() * sizeof(T));
}

/// Reserves room for `count` elements in `column`, advising huge pages for a large buffer. Meant for a
/// column that holds little yet: what it holds is copied before the advice.
template <class T> void reserveFresh(std::vector<T>& column, std::size_t count) {
    column.reserve(hugePageCapacity<T>(count));
    if (count * sizeof(T) >= hugePageAdviceFrom) adviseHugePages(column.data(), column.capacity() * sizeof(T));
}

}  // namespace sablemere
