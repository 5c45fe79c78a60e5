#pragma once
#include <chrono>

namespace ferrowind {

/// Once quitting has begun, the process ends within a bound, whatever it waits for: a scan held in a system
/// call that does not return, work that never ends, a GUI thread that never gets back to its events. What
/// quitting saves is saved first, on its way; past the bound the process ends without the rest of its
/// teardown, saying so on standard error, with `overdueStatus`.
///
/// The countdown runs on the kernel's interval timer (SIGALRM), which no setting of the system's clock moves
/// and which nothing else in the process uses.
class QuitDeadline {
public:
    static constexpr std::chrono::seconds defaultBound{5};
    static constexpr int overdueStatus = 1;

    /// Installs what ends the process when the countdown runs out. Once, on the main thread, before `arm`.
    static void install(std::chrono::seconds bound = defaultBound);
    /// Starts the countdown unless it runs already. Async-signal-safe: a signal handler may call it.
    static void arm();
};

}  // namespace ferrowind
