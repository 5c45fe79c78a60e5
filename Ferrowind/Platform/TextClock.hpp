#pragma once
#include <memory>
#include <optional>

#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// The clock by which the window's and the notifications' texts tell a date of another year, which then carries
/// its year ("Dec 18, 2025"). None until the application sets it: texts written for fixed dates (tests) keep the
/// short form. Safe from any thread.
class TextClock {
public:
    /// Now on the clock set; none without one.
    static std::optional<sablemere::Date> now();
    static void set(std::shared_ptr<const sablemere::Clock> clock);
};

}  // namespace ferrowind
