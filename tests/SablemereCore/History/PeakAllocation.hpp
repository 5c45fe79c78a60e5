#pragma once
// The most memory held at once between two points, counted through the sanitizer's allocator hooks. Builds
// without AddressSanitizer or ThreadSanitizer have no hooks: `FERROWIND_ALLOCATOR_HOOKS` is then undefined,
// the class is still there but never `available()`, and tests that measure skip.
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FERROWIND_ALLOCATOR_HOOKS 1
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, std::size_t),
                                              void (*free)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace sablemere::testing {

/// The most memory held at once, through the sanitizer's allocator, between `start` and `stop`.
class PeakAllocation {
public:
    PeakAllocation() {
#ifdef FERROWIND_ALLOCATOR_HOOKS
        // The hooks stay for the process (the allocator keeps a few and never removes them); they count only
        // while a measurement runs.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
        available_ = installed;
#endif
    }
    bool available() const { return available_; }
    void start() {
        held_ = 0;
        peak_ = 0;
        counting_ = true;
    }
    std::int64_t stop() {
        counting_ = false;
        return peak_;
    }

private:
    static void allocated(const volatile void*, std::size_t size) {
        if (!counting_) return;
        const std::int64_t now = held_ += static_cast<std::int64_t>(size);
        std::int64_t peak = peak_;
        while (now > peak && !peak_.compare_exchange_weak(peak, now)) {}
    }
#ifdef FERROWIND_ALLOCATOR_HOOKS
    static void freed(const volatile void* pointer) {
        if (counting_) held_ -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer));
    }
#endif

    static inline std::atomic<bool> counting_{false};
    static inline std::atomic<std::int64_t> held_{0};
    static inline std::atomic<std::int64_t> peak_{0};
    bool available_ = false;
};

}  // namespace sablemere::testing
