/*
 * Compares the general help, the help of each command and the skill text with golden files read
 * from the test data folder, then checks the helpers that quote, shorten and escape names and
 * paths for display. The remaining tests search the finished texts for words of another platform
 * and measure how the examples line up. The golden tests call the tool by a quoted path, while the
 * others that build whole texts use its bare name. A wording changed on purpose therefore needs
 * its golden file changed too.
 */
#include "SablemereCore/Agent/AgentHelpTexts.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "SablemereCore/Agent/AgentCommands.hpp"
#include "SablemereCore/Agent/AgentPlatformWords.hpp"

namespace AgentCommands = sablemere::AgentCommands;

namespace {

// A tool called through a path with a blank and a single quote, quoted as the client quotes it.
const std::string quotedTool = R"('/opt/My Tools/it'\''s/ferrowind')";

// Reads in binary mode so that line ends are compared byte for byte. A missing file is reported by
// name without stopping the test, because ASSERT_TRUE can't be used in a function that returns a
// value; the comparison with the text then fails as well.
std::string golden(const std::string& name) {
    std::ifstream file(std::string(FERROWIND_TEST_DATA) + "/Agent/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST(AgentHelpTexts, GeneralHelpMatchesItsGolden) {
    // The golden files end with the line feed that the client prints after each text.
    EXPECT_EQ(AgentCommands::help(quotedTool) + "\n", golden("help/general.txt"));
}

TEST(AgentHelpTexts, EachCommandsHelpMatchesItsGolden) {
    for (const auto& command : AgentCommands::commands()) {
        // Given a command name, help() returns an optional, unlike the general form with the tool
        // alone. A new command needs its own golden file, "help/" plus its name plus ".txt".
        const auto text = AgentCommands::help(command.name, quotedTool);
        ASSERT_TRUE(text.has_value()) << command.name;
        EXPECT_EQ(*text + "\n", golden("help/" + command.name + ".txt")) << command.name;
    }
}

TEST(AgentHelpTexts, SkillMatchesItsGolden) {
    EXPECT_EQ(AgentCommands::skill(quotedTool) + "\n", golden("SKILL.md"));
}

TEST(AgentHelpTexts, TextsDoNotEndWithALineBreak) {
    EXPECT_NE(AgentCommands::help("ferrowind").back(), '\n');
    EXPECT_NE(AgentCommands::skill("ferrowind").back(), '\n');
    EXPECT_NE(AgentCommands::help("status", "ferrowind")->back(), '\n');
}

TEST(AgentHelpTexts, ChangesHelpWithTheBareToolName) {
    const auto text = AgentCommands::help("changes", "ferrowind");
    ASSERT_TRUE(text);
    // Summary and details come from the table, so rewording them leaves this test alone; what it
    // pins is the layout. Option texts start 24 characters in: "--period PERIOD" is 15 long and
    // gets 9 blanks, "--limit N" is 9 long and gets 15.
    const std::string expected =
        "Usage: ferrowind changes [PATH] [--period PERIOD] [--limit N] [--json]\n"
        "\n" +
        AgentCommands::command("changes")->summary + "\n" + AgentCommands::command("changes")->detail +
        "\n\nPATH  Folder or disk. Without it: the folder open in Ferrowind, or every disk when nothing is "
        "open.\n\n--period PERIOD         " +
        AgentCommands::command("changes")->option("--period")->detail +
        "\n"
        "--limit N               How many changed items to list, 1 to 50; 15 by default.\n"
        "\n"
        "Answers from the saved snapshots when the app isn't running.\n"
        "\n"
        "Examples:\n"
        "  ferrowind changes --period week\n"
        "  ferrowind changes ~/.local/share --period month --limit 30";
    EXPECT_EQ(*text, expected);
}

TEST(AgentHelpTexts, UnknownCommandsHaveNoHelp) {
    // "help" and "version" count as unknown here, like a misspelt, empty or differently
    // capitalised name.
    for (const char* name : {"help", "version", "chnages", "", "Status"}) {
        EXPECT_EQ(AgentCommands::help(name, "ferrowind"), std::nullopt) << name;
    }
}

TEST(AgentHelpTexts, CommandLinesSkipUnknownNames) {
    // Lines follow the order of the names passed in. Each summary starts 16 characters in: two
    // blanks, a name padded to the 12 letters of "remove-alert", two more blanks. Line breaks
    // stand between lines only, so a list without a known name gives an empty string.
    EXPECT_EQ(AgentCommands::commandLines({"bogus", "remove-alert", "nothing", "wait"}),
              "  remove-alert  " + AgentCommands::command("remove-alert")->summary + "\n  wait          " +
                  AgentCommands::command("wait")->summary);
    EXPECT_EQ(AgentCommands::commandLines({"bogus"}), "");
}

TEST(AgentHelpTexts, DisplayPaths) {
    struct Case {
        const char* path;
        const char* shown;
    };
    // The home folder is shortened only where it ends at a slash or at the end of the path:
    // "/Users/ann/Library" becomes "~/Library", but "/Users/anna" merely begins with the same
    // letters and stays whole.
    for (const auto& [path, shown] : {Case{"/Users/ann", "~"}, Case{"/Users/ann/Library", "~/Library"},
                                      Case{"/Users/anna", "/Users/anna"}, Case{"/", "/"},
                                      Case{"/Users", "/Users"}, Case{"/Users/ann/a b/c", "~/a b/c"}}) {
        EXPECT_EQ(AgentCommands::displayPath(path, "/Users/ann"), shown) << path;
    }
}

TEST(AgentHelpTexts, ShellQuoting) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    // A single quote can't stand inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'. An empty text still gives a pair
    // of quotes, or the shell would drop the argument.
    for (const auto& [text, quoted] :
         {Case{"/usr/bin/ferrowind", "'/usr/bin/ferrowind'"}, Case{"/opt/it's", R"('/opt/it'\''s')"},
          Case{"", "''"}, Case{"''", R"(''\'''\''')"}, Case{"a b $HOME \"x\"", "'a b $HOME \"x\"'"},
          // A name that would break the line is written in bash's $'...' quotes, which name the same bytes.
          Case{"/tmp/new\nline's \\ caf\xC3\xA9", R"($'/tmp/new\x0aline\'s \\ caf\xc3\xa9')"},
          Case{"bad\xff\t", R"($'bad\xff\x09')"}}) {
        EXPECT_EQ(AgentCommands::shellQuoted(text), quoted) << text;
    }
}

TEST(AgentHelpTexts, DisplayedNamesAndPathsStayOnOneLine) {
    EXPECT_EQ(AgentCommands::displayName("new\nline\t\x1b[0m"), R"(new\nline\t\u001b[0m)");
    EXPECT_EQ(AgentCommands::displayPath("/Users/ann/a\rb", "/Users/ann"), R"(~/a\rb)");
    EXPECT_EQ(AgentCommands::displayPath("/Users/ann/caf\xC3\xA9", "/Users/ann"), "~/caf\xC3\xA9");
}

TEST(AgentHelpTexts, PlatformWordsAreReplacedEverywhere) {
    // The phrase occurs twice to show that more than the first match is replaced.
    EXPECT_EQ(sablemere::inLinuxWords("on this Mac, this Mac; open -a Ferrowind 'PATH'"),
              "on this computer, this computer; ferrowind --open 'PATH'");
    const std::string all = AgentCommands::help("ferrowind") + AgentCommands::skill("ferrowind");
    // Runs over the wording table itself, so a new entry is covered without a change here; the
    // list of words below also catches terms that have no entry.
    for (const auto& wording : sablemere::agentPlatformWordings()) {
        EXPECT_EQ(all.find(wording.elsewhere), std::string::npos) << wording.elsewhere;
    }
    for (const char* word : {"Mac", "macOS", "Finder", "Sandbox", "133", "Library", "menu bar"}) {
        EXPECT_EQ(all.find(word), std::string::npos) << word;
    }
}

TEST(AgentHelpTexts, NoHelpNamesAPlaceOrPartOfAnotherPlatform) {
    // Words, folders and file types that exist only elsewhere; a folder translated word by word (the caches
    // of "~/Library/Caches" under "~/.local/share") counts too, since no program keeps its caches there.
    const std::regex elsewhere(
        R"(\bMac\b|macOS|Finder|\bDock\b|Spotlight|Time Machine|iCloud|/Volumes|/Users\b|/Applications|Library|)"
        R"(Xcode|DerivedData|\.dmg\b|\.app\b|System Data|APFS|\.local/share/Caches|)"
        "\u2318|\u2325|\u2303");
    std::vector<std::pair<std::string, std::string>> texts{{"help", AgentCommands::help("ferrowind")},
                                                           {"skill", AgentCommands::skill("ferrowind")}};
    for (const auto& command : AgentCommands::commands()) {
        // value() throws when a command of the table has no help, which fails the test instead of
        // skipping the command.
        texts.emplace_back("help " + command.name, AgentCommands::help(command.name, "ferrowind").value());
    }
    for (const auto& [name, text] : texts) {
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, elsewhere)) << name << ": " << found.str();
    }
}

TEST(AgentHelpTexts, TheCommentsOfTheFirstExamplesStandInOneColumn) {
    // The column that the examples of the first two tasks share when the tool is called by its bare name; a
    // path changed for this system must not push its comment out of line.
    const std::string text = AgentCommands::help("ferrowind");
    std::vector<std::size_t> columns;
    for (const char* comment : {"follow the largest growth", "what kind of files", "owners and their places",
                                "on disk / size", "show the same mode", "the first time:", "point at it"}) {
        const auto at = text.find(comment);
        ASSERT_NE(at, std::string::npos) << comment;
        // The column is the distance from the start of the line: with the comment at 70 and the
        // line feed before it at 29, 70 - (29 + 1) = 40. On the first line rfind() gives npos, and
        // adding 1 wraps it to 0, which is the right start.
        columns.push_back(at - (text.rfind('\n', at) + 1));
    }
    // All columns are equal exactly when the first one occurs as often as there are entries. The
    // cast matches the signed type that count() returns.
    EXPECT_EQ(std::ranges::count(columns, columns.front()), static_cast<std::ptrdiff_t>(columns.size()))
        << ::testing::PrintToString(columns);
}
