#include "Ferrowind/Platform/QuitDeadline.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrowind {

namespace {

// Constant-initialised and trivially destroyed: the countdown may run while the exit handlers destroy
// everything else.
constinit std::atomic<bool> installed{false};
/// None when not armed; otherwise when the countdown began (monotonic nanoseconds, shifted left by one), with
/// the lowest bit set once nothing can withdraw it.
constinit std::atomic<std::uint64_t> armed{0};
constinit std::atomic<unsigned> boundSeconds{static_cast<unsigned>(QuitDeadline::defaultBound.count())};

constexpr std::uint64_t lasting = 1;

std::uint64_t since(std::uint64_t state) { return state >> 1; }

std::uint64_t monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

void armAs(std::uint64_t kind) {
    if (!installed.load()) return;
    std::uint64_t state = armed.load();
    // A countdown under way keeps the time it began; only what may withdraw it changes.
    while (!armed.compare_exchange_weak(state, state == 0 ? (monotonicNow() << 1) | kind : state | kind)) {
    }
    if (state == 0) armed.notify_all();
}

constexpr char overdueMessage[] = "ferrowind: quitting did not finish in time; ending without waiting any longer\n";

/// Writes as much as one non-blocking write takes, never more: a partial line is better than none, and a
/// retry could only wait.
bool writeOnce(int descriptor, const char* text, std::size_t length, bool socket) {
    ssize_t written = -1;
    do {
        written = socket ? ::send(descriptor, text, length, MSG_DONTWAIT | MSG_NOSIGNAL)
                         : ::write(descriptor, text, length);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(length);
}

void countDown() {
    // No signal is ever handled here: a handler could block, and the process-wide signals belong to the
    // thread that waits for them. A write into a pipe whose reader left then fails instead of killing the
    // process with another status.
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
        armed.wait(0);
        const std::uint64_t state = armed.load();
        if (state == 0) continue;
        const std::uint64_t end = since(state) + std::uint64_t{boundSeconds.load()} * 1'000'000'000u;
        const timespec until{static_cast<time_t>(end / 1'000'000'000u), static_cast<long>(end % 1'000'000'000u)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        // A quit that was refused meanwhile withdrew this countdown, and a later one runs from its own start.
        const std::uint64_t now = armed.load();
        if (now != 0 && since(now) == since(state)) break;
    }
    QuitDeadline::writeWithoutBlocking(overdueMessage, sizeof overdueMessage - 1);
    ::_exit(QuitDeadline::overdueStatus);
}

}  // namespace

void QuitDeadline::install(std::chrono::seconds bound) {
    boundSeconds.store(static_cast<unsigned>(bound.count() > 0 ? bound.count() : 1));
    if (installed.exchange(true)) return;
    try {
        std::thread(countDown).detach();
    } catch (const std::system_error&) {
        // Without a thread there is no bound; quitting goes on as it would have.
        installed.store(false);
    }
}

void QuitDeadline::arm() { armAs(lasting); }

void QuitDeadline::armUnlessRefused() { armAs(0); }

void QuitDeadline::withdraw() {
    std::uint64_t state = armed.load();
    while ((state & lasting) == 0 && state != 0 && !armed.compare_exchange_weak(state, 0)) {
    }
}

bool QuitDeadline::writeWithoutBlocking(const char* text, std::size_t length) {
    struct stat status{};
    if (::fstat(STDERR_FILENO, &status) != 0) return false;
    // A file on a local disk takes a write at once; a pipe, a socket or a terminal may hold it for good, and
    // O_NONBLOCK set on the stream itself would reach the other processes that share it.
    if (S_ISREG(status.st_mode)) return writeOnce(STDERR_FILENO, text, length, false);
    if (S_ISSOCK(status.st_mode)) return writeOnce(STDERR_FILENO, text, length, true);
    // Opening the stream anew gives a description of its own, non-blocking; a pipe nobody reads any longer
    // refuses the open.
    const int own = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own < 0) return false;
    const bool whole = writeOnce(own, text, length, false);
    ::close(own);
    return whole;
}

}  // namespace ferrowind
