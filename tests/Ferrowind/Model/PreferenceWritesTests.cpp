#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "Ferrowind/Model/PreferenceWrites.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "ModelTestSupport.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

class PreferenceWritesTest : public testing::ModelTest {
protected:
    sablemere::testing::TemporaryFolder folder{"ferrowind-preference-writes"};
    std::filesystem::path file = folder.path() / "defaults.json";
    UserDefaults defaults{file};
    std::vector<std::optional<std::string>> outcomes;

    std::optional<std::string> stored(const std::string& key) { return UserDefaults(file).string(key); }
};

// The window goes on at once; the file takes the changes in the order asked for, the last of one key winning,
// and each outcome comes back on the GUI thread.
TEST_F(PreferenceWritesTest, WritesInOrderOffTheCallingThreadAndHandsEachOutcomeBack) {
    PreferenceWrites writes(defaults, [this](std::optional<std::string> failure) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        outcomes.push_back(std::move(failure));
    });
    writes.set("colorMode", "caches");
    writes.set("HistoryPeriod", "week");
    writes.set("colorMode", "owner");
    writes.set("colorMode", "created");
    EXPECT_GE(writes.pending(), 2u);
    bool idle = false;
    writes.whenWritten([&] { idle = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return idle; }));
    EXPECT_EQ(writes.pending(), 0u);
    EXPECT_EQ(stored("colorMode"), "created");
    EXPECT_EQ(stored("HistoryPeriod"), "week");
    ASSERT_FALSE(outcomes.empty());
    for (const auto& outcome : outcomes) EXPECT_EQ(outcome, std::nullopt);

    bool again = false;
    writes.whenWritten([&] { again = true; });
    EXPECT_FALSE(again) << "queued, also when nothing waits";
    ASSERT_TRUE(testing::processEventsUntil([&] { return again; }));
}

// A file that cannot take the change says why, through the outcome.
TEST_F(PreferenceWritesTest, AWriteTheFileRefusesHandsBackWhy) {
    std::filesystem::create_directories(file.string() + ".lock/inside");
    PreferenceWrites writes(defaults, [this](std::optional<std::string> failure) { outcomes.push_back(std::move(failure)); });
    writes.set("colorMode", "caches");
    ASSERT_TRUE(testing::processEventsUntil([&] { return writes.pending() == 0; }));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes.front(), std::optional<std::string>("Is a directory"));
}

// Going away (the quit), it writes what is under way and what still waits: no change asked for is lost.
TEST_F(PreferenceWritesTest, NothingAskedForIsLostWhenItGoesAway) {
    {
        PreferenceWrites writes(defaults, [this](std::optional<std::string> failure) { outcomes.push_back(std::move(failure)); });
        writes.set("colorMode", "caches");
        writes.set("HistoryPeriod", "month");
        writes.set("colorMode", "hiddenFromFinder");
    }
    EXPECT_EQ(stored("colorMode"), "hiddenFromFinder");
    EXPECT_EQ(stored("HistoryPeriod"), "month");
    testing::processPendingEvents();
    EXPECT_TRUE(outcomes.empty()) << "nobody is left to hear them";
}

}  // namespace
}  // namespace ferrowind
