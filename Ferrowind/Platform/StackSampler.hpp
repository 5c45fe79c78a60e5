#pragma once
#include <atomic>
#include <chrono>
#include <thread>

#include <pthread.h>

namespace ferrowind {

/// A developer's view of where the GUI thread is while it keeps its event loop waiting, for the stall log: a
/// thread of its own looks every few milliseconds at when the loop last turned, and while it has not turned for
/// `after`, interrupts the GUI thread every `every` with a signal whose handler takes the thread's call stack.
/// Each stack is appended to `file` as one line, "<unix seconds> <milliseconds since the loop last turned>
/// stack <innermost frame> <- <its caller> <- …", each frame a symbol with its offset where the module exports
/// one, else the module's file name with the offset into it (which addr2line resolves for a module with its
/// symbol table). One sampler in the process at a time: the handler's state is the process's.
class StackSampler {
public:
    /// Samples the calling thread, from now on. `file` stays open for as long as the sampler lives.
    StackSampler(int file, std::chrono::milliseconds after, std::chrono::milliseconds every);
    ~StackSampler();
    StackSampler(const StackSampler&) = delete;
    StackSampler& operator=(const StackSampler&) = delete;

    /// The loop turned. The sampled thread.
    void beat();

private:
    void watch(std::stop_token stop);
    void write(std::chrono::steady_clock::duration busy);

    int file_;
    std::chrono::milliseconds after_;
    std::chrono::milliseconds every_;
    pthread_t sampled_;
    bool owner_ = false;
    std::atomic<std::chrono::steady_clock::rep> lastBeat_;
    std::jthread watcher_;
};

}  // namespace ferrowind
