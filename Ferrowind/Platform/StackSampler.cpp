#include "Ferrowind/Platform/StackSampler.hpp"

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <csignal>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

namespace ferrowind {

namespace {

constexpr int sampleSignal = SIGPROF;
constexpr int deepest = 64;
/// Frames past these are the event loop's own, the same in every sample.
constexpr int written = 40;
/// How often the watcher looks at the loop.
constexpr std::chrono::milliseconds look{2};

/// The handler's state. `state`: 0 idle, 1 asked, 2 taken.
std::atomic<int> state{0};
void* frames[deepest];
int depth = 0;
std::atomic<bool> taken{false};

void takeSample(int) {
    const int saved = errno;
    if (state.load(std::memory_order_acquire) == 1) {
        depth = ::backtrace(frames, deepest);
        state.store(2, std::memory_order_release);
    }
    errno = saved;
}

std::chrono::steady_clock::rep steadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

/// A frame as a person reads it: the exported symbol that holds it, else its module and the offset into it.
std::string frameText(void* address) {
    // A return address: the call is the byte before it.
    const auto* at = static_cast<const char*>(address) - 1;
    Dl_info info{};
    if (::dladdr(at, &info) == 0 || info.dli_fname == nullptr) return "?";
    char offset[32];
    if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                                              &std::free);
        std::string text = status == 0 && readable ? readable.get() : info.dli_sname;
        if (text.size() > 160) text.resize(160);
        char* end = std::to_chars(offset, offset + sizeof offset, at - static_cast<const char*>(info.dli_saddr), 16).ptr;
        return text + "+0x" + std::string(offset, end);
    }
    const char* slash = std::strrchr(info.dli_fname, '/');
    char* end = std::to_chars(offset, offset + sizeof offset, at - static_cast<const char*>(info.dli_fbase), 16).ptr;
    return std::string(slash != nullptr ? slash + 1 : info.dli_fname) + "+0x" + std::string(offset, end);
}

}  // namespace

StackSampler::StackSampler(int file, std::chrono::milliseconds after, std::chrono::milliseconds every)
    : file_(file), after_(after), every_(every), sampled_(::pthread_self()), lastBeat_(steadyNow()) {
    if (taken.exchange(true)) return;
    owner_ = true;
    // The first call loads the unwinder; made here, the handler's calls never load anything.
    void* warm[4];
    (void)::backtrace(warm, 4);
    struct sigaction action{};
    action.sa_handler = takeSample;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(sampleSignal, &action, nullptr);
    watcher_ = std::jthread([this](std::stop_token stop) { watch(stop); });
}

StackSampler::~StackSampler() {
    if (!owner_) return;
    watcher_.request_stop();
    watcher_.join();
    // The handler stays: a signal already sent may still arrive, and finds nothing asked.
    state.store(0, std::memory_order_release);
    taken.store(false);
}

void StackSampler::beat() { lastBeat_.store(steadyNow(), std::memory_order_relaxed); }

void StackSampler::watch(std::stop_token stop) {
    // No signal handler of the process runs here: the quit signals go to the threads that wait for them.
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::mutex mutex;
    std::condition_variable_any wake;
    std::chrono::steady_clock::rep lastSample = 0;
    std::chrono::steady_clock::rep askedAt = 0;
    std::chrono::steady_clock::rep askedInGapFrom = 0;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, look, [] { return false; });
        }
        const auto now = steadyNow();
        const int current = state.load(std::memory_order_acquire);
        if (current == 2) {
            // A stack taken once the loop had turned again is not of the gap it was asked in: dropped.
            if (lastBeat_.load(std::memory_order_relaxed) == askedInGapFrom)
                write(std::chrono::steady_clock::duration(askedAt - askedInGapFrom));
            state.store(0, std::memory_order_release);
            continue;
        }
        // A sample asked and not yet taken (the thread is not running): asked once, taken when it runs.
        if (current == 1) continue;
        const auto beat = lastBeat_.load(std::memory_order_relaxed);
        const std::chrono::steady_clock::duration busy(now - beat);
        if (busy < after_) continue;
        if (lastSample > beat && std::chrono::steady_clock::duration(now - lastSample) < every_) continue;
        lastSample = now;
        askedAt = now;
        askedInGapFrom = beat;
        state.store(1, std::memory_order_release);
        if (::pthread_kill(sampled_, sampleSignal) != 0) state.store(0, std::memory_order_release);
    }
}

void StackSampler::write(std::chrono::steady_clock::duration busy) {
    const double milliseconds = std::chrono::duration<double, std::milli>(busy).count();
    const double at = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    char number[64];
    std::string line(number, std::to_chars(number, number + sizeof number, at, std::chars_format::fixed, 3).ptr);
    line += ' ';
    line.append(number, std::to_chars(number, number + sizeof number, milliseconds, std::chars_format::fixed, 1).ptr);
    line += " stack";
    // The first two frames are the handler and the kernel's return from it.
    for (int i = 2; i < depth && i < 2 + written; ++i) {
        line += i == 2 ? " " : " <- ";
        line += frameText(frames[i]);
    }
    line += '\n';
    // One write a line on a descriptor opened for appending, as the stall log's own lines.
    if (::write(file_, line.data(), line.size()) < 0) return;
}

}  // namespace ferrowind
