#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sablemere {

/// Runs closures on the main thread (the Qt GUI thread in the application).
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    /// Queues the closure; safe from any thread.
    virtual void post(std::function<void()> work) = 0;
    virtual bool isMainThread() const = 0;
};

/// Installs the process's executor at start-up (null restores the default, a ManualMainExecutor whose main
/// thread is the one that started the process).
void setMainExecutor(std::shared_ptr<MainExecutor> executor);
MainExecutor& mainExecutor();

/// Called on entry by code that must run on the main thread. Off it, a debug build stops with a message
/// naming `function`; a release build logs a fault and carries on.
void assertMainThread(const char* function);

/// A queue drained by hand, for tests and headless runs. Its main thread is the one that created it.
class ManualMainExecutor final : public MainExecutor {
public:
    ManualMainExecutor();
    void post(std::function<void()> work) override;
    bool isMainThread() const override;
    /// Runs what is queued, including what those closures queue; returns how many ran. Main thread only.
    std::size_t runPending();

private:
    std::thread::id mainThread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace sablemere
