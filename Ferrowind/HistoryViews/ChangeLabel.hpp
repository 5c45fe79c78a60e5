#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/PlaceChange.hpp"

namespace sablemere {
struct SnapshotChange;
}

namespace ferrowind {

/// The one way a change of size is written: a signed amount behind a coloured arrow, "new" or "gone", a mark
/// for an uncertain change, or a sentence when no amount can be given.
struct ChangeLabel {
    enum class Style : unsigned char {
        /// A mark for an uncertain change, no word: badges, totals, alerts, the tray panel.
        arrow,
        /// The arrow and amount alone: the tray item's label.
        compact,
        /// With "new" or "gone": table cells, summary lines, the inspector.
        worded,
    };

    /// Joined without separators, the parts give the plain text.
    struct TextParts {
        /// A sentence, a word with its separator, the uncertainty mark, or nothing.
        std::string lead;
        /// "▲", "▼" or nothing.
        std::string arrow;
        /// A space and the byte count, or nothing.
        std::string amount;
        std::string joined() const { return lead + arrow + amount; }
        friend bool operator==(const TextParts&, const TextParts&) = default;
    };

    /// The colour of the arrow: only the arrow is ever coloured.
    enum class Tint : unsigned char { none, grew, shrank };

    /// After minus before; positive when the place grew.
    std::int64_t bytes = 0;
    bool isUncertain = false;
    /// When present, no amount is known and a sentence stands instead.
    std::optional<sablemere::PlaceChange::Unknown> unknown;
    /// "new" or "gone"; "grew past 10 MB" or "under 10 MB now" for a folder that may only have crossed the size
    /// below which snapshots keep no folder.
    std::optional<std::string> word;
    Style style = Style::arrow;

    ChangeLabel() = default;
    /// An amount alone: a whole-place total, the change outside the scanned folders, a badge of the map.
    ChangeLabel(std::int64_t bytes, bool isUncertain, Style style)
        : bytes(bytes), isUncertain(isUncertain), style(style) {}
    ChangeLabel(const sablemere::PlaceChange& change, Style style);
    ChangeLabel(const sablemere::SnapshotChange& change, Style style);

    /// The label's three text parts.
    TextParts unknownText(const TextLocale& locale = TextLocale::current()) const;
    std::string plainText(const TextLocale& locale = TextLocale::current()) const {
        return unknownText(locale).joined();
    }
    /// Red for growth, green for a loss; none for no change or an unknown one.
    Tint arrowTint() const;

    friend bool operator==(const ChangeLabel&, const ChangeLabel&) = default;
};

}  // namespace ferrowind
