/*
 * Checks how the alert settings being edited for one folder or disk become the list of conditions
 * to store. The draft tests build an AlertDraft from a target and its existing rules, change it
 * through setters, and compare what conditions() or the change signals give. The last test calls
 * SpaceWatch::bytes directly, for the limits and rounding cases of turning gigabytes into bytes. A
 * gigabyte is 1000000000 bytes throughout.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"

namespace ferrowind {
namespace {

using sablemere::HistoryPeriod;
using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

class AlertDraftTest : public testing::ModelTest {
protected:
    // The last field sets the two targets apart: with no rules, the folder starts with a size
    // condition and the disk with a fullness condition.
    const AlertTarget folder{"/home/ann/Projects", "Projects", false};
    const AlertTarget disk{"/media/ann/Data", "Data", true};

    static SpaceAlert rule(std::string path, Condition condition) {
        return SpaceAlert::make(std::move(path), std::move(condition));
    }
};

TEST_F(AlertDraftTest, APlaceWithoutRulesStartsWithOneRuleOn) {
    // The switched-off settings still carry starting values, such as 90 and 10 percent, but
    // conditions() returns only the size rule, 50 GB.
    AlertDraft folderDraft(folder, {});
    EXPECT_FALSE(folderDraft.hadRules());
    EXPECT_TRUE(folderDraft.sizeIsOn());
    EXPECT_FALSE(folderDraft.diskIsOn());
    EXPECT_EQ(folderDraft.diskPercent(), 90);
    EXPECT_FALSE(folderDraft.shareIsOn());
    EXPECT_EQ(folderDraft.sharePercent(), 10);
    ASSERT_EQ(folderDraft.growth().size(), 1U);
    EXPECT_FALSE(folderDraft.growth()[0].isOn);
    EXPECT_EQ(folderDraft.growth()[0].gigabytes, 10);
    EXPECT_EQ(folderDraft.growth()[0].period, HistoryPeriod::yesterday);
    EXPECT_EQ(folderDraft.conditions(), std::vector<Condition>{Condition::size(50000000000)});

    AlertDraft diskDraft(disk, {});
    EXPECT_EQ(diskDraft.conditions(), std::vector<Condition>{Condition::diskUsed(90)});
}

TEST_F(AlertDraftTest, UntouchedValuesKeepTheirExactBytes) {
    // 1234567890 bytes is 1.23456789 GB, so going through a rounded gigabyte figure could change a
    // rule that nobody edited.
    AlertDraft draft(folder, {rule(folder.path, Condition::size(1234567890)),
                              rule(folder.path, Condition::growth(987654321, HistoryPeriod::month))});
    EXPECT_TRUE(draft.hadRules());
    EXPECT_EQ(draft.conditions(), (std::vector<Condition>{Condition::size(1234567890),
                                                          Condition::growth(987654321, HistoryPeriod::month)}));
    draft.setGigabytes(2);
    auto lines = draft.growth();
    // This edits a copy, which reaches the draft only through setGrowth. Zero gigabytes becomes
    // the minimum of 10000000 bytes, and the period stays a month.
    lines[0].gigabytes = 0;
    draft.setGrowth(lines);
    EXPECT_EQ(draft.conditions(), (std::vector<Condition>{Condition::size(2000000000),
                                                          Condition::growth(10000000, HistoryPeriod::month)}));
}

TEST_F(AlertDraftTest, PercentsAreHeldBetweenOneAndNinetyNine) {
    AlertDraft diskDraft(disk, {});
    diskDraft.setDiskPercent(0);
    EXPECT_EQ(diskDraft.conditions(), std::vector<Condition>{Condition::diskUsed(1)});
    diskDraft.setDiskPercent(100);
    EXPECT_EQ(diskDraft.conditions(), std::vector<Condition>{Condition::diskUsed(99)});

    AlertDraft folderDraft(folder, {});
    // Size is on by default for a folder, so it is switched off to leave the share as the sole
    // condition.
    folderDraft.setSizeIsOn(false);
    folderDraft.setShareIsOn(true);
    folderDraft.setSharePercent(100);
    EXPECT_EQ(folderDraft.conditions(), std::vector<Condition>{Condition::share(99)});
}

TEST_F(AlertDraftTest, OneGrowthConditionPerPeriodTheFirstLineWins) {
    AlertDraft draft(folder, {});
    draft.setSizeIsOn(false);
    const auto first = AlertDraft::Growth{"1", true, 3, HistoryPeriod::week, {}};
    const auto second = AlertDraft::Growth{"2", true, 5, HistoryPeriod::week, {}};
    const auto off = AlertDraft::Growth{"3", false, 7, HistoryPeriod::year, {}};
    // Both week lines are on, so the 3 GB one is kept and the 5 GB one dropped. The year line is
    // off and adds nothing.
    draft.setGrowth({first, second, off});
    EXPECT_EQ(draft.conditions(), std::vector<Condition>{Condition::growth(3000000000, HistoryPeriod::week)});
}

TEST_F(AlertDraftTest, ADisksDraftStandsForItsFullnessAlone) {
    // The size rule is loaded and reads as on, yet conditions() leaves it out for a disk.
    AlertDraft draft(disk, {rule(disk.path, Condition::diskUsed(80)), rule(disk.path, Condition::size(5))});
    EXPECT_TRUE(draft.diskIsOn());
    EXPECT_TRUE(draft.sizeIsOn());
    EXPECT_EQ(draft.conditions(), std::vector<Condition>{Condition::diskUsed(80)});
    draft.setDiskIsOn(false);
    EXPECT_TRUE(draft.conditions().empty());
}

TEST_F(AlertDraftTest, EqualWritesAreSilentGrowthAlwaysNotifies) {
    AlertDraft draft(folder, {});
    QSignalSpy percent(&draft, &AlertDraft::sharePercentChanged);
    QSignalSpy growth(&draft, &AlertDraft::growthChanged);
    // 10 is already the starting share, so only the change to 20 is signalled. Setting the same
    // growth lines again still signals once.
    draft.setSharePercent(10);
    draft.setSharePercent(20);
    draft.setGrowth(draft.growth());
    EXPECT_EQ(percent.count(), 1);
    EXPECT_EQ(growth.count(), 1);
}

TEST(SpaceWatchBytes, IsTotalOverEveryDouble) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    struct Case { double gigabytes; std::optional<std::int64_t> original; std::int64_t bytes; };
    // Results stay between 10000000 and the largest 64-bit value: 0.005 GB would be 5000000 bytes
    // and is raised, while 9.3e9 GB would be 9.3e18 and is capped, as the limit is about 9.22e18.
    // NaN takes the minimum. An original byte count is returned when the gigabytes still match it,
    // and ignored once they differ, as with 2.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, 10000000},
        {std::numeric_limits<double>::infinity(), std::nullopt, largest},
        {-std::numeric_limits<double>::infinity(), std::nullopt, 10000000},
        {9.3e9, std::nullopt, largest},
        {1e10, std::nullopt, largest},
        {0, std::nullopt, 10000000},
        {-3, std::nullopt, 10000000},
        {0.005, std::nullopt, 10000000},
        {1.5, std::nullopt, 1500000000},
        {1.23456789, 1234567890, 1234567890},
        {2, 1234567890, 2000000000},
    };
    for (const auto& c : cases) EXPECT_EQ(SpaceWatch::bytes(c.gigabytes, c.original), c.bytes) << c.gigabytes;
}

}  // namespace
}  // namespace ferrowind
