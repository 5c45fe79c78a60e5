/*
 * Writes the hover card's detail line for the colour modes other than content type.
 * hoverDetailLines rejects nodes that the paint doesn't contain and picks a helper by mode; the
 * helpers rely on that check and dereference the paint's tree freely. Owner and date lines
 * summarise a node's parts through composition, while the share and ratio lines read the measured
 * colour through measuredColor. A helper returns nothing when its figure is missing, and the card
 * then has no line.
 */
#include "Ferrowind/Map/HoverDetailLines.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "Ferrowind/Results/PercentText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::ColorGroup;
using sablemere::ColorMode;
using sablemere::DateGroup;
using sablemere::NodeColor;
using sablemere::NodeID;

namespace {

// The same threshold at which the palette starts to colour a ratio.
constexpr double ratioThreshold = 0.09531017980432493;

// The pointer refers into the vector that was summed up, so that vector must outlive this value.
struct Composition {
    const PaintPart* largest = nullptr;
    std::int64_t total = 0;
};

// For parts of 30, 50 and 50 bytes the result is the first 50 and a total of 130: the strict
// comparison keeps the earlier of two equals. No parts leave the pointer null, which callers test.
// The sum saturates instead of overflowing.
Composition composition(const std::vector<PaintPart>& parts) {
    Composition result;
    for (const PaintPart& part : parts) {
        if (!result.largest || part.bytes > result.largest->bytes) result.largest = &part;
        result.total = sablemere::saturatingAdd(result.total, part.bytes);
    }
    return result;
}

std::optional<std::string> dateLine(NodeID node, const MapPaint& paint, sablemere::Date now, const TextLocale& locale,
                                    bool folderLike) {
    const sablemere::ScanTree& tree = *paint.tree;
    const bool modified = paint.mode == ColorMode::lastModified;
    // A folder's own creation date says little about its contents, so in created mode it shows its
    // oldest item. In modified mode files and folders read the same field, and only the wording
    // differs.
    const auto date = modified ? tree.modified(node) : (folderLike ? tree.oldest(node) : tree.created(node));
    if (!date || isUnknownDate(*date)) return std::nullopt;
    const std::string dateText = hoverDateText(*date, now, locale);
    if (!folderLike) return modified ? localized("Modified %1", {dateText}) : localized("Created %1", {dateText});
    std::string line = modified ? localized("Last change inside: %1", {dateText}) : localized("Oldest item: %1", {dateText});
    // Kept in a named variable because the composition points into it; passing the call's result
    // straight on would leave that pointer dangling.
    const auto parts = paint.parts(node);
    const Composition whole = composition(parts);
    if (whole.largest) {
        if (const auto group = whole.largest->group.dateGroup()) {
            line += " · " + hoverPercentText(whole.largest->bytes, whole.total, locale) + " " +
                    datePhrase(*group, paint.mode);
        }
    }
    return line;
}

// A node whose colour stands for one group is described by that group. Without a map, or with a
// colour that carries no group, the line falls back to the largest of the node's parts.
std::optional<std::string> ownerLine(NodeID node, const MapPaint& paint, const TextLocale& locale) {
    if (const sablemere::ColorMap* map = paint.currentMap()) {
        const NodeColor color = map->color(node, *paint.tree);
        if (const ColorGroup* group = color.colorGroup()) {
            if (group->kind() == ColorGroup::Kind::noOwner) return localized("No owner");
            return localized("Owner: %1", {title(*group)});
        }
    }
    const auto parts = paint.parts(node);
    const Composition whole = composition(parts);
    if (!whole.largest) return std::nullopt;
    return localized("Several owners · largest %1, %2",
                     {title(whole.largest->group), hoverPercentText(whole.largest->bytes, whole.total, locale)});
}

std::optional<std::string> shareLine(NodeID node, const MapPaint& paint, const TextLocale& locale, bool folderLike) {
    const auto color = measuredColor(node, paint);
    // The kind is tested before the value is dereferenced, so a colour of another kind gives no
    // line.
    if (!color || color->kind() != NodeColor::Kind::share) return std::nullopt;
    double share = *color->value();
    // A value that is not a number or infinite counts as 0, which reads as "Not a cache" or
    // "Visible in Finder" for a file.
    if (!std::isfinite(share)) share = 0;
    const bool caches = paint.mode == ColorMode::caches;
    // A file is described as a yes or no, so any share above 0 is a yes. A folder shows the
    // figure: 0.25 is passed on as a percentage.
    if (!folderLike) {
        if (caches) return share > 0 ? localized("Cache") : localized("Not a cache");
        return share > 0 ? localized("Hidden from Finder") : localized("Visible in Finder");
    }
    const std::string percent = percentText(share, 0, locale.numbers);
    return caches ? localized("%1 caches", {percent}) : localized("%1 hidden from Finder", {percent});
}

std::optional<std::string> onDiskLine(NodeID node, const MapPaint& paint, const TextLocale& locale, bool folderLike) {
    const auto color = measuredColor(node, paint);
    if (!color || color->kind() != NodeColor::Kind::ratio) return std::nullopt;
    const sablemere::ScanTree& tree = *paint.tree;
    std::string line = localized("On disk %1 · size %2",
                                 {sablemere::ByteFormat::string(tree.allocated(node), locale.numbers),
                                  sablemere::ByteFormat::string(tree.logical(node), locale.numbers)});
    const double r = *color->value();
    // The logarithm treats both directions alike: 2 and 0.5 are each 0.693 away from 0. A ratio of
    // 1.05 gives 0.049 and gets no remark; 1.2 gives 0.182 and does. Without the test for r above
    // 0, a ratio of 0 would have an infinite logarithm and be called sparse.
    if (r > 0 && std::isfinite(r) && std::abs(std::log(r)) >= ratioThreshold) {
        line += " · ";
        line += r > 1 ? (folderLike ? localized("many small files") : localized("rounded up to whole blocks"))
                      : localized("sparse or compressed");
    }
    return line;
}

}  // namespace

// Answers only for the three modes whose colour carries a measured number. No value also covers a
// map that isn't ready and a node outside the paint, so callers need a single test.
std::optional<NodeColor> measuredColor(NodeID node, const MapPaint& paint) {
    if (paint.mode != ColorMode::caches && paint.mode != ColorMode::hiddenFromFinder &&
        paint.mode != ColorMode::onDiskVsSize) {
        return std::nullopt;
    }
    const sablemere::ColorMap* map = paint.currentMap();
    if (!map || !paint.contains(node)) return std::nullopt;
    return map->color(node, *paint.tree);
}

std::string hoverPercentText(std::int64_t part, std::int64_t total, const TextLocale& locale) {
    // The total is raised to at least 1, so an empty whole gives 0 divided by 1 and not an
    // undefined result. 45 of 90 bytes passes on 0.5.
    return percentText(static_cast<double>(part) / static_cast<double>(std::max<std::int64_t>(total, 1)), 0,
                       locale.numbers);
}

// Goes from the nearest wording to the most explicit, so the order of the tests matters: yesterday
// has to come before the test for the same year.
std::string hoverDateText(sablemere::Date date, sablemere::Date now, const TextLocale& locale) {
    const sablemere::Calendar& calendar = locale.calendar;
    if (calendar.isSameDay(date, now)) return localized("today");
    // Goes by calendar days, not by 24 hours: at ten past midnight, a change made 15 minutes
    // earlier is already "yesterday".
    if (calendar.isSameDay(date, calendar.addingDays(calendar.startOfDay(now), -1))) return localized("yesterday");
    // The year is dropped only if it is the current one. On 2 January, 31 December is two days
    // back but is shown with its year.
    if (calendar.components(date).year == calendar.components(now).year) {
        return sablemere::EnglishDates::monthDay(date, calendar);
    }
    return sablemere::EnglishDates::monthDayYear(date, calendar);
}

// Any mode other than created gets the wording for changes. The phrase follows a percentage in
// dateLine, which is why it starts in lower case.
std::string datePhrase(DateGroup group, ColorMode mode) {
    const bool created = mode == ColorMode::created;
    switch (group) {
        case DateGroup::today: return created ? localized("created today") : localized("changed today");
        case DateGroup::past7Days:
            return created ? localized("created in the past 7 days") : localized("changed in the past 7 days");
        case DateGroup::past30Days:
            return created ? localized("created in the past 30 days") : localized("changed in the past 30 days");
        case DateGroup::pastYear:
            return created ? localized("created in the past year") : localized("changed in the past year");
        case DateGroup::older:
            return created ? localized("created over a year ago") : localized("not changed for over a year");
    }
    return {};
}

std::optional<std::string> hoverDetailLines(NodeID node, const MapPaint& paint, sablemere::Date now,
                                            const TextLocale& locale) {
    if (!paint.contains(node)) return std::nullopt;
    const bool folderLike = sablemere::isFolderLike(paint.tree->kind(node));
    switch (paint.mode) {
        // The line for this mode needs the owner callback of the card's input, so
        // HoverCardContent::contentLine makes it.
        case ColorMode::contentType: return std::nullopt;
        case ColorMode::owner: return ownerLine(node, paint, locale);
        case ColorMode::lastModified:
        case ColorMode::created: return dateLine(node, paint, now, locale, folderLike);
        case ColorMode::caches:
        case ColorMode::hiddenFromFinder: return shareLine(node, paint, locale, folderLike);
        case ColorMode::onDiskVsSize: return onDiskLine(node, paint, locale, folderLike);
    }
    return std::nullopt;
}

}  // namespace ferrowind
