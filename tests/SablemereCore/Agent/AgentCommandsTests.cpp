/*
 * Checks the command table, through command() and commands(), against literal copies of its names,
 * usage lines, option keys and value kinds. Two smaller tables, periods() and colorModes(), pair
 * the names typed on the command line with raw values, and the last two tests pass those raw
 * values on to the history and map code, so a change on either side shows up here. The tests share
 * no state and run in any order. Changing the table on purpose means changing the expected lists
 * here too.
 */
#include "SablemereCore/Agent/AgentCommands.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace AgentCommands = sablemere::AgentCommands;

// Both lists are gathered in table order and compared as whole vectors, so a missing, added,
// repeated or moved command fails. The second list pins which commands have needsApp set;
// "changes", for instance, must stay out of it.
TEST(AgentCommands, TableHoldsTheFifteenCommandsInOrder) {
    std::vector<std::string> names;
    std::vector<std::string> needingApp;
    for (const auto& command : AgentCommands::commands()) {
        names.push_back(command.name);
        if (command.needsApp) needingApp.push_back(command.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"status", "disks", "changes", "history", "types", "alerts",
                                               "add-alert", "remove-alert", "scan", "wait", "summary", "find",
                                               "show", "rescan", "skill"}));
    EXPECT_EQ(needingApp, (std::vector<std::string>{"scan", "wait", "summary", "find", "show", "rescan"}));
}

TEST(AgentCommands, LookupIsExact) {
    // The assertion ends the test on null, because the next line dereferences the result of the
    // same lookup.
    ASSERT_NE(AgentCommands::command("add-alert"), nullptr);
    EXPECT_EQ(AgentCommands::command("add-alert")->name, "add-alert");
    // A lookup ignores neither case nor a trailing blank, and an empty name finds nothing. "help"
    // and "version" are no entries of the table, so they give null as well.
    for (const char* name : {"Add-Alert", "ADD-ALERT", "help", "version", "", "add-alert "}) {
        EXPECT_EQ(AgentCommands::command(name), nullptr) << name;
    }
}

TEST(AgentCommands, UsageLines) {
    struct Case {
        const char* command;
        const char* usage;
    };
    // A usage line leaves out the tool's name and "--json", which the help text adds around it. A
    // required path stands bare, as in "history PATH", and an optional one in brackets, as in
    // "changes [PATH]".
    for (const auto& [command, usage] : {
             Case{"status", "status"},
             Case{"history", "history PATH"},
             Case{"changes", "changes [PATH] [--period PERIOD] [--limit N]"},
             Case{"find", "find [PATH] [--kind KIND] [--min-size SIZE] [--older-than DAYS] [--name PATTERN] "
                          "[--limit N] [--cursor CURSOR]"},
             Case{"add-alert",
                  "add-alert PATH [--fuller-than PERCENT] [--larger-than SIZE] [--share PERCENT] "
                  "[--grows-by SIZE] [--period PERIOD]"},
         }) {
        EXPECT_EQ(AgentCommands::command(command)->usage(), usage);
    }
}

TEST(AgentCommands, OptionKeysAndValueKinds) {
    using AgentCommands::ChoiceValue;
    using AgentCommands::IntegerValue;
    using AgentCommands::SizeValue;
    using AgentCommands::TextValue;
    // The key can differ from the flag: "--by" of "types" is stored as "color", and "--timeout" of
    // "wait" as "timeout_s". Code that reads parsed options has to go by the key.
    struct Case {
        const char* command;
        const char* flag;
        const char* key;
        AgentCommands::Value value;
    };
    // These choices are written out instead of being taken from periods(), so a name changed in
    // that table alone can't slip through. The order counts, since the lists are compared as they
    // stand.
    const ChoiceValue periods{
        {"yesterday", "day-before-yesterday", "week", "month", "3-months", "6-months", "year", "all"}};
    const ChoiceValue modes{{"type", "owner", "modified", "created", "caches", "hidden", "ratio"}};
    // One flag can have different limits or kinds in different commands: "--limit" ends at 50 for
    // "changes" but at 100 for "types", and "--cursor" is an integer for "types" but text for
    // "find".
    for (const auto& [command, flag, key, value] : {
             Case{"changes", "--period", "period", periods},
             Case{"changes", "--limit", "limit", IntegerValue{1, 50}},
             Case{"types", "--by", "color", modes},
             Case{"types", "--folders", "folders_per_type", IntegerValue{0, 10}},
             Case{"types", "--limit", "limit", IntegerValue{1, 100}},
             Case{"types", "--cursor", "cursor", IntegerValue{0, 1000000}},
             Case{"add-alert", "--fuller-than", "fuller_than_percent", IntegerValue{1, 99}},
             Case{"add-alert", "--larger-than", "larger_than", SizeValue{}},
             Case{"add-alert", "--share", "share_percent", IntegerValue{1, 99}},
             Case{"add-alert", "--grows-by", "grows_by", SizeValue{}},
             Case{"add-alert", "--period", "period", periods},
             Case{"wait", "--timeout", "timeout_s", IntegerValue{1, 600}},
             Case{"summary", "--limit", "limit", IntegerValue{1, 100}},
             Case{"find", "--kind", "kind", ChoiceValue{{"file", "folder", "package", "any"}}},
             Case{"find", "--min-size", "min_size", SizeValue{}},
             Case{"find", "--older-than", "older_than_days", IntegerValue{0, 100000}},
             Case{"find", "--name", "name", TextValue{}},
             Case{"find", "--limit", "limit", IntegerValue{1, 100}},
             Case{"find", "--cursor", "cursor", TextValue{}},
             Case{"show", "--color", "color", modes},
         }) {
        // The command name of a row must be in the table, as its lookup is dereferenced at once;
        // only the option is checked for null before use.
        const auto* option = AgentCommands::command(command)->option(flag);
        ASSERT_NE(option, nullptr) << command << " " << flag;
        EXPECT_EQ(option->key, key) << command << " " << flag;
        EXPECT_EQ(option->value, value) << command << " " << flag;
    }
}

// Name and raw value are joined as "3-months=threeMonths", so one vector comparison covers both
// columns and their order, and a failure prints the pairs.
TEST(AgentCommands, NameTablesMapToStoredRawValues) {
    std::vector<std::string> periods;
    for (const auto& [name, raw] : AgentCommands::periods())
        periods.push_back(std::string(name) + "=" + std::string(raw));
    EXPECT_EQ(periods,
              (std::vector<std::string>{"yesterday=yesterday", "day-before-yesterday=dayBeforeYesterday",
                                        "week=week", "month=month", "3-months=threeMonths",
                                        "6-months=sixMonths", "year=year", "all=all"}));
    std::vector<std::string> modes;
    for (const auto& [name, raw] : AgentCommands::colorModes())
        modes.push_back(std::string(name) + "=" + std::string(raw));
    EXPECT_EQ(modes, (std::vector<std::string>{"type=contentType", "owner=owner", "modified=lastModified",
                                               "created=created", "caches=caches", "hidden=hiddenFromFinder",
                                               "ratio=onDiskVsSize"}));
}

// The period names are part of these sentences, so a period added to periods() has to appear in
// both details as well.
TEST(AgentCommands, PeriodDetailsListThePeriodNames) {
    EXPECT_EQ(
        AgentCommands::command("changes")->option("--period")->detail,
        "Since when: yesterday, day-before-yesterday, week, month, 3-months, 6-months, year, all. yesterday "
        "by default. A period longer than the history starts from its first snapshot.");
    EXPECT_EQ(
        AgentCommands::command("add-alert")->option("--period")->detail,
        "With --grows-by: yesterday, day-before-yesterday, week, month, 3-months, 6-months, year, all.");
}

// The search is a plain, case-sensitive one for substrings. "Mac" doesn't match inside "macOS",
// which is why both are listed.
TEST(AgentCommands, TextsNameNoOtherPlatform) {
    for (const auto& command : AgentCommands::commands()) {
        // Covers the summary, the detail, the path's detail and the detail of each option; names
        // and usage lines aren't searched here.
        std::vector<std::string> texts{command.summary, command.detail, command.path.detail};
        for (const auto& option : command.options) texts.push_back(option.detail);
        for (const auto& text : texts) {
            for (const char* word : {"Mac", "macOS", "Finder", "open -a", "Sandbox"}) {
                EXPECT_EQ(text.find(word), std::string::npos) << command.name << ": " << text;
            }
        }
    }
    // No command gives access where file permissions refuse it: the scan's help says who can change them.
    const std::string& scan = AgentCommands::command("scan")->detail;
    // The first check demands the sentence, the second forbids a mention of "--open" in the help
    // of "scan".
    EXPECT_NE(scan.find("NO_ACCESS; only the user can change them."), std::string::npos) << scan;
    EXPECT_EQ(scan.find("--open"), std::string::npos) << scan;
}

TEST(AgentCommands, ColourModeNamesReachTheColourModes) {
    // Equal sizes are asserted first because the loop indexes both tables with one counter.
    ASSERT_EQ(AgentCommands::colorModes().size(), sablemere::kAllColorModes.size());
    for (std::size_t index = 0; index < sablemere::kAllColorModes.size(); ++index) {
        // Ties the two tables by position as well as by value: "owner" at index 1 must convert to
        // the second entry of kAllColorModes. Reordering one table alone fails.
        EXPECT_EQ(sablemere::colorMode(AgentCommands::colorModes()[index].rawValue),
                  sablemere::kAllColorModes[index])
            << AgentCommands::colorModes()[index].name;
    }
}

TEST(AgentCommands, PeriodNamesReachTheHistoryPeriods) {
    ASSERT_EQ(AgentCommands::periods().size(), sablemere::kAllHistoryPeriods.size());
    for (std::size_t index = 0; index < sablemere::kAllHistoryPeriods.size(); ++index) {
        // The raw value is what converts, not the typed name: index 4 holds "3-months", whose raw
        // value "threeMonths" must give the fifth entry of kAllHistoryPeriods.
        EXPECT_EQ(sablemere::historyPeriod(AgentCommands::periods()[index].rawValue),
                  sablemere::kAllHistoryPeriods[index])
            << AgentCommands::periods()[index].name;
    }
}
