#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace ferrowind {

class DailyScans;

/// What the daily snapshot's group of settings says: the switch, the explanation of what switching it on
/// does (which follows whether the tray item would show), the cost of the history and the item's toggle.
struct DailyScansToggleContent {
    bool isEnabled = false;
    bool showsMenuBarItem = false;
    /// Whether the explanation announces the tray item: its state while on, else what switching on would give.
    bool explainsShownItem = false;
    std::string explanation;
    /// Present only when the caller knows what a day of history takes.
    std::optional<std::string> cost;

    static DailyScansToggleContent make(bool isEnabled, bool showsMenuBarItem, bool shownOnceEnabled,
                                        std::optional<std::int64_t> dayBytes);
    static DailyScansToggleContent of(const DailyScans& daily, std::optional<std::int64_t> dayBytes);

    static std::string switchTitle();
    static std::string costToolTip();
    static std::string menuBarToggleTitle();
    static std::string menuBarToggleToolTip();

    friend bool operator==(const DailyScansToggleContent&, const DailyScansToggleContent&) = default;
};

}  // namespace ferrowind
