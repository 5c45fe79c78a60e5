/*
 * Puts groups of unreadable items into words. `listText` turns each group up to its limit into a
 * noun phrase through `phrase`, adds one entry for the groups left over, and hands the entries to
 * `andListText` to be joined. The language is passed along the whole way, but the joining ignores
 * it and uses the English list.
 */
#include "Ferrowind/Results/InaccessibleAreaText.hpp"

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/EnglishList.hpp"

namespace ferrowind {

using sablemere::InaccessibleArea;

std::string preferredLanguages() { return "en"; }

std::string andListText(std::span<const std::string> items, const std::string&) {
    return sablemere::EnglishList::joined(items);
}

std::string phrase(InaccessibleArea area, std::int64_t count, const std::vector<std::string>& examples) {
    const std::string n = std::to_string(count);
    const bool one = count == 1;
    // Called only for a count of one, where the first example can stand for the whole group. The
    // general wording is the fallback when the group has no examples.
    const auto exampleOr = [&](const char* english) {
        return !examples.empty() ? examples.front() : localized(english);
    };
    switch (area) {
    // These four areas are single known places, so neither the count nor the examples change their
    // text.
    case InaccessibleArea::desktop: return localized("Desktop");
    case InaccessibleArea::documents: return localized("Documents");
    case InaccessibleArea::downloads: return localized("Downloads");
    case InaccessibleArea::iCloudDrive: return localized("iCloud Drive");
    // Here and for other apps a single item keeps the general wording even when an example exists.
    case InaccessibleArea::cloudStorage:
        return one ? localized("a cloud storage folder") : localized("%1 cloud storage folders", {n});
    case InaccessibleArea::otherApps:
        return one ? localized("data of another app") : localized("data of other apps (%1 folders)", {n});
    case InaccessibleArea::protectedByMacOS:
        return one ? exampleOr("an item macOS protects") : localized("%1 items macOS protects", {n});
    case InaccessibleArea::system:
        return one ? exampleOr("a part of macOS") : localized("%1 parts of macOS", {n});
    // Leaves the switch for the shared return below, which also covers a value outside the listed
    // areas.
    case InaccessibleArea::noPermission: break;
    }
    return one ? exampleOr("an item without permission") : localized("%1 items without permission", {n});
}

std::string listText(std::span<const sablemere::InaccessibleSummary::Group> groups, std::size_t limit,
                     const std::string& language) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < groups.size() && i < limit; ++i) {
        items.push_back(phrase(groups[i].area, groups[i].count, groups[i].examples));
    }
    // Counts the groups left out, not the items in them: 5 groups with a limit of 2 give two
    // phrases and "3 more". The comparison also keeps the unsigned subtraction from wrapping when
    // there are fewer groups than the limit.
    if (groups.size() > limit) items.push_back(localized("%1 more", {std::to_string(groups.size() - limit)}));
    return andListText(items, language);
}

}  // namespace ferrowind
