#include "Ferrowind/Model/Profiling.hpp"

#include <string>

#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/NumberText.hpp"

namespace ferrowind {

void Profiling::log(std::string_view message) {
    sablemere::log(sablemere::LogCategory::performance, sablemere::LogLevel::debug, message);
}

Profiling::Navigation::Navigation(MonotonicClock clock) : clock_(std::move(clock)), started_(clock_()) {}

void Profiling::Navigation::reportFirstFrame(std::int64_t rows, std::int64_t sectors) {
    // Two frames may race to report; the exchange lets exactly one of them write the line.
    if (reported_.exchange(true)) return;
    const double milliseconds = (clock_() - started_) * 1000.0;
    log("navigation: first frame after " + sablemere::fixedDecimal(milliseconds, 1) + " ms (" +
        std::to_string(rows) + " rows, " + std::to_string(sectors) + " sectors)");
}

}  // namespace ferrowind
