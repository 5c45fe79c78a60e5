#pragma once
#include <chrono>
#include <cstddef>
#include <optional>

namespace sablemere {

/// Which turn-aways of agent clients reach the log: the first, then at most one line a minute, which counts
/// every turn-away since the line before. A flood of clients while every session is busy would otherwise
/// write a line a connection. Not locked: its owner calls it under a lock of its own.
class TurnAwayLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds interval{60};

    /// What a due line reports.
    struct Line {
        /// The turn-aways since the line before, this one included.
        std::size_t count = 0;
        /// How long ago the line before was written; none for the first line.
        std::optional<Clock::duration> since;
    };

    /// Counts one turn-away at `now`; the line to write when one is due.
    std::optional<Line> turnedAway(Clock::time_point now);
    /// The turn-aways that no line has reported yet, as one last line (at close); none when there are none.
    std::optional<Line> rest(Clock::time_point now);

private:
    std::optional<Clock::time_point> lastLine_;
    std::size_t unreported_ = 0;
};

}  // namespace sablemere
