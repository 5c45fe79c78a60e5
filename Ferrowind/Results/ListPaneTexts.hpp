#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {
class SnapshotComparison;
}

namespace ferrowind {

/// What the list pane and its header write and decide, apart from their widgets.
struct ListPaneTexts {
    /// The footer under the contents: the item count, and the lower-bound remark when a row's contents
    /// could not all be read.
    static std::string contentsFooter(const std::vector<ChildRow>& rows, const TextLocale& locale = TextLocale::current());
    /// The footer under the changes of `folder` (relative to the root).
    static std::string changesFooter(const sablemere::SnapshotComparison& comparison, std::string_view folder,
                                     const TextLocale& locale = TextLocale::current());
    /// "Go up to “name”": the parent row's help text and accessible name.
    static std::string goUpText(std::string_view name);

    /// How many places the not-compared note names with a button.
    static constexpr std::size_t notComparedButtons = 3;
    /// "and 2 more" for the places beyond the buttons; empty when every place has its button.
    static std::string morePlacesText(std::size_t places);

    /// What the empty "Changes" list offers: daily snapshots (the disk is covered and they are off), a wait
    /// for the next daily snapshot (covered and on), or only the next scan.
    enum class NoComparison { offer, ready, otherwise };
    static NoComparison noComparisonCase(bool diskCovered, bool dailySnapshotsOn);
    static std::string noComparisonText(NoComparison state);
    /// The title and text of the empty "Changes" list when the baseline was not read for want of memory: it
    /// says so, and what can help, never that there is nothing to compare yet.
    static std::string notComparedTitle();
    static std::string notComparedText(const sablemere::SnapshotReadingBudget::Refusal& refusal);
    /// "A snapshot could not be read: History/<source folder>/<file>", for files given as the store names
    /// them ("<source folder>/<file>"); the first `named` of several, with how many more. Empty for none.
    static std::string unreadableSnapshotsText(const std::vector<std::string>& files, std::size_t named = 3);

    /// The view picker needs the history store and a finished result; the period menu also no running scan.
    static bool viewPickerEnabled(bool hasHistory, bool finishedResult);
    static bool periodMenuEnabled(bool scanRuns, bool finishedResult);
    /// The period menu's help text.
    static std::string periodMenuHelp(const sablemere::SnapshotComparison* comparison, std::string_view folder,
                                      const TextLocale& locale = TextLocale::current());

    /// The note under the period menu: which two scans are compared, or when the baseline was saved.
    struct Note {
        std::string text;
        std::string help;
        friend bool operator==(const Note&, const Note&) = default;
    };
    /// `shown` is the date of the result on screen: a comparison that ends later has as its later side a
    /// snapshot dated after now, made before the clock was set back.
    static std::optional<Note> comparisonNote(const sablemere::SnapshotComparison* comparison,
                                              std::optional<sablemere::Date> baseline,
                                              std::optional<sablemere::Date> shown,
                                              const TextLocale& locale = TextLocale::current());
};

}  // namespace ferrowind
