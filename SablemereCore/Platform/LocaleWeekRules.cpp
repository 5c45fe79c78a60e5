#include "SablemereCore/Platform/LocaleWeekRules.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include <date/date.h>

namespace sablemere {

std::optional<LocaleWeekRules> LocaleWeekRules::of(const std::string& localeName) {
    // A locale object of its own, so that the answer depends on the environment and not on whether the
    // program called setlocale.
    const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&::freelocale)> locale(
        ::newlocale(LC_TIME_MASK, localeName.c_str(), locale_t{}), &::freelocale);
    if (!locale) return std::nullopt;
    // The week's origin is a day written as a number (19971130, a Sunday, in most locales); the first
    // weekday counts from it, 1 being that day itself. The C library hands the number over in place of
    // the pointer it answers with, as a union of the two.
    const char* origin = ::nl_langinfo_l(_NL_TIME_WEEK_1STDAY, locale.get());
    unsigned int originDay = 0;
    std::memcpy(&originDay, &origin, sizeof originDay);
    const char* firstWeekday = ::nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale.get());
    const char* firstWeek = ::nl_langinfo_l(_NL_TIME_WEEK_1STWEEK, locale.get());
    if (firstWeekday == nullptr || firstWeek == nullptr) return std::nullopt;
    const int offset = static_cast<unsigned char>(firstWeekday[0]);
    const int minimumDays = static_cast<unsigned char>(firstWeek[0]);
    if (offset < 1 || offset > 7 || minimumDays < 1 || minimumDays > 7) return std::nullopt;
    const date::year_month_day day{date::year{static_cast<int>(originDay / 10000)},
                                   date::month{originDay / 100 % 100}, date::day{originDay % 100}};
    if (!day.ok()) return std::nullopt;
    // c_encoding: 0 = Sunday.
    const int originWeekday = static_cast<int>(date::weekday{date::sys_days{day}}.c_encoding());
    return LocaleWeekRules{(originWeekday + offset - 1) % 7 + 1, minimumDays};
}

}  // namespace sablemere
