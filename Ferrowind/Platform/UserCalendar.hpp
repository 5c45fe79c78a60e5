#pragma once
#include <optional>

#include <QLocale>

#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/LocaleWeekRules.hpp"

namespace ferrowind {

/// The user's calendar: the system's time zone, the first weekday of the user's locale, and the minimum
/// days in the first week from the C library's LC_TIME data (`timeRules`), which QLocale does not give;
/// 1 when those cannot be read.
sablemere::Calendar userCalendar(
    const QLocale& locale = QLocale::system(),
    const std::optional<sablemere::LocaleWeekRules>& timeRules = sablemere::LocaleWeekRules::of(""));

}  // namespace ferrowind
