#include "SablemereCore/Platform/MainExecutor.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {
namespace {

struct ExecutorSlot {
    std::mutex mutex;
    std::shared_ptr<MainExecutor> installed;
    std::shared_ptr<MainExecutor> fallback;
};

// Never destroyed: a scan thread still running while the process exits posts its completion after the exit
// handlers have run, and must find an executor there rather than freed memory.
ExecutorSlot& slot() {
    static ExecutorSlot* const instance = new ExecutorSlot;
    return *instance;
}

// Created while the library initialises, which happens on the thread that starts the process.
[[maybe_unused]] const bool fallbackCreated = [] {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    s.fallback = std::make_shared<ManualMainExecutor>();
    return true;
}();

}  // namespace

void setMainExecutor(std::shared_ptr<MainExecutor> executor) {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    s.installed = std::move(executor);
}

MainExecutor& mainExecutor() {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    if (s.installed) return *s.installed;
    if (!s.fallback) s.fallback = std::make_shared<ManualMainExecutor>();
    return *s.fallback;
}

void assertMainThread(const char* function) {
    if (mainExecutor().isMainThread()) return;
    const std::string message = std::string(function ? function : "?") + " must run on the main thread";
    log(LogCategory::general, LogLevel::fault, message);
#ifndef NDEBUG
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
#endif
}

ManualMainExecutor::ManualMainExecutor() : mainThread_(std::this_thread::get_id()) {}

void ManualMainExecutor::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

bool ManualMainExecutor::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

std::size_t ManualMainExecutor::runPending() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return ran;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        if (work) work();
        ++ran;
    }
}

}  // namespace sablemere
