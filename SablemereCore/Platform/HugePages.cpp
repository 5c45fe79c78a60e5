#include "SablemereCore/Platform/HugePages.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace sablemere {

void adviseHugePages(void* data, std::size_t size) {
    const std::uintptr_t page = 4096;
    // Every page the buffer touches: the first one also holds the allocator's header, and leaving it out
    // would keep the whole first huge page from being one.
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void releasePagesPast(const void* data, std::size_t usedBytes, std::size_t capacityBytes) {
    const std::uintptr_t page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The page that holds the last used byte stays; so do the allocator's bytes after the buffer.
    const std::uintptr_t begin = (start + usedBytes + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + capacityBytes) & ~(page - 1);
    if (end <= begin) return;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    // The system's background collapsing fills a huge page of an advised range in whole even when one of
    // its small pages is in use: the huge page that holds the last bytes would come back, up to 2 MB a
    // buffer, some time after the release. Outside the advice no huge page can straddle the end.
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_NOHUGEPAGE);
}

}  // namespace sablemere
