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

}  // namespace sablemere
