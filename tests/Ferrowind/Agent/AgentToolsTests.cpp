/*
 * Checks the agent command engine by its answers: the text a person reads, the error code and the
 * structured members a program reads. The first tests call helpers such as resolvePath, fits and
 * changeText directly; the later ones bring the model into a state and then ask for status. The
 * engine is made by the first call of tools(), so what it is built from, such as standalone, has
 * to be set before the first command. AgentStatusScanTest adds a real folder and the default
 * scanner, and its tests have to wait for the scan, and for the history writes where they matter,
 * before they read a result.
 */
#include "Ferrowind/Agent/AgentTools.hpp"

#include <climits>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Agent/AgentToolsFixture.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Support/UnreadSizesTree.hpp"

namespace ferrowind {
namespace {

using sablemere::AgentResult;
using sablemere::JSONValue;
using testing::AgentToolsTest;

TEST_F(AgentToolsTest, NamesAreMatchedExactlyAndTheRestAreUnknown) {
    // Matching is by exact bytes, with no trimming and no folding of case: "Status" and "status "
    // fail although "status" is a command. The name is quoted back as given, so the empty one
    // leaves a blank before the full stop.
    for (const char* name : {"Status", "help", "version", "skill", "", "status "}) {
        const AgentResult answer = ask(name);
        EXPECT_TRUE(answer.isError) << name;
        EXPECT_EQ(answer.text, std::string("UNKNOWN_COMMAND: Ferrowind has no command ") + name + ".");
        EXPECT_EQ(member(answer, "error"), JSONValue("UNKNOWN_COMMAND"));
    }
    // The counterpart to the loop: the same engine takes the exact spelling, so the refusals above
    // come from the names alone.
    EXPECT_FALSE(ask("status").isError);
}

TEST_F(AgentToolsTest, PathArgumentsResolveToCanonicalAbsolutePaths) {
    const std::string home = machine.homeFolder;
    struct Case {
        JSONValue value;
        std::optional<std::string> path;
    };
    // Blanks around the text are trimmed and a leading ~/ becomes the home folder, then dots are
    // folded: in /a/./b/../c the single dot goes, b and .. cancel, and /a/c is left. Going above
    // the root stays at the root. A newline inside a path is part of a name and is kept. Relative
    // paths, ~bob, blank text and values that are not text resolve to nothing.
    for (const auto& [value, path] : {
             Case{"~", home},
             Case{"~/", home},
             Case{"  ~/Projects\n", home + "/Projects"},
             Case{"/a/./b/../c", "/a/c"},
             Case{"/a/it's\nodd", "/a/it's\nodd"},
             Case{"/", "/"},
             Case{"/..", "/"},
             Case{"docs", std::nullopt},
             Case{"./docs", std::nullopt},
             Case{"~bob/x", std::nullopt},
             Case{"   ", std::nullopt},
             Case{42, std::nullopt},
             Case{7.5, std::nullopt},
             Case{true, std::nullopt},
             Case{nullptr, std::nullopt},
             Case{JSONValue::Array{JSONValue("/a")}, std::nullopt},
         }) {
        EXPECT_EQ(tools().resolvePath(&value), path) << value.encodedText(false);
    }
    // A null pointer stands for an argument that was not sent, which is a different input from the
    // JSON null in the table; both resolve to no path.
    EXPECT_EQ(tools().resolvePath(nullptr), std::nullopt);
}

TEST_F(AgentToolsTest, APathTooLongForAnyFileIsAnInvalidPath) {
    // The three spellings below are absolute, home-relative and relative. The relative one is
    // exactly PATH_MAX bytes long, and it gets the length message and not the one for relative
    // paths, so length is judged first and the limit itself is already too long.
    const std::string tooLong = "/" + std::string(100'000, 'x');
    const std::string expected =
        "INVALID_PATH: The path is too long: give one of fewer than " + std::to_string(PATH_MAX) + " bytes.";
    for (const char* command :
         {"scan", "summary", "find", "show", "changes", "history", "types", "add-alert", "remove-alert"}) {
        SCOPED_TRACE(command);
        for (const std::string& path : {tooLong, "~/" + std::string(PATH_MAX, 'y'), std::string(PATH_MAX, 'z')}) {
            // One argument list serves all nine commands. The larger_than member is sent along
            // with each, and the path error is expected whatever else a command would have needed.
            const AgentResult answer = ask(command, {{"path", path}, {"larger_than", 1'000'000'000}});
            EXPECT_EQ(answer.text, expected);
            EXPECT_EQ(member(answer, "error"), JSONValue("INVALID_PATH"));
        }
    }
    // A long text that names a short path is a path like any other.
    std::string detour = machine.homeFolder;
    // Each round adds 7 bytes that cancel out, 14,000 in all, well beyond PATH_MAX on Linux. The
    // path folds back to the home folder, so NOT_SCANNED shows that the length is taken after
    // folding and not from the text as sent.
    for (int i = 0; i < 2'000; ++i) detour += "/./a/..";
    EXPECT_EQ(ask("show", {{"path", detour}}).text, "NOT_SCANNED: Nothing is scanned yet, or the path is missing.");
}

TEST_F(AgentToolsTest, NotInScanQuotesThePathForTheShell) {
    // In the command the quote inside the path closes the shell string, adds an escaped quote and
    // opens the string again, which gives '\''. The sentence before it keeps the path as it is.
    // Nothing is open in the model, so the name between the curly quotes is empty.
    const AgentResult answer = tools().notInScan("/data/it's here");
    EXPECT_TRUE(answer.isError);
    EXPECT_EQ(answer.text,
              "NOT_SCANNED: /data/it's here isn't in the scan of \u201c\u201d. Run scan with it, or "
              "`ferrowind --open '/data/it'\\''s here'`.");
}

TEST_F(AgentToolsTest, NoAccessSaysThatFilePermissionsRefuseThePlace) {
    // No command gives access here: the text names the permissions; the answer keeps its command field.
    const AgentResult answer = AgentTools::noAccess(machine.homeFolder + "/Private %2 Finder");
    // The %2 in the folder's name has to come through unchanged in both the sentence and the
    // command; a text filled in by numbered placeholders would replace it.
    const std::string command = "ferrowind --open '" + machine.homeFolder + "/Private %2 Finder'";
    EXPECT_TRUE(answer.isError);
    EXPECT_EQ(answer.text, "NO_ACCESS: Ferrowind has no access to " + machine.homeFolder +
                               "/Private %2 Finder: the user's file permissions don't let it read it, and only the "
                               "user can change them.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"error", "NO_ACCESS"}, {"command", command}}));
}

// A text of `bytes` UTF-8 bytes that ends in a three-byte character, so a count of characters would be off.
std::string textOf(std::size_t bytes) {
    // The euro sign takes three bytes in UTF-8, so the filler is three shorter. The argument has
    // to be at least 3, as the unsigned subtraction would wrap below that. For 8192 bytes the text
    // has only 8190 characters, so a limit that counted characters would let it pass.
    std::string text(bytes - 3, 'x');
    text += "\u20ac";
    return text;
}

TEST_F(AgentToolsTest, TheLimitIs8191BytesForTheTextAndForThePrettyJSONApart) {
    EXPECT_TRUE(AgentTools::fits(textOf(8191), std::nullopt));
    EXPECT_FALSE(AgentTools::fits(textOf(8192), std::nullopt));

    const auto structured = [](std::size_t prettyBytes) {
        // The pretty form of the same object with an empty name gives the bytes spent on braces,
        // key, quotes and line breaks; the name fills what remains. The check two lines below
        // confirms that the euro sign is written as its three bytes and not as a longer escape.
        const std::size_t frame = JSONValue::fromPairs({{"name", ""}}).encodedText(true).size();
        const JSONValue value = JSONValue::fromPairs({{"name", textOf(prettyBytes - frame)}});
        EXPECT_EQ(value.encodedText(true).size(), prettyBytes);
        return std::optional<JSONValue>(value);
    };
    // The text and the JSON are each held to 8191 bytes. Here they exceed that figure together and
    // still fit, while one byte more in either one is refused, as the next two lines show.
    EXPECT_TRUE(AgentTools::fits("short", structured(8191)));
    EXPECT_FALSE(AgentTools::fits("short", structured(8192)));
    EXPECT_FALSE(AgentTools::fits(textOf(8192), structured(100)));
}

TEST_F(AgentToolsTest, EveryAnswerPassesTheSizeCheck) {
    // The longest path a file can have is not in the scan, and the answer would quote it twice.
    using namespace sablemere::handmade;
    model().setSource(folderSource("/test"));
    model().startScan();
    scanners.last().finish(testing::completed(makeTree({folder(-1, "test"), folder(0, "in")}), 2));
    ASSERT_TRUE(waitForScanToEnd());
    // "/test/" has 6 bytes, so the path comes to PATH_MAX - 1, the longest that passes the length
    // check. With a PATH_MAX of 4096, quoting it twice takes 8190 bytes, and the words around it
    // push the answer over 8191.
    const std::string path = "/test/" + std::string(PATH_MAX - 7, 'n');
    const AgentResult answer = ask("show", {{"path", path}});
    EXPECT_EQ(answer, AgentResult::failure("OUTPUT_TOO_LARGE", "This answer cannot fit within the 8 KB output limit."));
}

TEST_F(AgentToolsTest, HistoryTextsWriteSignsSizesAndDates) {
    // Zero carries no sign, and the sign for an approximate value goes before it. A decrease is
    // written with the minus sign U+2212 and not with a hyphen, an increase with a plus.
    EXPECT_EQ(AgentTools::changeText(0, false), "no change");
    EXPECT_EQ(AgentTools::changeText(0, true), "\u2248 no change");
    EXPECT_EQ(AgentTools::changeText(-2'500'000'000, false), "\u22122.50 GB");
    EXPECT_EQ(AgentTools::changeText(1'500'000'000, true), "\u2248 +1.50 GB");
    // The lowest 64-bit value has no positive counterpart, so the sign cannot be split off by
    // plain negation. Only the first three bytes are compared, the UTF-8 length of U+2212.
    EXPECT_EQ(AgentTools::signedSizeText(INT64_MIN).substr(0, 3), "\u2212");
    // The model's clock reads 2026: a date of that year is short, one of another carries its year.
    const auto date = sablemere::Calendar::utc().date({2026, 3, 5, 15, 7, 40});
    // The day alone and the day with its time follow the same rule about the year. 15:07:40 is
    // written 3:07 PM, with the seconds dropped.
    EXPECT_EQ(tools().dayText(date), "Mar 5");
    EXPECT_EQ(tools().dateText(date), "Mar 5, 3:07 PM");
    const auto lastYear = sablemere::Calendar::utc().date({2025, 3, 5, 15, 7, 40});
    EXPECT_EQ(tools().dayText(lastYear), "Mar 5, 2025");
    EXPECT_EQ(tools().dateText(lastYear), "Mar 5, 2025, 3:07 PM");
    EXPECT_EQ(tools().placeText(machine.homeFolder), "~");
    EXPECT_EQ(tools().placeText(machine.homeFolder + "/a"), "~/a");
    // The home folder's path is a prefix of this text but not a parent of the folder, so it has to
    // be compared by whole path components before it is replaced by ~.
    EXPECT_EQ(tools().placeText(machine.homeFolder + "x/a"), machine.homeFolder + "x/a");
}

// Status

TEST_F(AgentToolsTest, StatusInTheClientsProcessSaysOnlyThatTheAppIsNotRunning) {
    // ask makes the engine with this flag, so it has to be set first. The source and the alert set
    // below would otherwise show in the answer; in a standalone engine neither is mentioned.
    standalone = true;
    model().setSource(folderSource(machine.homeFolder));
    model().setAlert(AppAlert::make("Allow?", ""));
    const AgentResult answer = ask("status");
    EXPECT_FALSE(answer.isError);
    EXPECT_EQ(answer.text,
              "Ferrowind isn't running. disks, changes, history and types answer from the saved snapshots; scan, "
              "summary, find, show and the other commands that need a scan start it.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"state", "not_running"}}));
}

TEST_F(AgentToolsTest, StatusWithNothingOpen) {
    const AgentResult answer = ask("status");
    EXPECT_EQ(answer.text,
              "Nothing is open. Run `ferrowind --open '<folder>'` to open a folder, or run scan with one.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"state", "idle"}}));
}

TEST_F(AgentToolsTest, StatusOfAnOpenSourceWaitingForTheUser) {
    const std::string folder = machine.homeFolder + "/Projects";
    std::filesystem::create_directories(folder);
    model().setSource(folderSource(folder));
    EXPECT_EQ(ask("status").text, "") << "no scan, no result, no failure: no state line";
    // The title is quoted as it is written, once: it quotes the names it holds.
    for (const auto& [title, text] : std::initializer_list<std::pair<std::string, std::string>>{
             {"\u201conly\n\u201d isn't available", "\u201conly\\n\u201d isn't available."},
             {"This file system isn't supported", "This file system isn't supported."},
         }) {
        // A newline in the title is written as a backslash and an n, so the answer stays on one
        // line. A title without an end mark gets a full stop; the question below ends in its own
        // mark and gets none.
        model().setAlert(AppAlert::make(title, ""));
        EXPECT_EQ(ask("status").text, "Ferrowind is waiting for the user to answer: " + text);
    }
    model().setAlert(AppAlert::make("Scan \u201cProjects\u201d?", ""));
    const AgentResult answer = ask("status");
    EXPECT_EQ(answer.text, "Ferrowind is waiting for the user to answer: Scan \u201cProjects\u201d?");
    // Waiting for the user is told in its own member. The state stays idle, since no scan runs and
    // there is no result.
    EXPECT_EQ(member(answer, "state"), JSONValue("idle"));
    EXPECT_EQ(member(answer, "waiting_for_user"), JSONValue("Scan \u201cProjects\u201d?"));
    EXPECT_EQ(member(answer, "source"),
              JSONValue::fromPairs({{"name", "Projects"}, {"path", folder}, {"kind", "folder"}}));
}

TEST_F(AgentToolsTest, StatusOfAFailedOpening) {
    model().setSource(folderSource(machine.homeFolder + "/Gone"));
    // With an empty list of places the failure is told of the source by its own name. With a list,
    // as below, the places are named instead, with the home folder shortened to ~ and the newline
    // escaped.
    model().setRootFailure(RootFailure{sablemere::IssueKind::notFound, "The folder doesn\u2019t exist.", {}});
    const AgentResult answer = ask("status");
    EXPECT_EQ(answer.text, "Ferrowind couldn't read \u201cGone\u201d: The folder doesn\u2019t exist.");
    EXPECT_EQ(member(answer, "state"), JSONValue("failed"));
    // A scan of some folders of a disk failed: they are named, not the disk, which may read well.
    model().setRootFailure(RootFailure{sablemere::IssueKind::permissionDenied, "Permission denied",
                                       {machine.homeFolder + "/mixed/ok", "/srv/b\nc"}});
    EXPECT_EQ(ask("status").text, "Ferrowind couldn't read ~/mixed/ok and /srv/b\\nc: Permission denied");
}

// What a result holds is no exact figure when something in it was not read.
TEST_F(AgentToolsTest, StatusTellsAResultsLowerBound) {
    model().setSource(folderSource("/test"));
    ResultState state;
    state.tree = sablemere::testing::UnreadSizesTree().tree;
    // The state is filled by hand, so the count has to be set here too; the answer's "10 objects"
    // comes from it.
    state.itemCount = state.tree->nodeCount();
    state.status = sablemere::ScanOutcome::Completed{};
    model().showResult(std::move(state), nullptr, nullptr);
    const AgentResult answer = ask("status");
    // Searching backwards from position 0 can match only at the very start, so the result 0 means
    // that the text begins with this line.
    EXPECT_EQ(answer.text.rfind("Showing \u201ctest\u201d (/test): 10 objects, at least 6.00 MB found; the scan is complete.", 0),
              0u)
        << answer.text;
}

// Runs status over a folder on disk. The constructor first writes the files, then swaps in the
// default scanner and sets the source; the scan itself is left to each test, which sees the model
// before, during or after it. The folder's name holds a blank and an apostrophe.
class AgentStatusScanTest : public AgentToolsTest {
protected:
    AgentStatusScanTest() {
        std::filesystem::create_directories(folder() + "/sub/deeper");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and has its full size before a scan reads it.
        std::ofstream(folder() + "/sub/file.bin") << std::string(40000, 'x');
        model().makeScanner = AppEnvironment::defaultScanner();
        model().setSource(folderSource(folder()));
    }
    std::string folder() const { return machine.homeFolder + "/Work it's"; }
};

TEST_F(AgentStatusScanTest, ARunningScanThenItsResult) {
    model().startScan();
    ASSERT_NE(model().scan(), nullptr);
    // Asked before the wait for the end, so the answer describes the scan while the model still
    // holds it.
    const AgentResult scanning = ask("status");
    EXPECT_EQ(member(scanning, "state"), JSONValue("scanning"));
    EXPECT_EQ(member(scanning, "elapsed_s"), JSONValue(0));
    EXPECT_EQ(scanning.text.rfind("Scanning \u201cWork it's\u201d (~/Work it's): ", 0), 0u) << scanning.text;

    ASSERT_TRUE(waitForScanToEnd());
    const auto tree = model().tree();
    ASSERT_NE(tree, nullptr);
    model().navigator().open(*tree->node(folder() + "/sub"));
    // The folder is opened first and the file in it selected afterwards, so that status has both
    // an open folder and a selection to name.
    model().navigator().setSelection(*tree->node(folder() + "/sub/file.bin"));
    const AgentResult done = ask("status");
    const std::int64_t items = model().resultState()->itemCount;
    // The expected size is read from the tree, because the space that 40,000 bytes take on disk
    // depends on the file system's block size.
    EXPECT_EQ(done.text, "Showing \u201cWork it's\u201d (~/Work it's): " + std::to_string(items) + " objects, " +
                             sablemere::ByteFormat::string(tree->allocated(sablemere::NodeID::root)) +
                             " found; the scan is complete.\nOpen folder: ~/Work it's/sub. Selected: ~/Work "
                             "it's/sub/file.bin.");
    EXPECT_EQ(member(done, "state"), JSONValue("done"));
    EXPECT_EQ(member(done, "objects"), JSONValue(items));
    EXPECT_EQ(member(done, "current_folder"), JSONValue(folder() + "/sub"));
    EXPECT_EQ(member(done, "selection"), JSONValue(folder() + "/sub/file.bin"));
    EXPECT_TRUE(member(done, "from_snapshot").isNull());
}

TEST_F(AgentStatusScanTest, AResultFromASnapshotNamesNoStateWord) {
    model().startScan();
    ASSERT_TRUE(waitForScanToEnd());
    // The finished result is copied, altered and set again, so one real scan serves for states
    // that would be slow to bring about.
    ResultState state = *model().resultState();
    state.isFromSnapshot = true;
    state.status = sablemere::ScanOutcome::Stopped{};
    model().setResultState(state);
    const AgentResult answer = ask("status");
    // The structured answer still carries the state, but the text says "from its snapshot" in
    // place of a word for it, and the object count is left out.
    EXPECT_EQ(member(answer, "state"), JSONValue("stopped"));
    EXPECT_EQ(member(answer, "from_snapshot"), JSONValue(true));
    EXPECT_TRUE(member(answer, "objects").isNull());
    EXPECT_NE(answer.text.find("\u201d (~/Work it's) from its snapshot: "), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find("; rescan for the files themselves."), std::string::npos);

    state.isFromSnapshot = false;
    state.status = sablemere::ScanOutcome::SourceUnavailable{};
    model().setResultState(state);
    const AgentResult lost = ask("status");
    EXPECT_EQ(member(lost, "state"), JSONValue("source_unavailable"));
    EXPECT_NE(lost.text.find(" found; the scan is source unavailable.\n"), std::string::npos) << lost.text;
}

// A scan whose snapshot the full history disk could not take ends as a scan, and status says that its
// snapshot was not kept and why, in words and in its object, until a later scan's snapshot is saved.
TEST_F(AgentStatusScanTest, ASnapshotNotKeptIsSaidUntilOneIsSaved) {
    auto files = std::make_shared<sablemere::storefixture::FaultyFileSystem>();
    // The store is built once, with the file system set at that moment, so this has to come before
    // the first call of store() on the next line.
    historyFiles = files;
    model().setHistory(store());
    files->fail("writeSourceFile", ".snap", ENOSPC);
    model().startScan();
    ASSERT_TRUE(waitForScanToEnd());
    // The end of the scan is not the end of its snapshot: the write goes on in the background, and
    // status can tell of the failure only when no write is pending.
    ASSERT_TRUE(testing::processEventsUntil([this] { return model().pendingHistoryWrites() == 0; }));
    const AgentResult notKept = ask("status");
    EXPECT_EQ(member(notKept, "state"), JSONValue("done"));
    std::vector<std::string> lines;
    // A missing newline makes find return npos, which min turns into the length; start then passes
    // the length and the loop ends. The <= keeps an empty last line, so a stray newline at the end
    // would raise the count.
    for (std::size_t start = 0; start <= notKept.text.size();) {
        const std::size_t end = std::min(notKept.text.find('\n', start), notKept.text.size());
        lines.push_back(notKept.text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 3u) << notKept.text;
    EXPECT_TRUE(lines[2].starts_with("The last scan's snapshot wasn't kept: the disk that holds Ferrowind's history is "
                                     "full ("))
        << lines[2];
    EXPECT_TRUE(lines[2].ends_with("No space left on device). Changes and history end at the snapshot kept before it "
                                   "until a snapshot is saved again. Free some space there, then rescan."))
        << lines[2];
    const JSONValue& told = member(notKept, "snapshot_not_kept");
    ASSERT_NE(told.member("reason"), nullptr) << notKept.encodedLine();
    EXPECT_EQ(*told.member("reason"), JSONValue("no_space"));
    EXPECT_EQ(*told.member("scan_date"), JSONValue(sablemere::EnglishDates::iso8601(clock->now())));
    EXPECT_NE(told.member("detail")->stringValue()->find("No space left on device"), std::string::npos);
    EXPECT_EQ(store()->index().sources.size(), 0u) << "nothing of the failed save is left in the index";

    // Room again: the next scan's snapshot is kept, and nothing is said any more.
    files->heal();
    // An hour later by the model's clock, so the second scan has a date of its own.
    clock->set(clock->now().addingSeconds(3600));
    model().startScan();
    ASSERT_TRUE(waitForScanToEnd());
    ASSERT_TRUE(testing::processEventsUntil([this] { return model().pendingHistoryWrites() == 0; }));
    const AgentResult kept = ask("status");
    EXPECT_TRUE(member(kept, "snapshot_not_kept").isNull()) << kept.text;
    EXPECT_EQ(kept.text.find("wasn't kept"), std::string::npos) << kept.text;
    // One source in the index proves that the snapshot was stored, and not merely that the message
    // went away.
    EXPECT_EQ(store()->index().sources.size(), 1u);
}

}  // namespace
}  // namespace ferrowind
