/*
 * Maps colour modes, content categories and colour groups to display text through three overloads
 * of one function. Fixed words go through localized, while an owner's name is returned untouched.
 * The group overload branches on the kind and then reads the value that belongs to it; content
 * groups go on to the category overload, so a category has the same words alone or as a group.
 */
#include "Ferrowind/Map/ColorTitles.hpp"

#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

using sablemere::ColorGroup;
using sablemere::ColorMode;
using sablemere::ContentCategory;
using sablemere::DateGroup;

std::string title(ColorMode mode) {
    switch (mode) {
        case ColorMode::contentType: return localized("Content Type");
        case ColorMode::owner: return localized("Owner");
        case ColorMode::lastModified: return localized("Last Modified");
        case ColorMode::created: return localized("Created");
        case ColorMode::caches: return localized("Caches");
        case ColorMode::hiddenFromFinder: return localized("Hidden from Finder");
        case ColorMode::onDiskVsSize: return localized("On Disk vs. Size");
    }
    // The switch has no default, so a value that none of the cases names ends here with an empty
    // title.
    return {};
}

std::string title(ContentCategory category) {
    switch (category) {
        case ContentCategory::video: return localized("Video");
        case ContentCategory::photos: return localized("Photos & Design");
        case ContentCategory::music: return localized("Music & Audio");
        case ContentCategory::documents: return localized("Documents & Mail");
        case ContentCategory::apps: return localized("Apps & Games");
        case ContentCategory::developer: return localized("Developer");
        case ContentCategory::ai: return localized("AI & Agents");
        case ContentCategory::virtualMachines: return localized("Virtual Machines");
        case ContentCategory::archives: return localized("Archives & Backups");
        case ContentCategory::caches: return localized("Caches");
        case ContentCategory::logs: return localized("Logs");
        case ContentCategory::system: return localized("System");
        case ContentCategory::other: return localized("Other");
    }
    return {};
}

// The kind has to be tested before a value is read: ownerValue, contentCategory and dateGroup are
// dereferenced without a check, so a group of kind owner, content or date must carry the matching
// value.
std::string title(const ColorGroup& group) {
    switch (group.kind()) {
        case ColorGroup::Kind::owner: return group.ownerValue()->name;
        case ColorGroup::Kind::content: return title(*group.contentCategory());
        case ColorGroup::Kind::date:
            switch (*group.dateGroup()) {
                case DateGroup::today: return localized("Today");
                case DateGroup::past7Days: return localized("Past 7 Days");
                case DateGroup::past30Days: return localized("Past 30 Days");
                case DateGroup::pastYear: return localized("Past Year");
                case DateGroup::older: return localized("Older");
            }
            // Keeps a date group that no inner case names from falling through into the next outer
            // case, which would title it "System".
            return {};
        // The owner group of the running system: here that is Linux itself, shown as "System" (a plain word
        // swap of "macOS" would name the system where the group means "the system's own files").
        case ColorGroup::Kind::macOS: return localized("System");
        case ColorGroup::Kind::noOwner: return localized("No owner");
        case ColorGroup::Kind::otherApps: return localized("Other apps");
        case ColorGroup::Kind::hidden: return localized("Hidden from Finder");
        case ColorGroup::Kind::visible: return localized("Visible in Finder");
        case ColorGroup::Kind::unknown: return localized("Unknown");
    }
    return {};
}

}  // namespace ferrowind
