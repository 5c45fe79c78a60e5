#include "SablemereCore/Platform/MemoryTrim.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace sablemere;

namespace {

/// Records the thread that destroyed it.
struct Witness {
    std::mutex* lock;
    std::optional<std::thread::id>* destroyedOn;
    // A constructor, not braces at the call: a braced temporary would be destroyed on the caller's thread.
    Witness(std::mutex* lock, std::optional<std::thread::id>* destroyedOn) : lock(lock), destroyedOn(destroyedOn) {}
    ~Witness() {
        const std::lock_guard guard(*lock);
        *destroyedOn = std::this_thread::get_id();
    }
};

}  // namespace

TEST(MemoryTrim, ReleaseFreesOnTheTrimThreadAndTrimsAfterIt) {
    std::mutex lock;
    std::optional<std::thread::id> destroyedOn;
    const auto destroyed = [&] {
        const std::lock_guard guard(lock);
        return destroyedOn;
    };
    auto owner = std::make_shared<const Witness>(&lock, &destroyedOn);
    std::weak_ptr<const Witness> watched = owner;
    // Another owner keeps it: the release only lets go of one reference.
    auto other = owner;
    const std::size_t before = MemoryTrim::trimCount();
    MemoryTrim::release(std::move(owner));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (MemoryTrim::trimCount() == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(MemoryTrim::trimCount(), before);
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(destroyed(), std::nullopt);

    // Handed over as the last owner, it is destroyed on the trim's thread, never on the caller's.
    MemoryTrim::release(std::move(other));
    const auto released = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!destroyed() && std::chrono::steady_clock::now() < released) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(destroyed().has_value());
    EXPECT_NE(*destroyed(), std::this_thread::get_id());
    // Nothing to hand over is no request.
    MemoryTrim::release(nullptr);
}
