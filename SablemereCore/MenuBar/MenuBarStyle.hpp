#pragma once
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// What the tray item shows: which disks, which figures, and one disk or several. Stored as compact JSON
/// under "MenuBarStyle"; a stored value that does not read back whole gives the default style.
struct MenuBarStyle {
    struct All {
        bool operator==(const All&) const = default;
    };
    struct Physical {
        bool operator==(const Physical&) const = default;
    };
    /// The disks whose `MenuBarDisk::id` is listed; the order of the list does not matter.
    struct Chosen {
        std::vector<std::string> ids;
        bool operator==(const Chosen&) const = default;
    };
    using Disks = std::variant<All, Physical, Chosen>;

    enum class Layout { mostNotable, each };

    Disks disks = All{};
    bool showsFreePercent = true;
    bool showsFreeBytes = false;
    bool showsChange = true;
    Layout layout = Layout::mostNotable;

    bool operator==(const MenuBarStyle&) const = default;

    /// An item that shows none of the three figures is refused by whoever applies a style.
    bool showsAnything() const { return showsFreePercent || showsFreeBytes || showsChange; }

    /// The stored form: {"disks":{"all":{}},"showsFreePercent":…,"showsFreeBytes":…,"showsChange":…,
    /// "layout":"mostNotable"}, a choice as {"chosen":{"_0":[ids]}}.
    std::string encoded() const;
    /// Fails on anything but the whole stored form: a missing key or a key of another type, an unknown
    /// layout, "disks" naming no known case or more than one. Unknown keys are ignored.
    static Expected<MenuBarStyle, std::string> decode(std::string_view data);
};

}  // namespace sablemere
