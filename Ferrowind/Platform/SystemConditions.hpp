#pragma once
#include <filesystem>

namespace ferrowind {

/// What the kernel says about power, load and heat, read from /sys and /proc below a root that tests
/// replace. A file that is missing or unreadable never counts against running (virtual machines and CI
/// have none of them).
class SystemConditions {
public:
    explicit SystemConditions(std::filesystem::path root = "/");

    /// A system battery and no mains, USB or wireless supply online.
    bool isOnBattery() const;
    /// The one-minute load average, less this process's own running threads, at or above the number of
    /// online processors.
    bool isBusy() const;
    /// This process's threads that are running or waiting on the disk now, as the load average counts them.
    int ownRunnableThreads() const;
    /// The firmware's platform profile is "low-power".
    bool isLowPower() const;
    /// A thermal zone at or above one of its "hot" or "critical" trip points (trips at or below 0 ignored).
    bool isHot() const;

    /// What a background activity yields to: battery or load.
    bool shouldDeferActivity() const { return isOnBattery() || isBusy(); }
    /// What stops a daily pass before it scans anything.
    bool isLowPowerOrHot() const { return isLowPower() || isHot(); }

    /// The processors in /sys/devices/system/cpu/online ("0-3,6"); 0 when unreadable.
    int onlineProcessors() const;

private:
    std::filesystem::path root_;
};

}  // namespace ferrowind
