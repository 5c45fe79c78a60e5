/*
 * Checks how command-line words become requests and how requests travel as JSON lines.
 * isInvocation decides whether the words are meant for the command line at all, and parse turns
 * them into help, version, a request to run or a usage error. The value readers for integers,
 * choices, sizes and paths are then tested directly, where their edge cases are easier to reach.
 * Most tests are tables of input and expected result, with the input added to the failure message.
 */
#include "SablemereCore/Agent/AgentCommandParser.hpp"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace AgentCommands = sablemere::AgentCommands;
using AgentCommands::HelpInvocation;
using AgentCommands::Invocation;
using AgentCommands::Request;
using AgentCommands::RunInvocation;
using AgentCommands::UsageError;
using AgentCommands::VersionInvocation;
using sablemere::JSONValue;

namespace {

using Words = std::vector<std::string>;

// Gives an invocation as text, so that a failed comparison shows which kind came out and with what
// content. A request is shown in its wire form, which includes its arguments and the JSON flag.
std::string describe(const Invocation& invocation) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, HelpInvocation>)
                return "help " + value.command.value_or("<none>");
            if constexpr (std::is_same_v<T, RunInvocation>) return "run " + value.request.encodedLine();
            if constexpr (std::is_same_v<T, UsageError>) return "usage error: " + value.message;
            if constexpr (std::is_same_v<T, VersionInvocation>) return "version";
        },
        invocation);
}

// An empty word leaves no trace at the start: no words and one empty word both give an empty text,
// so those two rows look alike in a failure message.
std::string joined(const Words& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

Invocation run(std::string command, JSONValue::Object arguments = {}, bool json = false) {
    return RunInvocation{Request{std::move(command), std::move(arguments), json}};
}

}  // namespace

// The first word decides. A leading dash means the words are not a command, except for -h, --help
// and --version, so "--json status" is turned down here although parse accepts it. An unknown or
// even empty first word counts as an invocation, which lets parse answer a mistyped command with a
// usage error.
TEST(AgentCommandParser, IsInvocation) {
    struct Case {
        Words words;
        bool invocation;
    };
    for (const auto& [words, invocation] : {
             Case{{}, false},
             Case{{"--json", "status"}, false},
             Case{{"-platform", "offscreen"}, false},
             Case{{"--open", "/home/ann"}, false},
             Case{{"-"}, false},
             Case{{"status"}, true},
             Case{{"-h"}, true},
             Case{{"--help", "anything", "--x"}, true},
             Case{{"--version"}, true},
             Case{{"summary"}, true},
             Case{{"bogus"}, true},
             Case{{""}, true},
         }) {
        EXPECT_EQ(AgentCommands::isInvocation(words), invocation) << joined(words);
    }
}

TEST(AgentCommandParser, HelpVersionAndFlags) {
    struct Case {
        Words words;
        Invocation expected;
    };
    // Help and version are settled before options are read: "summary --help --limit 0" gives help
    // although 0 is out of range. Version wins over help in either order. After the word help an
    // unknown command is passed on as it is, while "bogus --help" is a usage error. Command names
    // are case-sensitive, and --json may stand before or after the command.
    const Case cases[] = {
        {{}, HelpInvocation{}},
        {{"--json"}, HelpInvocation{}},
        {{"-h"}, HelpInvocation{}},
        {{"--help", "--json"}, HelpInvocation{}},
        {{"help"}, HelpInvocation{}},
        {{"help", "bogus"}, HelpInvocation{"bogus"}},
        {{"help", "changes", "extra", "words"}, HelpInvocation{"changes"}},
        {{"--json", "help", "find"}, HelpInvocation{"find"}},
        {{"version"}, VersionInvocation{}},
        {{"--version"}, VersionInvocation{}},
        {{"version", "--help"}, VersionInvocation{}},
        {{"--help", "version"}, VersionInvocation{}},
        {{"summary", "--help", "--limit", "0"}, HelpInvocation{"summary"}},
        {{"-h", "history"}, HelpInvocation{"history"}},
        {{"bogus", "--help"}, UsageError{"Ferrowind has no command bogus. Run help for the list."}},
        {{"Status"}, UsageError{"Ferrowind has no command Status. Run help for the list."}},
        {{"status", "--json"}, run("status", {}, true)},
        {{"--json", "status"}, run("status", {}, true)},
        {{"skill", "--json"}, run("skill", {}, true)},
    };
    for (const auto& [words, expected] : cases) {
        // The text comparison comes first for a readable message; the next one compares the values
        // themselves.
        EXPECT_EQ(describe(AgentCommands::parse(words)), describe(expected)) << joined(words);
        EXPECT_EQ(AgentCommands::parse(words), expected) << joined(words);
    }
}

TEST(AgentCommandParser, EveryUsageError) {
    struct Case {
        Words words;
        std::string message;
    };
    // A word with two dashes is read as an option, even a bare "--", but "-x" is taken for a path,
    // hence the message that status takes no path. In "find --name --json" the flag is not used up
    // as the pattern, so the value is missing. What concerns the command as a whole, such as a
    // missing path or the one limit of add-alert, has its own message naming what is needed.
    const Case cases[] = {
        {{"bogus"}, "Ferrowind has no command bogus. Run help for the list."},
        {{"changes", "--bogus", "1"}, "changes has no option --bogus. Run help changes."},
        {{"changes", "--"}, "changes has no option --. Run help changes."},
        {{"status", "--limit", "5"}, "status has no option --limit. Run help status."},
        {{"find", "--name", "--json"}, "--name needs PATTERN."},
        {{"changes", "--limit"}, "--limit needs N."},
        {{"changes", "--limit", "0"},
         "--limit doesn't take 0: How many changed items to list, 1 to 50; 15 by default."},
        {{"changes", "--limit", "5.0"},
         "--limit doesn't take 5.0: How many changed items to list, 1 to 50; 15 by default."},
        {{"changes", "--period", "Week"},
         "--period doesn't take Week: Since when: yesterday, day-before-yesterday, week, month, 3-months, "
         "6-months, year, all. yesterday by default. A period longer than the history starts from its first "
         "snapshot."},
        {{"types", "--cursor", "abc"}, "--cursor doesn't take abc: Next cursor from the previous page."},
        {{"add-alert", "/", "--larger-than", "10X"},
         "--larger-than doesn't take 10X: Folders: size on disk above this, such as 30G."},
        {{"history"}, "history needs a path: history PATH."},
        {{"status", "~"}, "status takes no path."},
        {{"status", "-x"}, "status takes no path."},
        {{"summary", "a", "b"}, "summary takes one path; quote a path with spaces."},
        {{"add-alert", "/", "--fuller-than", "90", "--share", "50"},
         "add-alert needs one limit: --fuller-than, --larger-than, --share or --grows-by."},
        {{"add-alert", "~"},
         "add-alert needs one limit: --fuller-than, --larger-than, --share or --grows-by."},
        {{"add-alert", "~", "--larger-than", "10G", "--period", "week"}, "--period goes with --grows-by."},
        {{"add-alert", "--fuller-than", "90"},
         "add-alert needs a path: add-alert PATH [--fuller-than PERCENT] "
         "[--larger-than SIZE] [--share PERCENT] [--grows-by SIZE] "
         "[--period PERIOD]."},
        // The first failure ends the reading.
        {{"changes", "a", "b", "--bogus"}, "changes takes one path; quote a path with spaces."},
        {{"changes", "--bogus", "--limit", "0"}, "changes has no option --bogus. Run help changes."},
    };
    for (const auto& [words, message] : cases) {
        // The messages are compared in full, so a change to an option's help text, range or
        // default shows up here as well.
        EXPECT_EQ(describe(AgentCommands::parse(words)), describe(UsageError{message})) << joined(words);
    }
}

TEST(AgentCommandParser, ReadsArgumentsUnderTheirKeys) {
    struct Case {
        Words words;
        Invocation expected;
    };
    // Keys need not match the flags: --by and --color both fill "color", and --timeout fills
    // "timeout_s". A repeated option keeps its last value, so week followed by month gives month.
    // An option-like word can be a value, as in "--name --limit", and a path may begin with one
    // dash. Options left out are not filled with their defaults, and "~" stays unexpanded at this
    // stage.
    const Case cases[] = {
        {{"changes", "--limit", "+7"}, run("changes", {{"limit", 7}})},
        {{"changes", "--limit", "07"}, run("changes", {{"limit", 7}})},
        {{"changes", "--period", "week", "--period", "month"}, run("changes", {{"period", "month"}})},
        {{"changes", "~/My Files", "--period", "3-months", "--json"},
         run("changes", {{"path", "~/My Files"}, {"period", "3-months"}}, true)},
        {{"types", "--by", "owner", "~"}, run("types", {{"color", "owner"}, {"path", "~"}})},
        {{"show", "/x", "--color", "ratio"}, run("show", {{"color", "ratio"}, {"path", "/x"}})},
        {{"find", "-weird-name", "--name", "--limit"},
         run("find", {{"name", "--limit"}, {"path", "-weird-name"}})},
        {{"find", "--name", ""}, run("find", {{"name", ""}})},
        {{"find", "--cursor", "x:1", "--min-size", "1.5G"},
         run("find", {{"cursor", "x:1"}, {"min_size", 1500000000}})},
        {{"types", "--cursor", "1000000"}, run("types", {{"cursor", 1000000}})},
        {{"add-alert", "~", "--grows-by", "10G"},
         run("add-alert", {{"grows_by", 10000000000}, {"path", "~"}})},
        {{"add-alert", "~", "--grows-by", "10G", "--period", "week"},
         run("add-alert", {{"grows_by", 10000000000}, {"path", "~"}, {"period", "week"}})},
        {{"add-alert", "/", "--fuller-than", "90"},
         run("add-alert", {{"fuller_than_percent", 90}, {"path", "/"}})},
        {{"wait", "--timeout", "600"}, run("wait", {{"timeout_s", 600}})},
    };
    for (const auto& [words, expected] : cases) {
        EXPECT_EQ(describe(AgentCommands::parse(words)), describe(expected)) << joined(words);
    }
}

TEST(AgentCommandParser, IntegerValues) {
    // The three options differ in range: --limit takes 1 to 50, --cursor of types takes 0 to
    // 1000000, and --older-than serves for the very large numbers.
    const auto& limit = *AgentCommands::command("changes")->option("--limit");
    const auto& cursor = *AgentCommands::command("types")->option("--cursor");
    const auto& days = *AgentCommands::command("find")->option("--older-than");
    struct Case {
        const AgentCommands::Option& option;
        std::string text;
        std::optional<std::int64_t> value;
    };
    // One sign and leading zeros are allowed, and nothing but digits may follow. "-0" equals 0 and
    // so fits the cursor, but "-1" is below the limit's range. The last rows reach past 64 bits:
    // 9223372036854775808 is one more than the largest signed value and has to be refused, not
    // wrapped to a negative number.
    const Case cases[] = {
        {limit, "1", 1},
        {limit, "50", 50},
        {limit, "+50", 50},
        {limit, "0050", 50},
        {limit, "0", {}},
        {limit, "51", {}},
        {limit, "-1", {}},
        {limit, "", {}},
        {limit, "+", {}},
        {limit, "-", {}},
        {limit, "+-5", {}},
        {limit, "++5", {}},
        {limit, " 5", {}},
        {limit, "5 ", {}},
        {limit, "5.0", {}},
        {limit, "5e0", {}},
        {limit, "0x5", {}},
        {limit, "five", {}},
        {limit, "\xef\xbc\x95", {}},
        {cursor, "0", 0},
        {cursor, "-0", 0},
        {cursor, "1000000", 1000000},
        {cursor, "1000001", {}},
        {days, "99999999999999999999999", {}},
        {days, "-9223372036854775808", {}},
        {days, "9223372036854775808", {}},
        {days, "100000", 100000},
    };
    for (const auto& [option, text, value] : cases) {
        const auto parsed = AgentCommands::parseValue(text, option);
        // The expected integer has to be wrapped as a JSONValue to be compared, so a refused value
        // takes the other branch.
        if (value) {
            EXPECT_EQ(parsed, JSONValue(*value)) << option.flag << " '" << text << "'";
        } else {
            EXPECT_EQ(parsed, std::nullopt) << option.flag << " '" << text << "'";
        }
    }
}

// A choice must match exactly, with no trimming and no change of case. Free text is taken as it
// is, even when empty. "--json" is a valid name at this level; parse is what keeps it from getting
// here.
TEST(AgentCommandParser, ChoiceAndTextValues) {
    const auto& kind = *AgentCommands::command("find")->option("--kind");
    const auto& name = *AgentCommands::command("find")->option("--name");
    EXPECT_EQ(AgentCommands::parseValue("package", kind), JSONValue("package"));
    for (const char* text : {"File", "files", "", " file"})
        EXPECT_EQ(AgentCommands::parseValue(text, kind), std::nullopt);
    for (const char* text : {"", "*.dmg", "--json", "a b\tc"})
        EXPECT_EQ(AgentCommands::parseValue(text, name), JSONValue(text));
}

TEST(AgentCommandParser, Sizes) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> bytes;
    };
    // Units are powers of 1000, in either case, with an optional B: 1.5T is 1500000000000.
    // Fractions round to the nearest byte with halves going up, so 2.5 gives 3 and 0.4 gives 0.
    // Spaces and tabs at the ends are dropped, but a line break or a space before the unit is
    // refused. The upper bound lies below the 64-bit maximum: 8999999T passes, while 9000000T,
    // exactly 9e18, does not. Words such as inf and nan, which C's strtod would read, are no
    // sizes.
    const Case cases[] = {
        {"30G", 30000000000},
        {"30gb", 30000000000},
        {"30GB", 30000000000},
        {"1.5T", 1500000000000},
        {"500", 500},
        {"500B", 500},
        {"0.5K", 500},
        {"2.5", 3},
        {"0.5", 1},
        {"0.4", 0},
        {" 2M ", 2000000},
        {"\t2m\t", 2000000},
        {".5K", 500},
        {"2e3", 2000},
        {"1e3K", 1000000},
        {"+1K", 1000},
        {"0", 0},
        {"-0", 0},
        {"8999999T", 8999999000000000000},
        {"B", {}},
        {"K", {}},
        {"", {}},
        {"  ", {}},
        {"10 G", {}},
        {"-1G", {}},
        {"10X", {}},
        {"9.5E18", {}},
        {"9e18", {}},
        {"9000000T", {}},
        {"inf", {}},
        {"nan", {}},
        {"1GG", {}},
        {"1BB", {}},
        {"1KB5", {}},
        {"+-1", {}},
        {"1,5G", {}},
        {"2M\n", {}},
        {"1e999", {}},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(AgentCommands::parseSize(text), bytes) << "'" << text << "'";
    }
}

TEST(AgentCommandParser, ResolvedPaths) {
    const std::string home = "/home/ann";
    struct Case {
        std::optional<std::string_view> text;
        std::optional<std::string> path;
    };
    // Resolution works on the text alone: "Library/.." cancels out although no such folder need
    // exist, and ".." at the root stays at the root. Repeated slashes and a trailing one vanish.
    // The result is absolute or nothing, so relative names and "~other" give none. Blanks at the
    // ends are trimmed here, line breaks included, unlike in parseSize.
    const Case cases[] = {
        {"~", "/home/ann"},
        {"~/", "/home/ann"},
        {"~/Library/../Projects/", "/home/ann/Projects"},
        {"  ~/a//b/./c \n", "/home/ann/a/b/c"},
        {"/", "/"},
        {"/..", "/"},
        {"/a/../..", "/"},
        {"//x///y/", "/x/y"},
        {"/with space/it's", "/with space/it's"},
        {"Projects", {}},
        {"./x", {}},
        {"~other/x", {}},
        {"", {}},
        {" \t\n", {}},
        {std::nullopt, {}},
    };
    for (const auto& [text, path] : cases) {
        EXPECT_EQ(AgentCommands::resolvedPath(text, home), path) << "'" << text.value_or("<none>") << "'";
    }
}

// Kept, the blanks and line breaks at the ends are the path's own: only the ends of a name can hold them.
TEST(AgentCommandParser, ResolvedPathsKeepingTheirBlanks) {
    const std::string home = "/home/ann";
    struct Case {
        std::string_view text;
        std::optional<std::string> kept;
        std::optional<std::string> trimmed;
    };
    // Keeping blanks can change what a part means. In "~/x/. \n" the last part is no longer a
    // plain dot, so it stays as a name, and "~ " is no longer the home folder but a relative name,
    // which gives none. A leading blank hides the slash or tilde in the same way. The blanks in
    // the middle of "~/a \n/b " survive in both modes.
    const Case cases[] = {
        {"~/trail\n", "/home/ann/trail\n", "/home/ann/trail"},
        {"/a/trail \t", "/a/trail \t", "/a/trail"},
        {"~/a \n/b ", "/home/ann/a \n/b ", "/home/ann/a \n/b"},
        {"~/ ", "/home/ann/ ", "/home/ann"},
        {"~/x/. \n", "/home/ann/x/. \n", "/home/ann/x"},
        {" ~/trail", {}, "/home/ann/trail"},
        {"\n/trail", {}, "/trail"},
        {"~ ", {}, "/home/ann"},
        {"/trail", "/trail", "/trail"},
    };
    for (const auto& [text, kept, trimmed] : cases) {
        SCOPED_TRACE("'" + std::string(text) + "'");
        EXPECT_EQ(AgentCommands::resolvedPath(text, home, AgentCommands::PathBlanks::kept), kept);
        EXPECT_EQ(AgentCommands::resolvedPath(text, home, AgentCommands::PathBlanks::trimmed), trimmed);
        EXPECT_EQ(AgentCommands::resolvedPath(text, home), trimmed) << "trimmed unless asked";
    }
}

TEST(AgentCommandParser, APathTheSystemCannotOpenResolvesToNone) {
    // PATH_MAX counts the closing zero byte, so the longest usable path has PATH_MAX - 1 bytes:
    // the slash and PATH_MAX - 2 letters. One more letter tips it over.
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'x');
    EXPECT_EQ(AgentCommands::resolvedPath(longest, "/home/ann"), longest);
    EXPECT_EQ(AgentCommands::resolvedPath(longest + "y", "/home/ann"), std::nullopt);
    EXPECT_EQ(AgentCommands::resolvedPath("/" + std::string(100'000, 'x'), "/home/ann"), std::nullopt);
    EXPECT_EQ(AgentCommands::resolvedPath("~/" + std::string(PATH_MAX, 'x'), "/home/ann"), std::nullopt);
    // What counts is the path that results, not the text given.
    std::string detour = "/tmp";
    // Each round adds 7 bytes that cancel out, so about 140,000 bytes of text still come down to
    // "/tmp".
    for (int i = 0; i < 20'000; ++i) detour += "/./a/..";
    EXPECT_EQ(AgentCommands::resolvedPath(detour, "/home/ann"), "/tmp");
}

TEST(AgentCommandParser, RequestWireForm) {
    const Request request{"changes", {{"path", "~/a/b"}, {"limit", 7}}, true};
    // The members come out sorted by key, whatever order they were given in: limit precedes path
    // although path was listed first. Equal requests therefore give equal lines.
    EXPECT_EQ(request.encodedLine(),
              R"({"arguments":{"limit":7,"path":"~/a/b"},"command":"changes","json":true})");
    EXPECT_EQ(Request::decode(request.encodedLine()).value(), request);
    const auto extra = Request::decode(R"({"command":"status","arguments":{},"json":false,"id":3})");
    ASSERT_TRUE(extra.hasValue());
    // The unknown member "id" is ignored, so a sender may add members without being refused.
    EXPECT_EQ(extra.value(), (Request{"status", {}, false}));
    // Each of the three members is required and has to be of its own type: 0 doesn't pass for
    // false, nor an empty array for an empty object. The last two lines are a JSON array and a
    // text that is no JSON at all.
    for (const char* line :
         {R"({"arguments":{},"json":false})", R"({"command":"status","json":false})",
          R"({"command":"status","arguments":{}})", R"({"command":1,"arguments":{},"json":false})",
          R"({"command":"status","arguments":[],"json":false})",
          R"({"command":"status","arguments":{},"json":0})", R"(["status"])", "status"}) {
        EXPECT_FALSE(Request::decode(line).hasValue()) << line;
    }
}

TEST(AgentCommandParser, ArgumentKindsTheEngineMayMeet) {
    // What an agent may send instead of what the parser makes: the engine reads numbers through intValue.
    const auto request = Request::decode(
        R"({"command":"changes","json":false,"arguments":{"a":null,"b":"7","c":7.0,"d":7.5,"e":-3,)"
        R"("f":1e300,"g":18446744073709551615,"h":true}})");
    ASSERT_TRUE(request.hasValue());
    const auto& arguments = request.value().arguments;
    struct Case {
        const char* key;
        std::optional<std::int64_t> integer;
    };
    // Only a number with a whole value that fits 64 signed bits counts: 7.0 gives 7, while 7.5,
    // 1e300 and 18446744073709551615 give none. The text "7" and the boolean true are not
    // converted.
    for (const auto& [key, integer] :
         {Case{"a", {}}, Case{"b", {}}, Case{"c", 7}, Case{"d", {}}, Case{"e", -3}, Case{"f", {}},
          Case{"g", {}}, Case{"h", {}}, Case{"missing", {}}}) {
        const auto found = arguments.find(key);
        // An absent key ends up like a null one, without an integer.
        const auto value = found == arguments.end() ? std::nullopt : found->second.intValue();
        EXPECT_EQ(value, integer) << key;
    }
}
