#include "SablemereCore/Scan/InaccessibleArea.hpp"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace sablemere {

namespace {

struct AreaPrefixes {
    InaccessibleArea area;
    std::vector<std::string_view> prefixes;
};

const std::vector<AreaPrefixes>& homeRelativePrefixes() {
    static const std::vector<AreaPrefixes> table{
        {InaccessibleArea::desktop, {"Desktop"}},
        {InaccessibleArea::documents, {"Documents"}},
        {InaccessibleArea::downloads, {"Downloads"}},
        {InaccessibleArea::iCloudDrive, {"Library/Mobile Documents"}},
        {InaccessibleArea::cloudStorage, {"Library/CloudStorage"}},
        {InaccessibleArea::otherApps, {"Library/Containers", "Library/Group Containers"}},
    };
    return table;
}

bool equalsOrLiesIn(std::string_view relative, std::string_view prefix) {
    return relative == prefix ||
           (relative.size() > prefix.size() && relative.starts_with(prefix) && relative[prefix.size()] == '/');
}

}  // namespace

std::string_view strippingDataVolume(std::string_view path) {
    constexpr std::string_view prefix = "/System/Volumes/Data/";
    if (path.starts_with(prefix)) path.remove_prefix(prefix.size() - 1);
    return path;
}

InaccessibleArea inaccessibleArea(std::string_view path, std::int64_t code, std::string_view home, bool fullAccess) {
    path = strippingDataVolume(path);
    home = strippingDataVolume(home);
    if (code == EACCES) return InaccessibleArea::noPermission;
    const std::string homePrefix = home == "/" ? std::string("/") : std::string(home) + "/";
    if (!path.starts_with(homePrefix) || fullAccess) return InaccessibleArea::system;
    const std::string_view relative = path.substr(homePrefix.size());
    for (const auto& [area, prefixes] : homeRelativePrefixes()) {
        for (const std::string_view prefix : prefixes) {
            if (equalsOrLiesIn(relative, prefix)) return area;
        }
    }
    return InaccessibleArea::protectedByMacOS;
}

}  // namespace sablemere
