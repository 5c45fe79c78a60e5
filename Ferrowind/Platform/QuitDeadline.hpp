#pragma once
#include <chrono>

namespace ferrowind {

/// Once quitting has begun, the process ends within a bound, whatever it waits for: a scan held in a system
/// call that does not return, work that never ends, a GUI thread that never gets back to its events, one
/// that sleeps in a system call no signal interrupts, or one blocked writing to a standard error nobody
/// reads. What quitting saves is saved first, on its way; past the bound the process ends without the rest
/// of its teardown, saying so on standard error when that can be done without waiting, with `overdueStatus`.
///
/// The countdown runs on a thread of its own, made at `install` and never joined: it must outlast every
/// destructor and exit handler it may have to cut short, and it touches nothing that any of them destroys.
/// It blocks every signal, so no handler ever runs on it.
class QuitDeadline {
public:
    static constexpr std::chrono::seconds defaultBound{5};
    static constexpr int overdueStatus = 1;

    /// Starts the thread that ends the process once armed. Once, before `arm`.
    static void install(std::chrono::seconds bound = defaultBound);
    /// Starts the countdown unless it runs already; from here nothing withdraws it. Any thread; never blocks.
    static void arm();
    /// Starts the countdown for a quit that may yet be refused (a window that will not close): `withdraw`
    /// stops it again unless `arm` ran meanwhile. Any thread; never blocks.
    static void armUnlessRefused();
    /// Stops a countdown that `armUnlessRefused` started and nothing armed for good since.
    static void withdraw();
    /// Writes `text` to standard error without ever waiting for it: through a non-blocking description of
    /// its own where standard error is a pipe, a socket or a terminal; dropped where that cannot be had or
    /// the stream is full. Answers whether all of it was written.
    static bool writeWithoutBlocking(const char* text, std::size_t length);
};

}  // namespace ferrowind
