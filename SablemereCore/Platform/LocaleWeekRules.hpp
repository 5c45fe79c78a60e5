#pragma once
#include <optional>
#include <string>

namespace sablemere {

/// How a locale numbers its weeks, from the C library's LC_TIME data.
struct LocaleWeekRules {
    /// 1 = Sunday ... 7 = Saturday.
    int firstWeekday = 1;
    int minimumDaysInFirstWeek = 1;

    /// The rules of the locale of that name ("" is the user's, from LC_ALL, LC_TIME and LANG); none when the
    /// locale is not installed or gives no usable rules.
    static std::optional<LocaleWeekRules> of(const std::string& localeName);

    friend bool operator==(const LocaleWeekRules&, const LocaleWeekRules&) = default;
};

}  // namespace sablemere
