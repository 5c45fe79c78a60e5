/*
 * Checks what the alert editor shows for a draft and how its number fields are read and written.
 * The fixture describes a machine with a half-full disk "Data"; its content() builds the content
 * twice, first without readings to learn which rules the rows stand for, then with the readings
 * that the watch measured for those rules. A content is made from the draft as it is at that
 * moment, so the tests build a new one after each change of the draft. The number tests need no
 * model and are handed their locale.
 */
#include "Ferrowind/Alerts/AlertEditorContent.hpp"

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Sources/Disks.hpp"

namespace ferrowind::testing {
namespace {

using sablemere::AlertReading;
using sablemere::HistoryPeriod;
using sablemere::SpaceAlert;
using Kind = AlertEditorContent::Kind;

const sablemere::NumberLocale en = sablemere::NumberLocale::enUS();
// The decimal separator comes first, then the grouping one: "1.234,5" is 1234.5 here.
const sablemere::NumberLocale de{",", "."};

class AlertEditorContentTest : public AppModelTest {
protected:
    AlertEditorContentTest() {
        // The expected texts are English and readingText is called below without a locale, so the
        // shared current locale is set here; the destructor resets it, or it would leak into later
        // tests.
        TextLocale::setCurrent(TextLocale::enUS());
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        // The first number is the disk's whole capacity, the second what is left: 1000 and 500
        // read as 50% full.
        machine.capacity("/media/ann/Data", 1000, 500);
        // Comes last, because the model learns of mounts and capacities when its disks are
        // refreshed.
        model().disks().refresh();
    }
    ~AlertEditorContentTest() override { TextLocale::setCurrent(std::nullopt); }

    SpaceWatch& watch() { return model().spaceWatch(); }
    /// The content once the watch measured the rows' rules, as the editor shows it when the readings are in.
    AlertEditorContent content(const AlertDraft& draft) {
        // The rows exist without any reading, so a content made with no lookup is enough to derive
        // the rules to measure.
        const auto rules = AlertEditorContent::rules(draft, AlertEditorContent::make(draft, nullptr));
        std::optional<std::vector<AlertReading>> readings;
        // Readings are delivered on behalf of this object and dropped once it is gone, so it has
        // to outlive the wait below.
        QObject context;
        watch().measure(rules, &context, [&](std::vector<AlertReading> measured) { readings = std::move(measured); });
        // Disk figures can arrive at once and history readings later; the wait covers both. This
        // is an EXPECT because ASSERT can't be used in a function that returns a value. After a
        // timeout the check of readings in the loop below leaves each row without one.
        EXPECT_TRUE(processEventsUntil([&] { return readings.has_value(); }));
        return AlertEditorContent::make(draft, [&](const SpaceAlert& rule) -> std::optional<AlertReading> {
            for (std::size_t i = 0; i < rules.size() && readings; ++i) {
                // The readings come in the order of the rules, so one index serves both. The
                // condition is enough to match by, as the rules of one draft share its path.
                if (rules[i].condition == rule.condition) return (*readings)[i];
            }
            return std::nullopt;
        });
    }

    static std::vector<std::string> labels(const AlertEditorContent& content) {
        std::vector<std::string> shown;
        // One string per row, such as "Larger than | GB | on", lets a single comparison cover
        // order, unit and switch.
        for (const auto& row : content.rows) shown.push_back(row.label + " | " + row.unit + (row.isOn ? " | on" : ""));
        return shown;
    }
};

TEST_F(AlertEditorContentTest, DiskDraftHasOneRow) {
    AlertDraft draft({"/media/ann/Data", "Data", true}, {});
    const auto shown = content(draft);
    EXPECT_EQ(shown.title, "Alert when \u201CData\u201D gets full");
    EXPECT_EQ(labels(shown), (std::vector<std::string>{"More than | % full | on"}));
    EXPECT_EQ(shown.primaryTitle, "Add Alert");
    EXPECT_TRUE(shown.isPrimaryEnabled);
    EXPECT_FALSE(shown.rows[0].reading.empty());
    EXPECT_EQ(shown.rows[0].reading.find("Not checked yet"), std::string::npos);
}

TEST_F(AlertEditorContentTest, FolderDraftRowsAndThePrimaryButton) {
    // The last member of the target tells a disk (true) from a folder (false). A folder's fresh
    // draft starts with its size rule on and the other two off.
    AlertDraft fresh({"/media/ann/Data/Projects", "Projects", false}, {});
    EXPECT_EQ(content(fresh).title, "Alerts for \u201CProjects\u201D");
    EXPECT_EQ(labels(content(fresh)), (std::vector<std::string>{"Larger than | GB | on", "Takes more than | % of its disk",
                                                                "Grows by more than | GB"}));
    // A new alert needs one rule on.
    fresh.setSizeIsOn(false);
    EXPECT_FALSE(content(fresh).isPrimaryEnabled);
    fresh.setShareIsOn(true);
    EXPECT_TRUE(content(fresh).isPrimaryEnabled);

    // A place that had rules saves even with every rule off; each growth rule has its own row.
    const std::vector<SpaceAlert> rules{
        SpaceAlert::make("/media/ann/Data/Projects", SpaceAlert::Condition::growth(2'000'000'000, HistoryPeriod::week)),
        SpaceAlert::make("/media/ann/Data/Projects", SpaceAlert::Condition::growth(5'000'000'000, HistoryPeriod::month))};
    AlertDraft had({"/media/ann/Data/Projects", "Projects", false}, rules);
    // This is a copy: switching its lines off reaches the draft only through setGrowth.
    auto growthOff = had.growth();
    for (auto& line : growthOff) line.isOn = false;
    had.setGrowth(growthOff);
    const auto saved = content(had);
    EXPECT_EQ(saved.primaryTitle, "Save");
    EXPECT_TRUE(saved.isPrimaryEnabled);
    // Size, share and two growth rules make four rows. Row 3 is the second growth rule, so its
    // index among the growth lines is 1.
    EXPECT_EQ(saved.rows.size(), 4U);
    EXPECT_EQ(saved.rows[3].growthIndex, 1U);
}

// The content measures nothing: each row shows what it is handed for its own rule at the draft's place, and
// "Not checked yet" while it is handed none.
TEST_F(AlertEditorContentTest, RowsShowTheReadingsHandedInForTheirRules) {
    AlertDraft folder({"/media/ann/Data/Projects", "Projects", false}, {});
    const auto bare = AlertEditorContent::make(folder, nullptr);
    for (const auto& row : bare.rows) EXPECT_EQ(row.reading, "Not checked yet") << row.label;

    // An unknown state can still carry a value: 12.5 is shown, but marked as uncertain.
    const AlertReading share{AlertReading::State::unknown, 12.5, std::nullopt, std::nullopt};
    std::vector<SpaceAlert> asked;
    const auto shown = AlertEditorContent::make(folder, [&](const SpaceAlert& rule) -> std::optional<AlertReading> {
        asked.push_back(rule);
        // A share of 10 is what the untouched draft holds. Its row is off, yet it is asked for and
        // shows its reading like the others.
        if (rule.condition == SpaceAlert::Condition::share(10)) return share;
        return std::nullopt;
    });
    const auto rules = AlertEditorContent::rules(folder, shown);
    // Equal counts mean one question per row; they must hold before the loop indexes all three
    // lists together.
    ASSERT_EQ(asked.size(), shown.rows.size());
    ASSERT_EQ(rules.size(), shown.rows.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].path, "/media/ann/Data/Projects");
        EXPECT_EQ(asked[i].condition, rules[i].condition);
        EXPECT_EQ(asked[i].condition, AlertEditorContent::condition(folder, shown.rows[i]));
    }
    EXPECT_EQ(shown.rows[0].reading, "Not checked yet");
    EXPECT_EQ(shown.rows[1].reading, readingText(rules[1], share));
    EXPECT_NE(shown.rows[1].reading.find("uncertain"), std::string::npos) << shown.rows[1].reading;
}

TEST_F(AlertEditorContentTest, ReadingsFollowTheDraftWithPercentagesClamped) {
    AlertDraft draft({"/media/ann/Data", "Data", true}, {});
    struct Case { std::int64_t typed; std::int64_t used; };
    // The limit is kept within 1 to 99: a typed 0 counts as 1, 150 as 99, and 40 stays.
    for (const auto& c : {Case{0, 1}, Case{150, 99}, Case{40, 40}}) {
        draft.setDiskPercent(c.typed);
        // The row is copied, since the content it comes from is a temporary that ends with this
        // statement.
        const AlertEditorContent::Row row = content(draft).rows[0];
        EXPECT_EQ(AlertEditorContent::condition(draft, row), SpaceAlert::Condition::diskUsed(c.used)) << c.typed;
        // Typing the clamped value itself must give the same reading, which shows that the row was
        // measured with the clamped limit.
        draft.setDiskPercent(c.used);
        EXPECT_EQ(content(draft).rows[0].reading, row.reading) << c.typed;
    }
    EXPECT_EQ(content(draft).rows[0].reading, "Now 50% full");

    // A growth row's period is part of what it measures.
    AlertDraft folder({"/media/ann/Data/Projects", "Projects", false}, {});
    // Growth is the third row, after size and share. 2.5 GB becomes 2'500'000'000 bytes, with a
    // gigabyte of 10^9.
    auto lines = folder.growth();
    lines[0].gigabytes = 2.5;
    lines[0].period = HistoryPeriod::month;
    folder.setGrowth(lines);
    EXPECT_EQ(AlertEditorContent::condition(folder, content(folder).rows[2]),
              SpaceAlert::Condition::growth(2'500'000'000, HistoryPeriod::month));
}

TEST(AlertEditorNumbers, GigabyteFieldsAcceptOnlyFiniteSizesInRange) {
    struct Case { const char* text; sablemere::NumberLocale locale; std::optional<double> value; };
    // The largest accepted size, 9e9 GB, is 9e18 bytes and still fits a signed 64-bit count, which
    // ends near 9.22e18; 99999999999 GB would not. Zero is accepted, a negative number isn't, and
    // spaces around a number are ignored.
    const std::vector<Case> cases{
        {"50", en, 50},
        {"0.01", en, 0.01},
        {"0", en, 0},
        {"9000000000", en, 9e9},
        {"1,234.5", en, 1234.5},
        {"12,5", de, 12.5},
        {"1.234,5", de, 1234.5},
        {" 7 ", en, 7},
        {"1e12", en, std::nullopt},
        {"99999999999", en, std::nullopt},
        {"inf", en, std::nullopt},
        {"nan", en, std::nullopt},
        {"-1", en, std::nullopt},
        {"", en, std::nullopt},
        {"ten", en, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AlertEditorContent::parseGigabytes(c.text, c.locale), c.value) << c.text;
}

TEST(AlertEditorNumbers, WholeNumbersAndShortestGigabyteText) {
    EXPECT_EQ(AlertEditorContent::parseWholeNumber("150", en), 150);
    EXPECT_EQ(AlertEditorContent::parseWholeNumber("1.000", de), 1000);
    // Too large for 64 bits, so it is refused rather than cut to the largest value; the fraction
    // below is refused rather than rounded.
    EXPECT_EQ(AlertEditorContent::parseWholeNumber("99999999999999999999", en), std::nullopt);
    EXPECT_EQ(AlertEditorContent::parseWholeNumber("12.5", en), std::nullopt);
    struct Case { double value; sablemere::NumberLocale locale; const char* text; };
    // The text has no grouping and just the digits needed to read back the same double, so a value
    // survives being shown and parsed again.
    for (const auto& c : {Case{50, en, "50"}, Case{0.1, en, "0.1"}, Case{2.5, de, "2,5"},
                          Case{1.234567891, en, "1.234567891"}, Case{9e9, en, "9000000000"}}) {
        EXPECT_EQ(AlertEditorContent::gigabytesText(c.value, c.locale), c.text) << c.value;
        EXPECT_EQ(AlertEditorContent::parseGigabytes(c.text, c.locale), c.value) << c.text;
    }
}

}  // namespace
}  // namespace ferrowind::testing
