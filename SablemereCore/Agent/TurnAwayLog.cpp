/*
 * Gathers turn-aways into counted lines: `turnedAway` keeps to the interval, `rest` reports
 * regardless of it.
 */
#include "SablemereCore/Agent/TurnAwayLog.hpp"

namespace sablemere {

std::optional<TurnAwayLog::Line> TurnAwayLog::turnedAway(Clock::time_point now) {
    // Counted before the interval check, so suppressed turn-aways reach the next line.
    ++unreported_;
    if (lastLine_ && now - *lastLine_ < interval) return std::nullopt;
    return rest(now);
}

std::optional<TurnAwayLog::Line> TurnAwayLog::rest(Clock::time_point now) {
    if (unreported_ == 0) return std::nullopt;
    Line line{unreported_, lastLine_ ? std::optional(now - *lastLine_) : std::nullopt};
    lastLine_ = now;
    unreported_ = 0;
    return line;
}

}  // namespace sablemere
