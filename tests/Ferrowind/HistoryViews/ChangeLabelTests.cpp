/*
 * Pins what ChangeLabel makes of a size change: its text in three styles, and the tint of its
 * arrow. A label is built from a PlaceChange, from a SnapshotChange, or from bare bytes with an
 * uncertainty flag, and the text is then asked for with a locale. The sign of the bytes turns into
 * the arrow's direction, so the amount itself is printed without one. The worded style adds words
 * for places that are new, gone or across the size threshold, while an unknown change replaces the
 * whole text.
 */
#include "Ferrowind/HistoryViews/ChangeLabel.hpp"

#include <gtest/gtest.h>

#include "SablemereCore/History/SnapshotChange.hpp"

using namespace ferrowind;
using sablemere::PlaceChange;
using sablemere::SnapshotChange;
using Style = ChangeLabel::Style;
using Tint = ChangeLabel::Tint;

namespace {

const TextLocale kEnglish = TextLocale::enUS();

// Kind and bytes are stored as given and not checked against each other, so a case that shrinks
// must pass negative bytes itself. The unknown field keeps its default, and tests that need it set
// it afterwards.
PlaceChange place(PlaceChange::Kind kind, std::int64_t bytes, bool uncertain = false, bool mayHaveCrossed = false) {
    PlaceChange change;
    change.kind = kind;
    change.bytes = bytes;
    change.isUncertain = uncertain;
    change.mayHaveCrossedThreshold = mayHaveCrossed;
    return change;
}

}  // namespace

TEST(ChangeLabel, ExamplesInEveryStyle) {
    struct Case {
        PlaceChange change;
        const char* arrow;
        const char* compact;
        const char* worded;
    };
    using K = PlaceChange::Kind;
    // Amounts keep three significant digits, so 1,250,000,000 reads 1.25 GB and 40,000,000 reads
    // 40.0 MB; single bytes have no decimals. The uncertain rows show that compact drops the ≈
    // mark the two other styles keep.
    const Case cases[] = {
        {place(K::grew, 1'250'000'000), "▲ 1.25 GB", "▲ 1.25 GB", "▲ 1.25 GB"},
        {place(K::appeared, 1'250'000'000), "▲ 1.25 GB", "▲ 1.25 GB", "new · ▲ 1.25 GB"},
        {place(K::shrank, -40'000'000, true), "≈ ▼ 40.0 MB", "▼ 40.0 MB", "≈ ▼ 40.0 MB"},
        {place(K::unchanged, 0), "no change", "no change", "No change"},
        // Uncertain and new: the mark, never the word.
        {place(K::appeared, 5'000, true), "≈ ▲ 5.00 KB", "▲ 5.00 KB", "≈ ▲ 5.00 KB"},
        {place(K::disappeared, -1), "▼ 1 B", "▼ 1 B", "gone · ▼ 1 B"},
        // Missing from one snapshot, which keeps folders of 10 MB and more, and not known to be new or gone.
        {place(K::appeared, 20'000'000, false, true), "▲ 20.0 MB", "▲ 20.0 MB", "grew past 10 MB · ▲ 20.0 MB"},
        {place(K::disappeared, -20'000'000, false, true), "▼ 20.0 MB", "▼ 20.0 MB", "under 10 MB now · ▼ 20.0 MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChangeLabel(c.change, Style::arrow).plainText(kEnglish), c.arrow);
        EXPECT_EQ(ChangeLabel(c.change, Style::compact).plainText(kEnglish), c.compact);
        EXPECT_EQ(ChangeLabel(c.change, Style::worded).plainText(kEnglish), c.worded);
    }
}

TEST(ChangeLabel, PartsJoinToThePlainText) {
    // The separator belongs to the first part and the space before the amount to the last, so the
    // three parts join with nothing added between them.
    const ChangeLabel label(place(PlaceChange::Kind::appeared, 1'250'000'000), Style::worded);
    EXPECT_EQ(label.unknownText(kEnglish), (ChangeLabel::TextParts{"new · ", "▲", " 1.25 GB"}));
    const ChangeLabel none(place(PlaceChange::Kind::unchanged, 0), Style::worded);
    EXPECT_EQ(none.unknownText(kEnglish), (ChangeLabel::TextParts{"No change", "", ""}));
}

TEST(ChangeLabel, OnlyTheArrowIsTinted) {
    EXPECT_EQ(ChangeLabel(1, false, Style::arrow).arrowTint(), Tint::grew);
    EXPECT_EQ(ChangeLabel(-1, false, Style::arrow).arrowTint(), Tint::shrank);
    // Zero bytes have no direction, so there is no tint even though the change is flagged
    // uncertain.
    EXPECT_EQ(ChangeLabel(0, true, Style::arrow).arrowTint(), Tint::none);
    EXPECT_EQ(ChangeLabel(1, false, Style::arrow).plainText(kEnglish), "▲ 1 B");
    EXPECT_EQ(ChangeLabel(-1, false, Style::arrow).plainText(kEnglish), "▼ 1 B");
}

TEST(ChangeLabel, AnUnknownChangeWinsOverItsBytes) {
    for (const auto style : {Style::arrow, Style::compact, Style::worded}) {
        PlaceChange oneScan = place(PlaceChange::Kind::grew, 5'000'000);
        // The change still says it grew by 5,000,000 bytes, yet neither the amount nor an arrow
        // may show in any style.
        oneScan.unknown = PlaceChange::Unknown::readByOneScan;
        const ChangeLabel label(oneScan, style);
        EXPECT_EQ(label.plainText(kEnglish), "Read in only one of the scans");
        EXPECT_EQ(label.arrowTint(), Tint::none);
        PlaceChange outside = place(PlaceChange::Kind::unchanged, 0);
        outside.unknown = PlaceChange::Unknown::outsideCoverage;
        EXPECT_EQ(ChangeLabel(outside, style).plainText(kEnglish), "Not read in the earlier scan");
    }
}

TEST(ChangeLabel, FromASnapshotChange) {
    // A side without a size counts as zero: 3,000,000 − 0 here, and 0 − 2,000 = −2,000 for the one
    // that is gone.
    SnapshotChange appeared{SnapshotChange::Kind::appeared, "a", "/a", false, std::nullopt, 3'000'000, false};
    const ChangeLabel fresh(appeared, Style::worded);
    EXPECT_EQ(fresh.bytes, 3'000'000);
    EXPECT_EQ(fresh.plainText(kEnglish), "new · ▲ 3.00 MB");

    SnapshotChange gone{SnapshotChange::Kind::disappeared, "b", "/b", false, 2'000, std::nullopt, false};
    const ChangeLabel lost(gone, Style::worded);
    EXPECT_EQ(lost.bytes, -2'000);
    EXPECT_EQ(lost.arrowTint(), Tint::shrank);
    EXPECT_EQ(lost.plainText(kEnglish), "gone · ▼ 2.00 KB");

    // The flag swaps only the leading words; the amount stays the same.
    gone.mayHaveCrossedThreshold = true;
    EXPECT_EQ(ChangeLabel(gone, Style::worded).plainText(kEnglish), "under 10 MB now · ▼ 2.00 KB");
    appeared.mayHaveCrossedThreshold = true;
    EXPECT_EQ(ChangeLabel(appeared, Style::worded).plainText(kEnglish), "grew past 10 MB · ▲ 3.00 MB");
}

TEST(ChangeLabel, AmountsFollowTheLocalesSeparatorsAndTheExtremes) {
    TextLocale german = kEnglish;
    // The first separator marks decimals, as 1,25 shows.
    german.numbers = {",", "."};
    EXPECT_EQ(ChangeLabel(1'250'000'000, false, Style::arrow).plainText(german), "▲ 1,25 GB");
    // INT64_MIN has no positive counterpart in 64 bits, so plainly negating it would overflow. It
    // has to read the same as the value one above it.
    EXPECT_EQ(ChangeLabel(INT64_MIN, false, Style::arrow).plainText(kEnglish),
              ChangeLabel(-INT64_MAX, false, Style::arrow).plainText(kEnglish));
}
