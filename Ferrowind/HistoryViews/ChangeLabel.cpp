#include "Ferrowind/HistoryViews/ChangeLabel.hpp"

#include <climits>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"

namespace ferrowind {
namespace {

using sablemere::PlaceChange;
using sablemere::SnapshotChange;

}  // namespace

ChangeLabel::ChangeLabel(const PlaceChange& change, Style style)
    : bytes(change.bytes), isUncertain(change.isUncertain), unknown(change.unknown), style(style) {
    if (change.kind == PlaceChange::Kind::disappeared) word = localized("gone");
    if (change.kind == PlaceChange::Kind::appeared) word = localized("new");
}

ChangeLabel::ChangeLabel(const SnapshotChange& change, Style style)
    : bytes(change.difference()), isUncertain(change.isUncertain), style(style) {
    if (change.kind == SnapshotChange::Kind::disappeared) word = localized("gone");
    if (change.kind == SnapshotChange::Kind::appeared) word = localized("new");
}

ChangeLabel::TextParts ChangeLabel::unknownText(const TextLocale& locale) const {
    if (unknown == PlaceChange::Unknown::readByOneScan) return {localized("Read in only one of the scans"), {}, {}};
    if (unknown == PlaceChange::Unknown::outsideCoverage) return {localized("Not read in the earlier scan"), {}, {}};
    if (bytes == 0) return {style == Style::worded ? localized("No change") : localized("no change"), {}, {}};

    TextParts parts;
    // The smallest value has no positive twin; it reads as the largest.
    const std::int64_t size = bytes == INT64_MIN ? INT64_MAX : (bytes < 0 ? -bytes : bytes);
    parts.amount = " " + sablemere::ByteFormat::string(size, locale.numbers);
    parts.arrow = bytes > 0 ? "\u25B2" : "\u25BC";
    switch (style) {
    case Style::arrow:
        if (isUncertain) parts.lead = "\u2248 ";
        break;
    case Style::compact: break;
    case Style::worded:
        if (isUncertain) {
            parts.lead = "\u2248 ";
        } else if (word) {
            parts.lead = *word + " \u00B7 ";
        }
        break;
    }
    return parts;
}

ChangeLabel::Tint ChangeLabel::arrowTint() const {
    if (unknown || bytes == 0) return Tint::none;
    return bytes > 0 ? Tint::grew : Tint::shrank;
}

}  // namespace ferrowind
