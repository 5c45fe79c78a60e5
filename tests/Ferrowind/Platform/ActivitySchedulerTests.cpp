/*
 * Checks when background activity may run, without waiting for real time or depending on the real
 * machine. The scheduler gets its timer, random share and system state from the fixture, so a test
 * fires a timer, holds the completion it receives and decides when and how the run ends.
 * SystemConditions is tested apart from it, on a temporary folder laid out like the system's proc
 * and sys trees, whose files are rewritten between the checks.
 */
#include "Ferrowind/Platform/ActivityScheduler.hpp"
#include "Ferrowind/Platform/SystemConditions.hpp"

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "Support/FileText.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using namespace std::chrono_literals;
using Result = ActivityScheduler::Result;
using sablemere::testing::TemporaryFolder;
using sablemere::testing::writeText;

/// Timers the test fires by hand, earliest armed first.
struct ManualTimers {
    struct Armed {
        std::chrono::milliseconds delay;
        std::function<void()> action;
    };
    std::vector<Armed> armed;

    ActivityScheduler::Timer timer() {
        return [this](QObject*, std::chrono::milliseconds delay, std::function<void()> action) {
            armed.push_back({delay, std::move(action)});
        };
    }
    /// Fires the oldest armed timer; its delay.
    std::chrono::milliseconds fire() {
        // The timer is taken out of the list before its action runs, because the action may arm
        // another one and so change the list.
        auto next = std::move(armed.front());
        armed.erase(armed.begin());
        next.action();
        return next.delay;
    }
};

class ActivitySchedulerTest : public testing::ModelTest {
protected:
    // The functions read share and busy at each call, so a test can change either between two
    // steps.
    ActivitySchedulerTest() {
        scheduler.timer = timers.timer();
        scheduler.random = [this] { return share; };
        scheduler.systemDefers = [this] { return busy; };
    }
    // Keeps the completion instead of calling it, so the run counts as under way until the test
    // calls pending.
    ActivityScheduler::Activity recording() {
        return [this](ActivityScheduler::Completion completion) {
            ++runs;
            pending = std::move(completion);
        };
    }

    // Declared before the scheduler, whose timer function points to it, so it is destroyed after
    // the scheduler.
    ManualTimers timers;
    ActivityScheduler scheduler;
    double share = 0.5;
    bool busy = false;
    int runs = 0;
    ActivityScheduler::Completion pending;
};

TEST_F(ActivitySchedulerTest, RunsWithinTheWindowAndRetriesSoonerAfterADeferral) {
    // The share picks a point in a window from 1800 to 3600 seconds: 0 gives 1800, 0.5 gives 1800
    // + 0.5 * 1800 = 2700, and a share just below 1 stays within 3600.
    share = 0.0;
    scheduler.schedule(recording());
    ASSERT_EQ(timers.armed.size(), 1u);
    EXPECT_EQ(timers.armed[0].delay, 1800s);
    share = 0.999999;
    EXPECT_GT(scheduler.delayAfter(Result::finished), 3599s);
    EXPECT_LE(scheduler.delayAfter(Result::finished), 3600s);

    timers.fire();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(scheduler.isRunning());
    EXPECT_TRUE(timers.armed.empty()) << "no next run while one works";
    pending(Result::deferred);
    ASSERT_EQ(timers.armed.size(), 1u);
    // The share is still 0.999999 here, yet the delay is 600 seconds: a retry after a deferral
    // does not use the window.
    EXPECT_EQ(timers.armed[0].delay, 600s);
    timers.fire();
    EXPECT_EQ(runs, 2);
    // Set before the completion is called, since that call draws the next delay.
    share = 0.5;
    pending(Result::finished);
    EXPECT_EQ(timers.armed.at(0).delay, 2700s);
}

TEST_F(ActivitySchedulerTest, ARunDueWhileTheSystemDefersDoesNotStart) {
    scheduler.schedule(recording());
    busy = true;
    EXPECT_TRUE(scheduler.shouldDefer());
    // The timer fires but the activity is not called. The scheduler arms a retry after 600
    // seconds, just as if a run had reported a deferral.
    timers.fire();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(timers.armed.at(0).delay, 600s);
    busy = false;
    timers.fire();
    EXPECT_EQ(runs, 1);
}

TEST_F(ActivitySchedulerTest, InvalidationStopsRunsAndDefersTheOneUnderWay) {
    scheduler.schedule(recording());
    timers.fire();
    ASSERT_EQ(runs, 1);
    EXPECT_FALSE(scheduler.shouldDefer());
    scheduler.invalidate();
    // The system is not busy here, so the answer comes from the invalidation alone. It tells the
    // run under way to stop, and the completion that follows arms no new timer.
    EXPECT_TRUE(scheduler.shouldDefer());
    pending(Result::finished);
    EXPECT_TRUE(timers.armed.empty());

    // Scheduled again while an old run still works: never two at once.
    scheduler.schedule(recording());
    timers.fire();
    EXPECT_EQ(runs, 2);
    auto first = std::move(pending);
    first(Result::finished);
    first(Result::finished);  // a second call of one completion does nothing
    // The first call arms the next run; if the second counted too, there would be two timers.
    EXPECT_EQ(timers.armed.size(), 1u);
}

TEST(SystemConditionsTest, ReadsPowerLoadAndHeatBelowItsRoot) {
    const TemporaryFolder root{"ferrowind-conditions"};
    const SystemConditions conditions(root.path());
    EXPECT_FALSE(conditions.shouldDeferActivity()) << "nothing to read never defers";
    EXPECT_FALSE(conditions.isLowPowerOrHot());

    // Describes one power supply. A missing scope or an empty online value leaves that file
    // unwritten, but does not delete one from an earlier call.
    const auto supply = [&](std::string name, std::string type, std::optional<std::string> scope, std::string online) {
        writeText(root.path() / "sys/class/power_supply" / name / "type", type + "\n");
        if (scope) writeText(root.path() / "sys/class/power_supply" / name / "scope", *scope + "\n");
        if (!online.empty()) writeText(root.path() / "sys/class/power_supply" / name / "online", online + "\n");
    };
    // A battery whose scope is Device powers a peripheral, so it doesn't put the computer on
    // battery.
    supply("hidpp_battery_0", "Battery", "Device", "");
    EXPECT_FALSE(conditions.isOnBattery()) << "a mouse's battery";
    supply("BAT0", "Battery", std::nullopt, "");
    EXPECT_TRUE(conditions.isOnBattery());
    supply("AC", "Mains", std::nullopt, "0");
    EXPECT_TRUE(conditions.isOnBattery());
    // Mains power that is online outweighs the battery still present; with 0 above, the battery
    // decided.
    supply("AC", "Mains", std::nullopt, "1");
    EXPECT_FALSE(conditions.isOnBattery());

    writeText(root.path() / "proc/loadavg", "3.99 1.00 0.50 1/100 42\n");
    EXPECT_FALSE(conditions.isBusy()) << "no processor count";
    // The list 0-1,3 names processors 0, 1 and 3, which makes three. A load of 3.99 is then busy
    // and 2.99 is not.
    writeText(root.path() / "sys/devices/system/cpu/online", "0-1,3\n");
    EXPECT_EQ(conditions.onlineProcessors(), 3);
    EXPECT_TRUE(conditions.isBusy());
    writeText(root.path() / "proc/loadavg", "2.99 1.00 0.50 1/100 42\n");
    EXPECT_FALSE(conditions.isBusy());
    // A scan of our own raises the load by its running threads; only the rest counts.
    writeText(root.path() / "proc/loadavg", "5.50 1.00 0.50 1/100 42\n");
    EXPECT_TRUE(conditions.isBusy());
    const auto task = [&](int id, std::string stat) { writeText(root.path() / "proc/self/task" / std::to_string(id) / "stat", stat); };
    task(1, "1 (ferrowind) S 1 1 1 0\n");
    task(2, "2 (Ferrowind scan) R 1 1 1 0\n");
    // The name in brackets may itself hold a closing bracket, so the state is the letter after the
    // last one, here D. States R and D count and S does not, which gives two threads: 5.50 - 2 =
    // 3.50, still above 3.
    task(3, "3 (a) b) D 1 1 1 0\n");
    EXPECT_EQ(conditions.ownRunnableThreads(), 2);
    EXPECT_TRUE(conditions.isBusy()) << "3.5 of 3 processors busy without our two threads";
    task(4, "4 (Ferrowind scan worker) R 1 1 1 0\n");
    EXPECT_EQ(conditions.ownRunnableThreads(), 3);
    EXPECT_FALSE(conditions.isBusy()) << "2.5 of 3 processors busy without our three threads";
    writeText(root.path() / "proc/loadavg", "2.99 1.00 0.50 1/100 42\n");

    writeText(root.path() / "sys/firmware/acpi/platform_profile", "balanced\n");
    EXPECT_FALSE(conditions.isLowPower());
    writeText(root.path() / "sys/firmware/acpi/platform_profile", "low-power\n");
    EXPECT_TRUE(conditions.isLowPower());

    const auto zone = root.path() / "sys/class/thermal/thermal_zone0";
    // Linux gives these temperatures in thousandths of a degree, so this is 95 degrees.
    writeText(zone / "temp", "95000\n");
    writeText(zone / "trip_point_0_type", "passive\n");
    writeText(zone / "trip_point_0_temp", "60000\n");
    writeText(zone / "trip_point_1_type", "critical\n");
    // Taken as a limit, 0 would make every zone above freezing hot.
    writeText(zone / "trip_point_1_temp", "0\n");
    EXPECT_FALSE(conditions.isHot()) << "a passive trip and a trip at 0 say nothing";
    writeText(zone / "trip_point_2_type", "hot\n");
    // Equal to the current temperature: reaching the limit is enough.
    writeText(zone / "trip_point_2_temp", "95000\n");
    EXPECT_TRUE(conditions.isHot());
}

}  // namespace
}  // namespace ferrowind
