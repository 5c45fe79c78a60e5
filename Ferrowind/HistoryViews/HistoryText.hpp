#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {
struct PlaceChange;
struct SnapshotChange;
struct SpaceForecast;
}  // namespace sablemere

// The words in which every view, the inspector, the sidebar, the tray, the alerts and the agent describe dates,
// ages, periods, durations, forecasts and changes. Stateless; safe from any thread.
namespace ferrowind {

/// What stands for a date that is not known, in a table cell or a text: an em dash. The date texts below
/// give it for an unknown date.
inline constexpr std::string_view noDateText = "\u2014";
/// Within the first second of 1970 (UTC): the time 0 that file systems and tools write where they know no
/// date (file images and reproducible builds among them), shown as no date.
constexpr bool isUnknownDate(sablemere::Date date) { return date.unixSeconds() >= 0 && date.unixSeconds() < 1; }

/// "Mar 12".
std::string shortDateText(sablemere::Date date, const TextLocale& locale = TextLocale::current());
/// "Mar 12, 2025 at 3:07 PM".
std::string dateTimeText(sablemere::Date date, const TextLocale& locale = TextLocale::current());
/// "3:07 PM".
std::string timeText(sablemere::Date date, const TextLocale& locale = TextLocale::current());
/// "just now" under a minute (and for a later date), "3 hours ago" or "yesterday" under two days, else
/// `dateTimeText`.
std::string ageText(sablemere::Date date, sablemere::Date reference, const TextLocale& locale = TextLocale::current());
/// The start of a comparison as a "Since …" line writes it: its time alone when both dates fall on one day,
/// else `shortDateText`.
std::string comparisonStartText(sablemere::Date from, sablemere::Date to,
                                const TextLocale& locale = TextLocale::current());

/// "less than a day", "a day", "5 days", "3 weeks", "7 months".
std::string durationText(double days);
std::string forecastSentence(const sablemere::SpaceForecast& forecast, const TextLocale& locale = TextLocale::current());

/// "+1.25 GB", "−1.50 KB" (with a minus sign, not a hyphen).
std::string signedSizeText(std::int64_t bytes, const TextLocale& locale = TextLocale::current());
/// At most one decimal, no unit above GB: "1.0 KB", "10 KB", "2,500 GB".
std::string compactSizeText(std::int64_t bytes, const TextLocale& locale = TextLocale::current());
std::string historyCostText(std::int64_t bytesPerDay, const TextLocale& locale = TextLocale::current());

std::string comparisonPeriodName(sablemere::HistoryPeriod period);
/// The period's name, or "Since …" when the comparison's earlier snapshot does not reach back that far.
std::string periodLabel(sablemere::HistoryPeriod period, const sablemere::SnapshotComparison* comparison,
                        const TextLocale& locale = TextLocale::current());

/// The names of the places: "a, b, and c", or "a, b, c and 2 more".
std::string nameListText(std::span<const sablemere::SnapshotComparison::ReadByOneScan> places);
/// Why the change of the folder at `relativePath` covers only what both scans read.
std::string partialReadExplanation(const sablemere::SnapshotComparison& comparison, std::string_view relativePath,
                                   bool besides);

/// "most in Photos (▲ 1.25 GB)".
std::string growthFocusText(const sablemere::SnapshotChange& change, const TextLocale& locale = TextLocale::current());
/// How the place at `relativePath` changed, in one line beginning "Since ".
std::string changeSummaryLine(const sablemere::SnapshotComparison& comparison, std::string_view relativePath,
                              const TextLocale& locale = TextLocale::current());
/// The change of used space outside the scanned folders, for the root of a whole-volume scan when it is 1 GB or more.
std::optional<std::string> outsideScannedText(const sablemere::SnapshotComparison& comparison,
                                              std::string_view relativePath, bool isWholeVolume,
                                              const TextLocale& locale = TextLocale::current());
std::string datedListingIntroduction(const sablemere::PlaceChange& place);

/// The last component of a relative path (empty pieces dropped; the whole path when nothing is left), as text.
std::string lastPathComponent(std::string_view path);

}  // namespace ferrowind
