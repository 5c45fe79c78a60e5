// A snapshot file cannot make the reader take memory for records it does not hold.
#include <atomic>
#include <cstddef>

#include <gtest/gtest.h>

#include "History/OverstatedSnapshot.hpp"
#include "History/SnapshotFixtures.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FERROWIND_ALLOCATOR_HOOKS 1
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, std::size_t),
                                              void (*free)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace sablemere {
namespace {

#ifdef FERROWIND_ALLOCATOR_HOOKS
/// The most memory held at once, through the sanitizer's allocator, between `start` and `stop`.
class PeakAllocation {
public:
    PeakAllocation() {
        // The hooks stay for the process (the allocator keeps a few and never removes them); they count only
        // while a measurement runs.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
        available_ = installed;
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
    static void freed(const volatile void* pointer) {
        if (counting_) held_ -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer));
    }

    static inline std::atomic<bool> counting_{false};
    static inline std::atomic<std::int64_t> held_{0};
    static inline std::atomic<std::int64_t> peak_{0};
    bool available_ = false;
};
#endif

TEST(SnapshotDeclaredCount, MemoryFollowsTheRecordsPresentNotTheCountDeclared) {
#ifndef FERROWIND_ALLOCATOR_HOOKS
    GTEST_SKIP() << "memory is counted through a sanitizer's allocator hooks; this build has none";
#else
    PeakAllocation measure;
    if (!measure.available()) GTEST_SKIP() << "the sanitizer refused to install allocator hooks";
    // Two million records declared in 16 MB of payload, ten present.
    const auto payload = testing::overstatedPayload(snapshotfixture::sample(), 2'000'000);
    measure.start();
    const auto decoded = SnapshotFileFormat::decodePayload(payload, Snapshot::formatVersion);
    const std::int64_t peak = measure.stop();
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), Snapshot::DecodingError::damaged());
    RecordProperty("peakBytesOfTruncatedFile", std::to_string(peak));
    // Declared, the records would take well over 60 MB of columns.
    EXPECT_LT(peak, 4 << 20) << "bytes held at once while refusing a payload of " << payload.size() << " bytes";
#endif
}

TEST(SnapshotDeclaredCount, ACountThatTheRecordsFillStillReads) {
    // Many records, each growing the columns in steps, read back as they were written.
    std::vector<snapshotfixture::Node> nodes{{.parent = -1, .name = "Disk", .bytes = 900'000'000'000}};
    for (int i = 1; i < 70'000; ++i) {
        nodes.push_back({.parent = i % 7 == 1 ? 0 : i - 1, .name = "f" + std::to_string(i), .bytes = 20'000'000,
                         .lastChange = 8'000 + i % 50, .oldest = 7'000,
                         .rests = {snapshotfixture::content(ContentCategory::documents, 20)}});
    }
    const Snapshot snapshot = snapshotfixture::make(nodes);
    for (const bool colors : {true, false}) {
        const auto file = snapshot.encode(colors);
        ASSERT_TRUE(file);
        const auto decoded = Snapshot::decode(*file);
        ASSERT_TRUE(decoded) << colors;
        EXPECT_EQ(decoded->encode(colors).value(), *file) << colors;
        EXPECT_EQ(decoded->nodeCount(), 70'000);
    }
}

}  // namespace
}  // namespace sablemere
