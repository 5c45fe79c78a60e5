// The alert commands: alerts, add-alert and remove-alert against the model's space watch.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <limits>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Agent/AgentToolsFixture.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "SablemereCore/History/AlertReading.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include <nlohmann/json.hpp>

namespace ferrowind {
namespace {

using sablemere::AgentResult;
using sablemere::AlertReading;
using sablemere::Date;
using sablemere::JSONValue;
using sablemere::SpaceAlert;
using testing::AgentToolsTest;
using Condition = SpaceAlert::Condition;

// Closes an answer of add-alert or alerts, on a line of its own, while dailyScans is off and a
// rule exists. With dailyScans on, or with no rules to list, the tests expect the answer without
// it.
const std::string dailyNote =
    "The daily snapshot is off: Ferrowind checks alerts only while it is open. Suggest turning on Edit \u2192 "
    "Take a Snapshot of Disks Daily, which keeps it in the system tray.";

// Each test starts with one disk of known figures and a home folder that holds two folders and a
// regular file, so a refusal comes from the argument under test and not from a place that was
// never made.
class AgentAlertTest : public AgentToolsTest {
protected:
    AgentAlertTest() {
        // 87.46 % of "/" is used.
        machine.capacity("/", 1'000'000'000'000, 125'400'000'000);
        std::filesystem::create_directories(machine.homeFolder + "/Projects");
        std::filesystem::create_directories(machine.homeFolder + "/Capital Folder");
        // A regular file, needed for the NOT_A_FOLDER refusal: its path exists and lies on a
        // listed disk, so only its kind can be wrong.
        std::ofstream(machine.homeFolder + "/notes.txt") << "x";
    }

    SpaceWatch& watch() { return model().spaceWatch(); }

    // Fixing the pairs' second type as JSONValue lets text, numbers, true and nullptr stand in one
    // braced list, which the cases with values of the wrong kind rely on.
    static JSONValue::Object arguments(std::initializer_list<std::pair<std::string, JSONValue>> pairs) {
        return JSONValue::Object(pairs.begin(), pairs.end());
    }
};

TEST_F(AgentAlertTest, NoRulesHaveNoDailyNote) {
    // The setting shows only in the JSON here: daily_snapshot follows it, while the text is the
    // same both times and carries no daily note, as there is no rule that the note could concern.
    for (bool daily : {false, true}) {
        dailyScans = daily;
        const AgentResult answer = answerOf("alerts");
        EXPECT_FALSE(answer.isError);
        EXPECT_EQ(answer.text, "No alerts. Set one with add-alert.");
        EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"alerts", JSONValue::Array{}}, {"daily_snapshot", daily}}));
    }
}

TEST_F(AgentAlertTest, DiskRuleReadsRoundedInTextAndOneDecimalInJSON) {
    // Two limits are given on purpose. For a disk the percentage counts and larger_than is passed
    // over, so the rule stored below is diskUsed(80) and the JSON names no size limit.
    const AgentResult set = answerOf("add-alert", arguments({{"path", "/"}, {"fuller_than_percent", 80}, {"larger_than", 5}}));
    ASSERT_FALSE(set.isError) << set.text;
    ASSERT_EQ(watch().rules().size(), 1u);
    const SpaceAlert rule = watch().rules()[0];
    EXPECT_EQ(rule.condition, Condition::diskUsed(80));
    // Used space is 1,000 - 125.4 = 874.6 GB of 1,000 GB, or 87.46 %. The text rounds it to 87 and
    // the JSON below to 87.5; both are over the limit of 80, hence exceeded.
    const std::string line = "[" + rule.shortID() + "] /: more than 80 % full; now 87 % full, exceeded";
    EXPECT_EQ(set.text, "Set: " + line + "\n" + dailyNote);
    // The whole object is compared, so a member too many fails as surely as a missing or wrong
    // one.
    EXPECT_EQ(set.structured, JSONValue::fromPairs({{"id", rule.shortID()},
                                                    {"path", "/"},
                                                    {"limit", "more than 80 % full"},
                                                    {"fuller_than_percent", 80},
                                                    {"state", "exceeded"},
                                                    {"value", 87.5},
                                                    {"measured_at", "2026-05-09T06:13:20Z"}}));

    // Once daily scans are on, the listing is the rule's line alone: the same words as in the
    // answer that set it, after "- " instead of "Set: ", and no note.
    dailyScans = true;
    const AgentResult listed = answerOf("alerts");
    EXPECT_EQ(listed.text, "- " + line);
    EXPECT_EQ(member(listed, "daily_snapshot"), JSONValue(true));
}

// The running application reads its disks at the alert check's pace; the listing reads them when it answers.
TEST_F(AgentAlertTest, ADiskRuleReadsTheDiskAsItIsWhenAnswered) {
    // Called only for its effect: the tools have to exist before the capacity changes. Made after
    // the change, they could know the new figure from the start, and the test would prove nothing
    // about reading afresh.
    tools();
    // 130 GB were freed after the disk list was last read: the new rule's first reading already sees it.
    machine.capacity("/", 1'000'000'000'000, 255'400'000'000);
    const AgentResult set = answerOf("add-alert", arguments({{"path", "/"}, {"fuller_than_percent", 80}}));
    ASSERT_FALSE(set.isError) << set.text;
    const std::string id = watch().rules().at(0).shortID();
    // 1,000 - 255.4 = 744.6 GB used, or 74.46 %, given as 74.5. A figure kept from before the
    // change would read 87.5.
    EXPECT_EQ(member(set, "value"), JSONValue(74.5));
    dailyScans = true;
    // One reading on each side of the limit of 80: 55.4 GB available leaves 94.46 % used, shown as
    // 94 and exceeded; 700 GB available leaves 30 %, below. The rule stays the same throughout,
    // only the disk changes.
    for (const auto& [available, line] : {std::pair{std::int64_t{55'400'000'000}, "now 94 % full, exceeded"},
                                          std::pair{std::int64_t{700'000'000'000}, "now 30 % full, below"}}) {
        machine.capacity("/", 1'000'000'000'000, available);
        EXPECT_EQ(answerOf("alerts").text, "- [" + id + "] /: more than 80 % full; " + line);
    }
}

TEST_F(AgentAlertTest, AddAlertFailures) {
    struct Case {
        JSONValue::Object arguments;
        std::string code;
        std::string message;
    };
    // A value of the wrong kind counts as not given. A path of 7 is refused like a relative one,
    // 7.5 is no percentage for a disk, and "5", null and true together leave the last case without
    // a limit. Period names are matched by case, so "Week" is refused although "week" is known.
    const Case cases[] = {
        {arguments({{"path", "relative/place"}, {"larger_than", 5}}), "INVALID_PATH",
         "Give an absolute path, or one that starts with ~/."},
        {arguments({{"path", 7}, {"larger_than", 5}}), "INVALID_PATH", "Give an absolute path, or one that starts with ~/."},
        {arguments({{"path", "/"}, {"larger_than", 5}}), "INVALID_ARGUMENT", "A disk takes --fuller-than PERCENT."},
        {arguments({{"path", "/"}, {"fuller_than_percent", 7.5}}), "INVALID_ARGUMENT", "A disk takes --fuller-than PERCENT."},
        {arguments({{"path", "~/Projects"}, {"fuller_than_percent", 90}}), "INVALID_ARGUMENT",
         "--fuller-than is for a disk, given by its mount point; for a folder use --larger-than, --share or --grows-by."},
        {arguments({{"path", "~/notes.txt"}, {"larger_than", 5}}), "NOT_A_FOLDER",
         "Folder alerts measure folders and packages from snapshots. Give a folder, or use --fuller-than for a disk."},
        {arguments({{"path", "~/Projects"}, {"grows_by", 5}, {"period", "Week"}}), "INVALID_ARGUMENT",
         "--period takes yesterday, day-before-yesterday, week, month, 3-months, 6-months, year, all."},
        {arguments({{"path", "~/Projects"}, {"larger_than", "5"}, {"share_percent", nullptr}, {"grows_by", true}}),
         "INVALID_ARGUMENT", "add-alert needs one limit: --fuller-than, --larger-than, --share or --grows-by."},
    };
    for (const Case& c : cases) {
        // Refused before anything is measured: at once.
        const AgentResult answer = ask("add-alert", c.arguments);
        EXPECT_TRUE(answer.isError) << c.message;
        // The code stands before the message in the text, so one comparison checks both.
        EXPECT_EQ(answer.text, c.code + ": " + c.message);
    }
    // Looked at once after the loop: a rule left behind by any of the refused requests would show
    // here.
    EXPECT_TRUE(watch().rules().empty());
}

TEST_F(AgentAlertTest, PathOffEveryDiskIsRefused) {
    // /srv/data would otherwise belong to "/". The path is absolute and the limit valid, so the
    // missing disk is the one reason left to refuse it.
    machine.unmount("/");
    const AgentResult answer = ask("add-alert", arguments({{"path", "/srv/data"}, {"larger_than", 5}}));
    EXPECT_EQ(answer.text, "INVALID_PATH: /srv/data isn't on a disk Ferrowind lists.");
}

// A folder that is gone is set on the disk of the nearest folder above it, as the system's mount table,
// which asks the path itself, would otherwise refuse it.
TEST_F(AgentAlertTest, AFolderThatIsGoneCanBeWatched) {
    machine.mountTable->needsExistingPaths = true;
    const AgentResult answer = answerOf("add-alert", arguments({{"path", "~/Gone/Photos"}, {"larger_than", 5'000'000'000}}));
    ASSERT_FALSE(answer.isError) << answer.text;
    ASSERT_EQ(watch().rules().size(), 1u);
    // The nearest existing folder serves only to find the disk. The rule keeps the full path that
    // was asked for, with ~ written out, though neither Gone nor Photos exists.
    EXPECT_EQ(watch().rules()[0].path, machine.homeFolder + "/Gone/Photos");
    EXPECT_EQ(member(answer, "state"), JSONValue("unknown"));
}

TEST_F(AgentAlertTest, SameKindReplacesLimitOtherPeriodAddsRule) {
    answerOf("add-alert", arguments({{"path", "~/Projects"}, {"larger_than", 1'000'000'000}}));
    // Copied before the second request, so that the comparison below is with the identifier from
    // before the limit changed.
    const std::string id = watch().rules().at(0).id;
    // The trailing slash is deliberate: ~/Projects/ and ~/Projects have to count as one place, or
    // this request would add a second rule.
    const AgentResult again = answerOf("add-alert", arguments({{"path", "~/Projects/"}, {"larger_than", 2'000'000'000}}));
    ASSERT_EQ(watch().rules().size(), 1u);
    // A new limit of the same kind changes the rule in place. Its identifier stays, so an ID that
    // a user or agent noted earlier goes on working.
    EXPECT_EQ(watch().rules()[0].id, id);
    EXPECT_EQ(watch().rules()[0].condition, Condition::size(2'000'000'000));
    EXPECT_EQ(member(again, "limit"), JSONValue("larger than 2.00 GB"));
    // Not measured yet: no value, and the reason instead of a state.
    EXPECT_EQ(again.text, "Set: [" + watch().rules()[0].shortID() +
                              "] ~/Projects: larger than 2.00 GB; not measured yet: the next snapshot of its disk "
                              "measures it\n" + dailyNote);
    EXPECT_EQ(member(again, "state"), JSONValue("unknown"));
    EXPECT_TRUE(member(again, "value").isNull());

    // For growth the period is part of what makes a rule the same: equal bytes over week and over
    // month give two rules, and neither touches the size rule of this folder.
    answerOf("add-alert", arguments({{"path", "~/Projects"}, {"grows_by", 5'000'000}, {"period", "week"}}));
    answerOf("add-alert", arguments({{"path", "~/Projects"}, {"grows_by", 5'000'000}, {"period", "month"}}));
    // Share comes before growth when both are given.
    answerOf("add-alert", arguments({{"path", "~/Capital Folder"}, {"grows_by", 5'000'000}, {"share_percent", 10}}));
    // One size rule, set twice, two growth rules and one share rule make four. New rules go to the
    // end, so the size rule keeps index 0 and the others follow in the order they were set.
    ASSERT_EQ(watch().rules().size(), 4u);
    EXPECT_EQ(watch().rules()[1].condition, Condition::growth(5'000'000, sablemere::HistoryPeriod::week));
    EXPECT_EQ(watch().rules()[2].condition, Condition::growth(5'000'000, sablemere::HistoryPeriod::month));
    EXPECT_EQ(watch().rules()[3].condition, Condition::share(10));

    const AgentResult listed = answerOf("alerts");
    ASSERT_NE(member(listed, "alerts").arrayValue(), nullptr);
    EXPECT_EQ(member(listed, "alerts").arrayValue()->size(), 4u);
    // A rule not measured yet has neither value nor measured_at in its object, only the state
    // "unknown". The path is written out in full here, while the text shortens the home folder to
    // ~.
    EXPECT_EQ((*member(listed, "alerts").arrayValue())[1],
              JSONValue::fromPairs({{"id", watch().rules()[1].shortID()},
                                    {"path", machine.homeFolder + "/Projects"},
                                    {"limit", "grows by more than 5.00 MB over week"},
                                    {"grows_by_bytes", 5'000'000},
                                    {"period", "week"},
                                    {"state", "unknown"}}));
    // The note comes once, after the last rule, and not after each of them.
    EXPECT_TRUE(listed.text.ends_with("\n" + dailyNote));
}

TEST_F(AgentAlertTest, RemoveByIdInAnyCaseOrByPlace) {
    answerOf("add-alert", arguments({{"path", "~/Projects"}, {"larger_than", 1'000'000'000}}));
    answerOf("add-alert", arguments({{"path", "~/Projects"}, {"share_percent", 20}}));
    answerOf("add-alert", arguments({{"path", "~/Capital Folder"}, {"larger_than", 1'000'000'000}}));
    answerOf("add-alert", arguments({{"path", "/"}, {"fuller_than_percent", 95}}));
    ASSERT_EQ(watch().rules().size(), 4u);
    // Kept as a copy, because the removal takes the rule out of the watch's list and its short ID
    // is still needed for the expected answer.
    const SpaceAlert disk = watch().rules()[3];

    // The full identifier in upper case.
    AgentResult removed = ask("remove-alert", arguments({{"path", disk.id}}));
    EXPECT_EQ(removed.text, "Removed: / more than 95 % full.");
    // The request gave the full identifier; the answer names the rule by its short one.
    EXPECT_EQ(removed.structured, JSONValue::fromPairs({{"removed", JSONValue::Array{JSONValue(disk.shortID())}}}));

    // A folder whose name has capitals, given as a path: matched by place, not lower-cased.
    removed = ask("remove-alert", arguments({{"path", "~/Capital Folder"}}));
    EXPECT_EQ(removed.text, "Removed: ~/Capital Folder larger than 1.00 GB.");

    // Every rule of the place, in stored order.
    const auto projects = watch().rules();
    removed = ask("remove-alert", arguments({{"path", "~/Projects/"}}));
    EXPECT_EQ(removed.text, "Removed: ~/Projects larger than 1.00 GB; ~/Projects more than 20 % of the disk.");
    EXPECT_EQ(removed.structured, JSONValue::fromPairs({{"removed", JSONValue::Array{JSONValue(projects[0].shortID()),
                                                                                    JSONValue(projects[1].shortID())}}}));
    // Four rules were set, and the three removals took one, one and two of them.
    EXPECT_TRUE(watch().rules().empty());
}

TEST_F(AgentAlertTest, RemoveFailuresChangeNothing) {
    // This rule is what the requests below could hit by mistake. With an empty list, NOT_FOUND
    // would say nothing about how the matching is done.
    answerOf("add-alert", arguments({{"path", "~/Projects"}, {"larger_than", 1'000'000'000}}));
    struct Case {
        JSONValue::Object arguments;
        std::string text;
    };
    // Two kinds of refusal: without a text to look for, the argument is invalid, and the number
    // 12345678 is not read as an identifier though it has eight digits. A text that matches
    // nothing, such as "deadbeef" or a folder without alerts, is NOT_FOUND.
    const Case cases[] = {
        {{}, "INVALID_ARGUMENT: Give the alert's ID, or a folder or disk."},
        {arguments({{"path", 12345678}}), "INVALID_ARGUMENT: Give the alert's ID, or a folder or disk."},
        {arguments({{"path", nullptr}}), "INVALID_ARGUMENT: Give the alert's ID, or a folder or disk."},
        {arguments({{"path", "deadbeef"}}), "NOT_FOUND: No alert has that ID or place. Run alerts for the list."},
        {arguments({{"path", "~/Capital Folder"}}), "NOT_FOUND: No alert has that ID or place. Run alerts for the list."},
        // The lower-cased text is matched against identifiers only; as a path it keeps its case.
        {arguments({{"path", "~/PROJECTS"}}), "NOT_FOUND: No alert has that ID or place. Run alerts for the list."},
    };
    for (const Case& c : cases) EXPECT_EQ(ask("remove-alert", c.arguments).text, c.text);
    EXPECT_EQ(watch().rules().size(), 1u);
}

TEST_F(AgentAlertTest, AChangeTheStoreCannotTakeIsAnErrorAndChangesNothing) {
    namespace fs = std::filesystem;
    const fs::path file = suite->file();
    const fs::path folder = file.parent_path();
    const fs::path lock = file.string() + ".lock";
    // Has to lie outside the settings folder, since one case moves that whole folder here, and a
    // folder can't be moved into itself.
    const fs::path aside = root.path() / "aside";
    // Each kind stops root too; each breaks the store and gives back what mends it.
    struct Case {
        const char* what;
        // Breaks the store when called and returns the function that mends it, so each way of
        // breaking carries its own repair. `failure` is the reason expected between the brackets
        // of the answer.
        std::function<std::function<void()>()> breakStore;
        std::string failure;
    };
    // The lambdas hold the paths by reference, which works because file, folder, lock and aside
    // live until the test ends, longer than the cases and the mending functions.
    const std::vector<Case> cases{
        {"a folder in the file's place",
         [&] {
             fs::rename(file, aside);
             // Makes the folder and another inside it. As it isn't empty, a plain remove can't
             // clear it, which is why the mending below uses remove_all before it moves the file
             // back.
             fs::create_directories(file / "inside");
             return std::function<void()>([&] { fs::remove_all(file), fs::rename(aside, file); });
         },
         "Is a directory"},
        {"a FIFO in the file's place",
         [&] {
             fs::rename(file, aside);
             // Opening a FIFO to read normally waits for a writer, so the store has to notice the
             // kind of file instead of hanging. EXPECT is used because a fatal assertion needs a
             // function that returns void, and this lambda returns the mending function.
             EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
             return std::function<void()>([&] { fs::remove(file), fs::rename(aside, file); });
         },
         "not a regular file"},
        {"a file in the folder's place",
         [&] {
             // The settings file moves away with its folder, and every path below the plain file
             // put in its place fails. Mending removes that file first, as a folder can't be
             // renamed onto a file.
             fs::rename(folder, aside);
             std::ofstream(folder) << "{}";
             return std::function<void()>([&] { fs::remove(folder), fs::rename(aside, folder); });
         },
         "Not a directory"},
        {"a folder in the lock file's place",
         [&] {
             // Removing a lock file that isn't there is no error. The mending puts none back, and
             // the add after the loop shows that the store manages without it.
             fs::remove(lock);
             fs::create_directories(lock / "inside");
             return std::function<void()>([&] { fs::remove_all(lock); });
         },
         "Is a directory"},
    };
    const AgentResult set = answerOf("add-alert", arguments({{"path", "~/Projects"}, {"larger_than", 1'000'000'000}}));
    ASSERT_FALSE(set.isError) << set.text;
    // The state before any damage, taken twice: `stored` is what the session lists, `onDisk` below
    // is what the settings file holds. Every case has to leave both as they were.
    const std::vector<SpaceAlert> stored = watch().rules();
    // Opens the settings file anew at each call, so it sees what was written and not what the
    // session remembers. With exceptions off, text that doesn't parse gives a discarded value,
    // which fails the comparison instead of ending the test.
    const auto storedOnDisk = [&] {
        const auto data = UserDefaults(file).data(SpaceWatch::rulesKey).value_or(UserDefaults::Data{});
        return nlohmann::json::parse(std::string(data.begin(), data.end()), nullptr, false);
    };
    const auto onDisk = storedOnDisk();
    ASSERT_EQ(onDisk.size(), 1u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Until mend() runs, only EXPECT checks are used. They go on after a failure, so a failed
        // case still repairs the store before the next one breaks it in another way.
        const auto mend = c.breakStore();
        // One text for an added rule, a changed limit and a removal alike: it names the file,
        // gives the reason and says that nothing was changed.
        const std::string answerText = "ERROR: Ferrowind couldn't save the alerts to " + file.string() + " (" +
                                       c.failure + "), so they were not changed. Ask the user to fix the file, then "
                                       "try again.";
        const AgentResult added =
            ask("add-alert", arguments({{"path", "~/Capital Folder"}, {"larger_than", 2'000'000'000}}));
        EXPECT_TRUE(added.isError);
        EXPECT_EQ(added.errorCode(), "ERROR");
        EXPECT_EQ(added.text, answerText);
        EXPECT_EQ(added.exitStatus(), 1);
        // A changed limit of a rule that exists, and a removal, fail the same way.
        const AgentResult changed = ask("add-alert", arguments({{"path", "~/Projects"}, {"larger_than", 5'000'000'000}}));
        EXPECT_EQ(changed.text, answerText);
        const AgentResult removed = ask("remove-alert", arguments({{"path", "~/Projects"}}));
        EXPECT_EQ(removed.text, answerText);
        EXPECT_EQ(member(removed, "error"), JSONValue("ERROR"));
        // Nothing changed in the session either: what is listed is what the next start reads.
        EXPECT_EQ(watch().rules(), stored);
        EXPECT_EQ(answerOf("alerts").text.find("Capital"), std::string::npos);
        mend();
        // Read only after mending, when the real file is back in its place: the refused changes
        // must not have reached it late or in part.
        EXPECT_EQ(storedOnDisk(), onDisk);
    }
    // Mended, the store takes changes again.
    EXPECT_FALSE(answerOf("add-alert", arguments({{"path", "~/Capital Folder"}, {"larger_than", 2'000'000'000}})).isError);
    // The rule from the start and the one just added, both in the file and not only in the
    // session.
    EXPECT_EQ(storedOnDisk().size(), 2u);
}

TEST_F(AgentAlertTest, SharedShortPrefixRemovesBoth) {
    // Rules written by hand so that two identifiers share their first eight digits.
    const std::string folder = machine.homeFolder + "/Projects";
    // A short ID is the first eight digits in lower case, so the first two rules are both
    // abcdef01. The third differs and has to survive the removal.
    std::vector<SpaceAlert> rules{
        {"ABCDEF01-0000-4000-8000-000000000001", folder, Condition::size(1'000'000)},
        {"ABCDEF01-0000-4000-8000-000000000002", folder, Condition::share(5)},
        {"12345678-0000-4000-8000-000000000003", folder, Condition::growth(1, sablemere::HistoryPeriod::week)},
    };
    const std::string stored = SpaceAlert::json(rules).dump();
    // Stored before the test first asks for the watch, so that the rules have to come from the
    // settings. The ASSERT below ends the test at once if they didn't.
    suite->set(SpaceWatch::rulesKey, UserDefaults::Data(stored.begin(), stored.end()));
    ASSERT_EQ(watch().rules().size(), 3u) << "the stored rules were not read";
    const AgentResult removed = ask("remove-alert", arguments({{"path", "ABCDEF01"}}));
    // One entry for each rule removed, so the same short ID stands there twice.
    EXPECT_EQ(removed.structured, JSONValue::fromPairs({{"removed", JSONValue::Array{"abcdef01", "abcdef01"}}}));
    ASSERT_EQ(watch().rules().size(), 1u);
    EXPECT_EQ(watch().rules()[0].shortID(), "12345678");
}

// Works on readings made by hand, without a snapshot or a measurement, so that states and
// roundings which are hard to bring about can each be put into words and JSON.
TEST_F(AgentAlertTest, ReadingLines) {
    const std::string folder = machine.homeFolder + "/Projects";
    const SpaceAlert size{"AAAAAAAA-0000-4000-8000-000000000001", folder, Condition::size(1'000'000'000)};
    const SpaceAlert disk{"BBBBBBBB-0000-4000-8000-000000000001", "/", Condition::diskUsed(90)};
    const SpaceAlert share{"CCCCCCCC-0000-4000-8000-000000000001", folder, Condition::share(10)};
    const SpaceAlert growth{"DDDDDDDD-0000-4000-8000-000000000001", folder,
                            Condition::growth(1'000'000, sablemere::HistoryPeriod::month)};
    const Date measured{800000000 - 3600};
    const Date since{800000000 - 30 * 86400.0};
    // As a double, the largest 64-bit integer rounds up to 2^63, one more than the type can hold.
    // Casting it straight back would overflow, so the expected value is the integer limit itself.
    const double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    using State = AlertReading::State;
    struct Case {
        SpaceAlert rule;
        AlertReading reading;
        std::string line;
        JSONValue value;
    };
    const std::string measuredText = tools().dateText(measured);
    // Sizes in the JSON lose their fraction: -2,500,000.9 becomes -2,500,000 and 0.4 becomes 0,
    // which the text calls no change. Shares keep one decimal, 12.34 as 12.3. An unknown state
    // that has a value is called uncertain with a reason, and the last field of the reading
    // chooses which. A disk's line names no snapshot, even with a date given.
    const Case cases[] = {
        {size, {State::unknown, 1'500'000'000.0, measured, std::nullopt},
         "[aaaaaaaa] ~/Projects: larger than 1.00 GB; now 1.50 GB (snapshot of " + measuredText +
             "), uncertain: one of the scans didn't read it fully",
         JSONValue(1'500'000'000)},
        {disk, {State::below, 87.46, measured, std::nullopt}, "[bbbbbbbb] /: more than 90 % full; now 87 % full, below",
         JSONValue(87.5)},
        {share, {State::exceeded, 12.34, std::nullopt, std::nullopt},
         "[cccccccc] ~/Projects: more than 10 % of the disk; now 12.3 % of the disk, exceeded", JSONValue(12.3)},
        {growth, {State::below, -2'500'000.9, measured, since},
         "[dddddddd] ~/Projects: grows by more than 1.00 MB over month; now \u22122.50 MB since " + tools().dateText(since) +
             " (snapshot of " + measuredText + "), below",
         JSONValue(-2'500'000)},
        {growth, {State::below, 0.4, std::nullopt, std::nullopt},
         "[dddddddd] ~/Projects: grows by more than 1.00 MB over month; now no change, below", JSONValue(0)},
        {growth, {State::unknown, 250'000'000.0, measured, since, true},
         "[dddddddd] ~/Projects: grows by more than 1.00 MB over month; now +250 MB since " + tools().dateText(since) +
             " (snapshot of " + measuredText +
             "), uncertain: the earlier snapshot left out the space that folders themselves take, which this growth "
             "counts",
         JSONValue(250'000'000)},
        // A size held at the 64-bit limit stays there rather than overflowing.
        {size, {State::exceeded, limit, std::nullopt, std::nullopt},
         "[aaaaaaaa] ~/Projects: larger than 1.00 GB; now 9.22 EB, exceeded", JSONValue(std::numeric_limits<std::int64_t>::max())},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tools().alertLine(c.rule, c.reading), c.line);
        const JSONValue json = AgentTools::alertJSON(c.rule, c.reading);
        EXPECT_EQ(*json.member("value"), c.value) << c.line;
        // Optional members are left out, not set to null: each date stands in the JSON exactly
        // when the reading has it, and the folder blocks mark only when it is true.
        EXPECT_EQ(json.member("measured_at") != nullptr, c.reading.measuredAt.has_value()) << c.line;
        EXPECT_EQ(json.member("since") != nullptr, c.reading.since.has_value()) << c.line;
        EXPECT_EQ(json.member("folder_blocks_in_one_snapshot_only") != nullptr, c.reading.leavesOutFolderBlocks)
            << c.line;
    }
}

}  // namespace
}  // namespace ferrowind
