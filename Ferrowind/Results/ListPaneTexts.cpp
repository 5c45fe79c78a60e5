/*
 * Composes the texts around the contents and changes lists and decides which of them applies,
 * working from the arguments and the locale without keeping state. For an empty changes list,
 * noComparisonCase picks the situation and noComparisonText words it. The footers start with one
 * statement and append remarks separated by a middle dot. The period menu's help and note accept a
 * null comparison, which means that there is nothing to compare yet.
 */
#include "Ferrowind/Results/ListPaneTexts.hpp"

#include <algorithm>

#include "Ferrowind/Results/CountText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

std::string ListPaneTexts::contentsFooter(const std::vector<ChildRow>& rows, const TextLocale& locale) {
    std::string text = itemCountText(static_cast<std::int64_t>(rows.size()), locale.numbers);
    // A single marked row is enough for the remark; an empty list never gets it.
    const bool lowerBounds = std::any_of(rows.begin(), rows.end(), [](const ChildRow& row) {
        return carriesLowerBoundMark(row.bytes, row.flags, row.kind);
    });
    if (lowerBounds) text += " · " + localized("sizes marked ≥ are lower bounds");
    return text;
}

std::string ListPaneTexts::changesFooter(const sablemere::SnapshotComparison& comparison, std::string_view folder,
                                         const TextLocale& locale) {
    std::string text = localized("Changes since %1", {comparisonStartText(comparison.from(), comparison.to(), locale)});
    const auto inside = comparison.changes(folder);
    // Looks only at changes inside `folder`, whereas the remark on folder space below concerns the
    // whole comparison and so appears for every folder.
    const bool uncertain =
        std::any_of(inside.begin(), inside.end(), [](const auto& change) { return change.isUncertain; });
    if (uncertain) text += " · " + localized("≈ not read fully in one of the scans, listed last");
    if (comparison.countsFolderBlocksInOneOnly()) {
        text += " · " + localized("one of the snapshots left out the space that folders themselves take");
    }
    return text;
}

std::string ListPaneTexts::goUpText(std::string_view name) { return localized("Go up to “%1”", {sablemere::readableName(name)}); }

std::string ListPaneTexts::morePlacesText(std::size_t places) {
    // Also guards the unsigned subtraction below, which would wrap for fewer places than buttons.
    // With 3 buttons, 3 places give an empty text and 5 give "and 2 more".
    if (places <= notComparedButtons) return {};
    return localized("and %1 more", {std::to_string(places - notComparedButtons)});
}

ListPaneTexts::NoComparison ListPaneTexts::noComparisonCase(bool diskCovered, bool dailySnapshotsOn) {
    // Coverage is tested first: on a disk that is not covered, the daily snapshot setting makes no
    // difference, and neither text about daily snapshots is shown.
    if (!diskCovered) return NoComparison::otherwise;
    return dailySnapshotsOn ? NoComparison::ready : NoComparison::offer;
}

std::string ListPaneTexts::noComparisonText(NoComparison state) {
    switch (state) {
    case NoComparison::offer:
        return localized("Changes appear after the next scan. With a snapshot once a day, they are ready whenever "
                         "you open Ferrowind; it then opens at login.");
    case NoComparison::ready:
        return localized("Changes appear after the next scan. The daily snapshot takes it by itself, so they are "
                         "ready tomorrow.");
    case NoComparison::otherwise: break;
    }
    return localized("Changes appear after the next scan.");
}

std::string ListPaneTexts::notComparedTitle() { return localized("Could not compare"); }

std::string ListPaneTexts::notComparedText(const sablemere::SnapshotReadingBudget::Refusal& refusal) {
    using Reason = sablemere::SnapshotReadingBudget::Refusal::Reason;
    // Clamps before the cast, since a count above INT64_MAX would otherwise come out negative.
    const auto bytes = [](std::uint64_t count) {
        return sablemere::ByteFormat::string(static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX)));
    };
    // Here the need exceeds the whole allowance, so the text sets `needed` against `total`. In the
    // remaining case the obstacle is what the window already keeps, so it names `kept` instead.
    if (refusal.reason == Reason::neverFits) {
        return localized("Reading the earlier snapshot takes %1 of memory, more than the %2 Ferrowind may "
                         "use for snapshots on this computer. It was not read, so whether it is sound is not known.",
                         {bytes(refusal.needed), bytes(refusal.total)});
    }
    return localized("Reading the earlier snapshot takes more memory than is free beside the %1 of snapshots the "
                     "window keeps, this result among them. It was not read, so whether it is sound is not known.",
                     {bytes(refusal.kept)});
}

std::string ListPaneTexts::unreadableSnapshotsText(const std::vector<std::string>& files, std::size_t named) {
    if (files.empty()) return {};
    // With 0 the list would name no file and start with "and 5 more"; at least one name keeps the
    // sentence whole.
    named = std::max<std::size_t>(named, 1);
    // Without a full stop: the text ends in a file name, which one would read as part of it.
    if (files.size() == 1) return localized("A snapshot could not be read: %1", {"History/" + files.front()});
    std::string list;
    // Five files a to e with `named` at 3 give "History/a, History/b, History/c", then "and 2
    // more", while the sentence around them still counts all 5.
    for (std::size_t i = 0; i < files.size() && i < named; ++i) list += (i > 0 ? ", History/" : "History/") + files[i];
    if (files.size() > named) list += " " + localized("and %1 more", {std::to_string(files.size() - named)});
    return localized("%1 snapshots could not be read: %2", {std::to_string(files.size()), list});
}

bool ListPaneTexts::viewPickerEnabled(bool hasHistory, bool finishedResult) { return hasHistory && finishedResult; }

bool ListPaneTexts::periodMenuEnabled(bool scanRuns, bool finishedResult) { return !scanRuns && finishedResult; }

std::string ListPaneTexts::periodMenuHelp(const sablemere::SnapshotComparison* comparison, std::string_view folder,
                                          const TextLocale& locale) {
    // The comparison is dereferenced below, so null has to be answered first.
    if (!comparison) return localized("Changes appear after the next scan.");
    return changeSummaryLine(*comparison, folder, locale);
}

// The order of the cases matters: a comparison outranks a baseline, and the clock case must come
// before the ordinary one, whose condition it also meets.
std::optional<ListPaneTexts::Note> ListPaneTexts::comparisonNote(const sablemere::SnapshotComparison* comparison,
                                                                 std::optional<sablemere::Date> baseline,
                                                                 std::optional<sablemere::Date> shown,
                                                                 const TextLocale& locale) {
    // Strictly earlier: a result dated exactly at the comparison's end, or one without a date,
    // gets the ordinary note. With an end on 10 March and a result of 8 March, the ordinary help
    // would wrongly call the later snapshot the current scan.
    if (comparison && shown && *shown < comparison->to()) {
        return Note{localized("%1 → %2\nThe scan on screen is dated %3, before these: the computer's clock was "
                              "changed since they were made.",
                              {dateTimeText(comparison->from(), locale), dateTimeText(comparison->to(), locale),
                               dateTimeText(*shown, locale)}),
                    localized("Snapshots are ordered by their dates: the one dated latest is compared with the day "
                              "snapshot at the start of this period before it, or the earliest one when the history "
                              "is shorter.")};
    }
    if (comparison) {
        return Note{localized("%1 → %2", {dateTimeText(comparison->from(), locale), dateTimeText(comparison->to(), locale)}),
                    localized("The current scan is compared with the day snapshot at the start of this period, or "
                              "the earliest one when the history is shorter.")};
    }
    // One saved scan with nothing to set it against: the note gives its date and leaves the help
    // empty.
    if (baseline) {
        return Note{localized("Baseline saved: %1. Changes appear after the next scan.", {dateTimeText(*baseline, locale)}),
                    {}};
    }
    // Neither a comparison nor a baseline, so there is no note at all.
    return std::nullopt;
}

}  // namespace ferrowind
