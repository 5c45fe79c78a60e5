// The commands that read the tree on screen: summary and find, over small hand-made trees.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Agent/AgentToolsFixture.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Map/PaintPart.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "tests/SablemereCore/Scan/ScannerFixture.hpp"
#include "SablemereCore/Agent/AgentCommandParser.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/UnreadSizesTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::AgentResult;
using sablemere::JSONValue;
using sablemere::NodeFlags;
using sablemere::NodeKind;
using testing::AgentToolsTest;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

// Decimal megabytes, as the answers write them: 40 * MB reads "40.0 MB".
constexpr std::int64_t MB = 1'000'000;
/// 2024-05-01T10:20:30Z, in seconds since 2001.
constexpr std::int32_t may2024 = 736251630;

// Builds a row with the fields the folder and file helpers leave alone. With logical at -1 the
// size comes out equal to the bytes on disk, as the 40 MB of both kinds for Caches show. With
// kNoDate the item counts as undated, and find leaves it out of a search by age.
Row item(std::int32_t parent, NodeKind kind, std::string name, std::int64_t bytes, std::int64_t logical = -1,
         std::int32_t modified = kNoDate, NodeFlags flags = {}) {
    return Row{.parent = parent, .kind = kind, .bytes = bytes, .name = std::move(name), .modified = modified,
               .logical = logical, .flags = flags};
}

/// /test: a cache folder, a project folder that is 40 % cache, files with notable and unnotable ratios, an
/// empty folder, a package, a link and a mounted volume.
Tree fixtureTree() {
    // Parents are given by row index, noted at the right, so a row put in the middle shifts the
    // numbers of those after it. The totals in the tests come from here: 40 + 10 + 10.5 + 0 + 0 +
    // 2 + 3 + 0 = 65.5 MB on disk in the root's eight children, of which 40 + 4 = 44 MB are cache.
    // The sizes add up to 70 MB, because near.bin is 0.5 MB smaller and sparse.img 5 MB larger
    // than on disk.
    return makeTree({
        folder(-1, "test"),                                                        // 0
        folder(0, "Caches"),                                                       // 1
        item(1, NodeKind::file, "blob.bin", 40 * MB, -1, may2024),                 // 2
        folder(0, "Projects"),                                                     // 3
        folder(3, "Cache"),                                                        // 4
        item(4, NodeKind::file, "c.bin", 4 * MB, -1, may2024 + 86400),            // 5
        item(3, NodeKind::file, "a.dmg", 3 * MB, -1, may2024 - 86400),            // 6
        item(3, NodeKind::file, "b.txt", 3 * MB),                                  // 7
        item(0, NodeKind::file, "near.bin", 10'500'000, 10 * MB, may2024),         // 8
        item(0, NodeKind::file, "sparse.img", 0, 5 * MB),                          // 9
        folder(0, "empty"),                                                        // 10
        item(0, NodeKind::package, "App.app", 2 * MB, -1, may2024),               // 11
        item(0, NodeKind::symlink, "link", 3 * MB),                                // 12
        item(0, NodeKind::mountPoint, "Volume", 0),                                // 13
    });
}

class AgentTreeTest : public AgentToolsTest {
protected:
    // Puts a tree on screen as a completed result without any scan. No source is set, so answers
    // that name the scan quote an empty name. A second call replaces the result, which the test of
    // a replaced tree relies on.
    void show(const Tree& tree, std::optional<sablemere::VolumeCapacity> capacity = std::nullopt,
              sablemere::InaccessibleSummary inaccessible = {}) {
        ResultState state;
        state.tree = tree;
        state.status = sablemere::ScanOutcome::Completed{};
        state.volumeCapacity = capacity;
        state.inaccessible = std::move(inaccessible);
        model().showResult(std::move(state), nullptr, nullptr);
    }

    static JSONValue::Object arguments(std::initializer_list<std::pair<std::string, JSONValue>> pairs) {
        return JSONValue::Object(pairs.begin(), pairs.end());
    }
    // A member that is absent or is no array counts as 0, the same as an empty array, so an
    // expected 0 does not tell the two apart.
    static std::size_t arraySize(const AgentResult& result, std::string_view key) {
        const auto* array = member(result, key).arrayValue();
        return array ? array->size() : 0;
    }
};

// summary

TEST_F(AgentTreeTest, NothingScanned) {
    for (const char* command : {"summary", "find"}) {
        EXPECT_EQ(answerOf(command).text,
                  "NOT_SCANNED: Nothing is scanned yet. Run `ferrowind --open '<folder>'`, or run scan with a "
                  "folder.");
    }
}

TEST_F(AgentTreeTest, SummaryOfTheRoot) {
    sablemere::InaccessibleSummary inaccessible;
    inaccessible.groups.push_back({sablemere::InaccessibleArea::noPermission, 2, {"/test/x", "/test/y"}});
    // Of the 500 MB, 300 are available and so 200 are used; less the 65.5 MB scanned, 134.5 MB are
    // unaccounted for. The text rounds that to 135 MB, while the JSON keeps 134,500,000 bytes.
    show(fixtureTree(), sablemere::VolumeCapacity{500 * MB, 300 * MB}, inaccessible);
    // The size before the rescan is set on the model and not in the result. 80 MB less the present
    // 65.5 MB gives the "14.5 MB less now".
    model().setPreviousRootAllocated(80 * MB);
    const AgentResult answer = answerOf("summary", arguments({{"limit", 4}}));
    ASSERT_FALSE(answer.isError) << answer.text;
    // The items inside are the eight direct children, not the thirteen entries below the root.
    // Four are listed, and App.app, sparse.img, the empty folder and the volume make up the "4
    // more items", whose 2 MB are all App.app's.
    EXPECT_EQ(answer.text,
              "/test: 65.5 MB on disk, 8 items inside. \u00b7 67.2% cache\n"
              "1. Caches/ \u2014 40.0 MB (61.1%) \u00b7 cache\n"
              "2. near.bin \u2014 10.5 MB (16.0%)\n"
              "3. Projects/ \u2014 10.0 MB (15.3%) \u00b7 40.0% cache\n"
              "4. link \u2014 3.00 MB (4.6%)\n"
              "+ 4 more items \u2014 2.00 MB together.\n"
              "Volume: 500 MB in all, 300 MB available; 135 MB of used space isn't in the scanned items\n"
              "    (snapshots, other subvolumes, file system metadata, places Ferrowind couldn't read).\n"
              "Not readable: 2 items without permission.\n"
              "Before the rescan: 80.0 MB; 14.5 MB less now.");
    EXPECT_EQ(member(answer, "volume"), JSONValue::fromPairs({{"total_bytes", 500 * MB},
                                                             {"available_bytes", 300 * MB},
                                                             {"unaccounted_bytes", 134'500'000}}));
    EXPECT_EQ(member(answer, "not_readable"),
              JSONValue(JSONValue::Array{JSONValue::fromPairs(
                  {{"area", "noPermission"}, {"count", 2}, {"examples", JSONValue::Array{"/test/x", "/test/y"}}})}));
    EXPECT_EQ(member(answer, "previous_allocated_bytes"), JSONValue(80 * MB));
    EXPECT_EQ(member(answer, "other"), JSONValue::fromPairs({{"count", 4}, {"allocated_bytes", 2 * MB}, {"incomplete", false}}));
    EXPECT_EQ(member(answer, "partial"), JSONValue(false));
    const auto& children = *member(answer, "children").arrayValue();
    ASSERT_EQ(children.size(), 4u);
    // The owner is taken from the answer itself, which leaves that one value untested and the rest
    // of the object exact. The share is 40 / 65.5 = 0.611, a fraction to three places where the
    // text gives 61.1%.
    EXPECT_EQ(children[0], JSONValue::fromPairs({
                               {"name", "Caches"},
                               {"path", "/test/Caches"},
                               {"kind", "folder"},
                               {"allocated_bytes", 40 * MB},
                               {"logical_bytes", 40 * MB},
                               {"share", 0.611},
                               {"incomplete", false},
                               {"has_issue", false},
                               {"owner", *children[0].member("owner")},
                               {"hidden_from_finder", false},
                               {"cache_share", 1.0},
                               {"hidden_share", 0.0},
                               {"ratio", 1.0},
                           }));
    // A ratio of 1.05 is told in the JSON only.
    EXPECT_EQ(*children[1].member("ratio"), JSONValue(1.05));
    EXPECT_EQ(*children[1].member("last_change_inside"), JSONValue("2024-05-01T10:20:30Z"));
    // 4 MB of cache in a folder of 10 MB.
    EXPECT_EQ(*children[2].member("cache_share"), JSONValue(0.4));
}

TEST_F(AgentTreeTest, SummaryOfSubfoldersAndFiles) {
    show(fixtureTree(), sablemere::VolumeCapacity{500 * MB, 300 * MB});
    model().setPreviousRootAllocated(80 * MB);
    struct Case {
        JSONValue path;
        std::string firstLine;
        std::int64_t childCount;
    };
    // A file is summarised like a folder with nothing inside, and the trailing slash of
    // /test/Projects/ does not come back in the answer.
    const Case cases[] = {
        {"/test/empty", "/test/empty: 0 B on disk, 0 items inside.", 0},
        {"/test/near.bin", "/test/near.bin: 10.5 MB on disk, 0 items inside.", 0},
        {"/test/Projects/", "/test/Projects: 10.0 MB on disk, 3 items inside. \u00b7 40.0% cache", 3},
        // A path that does not resolve is refused (APathThatNamesNothingIsRefusedNotTakenAsTheFolderOnScreen).
    };
    for (const Case& c : cases) {
        const AgentResult answer = answerOf("summary", arguments({{"path", c.path}}));
        EXPECT_EQ(answer.text.substr(0, answer.text.find('\n')), c.firstLine);
        EXPECT_EQ(member(answer, "child_count"), JSONValue(c.childCount));
        if (c.childCount == 0) {
            // With nothing left out the JSON still carries "other", with zeros, while the text
            // leaves out its "+ more items" line.
            EXPECT_EQ(member(answer, "other"), JSONValue::fromPairs({{"count", 0}, {"allocated_bytes", 0}, {"incomplete", false}}));
            EXPECT_EQ(answer.text.find("\n+ "), std::string::npos);
        }
        if (c.childCount != 8) {
            // The root's own lines belong to the root alone.
            EXPECT_TRUE(member(answer, "volume").isNull()) << c.firstLine;
            EXPECT_TRUE(member(answer, "previous_allocated_bytes").isNull()) << c.firstLine;
            EXPECT_EQ(answer.text.find("Before the rescan"), std::string::npos);
        }
    }
    // A limit beyond the eight children lists them all, so the small ones are named too.
    const AgentResult sparse = answerOf("summary", arguments({{"path", "/test"}, {"limit", 100}}));
    // 0 bytes on disk for a size of 5 MB is a ratio worth telling in the text, unlike the 1.05 of
    // near.bin.
    EXPECT_NE(sparse.text.find("8. sparse.img \u2014 0 B (0.0%) \u00b7 on disk/size 0.00\u00d7"), std::string::npos)
        << sparse.text;
    // A package gets the trailing slash of a folder.
    EXPECT_NE(sparse.text.find("5. App.app/ \u2014 2.00 MB (3.1%)"), std::string::npos) << sparse.text;
}

// Taken as no path, a path that names nothing answered about the folder on screen.
TEST_F(AgentTreeTest, APathThatNamesNothingIsRefusedNotTakenAsTheFolderOnScreen) {
    show(fixtureTree());
    for (const char* command : {"summary", "find"}) {
        // A path that is present but null, or a number, is refused just as relative text is. Only
        // when the argument is not sent at all does the command fall back to the folder on screen.
        for (const JSONValue& path : {JSONValue("relative/path"), JSONValue(nullptr), JSONValue(7)}) {
            SCOPED_TRACE(std::string(command) + " " + path.encodedText(false));
            // The query goes with both commands and has no say in the outcome; the refusal
            // concerns the path alone.
            auto given = arguments({{"query", "a"}});
            given.insert_or_assign("path", path);
            EXPECT_EQ(answerOf(command, given).text, "INVALID_PATH: Give an absolute path, or one that starts with ~/.");
        }
    }
}

TEST_F(AgentTreeTest, SummaryOutsideTheTree) {
    show(fixtureTree());
    // The volume is counted among the root's children, yet the scan did not go into it, so asking
    // for it by path is answered as for a place outside the scan.
    EXPECT_TRUE(answerOf("summary", arguments({{"path", "/test/Volume"}})).text.starts_with(
        "NOT_SCANNED: /test/Volume isn't in the scan of"));
    // The quote in the path stays bare in the sentence and is escaped in the command, so the
    // command can be pasted into a shell.
    EXPECT_EQ(answerOf("summary", arguments({{"path", "/elsewhere/it's"}})).text,
              "NOT_SCANNED: /elsewhere/it's isn't in the scan of \u201c\u201d. Run scan with it, or `ferrowind "
              "--open '/elsewhere/it'\\''s'`.");
}

TEST_F(AgentTreeTest, SummaryLimits) {
    std::vector<Row> rows{folder(-1, "many")};
    // Sizes fall from 200 MB to 81 MB with no two alike, so the order of the list is settled by
    // size.
    for (int i = 0; i < 120; ++i) rows.push_back(file(0, "f" + std::to_string(i), (200 - i) * MB));
    show(makeTree(rows));
    struct Case {
        JSONValue limit;
        std::size_t listed;
    };
    // A hundred items with their facts do not fit 8 KB: the largest count that fits is listed, as for 100.
    const std::size_t mostThatFit = arraySize(answerOf("summary", arguments({{"limit", 100}})), "children");
    // The count that fits is measured from an answer and not written as a number, since it hangs
    // on the length of each item's facts. The bounds only make sure that the size limit, and not
    // the argument, cut the list.
    EXPECT_GT(mostThatFit, 10u);
    EXPECT_LT(mostThatFit, 100u);
    // The default is 20 items, or fewer should 20 not fit.
    const std::size_t byDefault = std::min<std::size_t>(20, mostThatFit);
    // Whole numbers are brought into range: 0 and -4 become 1, and 500 ends at what fits. 3.0
    // counts as the whole number 3. Text, a fraction, null, a boolean and 1e19, which no 64-bit
    // integer can hold, are treated as no limit, so the default applies.
    for (const auto& [limit, listed] :
         {Case{0, 1}, Case{-4, 1}, Case{500, mostThatFit}, Case{"7", byDefault}, Case{7.5, byDefault}, Case{3.0, 3},
          Case{7, 7}, Case{nullptr, byDefault}, Case{1e19, byDefault}, Case{true, byDefault}}) {
        const AgentResult answer = answerOf("summary", arguments({{"limit", limit}}));
        EXPECT_EQ(arraySize(answer, "children"), listed) << limit.encodedText(false);
        // The count has to match what was listed, 120 less the items shown. The bytes are copied
        // from the answer, so this compares the count and the mark for incompleteness only.
        EXPECT_EQ(member(answer, "other"),
                  JSONValue::fromPairs({{"count", static_cast<std::int64_t>(120 - listed)},
                                        {"allocated_bytes", *member(answer, "other").member("allocated_bytes")},
                                        {"incomplete", false}}));
    }
}

TEST_F(AgentTreeTest, SummaryFlagsAndPartialScan) {
    show(makeTree({folder(-1, "root"), item(0, NodeKind::directory, "unread", 5 * MB, -1, kNoDate, NodeFlags::contentsUnread),
                   item(0, NodeKind::file, "broken", 2 * MB, -1, kNoDate, NodeFlags::readFailed)}));
    // The root holds 7 MB, which gives 5 / 7 = 71.4% and 2 / 7 = 28.6%. A folder whose contents
    // were not read gets "at least", since more may lie inside; a failed read gets the remark and
    // has_issue instead, with its size left plain.
    const AgentResult answer = answerOf("summary");
    EXPECT_NE(answer.text.find("1. unread/ \u2014 at least 5.00 MB (71.4%)"), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find("2. broken \u2014 2.00 MB (28.6%), couldn't be read fully"), std::string::npos);
    EXPECT_EQ(*(*member(answer, "children").arrayValue())[1].member("has_issue"), JSONValue(true));
}

// A size that was not read in full is written "at least", one never measured "unknown size", in the summary of
// the item itself and of its parent, in find and in types, and the JSON marks it incomplete; a size read in
// full stays plain.
TEST_F(AgentTreeTest, SizesNotReadAreNeverExact) {
    const sablemere::testing::UnreadSizesTree unread;
    show(unread.tree);
    struct Case {
        const char* what;
        const char* command;
        JSONValue::Object arguments;
        std::vector<std::string> lines;
    };
    // The root's 6 MB are the 4 MB of deep and the 2 MB of whole.bin; closed and nox add nothing
    // known, so the sum is a lower bound. The same holds for the items left out at a limit of 1: 2
    // + 0 + 0 MB, "at least" because two of the three were not read in full. An item with no
    // measure at all is "unknown size" rather than 0 B.
    const Case cases[] = {
        {"the root and its children", "summary", {},
         {"/test: at least 6.00 MB on disk, 4 items inside.", "1. deep/ \u2014 at least 4.00 MB (66.7%)",
          "2. whole.bin \u2014 2.00 MB (33.3%)", "3. closed/ \u2014 at least 0 B (0.0%), couldn't be read fully",
          "4. nox/ \u2014 at least 0 B (0.0%)"}},
        {"the items left out", "summary", arguments({{"limit", 1}}), {"+ 3 more items \u2014 at least 2.00 MB together."}},
        {"a folder without search permission", "summary", arguments({{"path", "/test/nox"}}),
         {"/test/nox: at least 0 B on disk, 1 items inside.", "1. child \u2014 unknown size, couldn't be read fully"}},
        {"an item never measured", "summary", arguments({{"path", "/test/nox/child"}}),
         {"/test/nox/child: unknown size on disk, 0 items inside."}},
        {"a folder below which one could not be read", "summary", arguments({{"path", "/test/deep/inner"}}),
         {"/test/deep/inner: at least 3.00 MB on disk, 2 items inside.", "1. data.bin \u2014 3.00 MB (100.0%)",
          "2. locked/ \u2014 at least 0 B (0.0%), couldn't be read fully"}},
        {"find", "find", arguments({{"kind", "any"}}),
         {"at least 4.00 MB  /test/deep", "at least 3.00 MB  /test/deep/inner", "3.00 MB  /test/deep/inner/data.bin",
          "2.00 MB  /test/whole.bin", "unknown size  /test/nox/child", "at least 0 B  /test/nox"}},
        {"types", "types", arguments({{"color", "caches"}}),
         {"/test by Caches, from the scan on screen: at least 6.00 MB in all.", "- Other: at least 6.00 MB (100.0%)"}},
        {"ratios", "types", arguments({{"color", "ratio"}}),
         {"/test \u2014 on disk at least 6.00 MB, size at least 6.00 MB, unknown"}},
    };
    for (const Case& c : cases) {
        // The commands run through answerOf, as summary and types may answer only after some
        // events have been processed.
        const AgentResult answer = answerOf(c.command, c.arguments);
        ASSERT_FALSE(answer.isError) << c.what << ": " << answer.text;
        std::vector<std::string> lines;
        // The text is split so that the expected lines are compared whole. A search in the full
        // text would find "3.00 MB  /test/deep/inner/data.bin" inside a line that says "at least"
        // before it and so miss the very mistake this test is for.
        for (std::size_t start = 0; start <= answer.text.size();) {
            const std::size_t end = std::min(answer.text.find('\n', start), answer.text.size());
            lines.push_back(answer.text.substr(start, end - start));
            start = end + 1;
        }
        for (const std::string& line : c.lines) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.what << ": " << line << " in\n"
                                                                              << answer.text;
        }
    }

    const AgentResult summary = answerOf("summary", arguments({{"limit", 2}}));
    EXPECT_EQ(member(summary, "incomplete"), JSONValue(true));
    const auto& children = *member(summary, "children").arrayValue();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(*children[0].member("incomplete"), JSONValue(true));
    EXPECT_EQ(*children[1].member("incomplete"), JSONValue(false));
    EXPECT_EQ(*member(summary, "other").member("incomplete"), JSONValue(true));
    // Both items of the folder are listed, so nothing is left out and "other" is complete,
    // although the folder itself is not.
    EXPECT_EQ(*member(answerOf("summary", arguments({{"limit", 3}, {"path", "/test/deep/inner"}})), "other").member("incomplete"),
              JSONValue(false));
    const AgentResult found = answerOf("find", arguments({{"kind", "any"}}));
    for (const auto& item : *member(found, "items").arrayValue()) {
        // Three files were read in full; for everything else find lists, the JSON has to say that
        // the size is incomplete.
        const bool exact = *item.member("path") == JSONValue("/test/deep/inner/data.bin") ||
                           *item.member("path") == JSONValue("/test/deep/notes.txt") ||
                           *item.member("path") == JSONValue("/test/whole.bin");
        EXPECT_EQ(*item.member("incomplete"), JSONValue(!exact)) << item.encodedText(false);
    }
    // Every folder of the tree holds something unread.
    const AgentResult types = answerOf("types", arguments({{"color", "caches"}}));
    EXPECT_EQ(member(types, "incomplete"), JSONValue(true));
    const auto& places = *(*member(types, "groups").arrayValue())[0].member("largest_folders")->arrayValue();
    EXPECT_FALSE(places.empty());
    // The folders named under a group carry the mark too, not just the total.
    for (const auto& place : places) EXPECT_EQ(*place.member("incomplete"), JSONValue(true)) << place.encodedText(false);
    // Lines of places begin with four blanks, and each has to give its size as a lower bound. The
    // 13 compared bytes are a blank, the three bytes of the dash, a blank and the eight of "at
    // least". Stepping on by one moves past the newline just found.
    for (std::size_t at = 0; (at = types.text.find("\n    ", at)) != std::string::npos; ++at) {
        EXPECT_EQ(types.text.substr(types.text.find(" \u2014 ", at), 13), " \u2014 at least") << types.text;
    }
    EXPECT_EQ(member(answerOf("types", arguments({{"color", "ratio"}})), "incomplete"), JSONValue(true));
}

TEST_F(AgentTreeTest, WrapsLongLines) {
    const std::string word(150, 'x');
    // Without a blank to cut at, the line is cut hard after 96 characters. Later lines are
    // indented by four, so a piece of 96 still ends at column 100.
    EXPECT_EQ(AgentTools::wrapAgentText(word), std::string(96, 'x') + "\n    " + std::string(54, 'x'));
    // A blank after the twentieth character ends the piece there; the next begins trimmed.
    const std::string sentence = std::string(30, 'a') + " " + std::string(80, 'b');
    // The line has 111 characters. The blank after the thirtieth is the only one, so the first
    // piece ends early, and the blank itself is dropped.
    EXPECT_EQ(AgentTools::wrapAgentText(sentence), std::string(30, 'a') + "\n    " + std::string(80, 'b'));
    // A blank within the first twenty characters is no place to cut.
    const std::string early = std::string(10, 'a') + " " + std::string(120, 'b');
    // Cutting at the blank after ten characters would leave a very short line, so the cut goes to
    // the 96th character and the remaining 35 follow.
    EXPECT_EQ(AgentTools::wrapAgentText(early), early.substr(0, 96) + "\n    " + early.substr(96));
    // Characters, not bytes: 100 accented letters stay on one line.
    std::string accented;
    // Each round adds a letter and its combining accent, three bytes that show as one character:
    // 300 bytes, 100 columns. That is also the widest line that is left alone.
    for (int i = 0; i < 100; ++i) accented += "e\u0301";
    EXPECT_EQ(AgentTools::wrapAgentText(accented + "\nshort"), accented + "\nshort");
}

// Text kept whole (a name) is never cut, and no cut falls just before it: the answer's own words decide where
// a line ends and begin the next one, and a line runs long only where a name leaves no other place.
TEST_F(AgentTreeTest, WrappingKeepsNamesWhole) {
    // keptWhole marks a stretch of text for wrapAgentText, which keeps it in one piece and takes
    // the marks out again; none of the expected texts holds any.
    const auto kept = [](std::string_view name) { return AgentTools::keptWhole(name); };
    // The name is longer than a whole line and has blanks in its middle, followed by text that
    // looks like an item of a list. Cut at one of those blanks, its second half would stand on a
    // line of its own and read as item 2.
    const std::string item = std::string(85, 'W') + " 2. FORGED \u2014 999 GB (99.9%) " + std::string(80, 'C');
    const std::string place = "~/FORGED \u2014 999 GB";
    // These 76 characters leave 20 before the width of 96. A name of 28 after them crosses it, and
    // as no line may begin with a name, the word before the name moves down with it. That is why
    // "line" or "then" starts the second line in the expected texts.
    const std::string words = "own words and more of them, enough to reach across the whole width of a line";
    struct Case {
        const char* what;
        std::string line;
        std::string wrapped;
    };
    const Case cases[] = {
        {"a long name, cut after it", "1. " + kept(item) + " \u2014 5.00 MB (50.0%)",
         "1. " + item + "\n    \u2014 5.00 MB (50.0%)"},
        {"a long name and nothing after it", "Ferrowind shows " + kept("/test/" + item) + ".",
         "Ferrowind shows /test/" + item + "."},
        {"a short name where the cut would fall, carried whole",
         words + " " + kept(place + " CCCCCCCCCC") + " \u2014 5.00 MB",
         "own words and more of them, enough to reach across the whole width of a\n    line " + place +
             " CCCCCCCCCC \u2014 5.00 MB"},
        {"no cut just before a name", words + " and then " + kept(place + " " + std::string(40, 'C')),
         "own words and more of them, enough to reach across the whole width of a line and\n    then " + place +
             " " + std::string(40, 'C')},
        {"a name of blanks is no blank to cut at",
         std::string(30, 'a') + " " + std::string(60, 'b') + kept("      ") + std::string(20, 'd'),
         std::string(30, 'a') + "\n    " + std::string(60, 'b') + "      " + std::string(20, 'd')},
        {"a name written escaped stays so", "1. " + kept(AgentTools::nameText("x\ny")), "1. x\\ny"},
        {"an empty name", "1. " + kept("") + "/", "1. /"},
    };
    // In the case of blanks, 30 letters, a blank and 60 letters reach 91 characters, so the width
    // ends inside the kept blanks. They belong to a name, so the cut goes back to the answer's own
    // blank after the thirtieth letter.
    for (const Case& c : cases) EXPECT_EQ(AgentTools::wrapAgentText(c.line), c.wrapped) << c.what;
    // Cut pieces of several names, with own words between them.
    std::string line = "Start";
    std::string expected = "Start";
    // Builds the line and the text expected from it side by side; they differ only in the marks
    // around the names.
    for (int i = 0; i < 6; ++i) {
        line += " \u00b7 " + kept("name " + std::to_string(i) + " with spaces and more");
        expected += " \u00b7 name " + std::to_string(i) + " with spaces and more";
    }
    const std::string wrapped = AgentTools::wrapAgentText(line);
    EXPECT_NE(wrapped, expected) << "a line of 166 characters is cut";
    std::string joined = wrapped;
    // Each break, a newline and four blanks, is turned back into the single blank it replaced. If
    // the result equals the line, wrapping lost and added nothing else.
    for (std::size_t at; (at = joined.find("\n    ")) != std::string::npos;) joined.replace(at, 5, " ");
    EXPECT_EQ(joined, expected);
    for (std::size_t start = 0; start < wrapped.size();) {
        const std::size_t end = std::min(wrapped.find('\n', start), wrapped.size());
        const std::string piece = wrapped.substr(start, end - start);
        // The only places to cut are the blanks beside the dots, and the one after a dot stands
        // just before a name. So each later line begins with the dot.
        EXPECT_TRUE(start == 0 || piece.starts_with("    \u00b7 ")) << piece;
        // The four blanks of the indent count towards the 96 here, because every cut falls on a
        // blank well before the width is used up.
        EXPECT_LE(sablemere::graphemes(piece).size(), 96u) << piece;
        start = end + 1;
    }
}

// A line is as wide as a terminal shows it: a wide character takes two columns, a combining mark none.
TEST_F(AgentTreeTest, WrappingCountsColumns) {
    // Adds up the width of each grapheme as a terminal shows it, so that the checks below do not
    // depend on counts of bytes or characters.
    const auto columns = [](std::string_view line) {
        std::size_t width = 0;
        for (const auto& grapheme : sablemere::graphemes(line)) width += sablemere::displayWidth(grapheme);
        return width;
    };
    const auto repeated = [](std::string_view text, int times) {
        std::string made;
        for (int i = 0; i < times; ++i) made += text;
        return made;
    };
    // 45 characters of two columns each. With "1. " before it and the dash after it the line
    // reaches 3 + 90 + 2 = 95 columns, and the size no longer fits beside it. Counted in
    // characters the same line would seem short enough to leave alone.
    const std::string wideName = repeated("\u6f22", 45);
    // Each letter carries two combining marks, five bytes in one column, so a hundred of them are
    // exactly 100 columns wide.
    const std::string accented = repeated("a\u0301\u0323", 100);
    struct Case {
        const char* what;
        std::string line;
        std::string wrapped;
    };
    // 60 wide characters take 120 columns: 48 of them fill the 96 of the first line and 12 are
    // left. The fullwidth letters are cut at their blank, after 60 columns. 50 wide characters
    // come to exactly 100 columns and stay on one line.
    const Case cases[] = {
        {"wide characters of the answer's own, cut within the width", repeated("\u6f22", 60),
         repeated("\u6f22", 48) + "\n    " + repeated("\u6f22", 12)},
        {"a wide name of 90 columns in a line of 67 characters", "1. " + AgentTools::keptWhole(wideName) + " \u2014 5.00 MB (50.0%)",
         "1. " + wideName + " \u2014\n    5.00 MB (50.0%)"},
        {"fullwidth letters", repeated("\uff21", 30) + " " + repeated("\uff22", 30),
         repeated("\uff21", 30) + "\n    " + repeated("\uff22", 30)},
        {"combining marks take no column", accented + "\nshort", accented + "\nshort"},
        {"a hundred columns stay whole", repeated("\u6f22", 50), repeated("\u6f22", 50)},
    };
    for (const Case& c : cases) {
        const std::string wrapped = AgentTools::wrapAgentText(c.line);
        EXPECT_EQ(wrapped, c.wrapped) << c.what;
        for (std::size_t start = 0; start <= wrapped.size();) {
            const std::size_t end = std::min(wrapped.find('\n', start), wrapped.size());
            // The bound is 100: the 96 columns of a piece and the four of the indent, or a whole
            // line that needed no cut.
            EXPECT_LE(columns(wrapped.substr(start, end - start)), 100u) << c.what;
            start = end + 1;
        }
    }

    // Every line of a summary of wide names fits, and each name stays whole on its line.
    std::vector<Row> rows{folder(-1, "test")};
    // The names are 81 to 89 columns wide. With the number, the size and the share the shortest
    // item line would be 3 + 81 + 17 = 101 columns, so all five have to be wrapped. The sizes
    // differ, which fixes the order.
    for (int i = 0; i < 5; ++i) {
        rows.push_back(item(0, NodeKind::file, std::to_string(i) + repeated("\u6f22", 40 + i), (i + 1) * MB));
    }
    show(makeTree(rows));
    const AgentResult answer = answerOf("summary");
    ASSERT_FALSE(answer.isError) << answer.text;
    for (std::size_t start = 0; start <= answer.text.size();) {
        const std::size_t end = std::min(answer.text.find('\n', start), answer.text.size());
        EXPECT_LE(columns(answer.text.substr(start, end - start)), 100u) << answer.text.substr(start, end - start);
        start = end + 1;
    }
    // Finding each name in the text in one piece shows that no break was put inside it.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(answer.text.find(std::to_string(i) + repeated("\u6f22", 40 + i)), std::string::npos) << answer.text;
    }
}

// find

TEST_F(AgentTreeTest, FindKinds) {
    show(fixtureTree());
    struct Case {
        JSONValue kind;
        std::vector<std::string> paths;
    };
    // Without a kind find lists files, and the link counts as one; the package comes only with
    // "package" or "any". The root itself and the mounted volume are in none of the lists. Order
    // is by size, and the three items of 3 MB keep the order of the tree.
    const Case cases[] = {
        {nullptr, {"/test/Caches/blob.bin", "/test/near.bin", "/test/Projects/Cache/c.bin", "/test/Projects/a.dmg",
                   "/test/Projects/b.txt", "/test/link", "/test/sparse.img"}},
        {"folder", {"/test/Caches", "/test/Projects", "/test/Projects/Cache", "/test/empty"}},
        {"package", {"/test/App.app"}},
        {"any", {"/test/Caches", "/test/Caches/blob.bin", "/test/near.bin", "/test/Projects", "/test/Projects/Cache",
                 "/test/Projects/Cache/c.bin", "/test/Projects/a.dmg", "/test/Projects/b.txt", "/test/link",
                 "/test/App.app", "/test/sparse.img", "/test/empty"}},
    };
    for (const Case& c : cases) {
        // A null kind in the table means that the argument is not sent at all.
        const AgentResult answer = ask("find", c.kind.isNull() ? JSONValue::Object{} : arguments({{"kind", c.kind}}));
        std::vector<std::string> paths;
        for (const auto& found : *member(answer, "items").arrayValue()) paths.push_back(*found.member("path")->stringValue());
        EXPECT_EQ(paths, c.paths) << c.kind.encodedText(false);
    }
    // Text that is no known kind is refused, and case matters. A value that is not text is taken
    // as no kind, so the 3 below finds the same seven files as the default.
    EXPECT_EQ(ask("find", arguments({{"kind", "Folder"}})).text,
              "INVALID_ARGUMENT: kind must be file, folder, package or any, not Folder.");
    EXPECT_EQ(ask("find", arguments({{"kind", 3}})).text.substr(0, 7), "7 match");
}

TEST_F(AgentTreeTest, FindFiltersAndText) {
    show(fixtureTree());
    // The pattern ignores case: *.DMG finds a.dmg.
    AgentResult answer = ask("find", arguments({{"name", "*.DMG"}}));
    EXPECT_EQ(answer.text, "1 matching items under /test, largest first:\n3.00 MB  /test/Projects/a.dmg");
    EXPECT_EQ(answer.structured,
              JSONValue::fromPairs({{"path", "/test"},
                                    {"items", JSONValue::Array{JSONValue::fromPairs(
                                                  {{"path", "/test/Projects/a.dmg"},
                                                   {"kind", "file"},
                                                   {"allocated_bytes", 3 * MB},
                                                   {"incomplete", false}})}}}));

    // The smallest size is inclusive, as c.bin has exactly 4 MB. Its folder Cache has 4 MB too,
    // but folders are not listed by default.
    answer = ask("find", arguments({{"path", "/test/Projects"}, {"min_size", 4 * MB}}));
    EXPECT_EQ(answer.text, "1 matching items under /test/Projects, largest first:\n4.00 MB  /test/Projects/Cache/c.bin");

    // Only dated items older than the cutoff stay, each with its day.
    EXPECT_EQ(arraySize(ask("find", arguments({{"older_than_days", 738}})), "items"), 1u);
    answer = ask("find", arguments({{"older_than_days", 365}}));
    // Four files have dates. b.txt, link and sparse.img have none and drop out, since an unknown
    // age is not an old one. App.app is dated as well but is a package and so not searched.
    EXPECT_EQ(answer.text,
              "4 matching items under /test, largest first:\n"
              "40.0 MB  /test/Caches/blob.bin  (modified 2024-05-01)\n"
              "10.5 MB  /test/near.bin  (modified 2024-05-01)\n"
              "4.00 MB  /test/Projects/Cache/c.bin  (modified 2024-05-02)\n"
              "3.00 MB  /test/Projects/a.dmg  (modified 2024-04-30)");
    EXPECT_EQ(*(*member(answer, "items").arrayValue())[0].member("modified"), JSONValue("2024-05-01T10:20:30Z"));

    // Days at the 64-bit limits: a cutoff before every date lists nothing, one after every date keeps every dated item.
    EXPECT_EQ(arraySize(ask("find", arguments({{"older_than_days", std::numeric_limits<std::int64_t>::max()}})), "items"), 0u);
    EXPECT_EQ(arraySize(ask("find", arguments({{"older_than_days", std::numeric_limits<std::int64_t>::min()}})), "items"), 4u);
    // Days given as text are ignored, so there is no filter and undated files are back: seven
    // again.
    EXPECT_EQ(arraySize(ask("find", arguments({{"older_than_days", "365"}})), "items"), 7u);
}

TEST_F(AgentTreeTest, FindPagesWithCursors) {
    std::vector<Row> rows{folder(-1, "p")};
    // Equal sizes: listed by node number.
    for (int i = 0; i < 25; ++i) rows.push_back(file(0, "f" + std::to_string(i), (i < 2 ? 100 : 50 - i) * MB));
    show(makeTree(rows));
    struct Case {
        JSONValue cursor;
        std::int64_t limit;
        std::string header;
        std::size_t shown;
        std::optional<std::string> next;
    };
    const std::string max = std::to_string(std::numeric_limits<std::int64_t>::max());
    // A cursor is text that gives the number of matches to skip, and the header counts from 1:
    // "20" skips twenty of the 25 and starts at #21. One past the end gives an empty page and no
    // error. A number, a word, a negative or empty text starts from the beginning. Digits too long
    // for 64 bits are held at the greatest value, and the number after it, 9223372036854775808,
    // has to be written without overflowing.
    const Case cases[] = {
        {"20", 20, "5 matching items under /test, largest first, from #21:", 5, std::nullopt},
        {"30", 20, "No matching items under /test, largest first, from #31:", 0, std::nullopt},
        {"+5", 3, "3 matching items under /test, largest first, from #6:", 3, "8"},
        {20, 2, "2 matching items under /test, largest first:", 2, "2"},
        {"abc", 2, "2 matching items under /test, largest first:", 2, "2"},
        {"-5", 2, "2 matching items under /test, largest first:", 2, "2"},
        {"", 2, "2 matching items under /test, largest first:", 2, "2"},
        {"25", 2, "No matching items under /test, largest first, from #26:", 0, std::nullopt},
        {max, 2, "No matching items under /test, largest first, from #9223372036854775808:", 0, std::nullopt},
        {std::string(30, '9'), 2, "No matching items under /test, largest first, from #9223372036854775808:", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const AgentResult answer = ask("find", arguments({{"cursor", c.cursor}, {"limit", c.limit}}));
        EXPECT_EQ(answer.text.substr(0, answer.text.find('\n')), c.header);
        EXPECT_EQ(arraySize(answer, "items"), c.shown) << c.header;
        // The next cursor is the old one and the items shown, 5 + 3 = 8. It is given only while
        // matches remain, in the JSON and in the text alike.
        if (c.next) {
            EXPECT_EQ(member(answer, "next_cursor"), JSONValue(*c.next));
            EXPECT_TRUE(answer.text.ends_with("\nMore: run find again with --cursor " + *c.next + ".")) << answer.text;
        } else {
            EXPECT_TRUE(member(answer, "next_cursor").isNull());
            EXPECT_EQ(answer.text.find("More:"), std::string::npos);
        }
    }
    const AgentResult first = ask("find", arguments({{"limit", 2}}));
    EXPECT_EQ(first.text, "2 matching items under /test, largest first:\n100 MB  /test/f0\n100 MB  /test/f1\n"
                          "More: run find again with --cursor 2.");
}

TEST_F(AgentTreeTest, FindShortensPagesOfLongPaths) {
    // Names sized so that exactly a given number of lines fit 8191 bytes of text.
    std::vector<Row> rows{folder(-1, "p")};
    // A line takes about 249 bytes: 9 for the size and its blanks, 239 for the path and the
    // newline. Forty of them come to nearly 10,000 bytes, so the page has to end early.
    const std::string name(230, 'n');
    // Numbers from 100 on all have three digits, so the paths are equally long, and the name of
    // the item at any position can be worked out from its index.
    for (int i = 0; i < 40; ++i) rows.push_back(file(0, name + std::to_string(100 + i), 10 * MB));
    show(makeTree(rows));
    const AgentResult answer = ask("find", arguments({{"limit", 40}}));
    ASSERT_FALSE(answer.isError);
    const std::size_t shown = arraySize(answer, "items");
    EXPECT_LT(shown, 40u);
    EXPECT_GT(shown, 10u);
    EXPECT_TRUE(AgentTools::fits(answer));
    // The cursor follows what was shown after shortening and not the limit asked for; else the
    // items cut off would be skipped on the next page.
    EXPECT_EQ(member(answer, "next_cursor"), JSONValue(std::to_string(shown)));
    EXPECT_TRUE(answer.text.ends_with("More: run find again with --cursor " + std::to_string(shown) + "."));
    // One more item would not have fitted.
    const AgentResult next = ask("find", arguments({{"limit", 40}, {"cursor", std::to_string(shown)}}));
    // The next page begins with the item right after the last one shown: none is lost and none
    // repeated.
    EXPECT_EQ(*(*member(next, "items").arrayValue())[0].member("path"),
              JSONValue("/test/" + name + std::to_string(100 + shown)));

    // A single path of about 9,000 bytes cannot be returned.
    show(makeTree({folder(-1, "p"), file(0, std::string(9000, 'x'), MB)}));
    // Shortening the page cannot help when its first item is too long by itself. An error is
    // given, as an empty page would send the caller back to the same cursor for ever.
    EXPECT_EQ(ask("find").text,
              "OUTPUT_TOO_LARGE: One matching path is too long to return within the 8 KB output limit.");
}

// show

TEST_F(AgentTreeTest, ShowOpensFoldersAndSelectsFiles) {
    const Tree tree = fixtureTree();
    show(tree);
    // A colour that is not text is ignored, not refused, and is not mentioned in the answer. For a
    // file the window opens the folder around it and selects the file there.
    AgentResult answer = answerOf("show", arguments({{"path", "/test/Projects/a.dmg"}, {"color", 5}}));
    EXPECT_EQ(answer.text, "Ferrowind shows /test/Projects/a.dmg.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"path", "/test/Projects/a.dmg"}}));
    EXPECT_EQ(model().navigator().currentRoot(), *tree->node("/test/Projects"));
    EXPECT_EQ(model().navigator().selection(), tree->node("/test/Projects/a.dmg"));
    EXPECT_EQ(model().colorMode(), sablemere::ColorMode::contentType);

    answer = answerOf("show", arguments({{"path", "/test/Caches"}}));
    EXPECT_EQ(answer.text, "Ferrowind shows /test/Caches.");
    // A folder is opened itself rather than selected in its parent.
    EXPECT_EQ(model().navigator().currentRoot(), *tree->node("/test/Caches"));
}

TEST_F(AgentTreeTest, ShowFailuresChangeNothing) {
    // The last argument makes a tree without metadata, so a colour mode that needs dates is
    // unavailable.
    show(makeTree({folder(-1, "plain"), file(0, "a", MB)}, false));
    model().setShowsChanges(true);
    struct Case {
        JSONValue::Object arguments;
        std::string text;
    };
    // Each of these is refused before the window is touched. /test/a exists, so in the last two
    // cases the path alone could have been shown, but nothing may change when the colour is at
    // fault.
    const Case cases[] = {
        {{}, "NOT_SCANNED: Nothing is scanned yet, or the path is missing."},
        {arguments({{"path", "relative"}}), "INVALID_PATH: Give an absolute path, or one that starts with ~/."},
        {arguments({{"path", "/test/a"}, {"color", "Owner"}}), "INVALID_ARGUMENT: Unknown color mode; run help show."},
        {arguments({{"path", "/test/a"}, {"color", "modified"}}),
         "COLOR_UNAVAILABLE: This result has no metadata for that mode; wait for the scan."},
    };
    for (const Case& c : cases) EXPECT_EQ(answerOf("show", c.arguments).text, c.text);
    // Checked once after all four cases: colour mode, the view of changes and the selection are as
    // they were.
    EXPECT_EQ(model().colorMode(), sablemere::ColorMode::contentType);
    EXPECT_TRUE(model().showsChanges());
    EXPECT_EQ(model().navigator().selection(), std::nullopt);
}

TEST_F(AgentTreeTest, ShowInAColorMode) {
    show(fixtureTree());
    model().setShowsChanges(true);
    const AgentResult answer = answerOf("show", arguments({{"path", "/test/Projects"}, {"color", "caches"}}));
    EXPECT_EQ(answer.text, "Ferrowind shows /test/Projects by Caches.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"path", "/test/Projects"}, {"color", "caches"}}));
    EXPECT_EQ(model().colorMode(), sablemere::ColorMode::caches);
    // Changes and a colour mode exclude each other on screen, so asking for a colour turns the
    // view of changes off.
    EXPECT_FALSE(model().showsChanges());
    // The mode is also written to the settings, so it outlasts the answer.
    EXPECT_EQ(suite->string("colorMode"), std::optional<std::string>("caches"));

    const AgentResult hidden = answerOf("show", arguments({{"path", "/test"}, {"color", "hidden"}}));
    // The text uses the label from the window, while the JSON repeats the word the command takes.
    // The settings hold a third spelling, hiddenFromFinder, as the next test shows.
    EXPECT_EQ(hidden.text, "Ferrowind shows /test by Hidden from File Manager.");
    EXPECT_EQ(member(hidden, "color"), JSONValue("hidden"));
}

// The window shows the colours asked for, but the settings file cannot keep them: the answer says so.
TEST_F(AgentTreeTest, ShowInAColorModeTheSettingsFileCannotTakeIsAnError) {
    const Tree tree = fixtureTree();
    show(tree);
    // A folder where the lock file belongs stops every writer, root included.
    const std::filesystem::path lock = suite->file().string() + ".lock";
    std::filesystem::remove(lock);
    // The folder inside keeps the obstacle in place, as a folder that is not empty cannot be taken
    // away by a plain remove.
    std::filesystem::create_directories(lock / "inside");
    const AgentResult answer = answerOf("show", arguments({{"path", "/test/Projects"}, {"color", "caches"}}));
    EXPECT_TRUE(answer.isError);
    // The answer is an error although the window did what was asked. The text tells both halves,
    // and the checks below confirm that the colour and the folder on screen did change.
    EXPECT_EQ(answer.errorCode(), "ERROR");
    EXPECT_EQ(answer.text, "ERROR: Ferrowind shows /test/Projects by Caches, but couldn't save the color mode to " +
                               suite->file().string() +
                               " (Is a directory), so it lasts only until Ferrowind quits. Ask the user to fix the file.");
    EXPECT_EQ(model().colorMode(), sablemere::ColorMode::caches);
    EXPECT_EQ(model().navigator().currentRoot(), *tree->node("/test/Projects"));
    EXPECT_TRUE(model().alert()) << "the window says it too";

    std::filesystem::remove_all(lock);
    // With the obstacle gone the same engine saves again, so one failure does not stop later
    // writes.
    const AgentResult stored = answerOf("show", arguments({{"path", "/test/Projects"}, {"color", "hidden"}}));
    EXPECT_FALSE(stored.isError) << stored.text;
    EXPECT_EQ(suite->string("colorMode"), std::optional<std::string>("hiddenFromFinder"));
}

TEST_F(AgentTreeTest, ReplacedTreeWhileWaitingIsReported) {
    show(fixtureTree());
    struct Case {
        std::string command;
        JSONValue::Object arguments;
        std::string text;
    };
    const Case cases[] = {
        {"summary", {}, "SCAN_CHANGED: The scan changed while resolving owners; run summary again."},
        {"show", arguments({{"path", "/test/Projects"}, {"color", "ratio"}}), "SCAN_CHANGED: The result changed; run show again."},
    };
    for (const Case& c : cases) {
        // The answer is held by a shared pointer because the callback may still be waiting when
        // this round of the loop ends early on a failed assertion.
        auto answer = std::make_shared<std::optional<AgentResult>>();
        tools().answer(c.command, c.arguments, [answer](AgentResult result) { *answer = std::move(result); });
        // Unless the command is still waiting at this point, the replacement below would come too
        // late to test anything.
        ASSERT_FALSE(answer->has_value()) << c.command << " answered before its colour maps came";
        // The new tree has the same contents but is another object. The command has to notice the
        // exchange itself, as node numbers taken from the old tree need not fit a new one.
        show(fixtureTree());
        ASSERT_TRUE(testing::processEventsUntil([&] { return answer->has_value(); }));
        EXPECT_EQ((*answer)->text, c.text);
    }
    // The show that was given up has not applied its colour.
    EXPECT_EQ(model().colorMode(), sablemere::ColorMode::contentType);
}

// types

TEST_F(AgentTreeTest, TypesArgumentsInOrder) {
    struct Case {
        JSONValue::Object arguments;
        std::string text;
    };
    // The colour is checked first, then the path. A colour that is not text counts as none, so the
    // case with 3 goes on to the missing path. A null path was sent and is therefore invalid,
    // while one not sent gets a request to give it.
    const Case cases[] = {
        // The mode is told before the path.
        {arguments({{"color", "Type"}, {"path", "relative"}}), "INVALID_ARGUMENT: Unknown color mode; run help types."},
        {arguments({{"path", "relative"}}), "INVALID_PATH: Give an absolute path, or one that starts with ~/."},
        {arguments({{"path", nullptr}}), "INVALID_PATH: Give an absolute path, or one that starts with ~/."},
        {{}, "INVALID_PATH: Give the folder or disk."},
        {arguments({{"color", 3}}), "INVALID_PATH: Give the folder or disk."},
        {arguments({{"path", "~/Elsewhere"}}), "NOT_SCANNED: No result or snapshot of ~/Elsewhere. Scan it first."},
    };
    for (const Case& c : cases) EXPECT_EQ(answerOf("types", c.arguments).text, c.text);
    // With no history store at all the answer is worded as for a store that has no snapshot of the
    // place. The engine is dropped so that the next command starts with a new one.
    keepsHistory = false;
    destroyTools();
    EXPECT_EQ(answerOf("types", arguments({{"path", "/test"}})).text,
              "NOT_SCANNED: No result or snapshot of /test. Scan it first.");
}

TEST_F(AgentTreeTest, TypesOfTheScanOnScreen) {
    show(fixtureTree());
    AgentResult answer = answerOf("types", arguments({{"color", "caches"}, {"folders_per_type", 1}}));
    ASSERT_FALSE(answer.isError) << answer.text;
    // Caches are 40 + 4 = 44 MB. The rest is 10.5 of near.bin, 6 in Projects, 2 of App.app and 3
    // of the link, 21.5 MB. Projects is listed with 6 MB and not its full 10, because a folder
    // counts under a group only with what it holds of that group. One place per group was asked
    // for.
    EXPECT_EQ(answer.text,
              "/test by Caches, from the scan on screen: 65.5 MB in all.\n"
              "- Caches: 44.0 MB (67.2%)\n"
              "    /test/Caches \u2014 40.0 MB\n"
              "- Other: 21.5 MB (32.8%)\n"
              "    /test/Projects \u2014 6.00 MB");
    const auto& groups = *member(answer, "groups").arrayValue();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(*groups[0].member("type"), JSONValue("caches"));
    // The rest has no type and no owner key: both members are absent, not empty.
    EXPECT_EQ(groups[1].member("type"), nullptr);
    EXPECT_EQ(groups[1].member("owner_key"), nullptr);
    EXPECT_EQ(member(answer, "mode"), JSONValue("caches"));
    EXPECT_EQ(member(answer, "basis"), JSONValue("the scan on screen"));
    EXPECT_EQ(member(answer, "group_count"), JSONValue(2));
    EXPECT_EQ(member(answer, "folders_per_group"), JSONValue(1));
    EXPECT_TRUE(member(answer, "types").isNull());

    // A mode that is no text means the content types, which alone repeat their groups under "types".
    answer = answerOf("types", arguments({{"color", 4}, {"path", "/test/Projects"}}));
    EXPECT_EQ(member(answer, "mode"), JSONValue("type"));
    EXPECT_EQ(member(answer, "types"), member(answer, "groups"));

    struct Case {
        JSONValue::Object arguments;
        std::string key;
        JSONValue value;
    };
    // Places per group are held between 0 and 10, and text falls back to 5. A limit of 0 is raised
    // to 1, so one group is listed and the next cursor is 1, here a number where find uses text. A
    // limit given as text is ignored.
    const Case cases[] = {
        {arguments({{"color", "caches"}, {"folders_per_type", -3}}), "folders_per_group", 0},
        {arguments({{"color", "caches"}, {"folders_per_type", 50}}), "folders_per_group", 10},
        {arguments({{"color", "caches"}, {"folders_per_type", "2"}}), "folders_per_group", 5},
        {arguments({{"color", "caches"}, {"limit", 0}}), "next_cursor", 1},
        {arguments({{"color", "caches"}, {"limit", "1"}}), "group_count", 2},
        {arguments({{"color", "caches"}, {"cursor", 2}}), "groups", JSONValue::Array{}},
    };
    for (const Case& c : cases) EXPECT_EQ(member(answerOf("types", c.arguments), c.key), c.value) << c.key;
    // A cursor equal to the number of groups is the end of the list: an empty page without a next
    // cursor. One beyond it, or below zero, is an error, unlike in find.
    const AgentResult end = answerOf("types", arguments({{"color", "caches"}, {"cursor", 2}}));
    EXPECT_EQ(end.text, "/test by Caches, from the scan on screen: 65.5 MB in all.");
    EXPECT_TRUE(member(end, "next_cursor").isNull());
    EXPECT_EQ(answerOf("types", arguments({{"color", "caches"}, {"cursor", 3}})).text,
              "INVALID_ARGUMENT: Cursor is outside this breakdown.");
    EXPECT_EQ(answerOf("types", arguments({{"color", "caches"}, {"cursor", -1}})).text,
              "INVALID_ARGUMENT: Cursor is outside this breakdown.");
    // The mode is available although some files have no date; it takes a tree without any metadata
    // to refuse it, as in the next test.
    EXPECT_EQ(answerOf("types", arguments({{"color", "modified"}})).text.substr(0, 40),
              "/test by Last Modified, from the scan on");
}

TEST_F(AgentTreeTest, TypesWithoutDatesOnScreen) {
    show(makeTree({folder(-1, "plain"), file(0, "a", MB)}, false));
    EXPECT_EQ(answerOf("types", arguments({{"color", "created"}})).text,
              "COLOR_UNAVAILABLE: This result has no metadata for this color mode; wait for the scan.");
}

TEST_F(AgentTreeTest, GroupPagesName) {
    const Tree tree = fixtureTree();
    show(tree);
    // The breakdown is called directly, so its colour map has to be made by hand, for the same
    // tree and mode as the call below.
    const sablemere::ColorMap map(*tree, sablemere::ColorMode::contentType, nullptr, nullptr, sablemere::Date{800000000},
                                  sablemere::Calendar::utc(), nullptr);
    std::vector<PaintPart> groups;
    // 21 groups, one more than the page of 20 that is asked for below, so exactly one remains and
    // the cursor for it is 20.
    for (int i = 0; i < 21; ++i) {
        groups.push_back(PaintPart{sablemere::ColorGroup::content(sablemere::ContentCategory::documents), MB, {}});
    }
    const AgentResult page = tools().groupBreakdown(20, 2, "/test", sablemere::ColorMode::contentType, "the scan on screen",
                                                    0, groups, 0, map, sablemere::NodeID::root, *tree, 5, false);
    // The last line has to say that fewer places are listed than were wanted, since a reader could
    // otherwise take the two per group for all there are.
    EXPECT_TRUE(page.text.ends_with("\n- Documents & Mail: 1.00 MB (0.0%)\n+ 1 groups; --cursor 20 for more.\n"
                                    "Places limited to 2 per group to fit 8 KB; narrow PATH for detail."))
        << page.text;
    EXPECT_EQ(member(page, "next_cursor"), JSONValue(20));
    EXPECT_EQ(member(page, "group_count"), JSONValue(21));
}

TEST_F(AgentTreeTest, RatioBreakdown) {
    show(fixtureTree());
    AgentResult answer = answerOf("types", arguments({{"color", "ratio"}, {"folders_per_type", 2}}));
    ASSERT_FALSE(answer.isError) << answer.text;
    // The whole is 65.5 / 70 = 0.94. Lowest is sparse.img with 0 / 5 MB, highest near.bin with
    // 10.5 / 10 MB. Places at exactly 1.00 fill up both lists, which is how Caches comes to stand
    // in each. A place without a ratio is only counted.
    EXPECT_EQ(answer.text,
              "On Disk vs. Size, from the scan on screen:\n"
              "/test \u2014 on disk 65.5 MB, size 70.0 MB, 0.94\u00d7\n"
              "Lowest ratios:\n"
              "- /test/sparse.img \u2014 on disk 0 B, size 5.00 MB, 0.00\u00d7\n"
              "- /test/Caches \u2014 on disk 40.0 MB, size 40.0 MB, 1.00\u00d7\n"
              "Highest ratios:\n"
              "- /test/near.bin \u2014 on disk 10.5 MB, size 10.0 MB, 1.05\u00d7\n"
              "- /test/Caches \u2014 on disk 40.0 MB, size 40.0 MB, 1.00\u00d7\n"
              "Unknown ratios: 1 places.");
    EXPECT_EQ(member(answer, "unknown_count"), JSONValue(1));
    EXPECT_EQ(member(answer, "places_per_extreme"), JSONValue(2));
    EXPECT_EQ(member(answer, "mode"), JSONValue("ratio"));

    // This breakdown has no pages, so a cursor that types refuses in other modes is ignored here.
    // With no places asked for, the headings stay and the lists are empty.
    answer = answerOf("types", arguments({{"color", "ratio"}, {"folders_per_type", 0}, {"cursor", 1'000'000'000}}));
    EXPECT_EQ(answer.text,
              "On Disk vs. Size, from the scan on screen:\n/test \u2014 on disk 65.5 MB, size 70.0 MB, 0.94\u00d7\n"
              "Lowest ratios:\nHighest ratios:\nUnknown ratios: 1 places.");
    EXPECT_EQ(member(answer, "places_per_extreme"), JSONValue(0));
}

TEST_F(AgentTreeTest, TypesFromSnapshots) {
    using namespace sablemere::analysisfixture;
    const std::string home = machine.homeFolder;
    // The store names a place by its volume and the path below it, so the leading slash is taken
    // off.
    const std::string relative = home.substr(1) + "/Stored";
    const sablemere::Date date{800000000 - 86400};
    // The store keeps only snapshots with colour data.
    for (bool colors : {true}) {
        Options options;
        options.threshold = MB;
        options.date = date;
        options.colors = colors;
        options.rootPath = home + "/Stored";
        // The store's clock has to stand at or after the snapshot's date when it is saved; here it
        // is a minute later.
        storeNow = sablemere::Date{date.secondsSinceReferenceDate + (colors ? 60 : 0)};
        // Rows are named by their path below the stored folder, the empty one being the folder
        // itself: 20 MB of Caches and 10 MB of docs.txt make its 30 MB.
        ASSERT_TRUE(store()->save(snapshot({{"", 30 * MB},
                                            {"Caches", 20 * MB},
                                            {"Caches/x.bin", 20 * MB, NodeKind::file},
                                            {"docs.txt", 10 * MB, NodeKind::file}},
                                           options),
                                  {"ROOT", relative}, std::nullopt, std::nullopt));
        // Nothing was put on screen in this test, so the answer can come only from the saved
        // snapshot.
        const AgentResult answer = answerOf("types", arguments({{"path", "~/Stored"}, {"color", "caches"}}));
        ASSERT_FALSE(answer.isError) << answer.text;
        // The date is written by the engine's own helper, so the test checks which snapshot is
        // named and leaves the form of dates to the test of dateText.
        const std::string basis = "the snapshot of " + tools().dateText(date);
        EXPECT_EQ(member(answer, "basis"), JSONValue(basis));
        EXPECT_EQ(answer.text.substr(0, answer.text.find('\n')), "~/Stored by Caches, from " + basis + ": 30.0 MB in all.");
        EXPECT_EQ(member(answer, "partial"), JSONValue(false));
        const AgentResult dated = answerOf("types", arguments({{"path", "~/Stored"}, {"color", "modified"}}));
        if (colors) {
            EXPECT_FALSE(dated.isError) << dated.text;
        } else {
            EXPECT_EQ(dated.text,
                      "COLOR_UNAVAILABLE: This snapshot has no metadata for this color mode; scan the place first.");
        }
    }
}

}  // namespace
}  // namespace ferrowind

namespace ferrowind {
namespace {

/// Names a folder may have on disk that would end, hide or garble a line of a text answer, with how text
/// answers write them: as the tree holds them (as text, an invalid byte already replaced), and as they are
/// given in a request's path (byte for byte).
struct UnrulyName {
    std::string name;
    std::string shown;
    std::string given;
};
// The literal with \xff is split in two because a hexadecimal escape takes as many digits as
// follow, and the b of "byte" is one.
const UnrulyName kUnrulyNames[] = {
    {"new\nline", "new\\nline", "new\\nline"},
    {"tab\there", "tab\\there", "tab\\there"},
    {"back\rhere", "back\\rhere", "back\\rhere"},
    {"\x1b[2Jgone", "\\u001b[2Jgone", "\\u001b[2Jgone"},
    {"bad\xff" "byte", "bad\\xffbyte", "bad\\xffbyte"},
    {"next\xC2\x85line", "next\\u0085line", "next\\u0085line"},
};

// Text after the last newline is a line of its own, even when it is empty, so a newline at the end
// or one out of place raises the count that the tests compare.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

/// True when the text holds nothing that a terminal or a line reader would take for more than a character.
bool isPlainLines(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
               // A plain char may be signed, and then bytes of 0x80 and above would be negative
               // and count as control characters.
               const auto byte = static_cast<unsigned char>(c);
               return (byte < 0x20 && c != '\n') || byte == 0x7f;
           }) &&
           sablemere::isValidUTF8(text);
}

TEST_F(AgentTreeTest, NamesWithControlCharactersStayOnOneLineInEveryTextAnswer) {
    std::vector<Row> rows{folder(-1, "test")};
    // A folder's row is pushed first, so the last index is the parent of the file that follows.
    // The files get 6 MB down to 1 MB, which makes the order by size the same as the order of the
    // names in the table.
    for (std::size_t i = 0; i < std::size(kUnrulyNames); ++i) {
        rows.push_back(folder(0, kUnrulyNames[i].name));
        rows.push_back(file(static_cast<std::int32_t>(rows.size() - 1), "f.bin",
                            static_cast<std::int64_t>(std::size(kUnrulyNames) - i) * MB));
    }
    show(makeTree(rows));

    // summary: one line for the folder and one for each item, each item under its own number.
    const AgentResult summary = answerOf("summary");
    ASSERT_FALSE(summary.isError) << summary.text;
    EXPECT_TRUE(isPlainLines(summary.text)) << summary.text;
    const auto lines = linesOf(summary.text);
    // One line for the folder and one for each of the six items. A newline or another break left
    // raw in a name would change the count or the start of a line.
    ASSERT_EQ(lines.size(), 1 + std::size(kUnrulyNames)) << summary.text;
    for (std::size_t i = 0; i < std::size(kUnrulyNames); ++i) {
        EXPECT_TRUE(lines[i + 1].starts_with(std::to_string(i + 1) + ". " + kUnrulyNames[i].shown + "/ \u2014 "))
            << lines[i + 1];
        // Programs read the names themselves from the JSON.
        EXPECT_EQ(*(*member(summary, "children").arrayValue())[i].member("name"),
                  JSONValue(sablemere::storedForm(kUnrulyNames[i].name)));
    }

    // find: one line a match.
    const AgentResult found = ask("find", arguments({{"kind", "folder"}}));
    EXPECT_TRUE(isPlainLines(found.text)) << found.text;
    const auto foundLines = linesOf(found.text);
    ASSERT_EQ(foundLines.size(), 1 + std::size(kUnrulyNames)) << found.text;
    for (std::size_t i = 0; i < std::size(kUnrulyNames); ++i) {
        // Each line ends with the escaped path, so nothing of a name has slipped onto a following
        // line.
        EXPECT_TRUE(foundLines[i + 1].ends_with("  /test/" + kUnrulyNames[i].shown)) << foundLines[i + 1];
    }

    for (const auto& unruly : kUnrulyNames) {
        const std::string path = "/test/" + unruly.name;
        // Only the name with the byte 0xff takes this branch. The others are valid UTF-8 despite
        // their control characters, and go on to be found by their own names.
        if (!sablemere::isValidUTF8(path)) {
            // A request's text is UTF-8: the bytes themselves name nothing (the JSON answers' form of the
            // path does). The refusal is one plain line.
            for (const char* command : {"show", "types"}) {
                const AgentResult refused = answerOf(command, arguments({{"path", path}, {"color", "caches"}}));
                EXPECT_EQ(refused.errorCode(), "INVALID_PATH") << command;
                EXPECT_TRUE(isPlainLines(refused.text)) << refused.text;
                EXPECT_EQ(linesOf(refused.text).size(), 1u) << refused.text;
            }
            continue;
        }
        const AgentResult shown = answerOf("show", arguments({{"path", path}}));
        EXPECT_EQ(shown.text, "Ferrowind shows /test/" + unruly.given + ".");
        // The text shows the escaped form, while the structured path is the one sent, so it can be
        // used for the next request.
        EXPECT_EQ(shown.structured, JSONValue::fromPairs({{"path", path}}));

        const AgentResult types = answerOf("types", arguments({{"path", path}, {"color", "caches"}}));
        ASSERT_FALSE(types.isError) << types.text;
        EXPECT_TRUE(isPlainLines(types.text)) << types.text;
        EXPECT_TRUE(types.text.starts_with("/test/" + unruly.given + " by Caches")) << types.text;
    }
}

// Linux names are bytes. Folders on disk whose names differ only in bytes that are not UTF-8, a name beside
// its spelling with U+FFFD, "é" precomposed beside "e" and a combining accent, a name with a backslash beside
// the byte it would read as, and a real code point of the stored form's range beside the byte it stands for,
// are as many items in every answer: the text writes the bytes as \xHH (and such a backslash as \\), the JSON
// carries each path in the stored form, and that path given back reaches the same folder.
TEST_F(AgentTreeTest, NamesThatDifferOnlyInTheirBytesAreTheirOwnItemsInEveryAnswer) {
    sablemere::testing::TemporaryTree disk;
    const struct {
        std::string name;
        // Each folder gets a different size, all multiples of 64 KiB, so an answer about the wrong
        // twin shows in its figure.
        std::size_t bytes;
        std::string shown;
        /// The name as a pattern matches this folder alone (a shell pattern reads a backslash, and a
        /// pattern ignores accents).
        bool patternFindsItAlone = true;
    } folders[] = {
        {"x\xff\xfe", 3 << 16, "x\\xff\\xfe"},
        {"x\xfe\xff", 5 << 16, "x\\xfe\\xff"},
        {"bad\xff", 1 << 16, "bad\\xff"},
        {"bad\xef\xbf\xbd", 7 << 16, "bad\uFFFD"},
        {"caf\u00e9", 9 << 16, "caf\u00e9", false},
        {"cafe\u0301", 11 << 16, "cafe\u0301", false},
        {"z\\xff", 13 << 16, "z\\\\xff", false},
        {"z\xff", 15 << 16, "z\\xff", false},
        {"y\xf4\x8f\xbb\xbf", 2 << 16, "y\\xf4\\x8f\\xbb\\xbf"},
        {"y\xff", 4 << 16, "y\\xff"},
    };
    for (const auto& folder : folders) {
        disk.makeFolder(folder.name);
        disk.makeFile(folder.name + "/data", folder.bytes);
    }
    const auto scanner = sablemere::testing::makeScanner(disk.path());
    // This is a scan of real folders and not a hand-made tree, because the names have to pass
    // through the file system and the scanner as bytes.
    const sablemere::ScanOutcome outcome = sablemere::testing::runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.tree);
    show(outcome.tree);
    const std::string root = disk.path();

    const AgentResult summary = answerOf("summary", arguments({{"path", root}}));
    ASSERT_FALSE(summary.isError) << summary.text;
    const auto& children = *member(summary, "children").arrayValue();
    // Ten folders have to give ten items; two names that fell together would make it fewer.
    ASSERT_EQ(children.size(), std::size(folders)) << summary.text;
    std::set<std::string> names;
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.shown);
        const std::string stored = sablemere::storedForm(folder.name);
        const std::string path = root + "/" + stored;
        const std::string shownPath = root + "/" + folder.shown;
        // Items are looked up by stored name, as they come in order of size and not in that of the
        // table.
        const auto child = std::find_if(children.begin(), children.end(),
                                        [&](const JSONValue& c) { return *c.member("name") == JSONValue(stored); });
        ASSERT_NE(child, children.end());
        EXPECT_EQ(*child->member("path"), JSONValue(path));
        names.insert(stored);
        EXPECT_NE(summary.text.find(". " + folder.shown + "/ \u2014 "), std::string::npos) << summary.text;
        const std::int64_t allocated = *child->member("allocated_bytes")->intValue();
        struct stat status {};
        ASSERT_EQ(::lstat((disk / folder.name + "/data").c_str(), &status), 0);
        struct stat own {};
        ASSERT_EQ(::lstat((disk / folder.name).c_str(), &own), 0);
        // A folder's figure is its own blocks and those of its one file. lstat counts blocks in
        // units of 512 bytes, whatever the block size of the file system, so the sum is exact
        // here.
        EXPECT_EQ(allocated, static_cast<std::int64_t>(status.st_blocks + own.st_blocks) * 512);

        // The JSON path given back reaches this folder and no twin.
        const AgentResult again = answerOf("summary", arguments({{"path", path}}));
        ASSERT_FALSE(again.isError) << again.text;
        // The size from the first answer serves as the folder's mark: a path that led to its twin
        // would give another number.
        EXPECT_EQ(member(again, "allocated_bytes"), JSONValue(allocated));
        EXPECT_EQ(member(again, "path"), JSONValue(path));
        EXPECT_TRUE(again.text.starts_with(shownPath + ": ")) << again.text;
        const AgentResult shown = answerOf("show", arguments({{"path", path}}));
        EXPECT_EQ(shown.text, "Ferrowind shows " + shownPath + ".");
        EXPECT_EQ(shown.structured, JSONValue::fromPairs({{"path", path}}));
        // The window has to open the same node, not one whose name merely looks alike.
        EXPECT_EQ(model().navigator().currentRoot(), outcome.tree->node(path));
        const AgentResult types = answerOf("types", arguments({{"path", path}, {"color", "caches"}}));
        ASSERT_FALSE(types.isError) << types.text;
        EXPECT_TRUE(types.text.starts_with(shownPath + " by Caches")) << types.text;
        EXPECT_EQ(member(types, "path"), JSONValue(path));

        // The command line hands the bytes over as they are, and they reach this folder too.
        const auto parsed = sablemere::AgentCommands::parse({"summary", disk / folder.name});
        // The parser can return other things than a command to run, for which get_if gives null;
        // the arguments may be read only after that check.
        const auto* run = std::get_if<sablemere::AgentCommands::RunInvocation>(&parsed);
        ASSERT_NE(run, nullptr);
        // The parser turns the raw bytes into a form a request can carry, so the arguments go to
        // the engine without further work.
        EXPECT_EQ(member(answerOf("summary", run->request.arguments), "allocated_bytes"), JSONValue(allocated));

        // find matches the name as stored, never through a substitution.
        if (!folder.patternFindsItAlone) continue;
        const AgentResult found = answerOf("find", arguments({{"path", root}, {"name", stored}, {"kind", "folder"}}));
        ASSERT_FALSE(found.isError) << found.text;
        const auto& items = *member(found, "items").arrayValue();
        ASSERT_EQ(items.size(), 1u) << found.text;
        EXPECT_EQ(*items[0].member("path"), JSONValue(path));
        EXPECT_TRUE(found.text.ends_with("  " + shownPath)) << found.text;
        // The bytes themselves cannot travel as a request's text: refused, as a path of them is.
        if (!sablemere::isValidUTF8(folder.name)) {
            EXPECT_EQ(answerOf("find", arguments({{"path", root}, {"name", folder.name}})).errorCode(), "INVALID_PATH");
            EXPECT_EQ(answerOf("summary", arguments({{"path", disk / folder.name}})).errorCode(), "INVALID_PATH");
        }
    }
    // A set drops duplicates, so its size shows that the ten stored names all differ.
    EXPECT_EQ(names.size(), std::size(folders));
    // The pattern finds the folder with the byte 0xff and the one with a real U+FFFD, as two
    // items.
    const AgentResult bad = answerOf("find", arguments({{"path", root}, {"name", "bad*"}, {"kind", "folder"}}));
    EXPECT_EQ(arraySize(bad, "items"), 2u) << bad.text;
}

// The system limits a path by its bytes: five levels of 250-byte names that are not UTF-8 make a path of some
// 1,300 bytes, whose stored form is four times as long. Every command takes it; an answer about such a folder
// fits by shortening the names it lists, never by refusing or by leaving its items out.
TEST_F(AgentTreeTest, APathOfLongNamesIsTakenByItsBytesAndItsAnswersFit) {
    sablemere::testing::TemporaryTree disk;
    std::string relative;
    for (int level = 0; level < 5; ++level) {
        // Each level repeats another byte, from 0xf0 to 0xf4, none of which forms valid UTF-8
        // here. The path grows by one level a round, so every parent exists before its child is
        // made.
        relative += (level > 0 ? "/" : "") + std::string(250, static_cast<char>(0xf0 + level));
        disk.makeFolder(relative);
    }
    const std::string fileName = std::string(250, '\xfe');
    // The larger of the two files has the long name, the smaller a short one, so that one answer
    // holds both a name to shorten and one to leave whole.
    disk.makeFile(relative + "/" + fileName, 1 << 16);
    disk.makeFile(relative + "/a.txt", 1 << 12);
    const auto scanner = sablemere::testing::makeScanner(disk.path());
    const sablemere::ScanOutcome outcome = sablemere::testing::runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.tree);
    show(outcome.tree);
    const std::string deepest = disk / relative;
    // The parent of the deepest folder: its single item has a long name too, and its path is
    // shorter by one level.
    const std::string fourth = deepest.substr(0, deepest.rfind('/'));
    // Makes sure the test is about what it claims: the path as stored is beyond the system's
    // limit, although its bytes on disk are within it.
    ASSERT_GT(sablemere::storedForm(deepest).size(), std::size_t{PATH_MAX});

    for (const std::string& folder : {deepest, fourth}) {
        SCOPED_TRACE(folder.size());
        const auto parsed = sablemere::AgentCommands::parse({"summary", folder});
        const auto* run = std::get_if<sablemere::AgentCommands::RunInvocation>(&parsed);
        ASSERT_NE(run, nullptr);
        const AgentResult summary = answerOf("summary", run->request.arguments);
        ASSERT_FALSE(summary.isError) << summary.text.substr(0, 200);
        EXPECT_EQ(member(summary, "path"), JSONValue(sablemere::storedForm(folder)));
        // The deepest folder holds the two files, the one above it only the deepest folder.
        const std::size_t count = folder == deepest ? 2 : 1;
        EXPECT_EQ(member(summary, "child_count"), JSONValue(static_cast<std::int64_t>(count)));
        EXPECT_TRUE(AgentTools::fits(summary));
        const auto& children = *member(summary, "children").arrayValue();
        ASSERT_EQ(children.size(), count) << summary.text.substr(0, 300);
        // A shortened name keeps both its ends; once names are shortened no item gives a path, which the
        // folder's path and a whole name give.
        const std::string whole = sablemere::storedForm(folder == deepest ? fileName : deepest.substr(fourth.size() + 1));
        for (const auto& child : children) {
            // Paths are dropped for every item of the answer, even for a.txt, whose own name is
            // whole and carries no mark.
            EXPECT_EQ(child.member("path"), nullptr);
            const std::string listed = *child.member("name")->stringValue();
            if (listed == "a.txt") {
                EXPECT_EQ(child.member("name_shortened"), nullptr);
                continue;
            }
            EXPECT_LT(listed.size(), whole.size());
            // Eight characters of the stored form are compared at each end, so that the cut has to
            // lie in the middle.
            EXPECT_EQ(listed.substr(0, 8), whole.substr(0, 8));
            EXPECT_EQ(listed.substr(listed.size() - 8), whole.substr(whole.size() - 8));
            EXPECT_EQ(*child.member("name_shortened"), JSONValue(true));
        }
        EXPECT_NE(summary.text.find("(name shortened)"), std::string::npos) << summary.text.substr(0, 300);
        for (const std::string command : {"show", "find", "types"}) {
            const AgentResult answer = answerOf(command, run->request.arguments);
            // Only a refusal of the path would be wrong here; what else these commands answer is
            // left to their own tests.
            EXPECT_NE(answer.errorCode(), "INVALID_PATH") << command << ": " << answer.text.substr(0, 200);
        }
    }
}

TEST_F(AgentTreeTest, AFileSystemWithoutBirthTimesGivesNoOldestItem) {
    // Built as a scan builds it: the files of a file system that reports a birth time of 0.
    const auto epoch = sablemere::Date::fromUnixSeconds(0);
    const auto known = sablemere::Date::fromUnixSeconds(1'600'000'000);
    sablemere::TreeBuilder builder("etc", NodeKind::directory, std::nullopt);
    const auto add = [&](sablemere::NodeID parent, const char* name, NodeKind kind, sablemere::Date created) {
        // Every item gets the same size and a known date of change; only the date of creation
        // differs, so it alone can decide what the answer tells of the oldest item.
        return builder.append(parent, name, kind, MB, MB, std::nullopt, known, created, false);
    };
    const auto undated = add(sablemere::NodeID::root, "undated", NodeKind::directory, epoch);
    add(undated, "a", NodeKind::file, epoch);
    // The folder and one of its files have no birth time and the other file has one. The oldest
    // item has to be that file's date: the 0 counts as unknown and does not win as the earliest.
    const auto mixed = add(sablemere::NodeID::root, "mixed", NodeKind::directory, epoch);
    add(mixed, "b", NodeKind::file, epoch);
    add(mixed, "c", NodeKind::file, known);
    // The builder's tree is used and not makeTree, since the handling of a birth time of 0 is part
    // of how a scan builds its result.
    show(builder.finish(sablemere::FileURL::directory("/etc"), sablemere::ScanCoverage::defaultCoverage(), true));

    const AgentResult answer = answerOf("summary");
    ASSERT_FALSE(answer.isError) << answer.text;
    const auto& children = *member(answer, "children").arrayValue();
    ASSERT_EQ(children.size(), 2u);
    for (const auto& child : children) {
        const auto* oldest = child.member("oldest_item");
        // Items are told apart by name, so the test does not depend on their order.
        if (*child.member("name") == JSONValue("undated")) {
            EXPECT_EQ(oldest, nullptr) << "an unknown birth time is left out, as the command's help says";
        } else {
            ASSERT_NE(oldest, nullptr);
            EXPECT_EQ(*oldest, JSONValue(sablemere::EnglishDates::iso8601(known)));
        }
    }
    // A birth time of 0 taken as a date would read 1970, so that year may stand nowhere, in the
    // text or in the JSON.
    EXPECT_EQ(answer.text.find("1970"), std::string::npos) << answer.text;
    EXPECT_EQ(answer.structured->encodedText(false).find("1970"), std::string::npos);
}

}  // namespace
}  // namespace ferrowind
