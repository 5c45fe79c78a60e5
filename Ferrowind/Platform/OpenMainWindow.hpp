#pragma once
#include <functional>

namespace ferrowind {

/// The process-wide action that opens the main window, for code outside the window (the delegate's reopen,
/// a click on an alert notification, the daily snapshots). Whoever sets it replaces the earlier action;
/// callers do nothing while it is unset. Main thread only.
class OpenMainWindow {
public:
    static void set(std::function<void()> action);
    static bool isSet();
    /// Runs the action; false when none is set.
    static bool call();
};

}  // namespace ferrowind
