#include "Ferrowind/Platform/SystemConditions.hpp"

#include "Ferrowind/Platform/KernelAttribute.hpp"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ferrowind {
namespace {

std::optional<long long> integerIn(const std::filesystem::path& file) {
    auto line = readKernelAttribute(file);
    if (!line) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(line->data(), line->data() + line->size(), value);
    if (error != std::errc() || end == line->data()) return std::nullopt;
    return value;
}

/// The folders in `folder`, none when it cannot be listed.
template <class Visit> void eachEntry(const std::filesystem::path& folder, Visit visit) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        if (!visit(entry.path())) return;
    }
}

}  // namespace

SystemConditions::SystemConditions(std::filesystem::path root) : root_(std::move(root)) {}

bool SystemConditions::isOnBattery() const {
    bool battery = false;
    bool externalPower = false;
    eachEntry(root_ / "sys/class/power_supply", [&](const std::filesystem::path& supply) {
        const auto type = readKernelAttribute(supply / "type");
        if (!type) return true;
        if (*type == "Battery") {
            // A mouse's or a headset's battery says "Device"; the system's says "System" or nothing.
            if (readKernelAttribute(supply / "scope").value_or("System") != "Device") battery = true;
        } else if (*type == "Mains" || type->starts_with("USB") || *type == "Wireless") {
            if (integerIn(supply / "online").value_or(0) == 1) externalPower = true;
        }
        return true;
    });
    return battery && !externalPower;
}

int SystemConditions::onlineProcessors() const {
    auto line = readKernelAttribute(root_ / "sys/devices/system/cpu/online");
    if (!line) return 0;
    int count = 0;
    std::string_view rest = *line;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view part = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        int first = 0;
        int last = 0;
        const auto dash = part.find('-');
        const std::string_view a = part.substr(0, dash);
        if (std::from_chars(a.data(), a.data() + a.size(), first).ec != std::errc()) return 0;
        last = first;
        if (dash != std::string_view::npos) {
            const std::string_view b = part.substr(dash + 1);
            if (std::from_chars(b.data(), b.data() + b.size(), last).ec != std::errc() || last < first) return 0;
        }
        count += last - first + 1;
    }
    return count;
}

int SystemConditions::ownRunnableThreads() const {
    int count = 0;
    eachEntry(root_ / "proc/self/task", [&](const std::filesystem::path& task) {
        // The state follows the command name in parentheses, which may itself hold ") ".
        const auto stat = readKernelAttribute(task / "stat");
        if (!stat) return true;
        const auto close = stat->rfind(") ");
        if (close != std::string::npos && close + 2 < stat->size()) {
            const char state = (*stat)[close + 2];
            if (state == 'R' || state == 'D') ++count;
        }
        return true;
    });
    return count;
}

bool SystemConditions::isBusy() const {
    const int processors = onlineProcessors();
    auto line = readKernelAttribute(root_ / "proc/loadavg");
    if (processors < 1 || !line) return false;
    const std::string_view field = std::string_view(*line).substr(0, line->find(' '));
    double load = 0;
    if (std::from_chars(field.data(), field.data() + field.size(), load).ec != std::errc()) return false;
    // The load counts our own runnable threads too: a daily snapshot's scan keeps several of them busy, and
    // on a machine of few processors would otherwise cancel itself as soon as it ran.
    return load - ownRunnableThreads() >= processors;
}

bool SystemConditions::isLowPower() const {
    return readKernelAttribute(root_ / "sys/firmware/acpi/platform_profile") == std::optional<std::string>("low-power");
}

bool SystemConditions::isHot() const {
    bool hot = false;
    eachEntry(root_ / "sys/class/thermal", [&](const std::filesystem::path& zone) {
        if (!zone.filename().string().starts_with("thermal_zone")) return true;
        const auto temperature = integerIn(zone / "temp");
        if (!temperature) return true;
        for (int trip = 0; trip < 32; ++trip) {
            const std::string prefix = "trip_point_" + std::to_string(trip) + "_";
            const auto type = readKernelAttribute(zone / (prefix + "type"));
            if (!type) break;
            if (*type != "hot" && *type != "critical") continue;
            const auto limit = integerIn(zone / (prefix + "temp"));
            if (limit && *limit > 0 && *temperature >= *limit) {
                hot = true;
                return false;
            }
        }
        return true;
    });
    return hot;
}

}  // namespace ferrowind
