/*
 * Turns an item's byte count, flags and kind into the text shown for its size. The special cases
 * come first (another volume, an unknown size, nothing counted of an unread item), and the number
 * is formatted only when none applies. sizeText asks carriesLowerBoundMark before it writes the
 * mark, so a note beside it follows the same rule, while the worded forms go through boundedText
 * with the bound flag of the size they show.
 */
#include "Ferrowind/Results/SizeText.hpp"

namespace ferrowind {

using sablemere::NodeFlags;
using sablemere::NodeKind;

namespace {

constexpr const char* dash = "\u2014";

// A zero counted for an unread item says nothing about its real size, so callers replace the
// number; from 1 byte up it stands as a lower bound.
bool unreadAndEmpty(std::int64_t bytes, NodeFlags status) {
    return bytes == 0 && status.contains(NodeFlags::contentsUnread);
}

// A folder can be a lower bound without being unread itself: an item inside it could not be read, or a
// folder below was not listed. Its figure is marked all the same.
std::string boundedText(std::int64_t bytes, NodeFlags status, NodeFlags bound, const sablemere::NumberLocale& locale) {
    if (unreadAndEmpty(bytes, status)) return localized("Not read");
    // contentsUnread marks the figure whichever size is asked for; `bound` adds the flag of the
    // allocated or the logical size alone.
    if (status.intersects(bound | NodeFlags::contentsUnread)) {
        return localized("at least %1", {sablemere::ByteFormat::string(bytes, locale)});
    }
    return sablemere::ByteFormat::string(bytes, locale);
}

}  // namespace

bool isLowerBound(NodeFlags status) {
    // An unknown size counts as a bound here too; carriesLowerBoundMark takes it out again, since
    // sizeText writes a word for it and no number.
    return status.intersects(NodeFlags::allocatedLowerBound | NodeFlags::allocatedUnknown | NodeFlags::contentsUnread);
}

bool carriesLowerBoundMark(std::int64_t bytes, NodeFlags status, NodeKind kind) {
    return kind != NodeKind::mountPoint && !status.contains(NodeFlags::allocatedUnknown) &&
           !unreadAndEmpty(bytes, status) && isLowerBound(status);
}

std::string sizeText(std::int64_t bytes, NodeFlags status, NodeKind kind, const sablemere::NumberLocale& locale) {
    if (kind == NodeKind::mountPoint) return dash;
    if (status.contains(NodeFlags::allocatedUnknown)) return localized("Unknown");
    if (unreadAndEmpty(bytes, status)) return dash;
    if (carriesLowerBoundMark(bytes, status, kind)) {
        return localized("\u2265 %1", {sablemere::ByteFormat::string(bytes, locale)});
    }
    return sablemere::ByteFormat::string(bytes, locale);
}

std::string lowerBoundSizeText(std::int64_t bytes, NodeFlags status, const sablemere::NumberLocale& locale) {
    return boundedText(bytes, status, NodeFlags::allocatedLowerBound, locale);
}

std::string sizeOrStatusText(std::int64_t bytes, NodeFlags status, NodeKind kind,
                             const sablemere::NumberLocale& locale) {
    if (kind == NodeKind::mountPoint) return localized("Not scanned");
    if (status.contains(NodeFlags::allocatedUnknown)) return localized("Unknown size");
    return lowerBoundSizeText(bytes, status, locale);
}

std::string shareSizeText(std::int64_t logicalBytes, NodeFlags status, NodeKind kind,
                          const sablemere::NumberLocale& locale) {
    if (kind == NodeKind::mountPoint) return dash;
    if (status.contains(NodeFlags::logicalUnknown)) return localized("Unknown");
    return boundedText(logicalBytes, status, NodeFlags::logicalLowerBound, locale);
}

}  // namespace ferrowind
