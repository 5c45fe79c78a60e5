// The folder search panel's words: the empty state and the status line by lens and phase.

#include <gtest/gtest.h>

#include "Ferrowind/Results/CountText.hpp"
#include "Ferrowind/Search/FolderSearchTexts.hpp"

namespace ferrowind {
namespace {

using Lens = FolderSearchSession::Lens;
using Kind = Lens::Kind;
using Phase = FolderSearchSession::Phase;
namespace texts = FolderSearchTexts;

// A fixed locale, so that "1,234" and "50.0 MB" do not depend on the settings of the machine.
const sablemere::NumberLocale english = sablemere::NumberLocale::enUS();

// The incomplete flag changes the words of a finished name search; the rankings show the same
// minimum with or without it. A ranking that is idle reads like a finished one.
TEST(FolderSearchTexts, EmptyStateByLensAndPhase) {
    struct Case {
        Kind lens;
        Phase phase;
        bool incomplete;
        texts::EmptyState expected;
    };
    const std::string places = "Places from 50.0 MB are listed.";
    for (const auto& c : {
             Case{Kind::name, Phase::idle, true, {"Find a folder", "Search folder names in the scanned tree."}},
             Case{Kind::name, Phase::running, true, {"Searching\u2026", "Results appear here as folders are checked."}},
             Case{Kind::name, Phase::finished, true,
                  {"Not found among available results",
                   "Part of this source wasn't scanned. Try another name or finish the scan."}},
             Case{Kind::name, Phase::finished, false, {"No matching folders", "Try another name."}},
             Case{Kind::largest, Phase::running, false, {"Ranking\u2026", places}},
             Case{Kind::group, Phase::running, true, {"Ranking\u2026", places}},
             Case{Kind::largest, Phase::finished, false, {"Nothing large enough", places}},
             Case{Kind::group, Phase::idle, false, {"Nothing large enough", places}},
         }) {
        // Some cases share a title, so the flag is added to tell them apart in a failure.
        SCOPED_TRACE(c.expected.title + (c.incomplete ? " (incomplete)" : ""));
        EXPECT_EQ(texts::emptyState(c.lens, c.phase, c.incomplete, 50'000'000, english), c.expected);
    }
    // The minimum is written with three digits: 125 MB here, against 50.0 MB above.
    EXPECT_EQ(texts::emptyState(Kind::largest, Phase::finished, false, 125'000'000, english).detail,
              "Places from 125 MB are listed.");
}

// An idle name search ignores the count, 3 in its case, and explains the search instead. The other
// lines start with the count, with the singular for 1 and the plural for 0.
TEST(FolderSearchTexts, StatusLineByLensAndPhase) {
    struct Case {
        Lens lens;
        Phase phase;
        bool incomplete;
        std::int64_t count;
        std::string expected;
    };
    const auto group = Lens::ofGroup(sablemere::ColorGroup::hidden());
    for (const auto& c : {
             Case{Lens::name(), Phase::idle, false, 3, "Names only \u00B7 matching folders represent their branches"},
             Case{Lens::name(), Phase::running, false, 1, "1 folder \u00B7 Searching\u2026"},
             Case{Lens::name(), Phase::finished, true, 1234, "1,234 folders \u00B7 Available results"},
             Case{Lens::name(), Phase::finished, false, 0, "0 folders"},
             Case{Lens::largest(), Phase::running, false, 0, "0 folders \u00B7 where the space splits, none inside another"},
             Case{group, Phase::finished, false, 2,
                  "2 folders \u00B7 where Hidden <b> is at least half \u00B7 sizes are its bytes"},
         }) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(texts::statusLine(c.lens, c.phase, c.incomplete, c.count, "Hidden <b>", english), c.expected);
    }
}

// The title is the same for the name search and the ranking, and the help text tells which way the
// button leads.
TEST(FolderSearchTexts, LensControl) {
    EXPECT_EQ(texts::lensTitle(Lens::name(), ""), "Largest Folders");
    EXPECT_EQ(texts::lensTitle(Lens::largest(), ""), "Largest Folders");
    // The words come from the label passed in, not from the lens: the hidden group appears under
    // "Documents" here.
    EXPECT_EQ(texts::lensTitle(Lens::ofGroup(sablemere::ColorGroup::hidden()), "Documents"), "Documents \u2014 Largest");
    EXPECT_EQ(texts::lensHelp(Lens::name()),
              "The largest places on the disk: folders whose space isn't mostly in one folder inside");
    EXPECT_EQ(texts::lensHelp(Lens::largest()), "Back to finding folders by name");
}

}  // namespace
}  // namespace ferrowind
