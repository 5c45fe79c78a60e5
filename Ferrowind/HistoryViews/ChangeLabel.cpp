/*
 * Turns a change of size into the pieces of text and the arrow colour that a view draws. The
 * constructors copy the amount and settle the word once, so the later calls only read fields. The
 * text is chosen by the first case that fits: an unknown change, then no change, then an amount
 * dressed according to the style.
 */
#include "Ferrowind/HistoryViews/ChangeLabel.hpp"

#include <climits>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"

namespace ferrowind {
namespace {

using sablemere::PlaceChange;
using sablemere::SnapshotChange;

}  // namespace

namespace {

/// Snapshots keep folders of 10 MB and more: a folder one of them lacks is new or gone only when that is known,
/// and otherwise only crossed that size.
std::optional<std::string> changeWord(bool appeared, bool disappeared, bool mayHaveCrossedThreshold) {
    if (disappeared) return mayHaveCrossedThreshold ? localized("under 10 MB now") : localized("gone");
    if (appeared) return mayHaveCrossedThreshold ? localized("grew past 10 MB") : localized("new");
    return std::nullopt;
}

}  // namespace

ChangeLabel::ChangeLabel(const PlaceChange& change, Style style)
    : bytes(change.bytes), isUncertain(change.isUncertain), unknown(change.unknown),
      word(changeWord(change.kind == PlaceChange::Kind::appeared, change.kind == PlaceChange::Kind::disappeared,
                      change.mayHaveCrossedThreshold)),
      style(style) {}

// This kind of change brings no unknown state, so the field stays empty and the label shows an
// amount or "No change".
ChangeLabel::ChangeLabel(const SnapshotChange& change, Style style)
    : bytes(change.difference()), isUncertain(change.isUncertain),
      word(changeWord(change.kind == SnapshotChange::Kind::appeared, change.kind == SnapshotChange::Kind::disappeared,
                      change.mayHaveCrossedThreshold)),
      style(style) {}

ChangeLabel::TextParts ChangeLabel::unknownText(const TextLocale& locale) const {
    if (unknown == PlaceChange::Unknown::readByOneScan) return {localized("Read in only one of the scans"), {}, {}};
    if (unknown == PlaceChange::Unknown::outsideCoverage) return {localized("Not read in the earlier scan"), {}, {}};
    // Tested before the word and the mark, so a new folder of 0 bytes reads "No change", not
    // "new".
    if (bytes == 0) return {style == Style::worded ? localized("No change") : localized("no change"), {}, {}};

    TextParts parts;
    // The smallest value has no positive twin; it reads as the largest.
    const std::int64_t size = bytes == INT64_MIN ? INT64_MAX : (bytes < 0 ? -bytes : bytes);
    // The amount carries no minus sign; the arrow alone tells the direction. A change of -2048
    // gives the down arrow and the text for 2048.
    parts.amount = " " + sablemere::ByteFormat::string(size, locale.numbers);
    parts.arrow = bytes > 0 ? "\u25B2" : "\u25BC";
    switch (style) {
    case Style::arrow:
        if (isUncertain) parts.lead = "\u2248 ";
        break;
    case Style::compact: break;
    case Style::worded:
        // Uncertainty wins over the word: an uncertain new folder shows the mark and not "new".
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
