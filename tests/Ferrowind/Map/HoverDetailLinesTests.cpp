/*
 * Checks the one-line detail about a node in each colour mode, then the percent formatting and
 * titles such lines are built from. LinesFixture holds one tree of 9,996 bytes; its `line` finds a
 * node by path, makes the colour map for the wanted mode and passes both to hoverDetailLines. The
 * result is optional, and an empty one means that there is nothing to say about the node. All
 * dates are measured from one fixed `now` in UTC, so the expected words don't depend on the day or
 * place of the run.
 */
#include <gtest/gtest.h>

#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/Map/HoverDetailLines.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "Ferrowind/Results/PercentText.hpp"
#include "tests/SablemereCore/Maps/FakeOwnerIndex.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"

using namespace ferrowind;
using namespace sablemere;
using namespace sablemere::handmade;

namespace {

const Calendar utc = Calendar::utc();
// Built from `utc`, which has to be defined above it: constants in one source file are initialised
// from top to bottom.
const Date now = utc.date({2024, 6, 15, 10, 0, 0});
const TextLocale english = TextLocale::enUS(utc);
const TextLocale comma{NumberLocale{",", "."}, utc};

// Noon UTC as whole seconds from the reference date, the form in which rows keep their dates. Noon
// on June 15 is two hours after `now`, and the tests still expect "today" for it.
std::int32_t day(int year, int month, int dayOfMonth) {
    return static_cast<std::int32_t>(utc.date({year, month, dayOfMonth, 12, 0, 0}).secondsSinceReferenceDate);
}

// Walks all rows, which is fine for a tree this small. The root's relative path is empty, so ""
// finds it. An unknown path throws, so a misspelt one fails the test instead of passing as a node
// without a line.
NodeID nodeAt(const ScanTree& tree, std::string_view relativePath) {
    for (std::int32_t i = 0; i < tree.nodeCount(); ++i) {
        if (tree.relativePath(NodeID{i}) == relativePath) return NodeID{i};
    }
    throw std::invalid_argument(std::string(relativePath));
}

Row dated(Row row, std::int32_t modified, std::int32_t created) {
    row.modified = modified;
    row.created = created;
    return row;
}

// Gives a file different sizes on disk and in content. The date matters too: these four files hold
// 7,246 bytes and so outweigh everything else in the root's date line.
Row sized(std::int32_t parent, std::string name, std::int64_t allocated, std::int64_t logical) {
    Row row = file(parent, std::move(name), allocated);
    row.logical = logical;
    row.modified = day(2024, 1, 1);
    return row;
}

/// Dates over three groups in "Docs", a cache folder, a hidden file and files of several on-disk ratios.
struct LinesFixture {
    std::shared_ptr<const ScanTree> tree;
    std::shared_ptr<const ContentMap> content;

    LinesFixture() {
        Row hidden = file(0, ".hidden", 200);
        // Only this mark makes the file hidden for the tests below. The .cache folder has a dot in
        // its name but no mark, and isn't counted.
        hidden.hidden = 3;
        hidden.modified = day(2024, 1, 1);
        // Parents are given by position: 1 is Docs, 6 .cache and 13 Undated. Inserting a row above
        // one of them means renumbering its children.
        tree = makeTree({
            dated(folder(-1, "root"), day(2024, 6, 15), day(2022, 1, 1)),
            dated(folder(0, "Docs"), day(2024, 5, 20), day(2023, 3, 1)),
            dated(file(1, "a.pdf", 620), day(2024, 5, 20), day(2023, 3, 1)),
            dated(file(1, "b.pdf", 380), day(2024, 3, 3), day(2024, 6, 15)),
            dated(file(0, "today.txt", 100), day(2024, 6, 15), day(2024, 6, 14)),
            file(0, "nodate", 50),
            folder(0, ".cache"),
            dated(file(6, "blob", 400), day(2022, 1, 1), day(2022, 1, 1)),
            hidden,
            sized(0, "sparse.img", 1000, 10000),
            sized(0, "blocky", 1100, 1000),
            sized(0, "about", 1050, 1000),
            sized(0, "empty", 4096, 0),
            dated(folder(0, "Undated"), day(2024, 6, 15), day(2024, 6, 15)),
            file(13, "u1", 900),
            dated(file(13, "u2", 100), day(2024, 6, 15), day(2024, 6, 15)),
        });
        content = std::make_shared<ContentMap>(*tree);
    }
    MapPaint paint(ColorMode mode) const {
        // The colour map is made anew for the mode on each call, because a map of one mode can't
        // answer for another.
        return MapPaint{tree, mode, content,
                        std::make_shared<ColorMap>(*tree, mode, content, nullptr, now, utc, nullptr), false};
    }
    std::optional<std::string> line(ColorMode mode, std::string_view path, const TextLocale& locale = english) const {
        return hoverDetailLines(nodeAt(*tree, path), paint(mode), now, locale);
    }
};

}  // namespace

TEST(HoverDetailLines, DatesOfFilesAndFolders) {
    const LinesFixture f;
    struct Case {
        ColorMode mode;
        std::string_view path;
        std::optional<std::string> line;
    };
    // A file tells its own date, a folder its latest change or oldest item plus the share of its
    // largest date group. The year is left out for dates in the current year. For the root, the
    // past-year group holds 7,246 + 200 + 380 = 7,826 of 9,996 bytes, or 78%; newer groups aren't
    // added to it.
    for (const auto& c : {
             // a.pdf, changed 26 days before `now`, has 620 of the 1,000 bytes in Docs, hence 62%.
             Case{ColorMode::lastModified, "Docs", "Last change inside: May 20 · 62% changed in the past 30 days"},
             Case{ColorMode::lastModified, "Docs/b.pdf", "Modified Mar 3"},
             Case{ColorMode::lastModified, "today.txt", "Modified today"},
             Case{ColorMode::lastModified, ".cache/blob", "Modified Jan 1, 2022"},
             Case{ColorMode::lastModified, "nodate", std::nullopt},
             Case{ColorMode::created, "Docs", "Oldest item: Mar 1, 2023 · 62% created over a year ago"},
             Case{ColorMode::created, "today.txt", "Created yesterday"},
             Case{ColorMode::created, "Docs/b.pdf", "Created today"},
             Case{ColorMode::created, "nodate", std::nullopt},
             Case{ColorMode::lastModified, "", "Last change inside: today · 78% changed in the past year"},
             // The largest part of this folder is of unknown date: no suffix.
             Case{ColorMode::lastModified, "Undated", "Last change inside: today"},
             Case{ColorMode::contentType, "Docs", std::nullopt},
             Case{ColorMode::contentType, "today.txt", std::nullopt},
         }) {
        EXPECT_EQ(f.line(c.mode, c.path), c.line) << rawValue(c.mode) << " " << c.path;
    }
}

TEST(HoverDetailLines, ADateAtTheEpochIsNoDate) {
    // Dates count from the start of 2001, so -978,307,200 is exactly midnight on January 1, 1970,
    // the zero of Unix time. The creation date is one second later.
    const auto tree = makeTree({folder(-1, "root"), dated(file(0, "stamped", 100), -978'307'200, -978'307'199)});
    const auto content = std::make_shared<ContentMap>(*tree);
    const auto paint = [&](ColorMode mode) {
        return MapPaint{tree, mode, content, std::make_shared<ColorMap>(*tree, mode, content, nullptr, now, utc, nullptr),
                        false};
    };
    // Exactly zero in Unix time counts as unknown, while a single second more is shown as a real
    // date.
    EXPECT_FALSE(hoverDetailLines(NodeID{1}, paint(ColorMode::lastModified), now, english));
    EXPECT_EQ(hoverDetailLines(NodeID{1}, paint(ColorMode::created), now, english), "Created Jan 1, 1970");
}

TEST(HoverDetailLines, SharesAndRatiosInTwoLocales) {
    const LinesFixture f;
    struct Case {
        ColorMode mode;
        std::string_view path;
        std::optional<std::string> english, comma;
    };
    // Files get a yes or no, folders a share: caches are 400 of 9,996 bytes, or 4%, and hidden
    // files 200, or 2%. On disk, 1000 against 10000 is called sparse and 1100 against 1000 rounded
    // up, but 1050 against 1000 is too close for a remark. The file of size 0 has no ratio and so
    // no line, although it takes 4,096 bytes.
    for (const auto& c : {
             Case{ColorMode::caches, ".cache/blob", "Cache", "Cache"},
             Case{ColorMode::caches, "today.txt", "Not a cache", "Not a cache"},
             Case{ColorMode::caches, "", "4% caches", "4% caches"},
             Case{ColorMode::caches, ".cache", "100% caches", "100% caches"},
             Case{ColorMode::hiddenFromFinder, ".hidden", "Hidden from File Manager", "Hidden from File Manager"},
             Case{ColorMode::hiddenFromFinder, "today.txt", "Visible in File Manager", "Visible in File Manager"},
             Case{ColorMode::hiddenFromFinder, "", "2% hidden from the file manager", "2% hidden from the file manager"},
             Case{ColorMode::onDiskVsSize, "sparse.img", "On disk 1.00 KB · size 10.0 KB · sparse or compressed",
                  "On disk 1,00 KB · size 10,0 KB · sparse or compressed"},
             Case{ColorMode::onDiskVsSize, "blocky", "On disk 1.10 KB · size 1.00 KB · rounded up to whole blocks",
                  "On disk 1,10 KB · size 1,00 KB · rounded up to whole blocks"},
             Case{ColorMode::onDiskVsSize, "about", "On disk 1.05 KB · size 1.00 KB", "On disk 1,05 KB · size 1,00 KB"},
             Case{ColorMode::onDiskVsSize, "empty", std::nullopt, std::nullopt},
             Case{ColorMode::onDiskVsSize, "Docs", "On disk 1.00 KB · size 1.00 KB", "On disk 1,00 KB · size 1,00 KB"},
         }) {
        EXPECT_EQ(f.line(c.mode, c.path), c.english) << rawValue(c.mode) << " " << c.path;
        EXPECT_EQ(f.line(c.mode, c.path, comma), c.comma) << rawValue(c.mode) << " " << c.path;
    }
    // Without the colour map of the mode there is nothing to measure.
    const MapPaint stale{f.tree, ColorMode::caches, f.content, nullptr, false};
    EXPECT_FALSE(hoverDetailLines(NodeID::root, stale, now, english));
    // Here the colour map is present and the id is past the last row, which also gives no line.
    EXPECT_FALSE(hoverDetailLines(NodeID{999}, f.paint(ColorMode::caches), now, english));
}

TEST(HoverDetailLines, OwnersOneSeveralOrNone) {
    const auto tree = makeTree({folder(-1, "root"), file(0, "player", 400), file(0, "system", 350), file(0, "loose", 250)});
    // The second list gives each row's owner as an index into the first: player has 0, system 1,
    // and the root and loose 2, the entry for no owner.
    const FakeOwnerIndex owners{{{"app:player", "Плеер"}, {"system:macos", "macOS"}, {"system:no-owner", ""}},
                                {2, 0, 1, 2}};
    const auto content = std::make_shared<ContentMap>(*tree);
    const MapPaint paint{tree, ColorMode::owner, content,
                         std::make_shared<ColorMap>(*tree, ColorMode::owner, content, nullptr, now, utc, &owners), false};
    EXPECT_EQ(hoverDetailLines(NodeID{1}, paint, now, english), "Owner: Плеер");
    // The system's own entry is shown under a fixed title, not under the name stored in the index.
    EXPECT_EQ(hoverDetailLines(NodeID{2}, paint, now, english), "Owner: System");
    EXPECT_EQ(hoverDetailLines(NodeID{3}, paint, now, english), "No owner");
    // The bytes split 400, 350 and 250, so the largest owner has 40% of 1,000.
    EXPECT_EQ(hoverDetailLines(NodeID::root, paint, now, english), "Several owners · largest Плеер, 40%");
    // While the owner map is worked out there is no line.
    const MapPaint waiting{tree, ColorMode::owner, content, nullptr, false};
    EXPECT_FALSE(hoverDetailLines(NodeID{1}, waiting, now, english));
    EXPECT_FALSE(hoverDetailLines(NodeID::root, waiting, now, english));
}

TEST(HoverDetailLines, PercentTexts) {
    struct Case {
        std::int64_t part, total;
        std::string english, comma;
    };
    // A total of 0 is taken as 1, which makes 5 of 0 come out as 500% and avoids a division by
    // zero. Huge results stop at 10 to the power of 15 percent. The last case would overflow 64
    // bits if the part were multiplied by 100 as an integer.
    for (const auto& c : {Case{0, 0, "0%", "0%"}, Case{5, 0, "500%", "500%"}, Case{1, 3, "33%", "33%"},
                          Case{2, 3, "67%", "67%"}, Case{62, 100, "62%", "62%"},
                          Case{INT64_MAX, 1, "1,000,000,000,000,000%", "1.000.000.000.000.000%"},
                          Case{INT64_MAX, INT64_MAX, "100%", "100%"}}) {
        EXPECT_EQ(hoverPercentText(c.part, c.total, english), c.english) << c.part << "/" << c.total;
        EXPECT_EQ(hoverPercentText(c.part, c.total, comma), c.comma) << c.part << "/" << c.total;
    }
    // The second argument is the number of decimals, not a total.
    EXPECT_EQ(percentText(0.125, 1, comma.numbers), "12,5%");
    // -0.01% rounds to zero and must not keep its minus sign.
    EXPECT_EQ(percentText(-0.0001, 1, english.numbers), "0.0%");
    // A value that isn't a number is written as zero.
    EXPECT_EQ(percentText(std::nan(""), 0, english.numbers), "0%");
}

TEST(ColorTitles, ModesGroupsAndCategories) {
    EXPECT_EQ(title(ColorMode::contentType), "Content Type");
    EXPECT_EQ(title(ColorMode::hiddenFromFinder), "Hidden from File Manager");
    EXPECT_EQ(title(ColorMode::onDiskVsSize), "On Disk vs. Size");
    EXPECT_EQ(title(ColorGroup::date(DateGroup::past7Days)), "Past 7 Days");
    EXPECT_EQ(title(ColorGroup::macOS()), "System");
    EXPECT_EQ(title(ColorGroup::noOwner()), "No owner");
    EXPECT_EQ(title(ColorGroup::otherApps()), "Other apps");
    EXPECT_EQ(title(ColorGroup::visible()), "Visible in File Manager");
    EXPECT_EQ(title(ColorGroup::unknown()), "Unknown");
    // An owner's name comes back character for character, with & and < left as they are.
    EXPECT_EQ(title(ColorGroup::owner({"app:x", "Finder & Co <b>"})), "Finder & Co <b>");
    EXPECT_EQ(title(ColorGroup::content(ContentCategory::photos)), "Photos & Design");
    EXPECT_EQ(title(ContentCategory::virtualMachines), "Virtual Machines");
    // Catches a category that was added to the list without a title.
    for (ContentCategory category : kAllContentCategories) EXPECT_FALSE(title(category).empty());
    // Mode titles have to use the file manager's general name, even where the enum value says
    // otherwise. Owner names are exempt, as the check above shows.
    for (ColorMode mode : kAllColorModes) {
        EXPECT_EQ(title(mode).find("Finder"), std::string::npos);
    }
}
