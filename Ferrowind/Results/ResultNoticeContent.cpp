/*
 * Turns the state of a result into the symbol, tint, sentences and button of a notice, or into
 * nothing when there is no reason for one. The functions are independent of each other and keep no
 * state; the state notice hands its rescanning case to the shared rescan notice. Sentences go
 * through localization with numbered placeholders, so the order of the arguments has to match the
 * numbers in each text.
 */
#include "Ferrowind/Results/ResultNoticeContent.hpp"

#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/EnglishList.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"

namespace ferrowind {

using Kind = ResultState::Notice::Kind;

// Picks at most one notice, by rank: a notice in the state comes first and hides those about
// access, even when it ends up showing nothing. Only without one are the access flags read, the
// unread home folder before partial reading.
std::optional<ResultNoticeContent> ResultNoticeContent::stateNotice(const State& state, const TextLocale& locale) {
    if (state.notice) {
        switch (state.notice->kind) {
        case Kind::rescanFailed:
            // The braces fill symbol, tint, lines, showsProgress and action in the order of their
            // declaration; reordering the fields would break every such return here.
            return ResultNoticeContent{
                "exclamationmark.triangle", Tint::orange,
                {localized("The rescan failed (%1). The data shown is from %2 and may be out of date.",
                           {state.notice->text, timeText(state.finishedAt, locale)})},
                false, Action::rescan};
        case Kind::changedOnDisk:
            return ResultNoticeContent{
                "arrow.triangle.2.circlepath", Tint::blue,
                {localized("Changed since the scan of %1: %2. The next opening scans again.",
                           {dateTimeText(state.finishedAt, locale), state.notice->text})},
                false, Action::rescan};
        case Kind::rescanning:
            // Returning here, instead of leaving the switch, means a hidden rescan doesn't bring
            // up an access notice in its place.
            if (!state.showsRescan) return std::nullopt;
            return rescanNotice(state.finishedAt, state.now, locale);
        case Kind::sourceDisconnected:
            return ResultNoticeContent{"eject", Tint::orange,
                                       {localized("The source volume was disconnected. The data shown may be out of "
                                                  "date, and its items can't be previewed or shown in Finder.")},
                                       false, Action::none};
        case Kind::scanning: {
            ResultNoticeContent content{"hourglass", Tint::blue,
                                        {localized("Scanning. The map shows what has been found so far; folders still "
                                                   "being read are lighter, and their sizes grow.")},
                                        true, Action::stop};
            // The extra sentence is a line of its own, so a scanning notice has one line or two.
            if (state.currentFolderUnlisted) {
                content.lines.push_back(localized("Some items in this folder are listed when the scan finishes."));
            }
            return content;
        }
        }
        // Every kind listed above returns, so this is reached only by a kind without a case, which
        // then shows nothing.
        return std::nullopt;
    }
    // Outside the sandbox the home folder flag is not looked at, and the notice offers no button,
    // since granting access would change nothing.
    if (!state.sandboxed) {
        // Only a scan asked for some folders leaves the rest of a disk unread.
        if (!state.currentFolderPartlyRead) return std::nullopt;
        return ResultNoticeContent{"lock", Tint::secondary,
                                   {localized("This scan reads only %1 on this disk. Scan the disk to include the "
                                              "rest of its used space.",
                                              {sablemere::EnglishList::joined(state.partialCoverageNames)})},
                                   false, Action::none};
    }
    // When both flags are set only this notice shows: it has the stronger tint and names the
    // larger gap, and both offer the same button.
    if (state.homeFolderUnread) {
        return ResultNoticeContent{"lock", Tint::orange,
                                   {localized("Your home folder wasn't read: the access macOS gave with this disk "
                                              "doesn't reach it. Choose the disk once in the system dialog to read all "
                                              "of it.")},
                                   false, Action::allowWholeDisk};
    }
    if (state.currentFolderPartlyRead) {
        const std::string names = sablemere::EnglishList::joined(state.partialCoverageNames);
        return ResultNoticeContent{"lock", Tint::secondary,
                                   {localized("Ferrowind may read only %1 on this disk. The rest of its used space "
                                              "shows as No access.",
                                              {names})},
                                   false, Action::allowWholeDisk};
    }
    return std::nullopt;
}

// The map is keyed by path, so each path counts once, however often it was reported. `inTrash`
// chooses the wording, symbol and tint together; the button is a rescan either way.
std::optional<ResultNoticeContent> ResultNoticeContent::removalNotice(const std::map<std::string, std::int64_t>& movedOut,
                                                                      bool inTrash, const TextLocale& locale) {
    if (movedOut.empty()) return std::nullopt;
    std::int64_t total = 0;
    for (const auto& [path, bytes] : movedOut) total = sablemere::saturatingAdd(total, bytes);
    const std::string size = sablemere::ByteFormat::string(total, locale.numbers);
    const std::string count = std::to_string(movedOut.size());
    std::string text;
    // The placeholders shift between the two forms: for one item %1 is the size, for several %1 is
    // the count and %2 the size.
    if (movedOut.size() == 1) {
        text = inTrash ? localized("1 item (%1) gone, but the disk's available space didn't grow by as much: if it is "
                                   "in the Trash, empty it to free the space.",
                                   {size})
                       : localized("1 item (%1) gone. The map shows it until a rescan.", {size});
    } else {
        text = inTrash ? localized("%1 items (%2) gone, but the disk's available space didn't grow by as much: if they "
                                   "are in the Trash, empty it to free the space.",
                                   {count, size})
                       : localized("%1 items (%2) gone. The map shows them until a rescan.", {count, size});
    }
    return ResultNoticeContent{inTrash ? "trash" : "checkmark.circle", inTrash ? Tint::orange : Tint::green,
                               {std::move(text)}, false, Action::rescan};
}

std::optional<ResultNoticeContent> ResultNoticeContent::snapshotNotKeptNotice(
    const std::optional<SnapshotSaveFailure>& failure) {
    if (!failure) return std::nullopt;
    // The bar holds three lines at most: the store's detail (a path and the system's words) would push the
    // rest out of it, so it is left to status and the log.
    return ResultNoticeContent{"exclamationmark.triangle", Tint::orange, {failure->shortSentence()}, false, Action::none};
}

ResultNoticeContent ResultNoticeContent::rescanNotice(sablemere::Date finishedAt, sablemere::Date now,
                                                      const TextLocale& locale) {
    // Calendar days are compared, not elapsed time: a scan finished at 23:50 and looked at 00:10
    // is 20 minutes old but still gets its date, because a bare time would read as today's.
    const bool today = locale.calendar.startOfDay(finishedAt) == locale.calendar.startOfDay(now);
    const std::string date = today ? timeText(finishedAt, locale) : dateTimeText(finishedAt, locale);
    return ResultNoticeContent{"arrow.clockwise", Tint::blue,
                               {localized("Showing previous data from %1. Rescanning\u2026", {date})}, true,
                               Action::stop};
}

// The caller has to pass whether a stop was requested, as the notice itself doesn't record it.
std::string ResultNoticeContent::stopTitle(bool isStopping) {
    return isStopping ? localized("Stopping\u2026") : localized("Stop");
}

std::string ResultNoticeContent::actionTitle(Action action) {
    switch (action) {
    // An empty title goes with a notice that has no button.
    case Action::none: return {};
    case Action::rescan: return localized("Rescan");
    case Action::allowWholeDisk: return localized("Allow Whole Disk\u2026");
    // An action alone can't tell that the scan is already stopping, so this gives the plain title;
    // a view that knows calls stopTitle itself.
    case Action::stop: return stopTitle(false);
    }
    return {};
}

}  // namespace ferrowind
