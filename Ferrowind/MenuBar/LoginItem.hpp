#pragma once
#include <functional>
#include <string>

#include "SablemereCore/Platform/Expected.hpp"

namespace ferrowind {

class AutostartEntry;

/// The application's login item as three functions, so the daily snapshots can be built with another one.
struct LoginItem {
    enum class Status { notRegistered, enabled, requiresApproval, notFound };
    using Result = sablemere::Expected<void, std::string>;

    std::function<Status()> status;
    /// Fails with the system's description.
    std::function<Result()> registerItem;
    std::function<Result()> unregister;

    /// Over the desktop's autostart entry: present and switched on is `enabled`, anything else
    /// `notRegistered`; an autostart entry never waits for approval.
    static LoginItem autostart(const AutostartEntry& entry);
};

}  // namespace ferrowind
