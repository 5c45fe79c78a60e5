#pragma once
// The history's real files, except that a worker reading a snapshot file waits while the reads are held:
// an opening's read of its saved snapshot can be kept under way for as long as a test needs, whatever the
// machine's load. The GUI thread is never held, so a test cannot stall its own event loop.
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "SablemereCore/History/HistoryFileSystem.hpp"

namespace ferrowind::testing {

class HeldSnapshotReads final : public sablemere::HistoryFileSystem {
public:
    HeldSnapshotReads() : gui_(std::this_thread::get_id()) {}
    /// Held workers must not outlive the test that held them.
    ~HeldSnapshotReads() override { release(); }

    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    /// Workers waiting at a snapshot file now.
    std::size_t waiting() const {
        const std::lock_guard lock(mutex_);
        return waiting_;
    }

    sablemere::Expected<std::unique_ptr<OpenedFile>, sablemere::PlatformError> openFile(
        const std::filesystem::path& file) const override {
        if (file.extension() == ".snap" && std::this_thread::get_id() != gui_) {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.wait(lock, [this] { return !held_; });
            --waiting_;
        }
        return HistoryFileSystem::openFile(file);
    }

private:
    const std::thread::id gui_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::size_t waiting_ = 0;
    bool held_ = false;
};

}  // namespace ferrowind::testing
