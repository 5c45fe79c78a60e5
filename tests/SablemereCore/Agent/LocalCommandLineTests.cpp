/*
 * Runs the commands that can be answered without the application and checks exit status, standard
 * output and standard error together. runLocal captures both streams in memory, and golden loads
 * the expected long texts from the test data. A status means the command was dealt with here: 0
 * for help, version and skill, 2 for a usage error. No status means the application has to handle
 * it. The last tests cover the tool name shown in messages and the path of the running program.
 */
#include "SablemereCore/Agent/LocalCommandLine.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SablemereCore/Agent/AgentHelpTexts.hpp"

namespace {

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Outcome runLocal(const std::vector<std::string>& arguments, std::string_view tool = "ferrowind") {
    std::ostringstream out;
    std::ostringstream err;
    const auto status = sablemere::runLocalCommandLine(arguments, tool, out, err);
    return {status, out.str(), err.str()};
}

// The file is read in binary so that line ends are compared exactly as stored. One that can't be
// opened gives an empty string, so the comparison with real output fails.
std::string golden(const std::string& name) {
    std::ifstream file(std::string(FERROWIND_TEST_DATA) + "/Agent/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST(LocalCommandLine, HelpGoesToStandardOutput) {
    // The name is passed already quoted for a shell. An apostrophe can't stand inside single
    // quotes, so the quotes are closed, \' is added, and they are opened again.
    const std::string tool = R"('/opt/My Tools/it'\''s/ferrowind')";
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"help"}, {"-h"}, {"--help"}, {"--help", "--json"}}) {
        const auto outcome = runLocal(arguments, tool);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, golden("help/general.txt"));
        EXPECT_EQ(outcome.err, "");
    }
    // A help flag after a command wins over running it, even with further options behind it, and
    // gives the same text as "help find".
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"help", "find"}, {"find", "--help"}, {"find", "-h", "--kind", "x"}}) {
        const auto outcome = runLocal(arguments, tool);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, golden("help/find.txt"));
    }
}

TEST(LocalCommandLine, VersionAndSkill) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"version"}, {"--version"}}) {
        const auto outcome = runLocal(arguments);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, sablemere::versionText() + "\n");
        EXPECT_TRUE(outcome.out.starts_with("Ferrowind ")) << outcome.out;
    }
    const auto skill = runLocal({"skill", "--json"}, R"('/opt/My Tools/it'\''s/ferrowind')");
    EXPECT_EQ(skill.status, 0);
    EXPECT_EQ(skill.out, golden("SKILL.md"));
}

TEST(LocalCommandLine, UsageErrorsGoToStandardErrorWithStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    for (const auto& [arguments, message] : {
             Case{{"help", "bogus"}, "Ferrowind has no command bogus. Run ferrowind help for the list."},
             Case{{"bogus"}, "Ferrowind has no command bogus. Run help for the list."},
             Case{{"changes", "--limit", "0"},
                  "--limit doesn't take 0: How many changed items to list, 1 to 50; 15 by default."},
             Case{{"status", "~"}, "status takes no path."},
         }) {
        const auto outcome = runLocal(arguments);
        // Standard output stays empty on an error, so a caller that reads results from it never
        // takes the message for one.
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, message + "\n");
    }
    EXPECT_EQ(runLocal({"help", "bogus"}, "'/a b/fw'").err,
              "Ferrowind has no command bogus. Run '/a b/fw' help for the list.\n");
}

TEST(LocalCommandLine, CommandsForTheApplicationAreLeftToIt) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"status"}, {"changes", "--json"}, {"summary", "~"}}) {
        const auto outcome = runLocal(arguments);
        // An empty status is different from 0: nothing was handled and nothing was printed, so the
        // caller must pass the command on.
        EXPECT_EQ(outcome.status, std::nullopt);
        EXPECT_EQ(outcome.out + outcome.err, "");
    }
}

TEST(LocalCommandLine, ToolName) {
    struct Case {
        const char* first;
        const char* name;
    };
    const char* executable = "/opt/My Tools/it's/ferrowind";
    // A bare "ferrowind", in either capitalisation, is kept as typed. Anything else, a path or
    // another name such as "fw", is replaced by the quoted path of the executable, so
    // "/usr/bin/ferrowind" also gives the /opt path.
    for (const auto& [first, name] : {
             Case{"ferrowind", "ferrowind"},
             Case{"Ferrowind", "Ferrowind"},
             Case{"./ferrowind", R"('/opt/My Tools/it'\''s/ferrowind')"},
             Case{"/usr/bin/ferrowind", R"('/opt/My Tools/it'\''s/ferrowind')"},
             Case{"fw", R"('/opt/My Tools/it'\''s/ferrowind')"},
             Case{"", R"('/opt/My Tools/it'\''s/ferrowind')"},
         }) {
        EXPECT_EQ(sablemere::commandLineToolName(first, executable), name) << first;
    }
}

TEST(LocalCommandLine, ExecutablePathIsThisProgram) {
    // The argument is no real path, so an absolute result must come from the running process. The
    // check further down needs the test program's path to contain "tests_Agent"; renaming that
    // program would break it.
    const auto path = sablemere::currentExecutablePath("whatever");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("tests_Agent"), std::string::npos) << path;
}
