#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/AlertReading.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"

// The sentences about alert rules and their readings, shared by the notification, the rule editor and the
// alerts settings, so that all three say the same thing. Stateless.
namespace ferrowind {

/// A percentage on the 0 to 100 scale as a whole percent, halves to the even neighbour ("12%" for 12.5).
std::string alertPercentText(double percent, const TextLocale& locale = TextLocale::current());
/// "since yesterday", "in a week", "over all time"...
std::string periodPhrase(sablemere::HistoryPeriod period);
/// "More than 90% full", "Grows by more than 10.0 GB in a week".
std::string conditionText(const sablemere::SpaceAlert::Condition& condition,
                          const TextLocale& locale = TextLocale::current());
/// What the reading's value says for the condition's kind; none without a value.
std::optional<std::string> readingValueText(const sablemere::SpaceAlert::Condition& condition,
                                            const sablemere::AlertReading& reading,
                                            const TextLocale& locale = TextLocale::current());
/// The latest reading of a rule in a line; `reading` is none while the rule has not been checked.
std::string readingText(const sablemere::SpaceAlert& rule, const std::optional<sablemere::AlertReading>& reading,
                        const TextLocale& locale = TextLocale::current());
/// "“Data” is more than 90% full": a notification's title. `name` is the place's name.
std::string ruleSentence(const sablemere::SpaceAlert& rule, std::string_view name,
                         const TextLocale& locale = TextLocale::current());

}  // namespace ferrowind
