/*
 * Checks how log lines reach a sink and what they look like there. The tests that log install a
 * capturing sink for the length of a scope, log through the global function and read the lines
 * back from the sink.
 */
#include "SablemereCore/Platform/Logger.hpp"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

using namespace sablemere;

TEST(Logger, LinesCarryTheirCategoryAndGoToTheInstalledSink) {
    auto outer = std::make_shared<CapturingLogSink>();
    ScopedLogSink outerScope(outer);
    {
        auto inner = std::make_shared<CapturingLogSink>();
        ScopedLogSink innerScope(inner);
        log(LogCategory::dailyScans, LogLevel::notice, "deferred: on battery");
        log(LogCategory::access, LogLevel::error, "100% of %s %n refused");  // format characters stay text
        EXPECT_EQ(inner->lines(),
                  (std::vector<std::string>{"daily-scans: deferred: on battery", "access: 100% of %s %n refused"}));
        EXPECT_EQ(inner->entries().at(1).level, LogLevel::error);
    }
    log(LogCategory::performance, LogLevel::info, "after");
    // Only the line logged after the inner scope closed is here: the inner sink took the outer
    // one's place rather than adding to it, and its end put the outer one back.
    EXPECT_EQ(outer->lines(), std::vector<std::string>{"performance: after"});
    EXPECT_TRUE(outer->contains("after"));
    outer->clear();
    EXPECT_TRUE(outer->lines().empty());
}

TEST(Logger, CategoryNames) {
    struct Case { LogCategory category; const char* name; };
    for (const auto& [category, name] : {Case{LogCategory::access, "access"}, Case{LogCategory::agents, "agents"},
                                         Case{LogCategory::alerts, "alerts"}, Case{LogCategory::dailyScans, "daily-scans"},
                                         Case{LogCategory::performance, "performance"}}) {
        EXPECT_EQ(logCategoryName(category), name);
    }
}

// Clears the variable first, so the result does not hang on the environment the tests are started
// from.
TEST(Logger, PrivateValuesAreRedacted) {
    ::unsetenv("FERROWIND_LOG_PRIVATE");
    EXPECT_EQ(redacted("/home/ann/Secret"), "<private>");
}

TEST(Logger, SafeFromManyThreads) {
    auto sink = std::make_shared<CapturingLogSink>();
    ScopedLogSink scope(sink);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) log(LogCategory::scan, LogLevel::debug, "line");
        });
    }
    // Destroying a jthread joins it, so all 4 times 100 lines are in before they are counted.
    threads.clear();
    EXPECT_EQ(sink->entries().size(), 400u);
}
