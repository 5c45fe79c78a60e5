#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

namespace ferrowind {

/// The application's "performance" log and the clock from opening a folder to the first map frame
/// that shows it.
class Profiling {
public:
    Profiling() = delete;

    /// Seconds on a clock that never jumps; `sablemere::monotonicSeconds` unless a test moves its own.
    using MonotonicClock = std::function<double()>;

    /// Writes one debug line in the "performance" category.
    static void log(std::string_view message);

    /// Started when a folder is opened, or the navigation is carried to a new tree or reset; reports the
    /// first frame drawn for it once. Safe from any thread.
    class Navigation {
    public:
        explicit Navigation(MonotonicClock clock);
        Navigation(const Navigation&) = delete;
        Navigation& operator=(const Navigation&) = delete;

        /// Logs "navigation: first frame after …" the first time only.
        void reportFirstFrame(std::int64_t rows, std::int64_t sectors);

    private:
        MonotonicClock clock_;
        double started_;
        std::atomic<bool> reported_{false};
    };
};

}  // namespace ferrowind
