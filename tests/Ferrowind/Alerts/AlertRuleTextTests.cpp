/*
 * Pins the wording of alerts: percentages, conditions, whole sentences, period phrases and
 * readings. Each test runs a table of inputs through one of the text functions with an explicit
 * English locale, so the process-wide locale plays no part in the calls that take one. Dates are
 * fixed instants whose expected text comes from the same date functions, which leaves the words
 * around them as the thing tested. No rule is measured here: readings are built by hand, including
 * combinations such as an exceeded state without a value.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"

namespace ferrowind {
namespace {

using sablemere::AlertReading;
using sablemere::Date;
using sablemere::HistoryPeriod;
using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

class AlertRuleTextTest : public testing::ModelTest {
protected:
    const TextLocale en = TextLocale::enUS();
    const Date measured{800000000};

    // The id and path are fixed because the texts depend on neither: a sentence gets its place
    // name as an argument.
    static SpaceAlert rule(Condition condition) { return SpaceAlert{"A", "/data", std::move(condition)}; }
    // Only state and value are set. Without a measuring time the text ends after the value, with
    // no "measured" part.
    static AlertReading withValue(double value, AlertReading::State state = AlertReading::State::below) {
        AlertReading reading;
        reading.state = state;
        reading.value = value;
        return reading;
    }
};

TEST_F(AlertRuleTextTest, PercentsAreWholeWithHalvesToEven) {
    struct Case { double percent; const char* text; };
    // 12.5 goes down to 12 and 13.5 up to 14, each to the even neighbour. Rounding can reach the
    // ends, so 99.6 reads as 100%, and a value that is no number reads as 0%.
    for (const auto& [percent, text] : {Case{90, "90%"}, Case{85.7, "86%"}, Case{12.5, "12%"}, Case{13.5, "14%"},
                                        Case{0.4, "0%"}, Case{99.6, "100%"},
                                        Case{std::numeric_limits<double>::quiet_NaN(), "0%"}}) {
        EXPECT_EQ(alertPercentText(percent, en), text) << percent;
    }
}

TEST_F(AlertRuleTextTest, ConditionsAndRuleSentences) {
    struct Case { Condition condition; const char* condition_text; const char* sentence; };
    // Sizes are decimal with three significant digits: 50000000000 bytes are 50.0 GB and
    // 2000000000 are 2.00 GB. The sentence is worded as something that has happened ("grew by"),
    // the condition as a limit ("Grows by").
    const Case cases[] = {
        {Condition::diskUsed(90), "More than 90% full", "\u201CData\u201D is more than 90% full"},
        {Condition::size(50000000000), "Larger than 50.0 GB", "\u201CData\u201D is larger than 50.0 GB"},
        {Condition::share(10), "More than 10% of the disk", "\u201CData\u201D takes more than 10% of its disk"},
        {Condition::growth(10000000000, HistoryPeriod::week), "Grows by more than 10.0 GB in a week",
         "\u201CData\u201D grew by more than 10.0 GB in a week"},
        {Condition::growth(2000000000, HistoryPeriod::all), "Grows by more than 2.00 GB over all time",
         "\u201CData\u201D grew by more than 2.00 GB over all time"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(conditionText(c.condition, en), c.condition_text);
        EXPECT_EQ(ruleSentence(rule(c.condition), "Data", en), c.sentence);
    }
}

TEST_F(AlertRuleTextTest, PeriodPhrases) {
    std::string joined;
    // Joining the phrases checks their order and number as well: a period added to the list
    // changes the string and fails here.
    for (const auto period : sablemere::kAllHistoryPeriods) joined += periodPhrase(period) + "|";
    EXPECT_EQ(joined,
              "since yesterday|since the day before yesterday|in a week|in a month|in 3 months|in 6 months|"
              "in a year|over all time|");
}

TEST_F(AlertRuleTextTest, ReadingTexts) {
    const Date since{799000000};
    // Leaves the measuring time empty, so the text can end with the earlier date, or with the
    // amount when there is no date.
    auto growthReading = [&](double value, std::optional<Date> from) {
        auto reading = withValue(value);
        reading.since = from;
        return reading;
    };
    // Adds the measuring time, which folder readings show and a disk's fullness leaves out.
    auto measuredReading = [&](double value, AlertReading::State state) {
        auto reading = withValue(value, state);
        reading.measuredAt = measured;
        return reading;
    };
    // Taken from dateTimeText itself, so a change of the date format doesn't break these cases.
    const std::string measuredText = dateTimeText(measured, en);
    struct Case { Condition condition; std::optional<AlertReading> reading; std::string text; };
    // No reading and a reading without a value differ: the first is "Not checked yet", the second
    // says why there is no value, and for a disk that holds even in the exceeded state. A growth
    // of -2000000000 shows a down arrow and 2.00 GB without a minus sign, and 0 is "no change". An
    // unknown state with a value keeps the value and adds the reason for the doubt.
    const Case cases[] = {
        {Condition::diskUsed(90), std::nullopt, "Not checked yet"},
        {Condition::size(1), std::nullopt, "Not checked yet"},
        {Condition::diskUsed(90), AlertReading{AlertReading::State::exceeded, {}, measured, {}}, "The disk isn't mounted"},
        {Condition::size(1), AlertReading{AlertReading::State::unknown, {}, {}, {}},
         "Not measured yet: it is measured with the next snapshot of its disk"},
        {Condition::diskUsed(90), withValue(0.4), "Now 0% full"},
        {Condition::diskUsed(90), measuredReading(99.6, AlertReading::State::below), "Now 100% full"},
        {Condition::size(1), withValue(1234.9), "1.23 KB"},
        {Condition::size(1), measuredReading(1234.9, AlertReading::State::unknown),
         "1.23 KB \u00B7 measured " + measuredText + ", uncertain: one of the scans didn't read the folder fully"},
        {Condition::share(5), measuredReading(12.5, AlertReading::State::exceeded),
         "12% of the disk \u00B7 measured " + measuredText},
        {Condition::growth(1, HistoryPeriod::week), growthReading(-2000000000, std::nullopt), "\u25BC 2.00 GB"},
        {Condition::growth(1, HistoryPeriod::week), growthReading(3000000000, since),
         "\u25B2 3.00 GB since " + shortDateText(since, en)},
        {Condition::growth(1, HistoryPeriod::week), growthReading(0, since), "no change since " + shortDateText(since, en)},
        // Above the limit from a snapshot made before folders' own blocks were counted: that is why it is uncertain.
        {Condition::growth(1, HistoryPeriod::week),
         AlertReading{AlertReading::State::unknown, 3000000000, measured, since, true},
         "\u25B2 3.00 GB since " + shortDateText(since, en) + " \u00B7 measured " + measuredText +
             ", uncertain: the earlier snapshot left out the space that folders themselves take"},
        // A size held at the largest value arrives as 2^63, which no 64-bit count holds.
        {Condition::size(1), withValue(9223372036854775808.0), "9.22 EB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readingText(rule(c.condition), c.reading, en), c.text) << conditionText(c.condition, en);
    }
}

}  // namespace
}  // namespace ferrowind
