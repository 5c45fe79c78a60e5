#pragma once
// Every heap allocation of the process is counted, so that a benchmark can tell the most memory held at
// once: the allocation functions are interposed and hand on to the C library's own. It defines malloc and
// its kin, so a benchmark program includes it in exactly one of its files.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace sablemere::bench::heap {

/// Bytes held now, the most held since `peakBytes` was last set, and allocations made.
inline std::atomic<std::int64_t> liveBytes{0};
inline std::atomic<std::int64_t> peakBytes{0};
inline std::atomic<std::int64_t> allocationCount{0};

inline void* counted(void* pointer) {
    if (pointer == nullptr) return nullptr;
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    const auto size = static_cast<std::int64_t>(malloc_usable_size(pointer));
    const std::int64_t now = liveBytes.fetch_add(size) + size;
    std::int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {}
    return pointer;
}

inline void uncount(void* pointer) {
    if (pointer != nullptr) liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(pointer)));
}

}  // namespace sablemere::bench::heap

extern "C" {
void* malloc(std::size_t size) { return sablemere::bench::heap::counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return sablemere::bench::heap::counted(__libc_calloc(count, size)); }
void* realloc(void* pointer, std::size_t size) {
    sablemere::bench::heap::uncount(pointer);
    return sablemere::bench::heap::counted(__libc_realloc(pointer, size));
}
void free(void* pointer) {
    sablemere::bench::heap::uncount(pointer);
    __libc_free(pointer);
}
}
