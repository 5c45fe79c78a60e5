#pragma once
#include <optional>

#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"

namespace ferrowind {

/// What the texts for people are written for: English words and dates (no translation ships), numbers with
/// the separators of the user's locale, and dates in the user's calendar and time zone.
struct TextLocale {
    sablemere::NumberLocale numbers;
    sablemere::Calendar calendar = sablemere::Calendar::utc();

    /// The user's settings as they are now: QLocale's separators and the system's calendar.
    static TextLocale system();
    /// en_US numbers in the given calendar; what tests and the agent write for.
    static TextLocale enUS(sablemere::Calendar calendar = sablemere::Calendar::utc());

    /// The process-wide locale of the texts: `system()` until replaced. Safe from any thread.
    static TextLocale current();
    /// Replaces it (tests, or the application when the user changes the locale); nothing reads `system()` again.
    static void setCurrent(std::optional<TextLocale> locale);

    friend bool operator==(const TextLocale&, const TextLocale&) = default;
};

}  // namespace ferrowind
