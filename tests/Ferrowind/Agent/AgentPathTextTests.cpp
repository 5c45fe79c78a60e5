// The text of a path argument names the place it says: a name that ends in a blank or a line break is
// told from its trimmed sibling by every command, and a path that is not UTF-8 reaches its folder from the
// command line, which hands over bytes, while a request that holds such bytes raw is refused.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Agent/AgentToolsFixture.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "Ferrowind/Agent/CommandLineMode.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "SablemereCore/Agent/AgentCommandParser.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {
namespace {

using sablemere::AgentResult;
using sablemere::JSONValue;
using Words = std::vector<std::string>;

class AgentPathTextTest : public testing::AgentToolsTest {
protected:
    /// A rescan asked for is only noted: the tree on screen stays for the commands after it.
    AgentTools::Opening opening() override {
        AgentTools::Opening made = AgentTools::Opening::throughModel();
        made.openDisk = [this](AppModel&, DiskAccess, std::optional<std::string> folder, bool) {
            openedFolders.push_back(folder.value_or("/"));
        };
        return made;
    }

    std::string place(std::string_view name) const { return machine.homeFolder + "/t/" + std::string(name); }

    /// `changes` of the path given answers about the place meant, and remove-alert takes off the rules of
    /// that place (the one added before and its size rule), none of its siblings'; the size rule is put back.
    void expectChangesAndRemoveAlertReach(const std::string& given, const std::string& meantPath) {
        const JSONValue meant(meantPath);
        const AgentResult changes = answerOf("changes", {{"path", given}, {"period", "all"}});
        const JSONValue::Array* places = member(changes, "places").arrayValue();
        ASSERT_TRUE(places != nullptr && !places->empty()) << changes.text;
        EXPECT_EQ(*places->front().member("path"), meant) << changes.text;
        EXPECT_EQ(model().spaceWatch().rules(meantPath).size(), 2u) << "the rule added and the size rule";
        const std::size_t before = model().spaceWatch().rules().size();
        const AgentResult removed = ask("remove-alert", {{"path", given}});
        EXPECT_FALSE(removed.isError) << removed.text;
        EXPECT_TRUE(model().spaceWatch().rules(meantPath).empty());
        EXPECT_EQ(model().spaceWatch().rules().size(), before - 2) << removed.text;
        ASSERT_TRUE(model().spaceWatch().setRule(meantPath, sablemere::SpaceAlert::Condition::size(1'000'000)));
    }

    /// ~/t holding folders whose names differ only by a blank or a line break at an end, each with a file
    /// of its own size, scanned; the history holds two snapshots of the disk in which they grew.
    void scanSiblings(const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::filesystem::create_directories(place(names[i]));
            std::ofstream(place(names[i]) + "/data.bin") << std::string(10000 * (i + 1), 'x');
        }
        using sablemere::analysisfixture::Item;
        const std::string home = machine.homeFolder.substr(1);
        for (const std::int64_t days : {1, 0}) {
            std::vector<Item> items{{"", 900'000'000'000}};
            for (std::size_t slash = home.find('/'); slash != std::string::npos; slash = home.find('/', slash + 1)) {
                items.push_back({home.substr(0, slash), 800'000'000});
            }
            items.push_back({home, 800'000'000});
            items.push_back({home + "/t", 700'000'000});
            for (std::size_t i = 0; i < names.size(); ++i) {
                items.push_back({home + "/t/" + names[i], static_cast<std::int64_t>(20'000'000 * (i + 1) * (2 - days))});
            }
            sablemere::analysisfixture::Options options;
            options.threshold = 10'000'000;
            options.rootPath = "/";
            options.date = sablemere::Date{storeNow.secondsSinceReferenceDate - static_cast<double>(days) * 86400};
            options.colors = true;
            options.volume = sablemere::VolumeCapacity{500'000'000'000, 100'000'000'000};
            ASSERT_TRUE(store()->save(sablemere::analysisfixture::snapshot(items, options), {"ROOT", ""}, std::nullopt,
                                      std::nullopt));
        }
        model().makeScanner = AppEnvironment::defaultScanner();
        model().setSource(folderSource(machine.homeFolder + "/t"));
        model().startScan();
        ASSERT_TRUE(waitForScanToEnd());
        ASSERT_NE(model().tree(), nullptr);
    }

    /// The command line on `words`, as the running application or as the command line's own process
    /// answers it; `inProcess` counts the answers made without the application.
    std::pair<int, std::string> run(const Words& words, bool running) {
        std::ostringstream out, err;
        std::vector<std::unique_ptr<sablemere::LineConnection>> farEnds;
        CommandLineMode::Environment environment;
        environment.connect = [&]() -> std::unique_ptr<sablemere::LineConnection> {
            ++connections;
            const auto invocation = sablemere::AgentCommands::parse(words);
            const auto* asked = std::get_if<sablemere::AgentCommands::RunInvocation>(&invocation);
            int ends[2];
            if (!running || asked == nullptr || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
                return nullptr;
            }
            // The request as the application reads it off the socket.
            const auto request = sablemere::AgentCommands::Request::decode(asked->request.encodedLine());
            if (!request) return nullptr;
            farEnds.push_back(std::make_unique<sablemere::LineConnection>(ends[1]));
            farEnds.back()->writeLine(answerOf(request.value().command, request.value().arguments).encodedLine());
            return std::make_unique<sablemere::LineConnection>(ends[0]);
        };
        environment.isApplicationRunning = [running] { return running; };
        environment.launchApplication = [] { return false; };
        environment.sleep = [](std::chrono::milliseconds) {};
        environment.attempts = 1;
        environment.answerInProcess = [this](const sablemere::AgentCommands::Request& request) {
            ++inProcess;
            AppModel own(*suite, this->environment());
            return CommandLineMode::answerOnModel(request, own, store(), toolsEnvironment());
        };
        const int status = CommandLineMode::run(words, "ferrowind", out, err, environment);
        return {status, out.str() + err.str()};
    }

    std::vector<std::string> openedFolders;
    int connections = 0;
    int inProcess = 0;
};

TEST_F(AgentPathTextTest, ANameEndingInABlankOrALineBreakIsToldFromItsTrimmedSibling) {
    scanSiblings({"trail", "trail\n", "trail ", "tab\t", "only"});
    // A rule of each place, to be told apart by remove-alert.
    for (const std::string name : {"trail", "trail\n", "trail ", "tab\t", "only"}) {
        ASSERT_TRUE(model().spaceWatch().setRule(place(name), sablemere::SpaceAlert::Condition::size(1'000'000)));
    }
    struct Case {
        std::string given;
        std::string meant;
    };
    const Case cases[] = {
        {"~/t/trail\n", place("trail\n")},
        {"~/t/trail ", place("trail ")},
        {"~/t/trail", place("trail")},
        {place("tab\t"), place("tab\t")},
        // Named as given, these name nothing: a pasted path's blanks go.
        {"~/t/trail \n", place("trail")},
        {"~/t/only\r\n", place("only")},
        {" ~/t/trail\n", place("trail")},
        {"\t" + place("trail ") + "\n", place("trail")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(JSONValue(c.given).encodedText(false));
        const JSONValue meant(c.meant);
        for (const std::string command : {"summary", "find", "types", "show", "history", "add-alert", "scan"}) {
            JSONValue::Object arguments{{"path", c.given}};
            if (command == "add-alert") arguments.emplace("grows_by", 5'000'000);
            const AgentResult answer = answerOf(command, arguments);
            EXPECT_FALSE(answer.isError) << command << ": " << answer.text;
            EXPECT_EQ(member(answer, "path"), meant) << command << ": " << answer.text;
        }
        expectChangesAndRemoveAlertReach(c.given, c.meant);
    }
}

// Linux compares names by their bytes: "é" precomposed and "e" with a combining accent are two folders, each
// with its own size, history, changes and rules in every command. A path typed with a name that no folder has
// byte for byte finds the one folder that differs from it only in normalisation.
TEST_F(AgentPathTextTest, NamesThatDifferOnlyInNormalisationAreTwoPlacesInEveryCommand) {
    const std::string composed = "caf\u00e9", decomposed = "cafe\u0301", lone = "nai\u0308ve";
    scanSiblings({composed, decomposed, lone});
    for (const std::string& name : {composed, decomposed, lone}) {
        ASSERT_TRUE(model().spaceWatch().setRule(place(name), sablemere::SpaceAlert::Condition::size(1'000'000)));
    }
    struct Case {
        std::string given;
        std::string meant;
    };
    const Case cases[] = {
        {"~/t/" + composed, place(composed)},
        {"~/t/" + decomposed, place(decomposed)},
        {place(lone), place(lone)},
        {"~/t/na\u00efve", place(lone)},
    };
    std::map<std::string, std::string> histories;
    for (const Case& c : cases) {
        SCOPED_TRACE(JSONValue(c.given).encodedText(false));
        const JSONValue meant(c.meant);
        for (const std::string command : {"summary", "find", "types", "show", "history", "add-alert", "scan"}) {
            JSONValue::Object arguments{{"path", c.given}};
            if (command == "add-alert") arguments.emplace("grows_by", 5'000'000);
            const AgentResult answer = answerOf(command, arguments);
            EXPECT_FALSE(answer.isError) << command << ": " << answer.text;
            EXPECT_EQ(member(answer, "path"), meant) << command << ": " << answer.text;
            if (command == "history") histories[c.given] = answer.structured ? answer.structured->encodedText(false) : "";
        }
        expectChangesAndRemoveAlertReach(c.given, c.meant);
    }
    // Each twin's history is its own (20 → 40 MB and 40 → 80 MB), and the typed name's is the lone folder's.
    EXPECT_NE(histories["~/t/" + composed], histories["~/t/" + decomposed]);
    EXPECT_EQ(histories["~/t/na\u00efve"], histories[place(lone)]);
    // The changes of the folder that holds them list both twins, each with its own growth.
    const AgentResult changes = answerOf("changes", {{"path", "~/t"}, {"period", "all"}, {"limit", 50}});
    ASSERT_FALSE(changes.isError) << changes.text;
    EXPECT_NE(changes.text.find("- ~/t/" + composed + ": +20.0 MB\n"), std::string::npos) << changes.text;
    EXPECT_NE(changes.text.find("- ~/t/" + decomposed + ": +40.0 MB\n"), std::string::npos) << changes.text;
}

// A place that is gone from the disk is still named as given while the tree on screen or a rule holds it.
TEST_F(AgentPathTextTest, APlaceGoneFromTheDiskIsNamedAsTheResultOrTheRuleNamesIt) {
    scanSiblings({"trail", "gone\n"});
    ASSERT_TRUE(model().spaceWatch().setRule(place("gone\n"), sablemere::SpaceAlert::Condition::size(1'000'000)));
    std::filesystem::remove_all(place("gone\n"));
    const AgentResult summary = answerOf("summary", {{"path", "~/t/gone\n"}});
    EXPECT_EQ(member(summary, "path"), JSONValue(place("gone\n"))) << summary.text;
    const AgentResult removed = ask("remove-alert", {{"path", "~/t/gone\n"}});
    EXPECT_FALSE(removed.isError) << removed.text;
    EXPECT_TRUE(model().spaceWatch().rules().empty());
}

TEST_F(AgentPathTextTest, TheCommandLineTakesAPathAsBytesWhileARequestMustBeUTF8) {
    const std::string odd = machine.homeFolder + "/plant/d\xff\xfeX";
    std::filesystem::create_directories(odd);
    std::filesystem::create_directories(machine.homeFolder + "/plant/d\xef\xbf\xbd\xef\xbf\xbdX");
    // A byte that isn't UTF-8 reaches its own folder, not the one named with U+FFFD in its place.
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "not running");
        const auto [status, printed] = run({"add-alert", odd, "--larger-than", "10M"}, running);
        EXPECT_EQ(status, 0) << printed;
        if (!running) continue;
        const auto rules = model().spaceWatch().rules();
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(sablemere::diskBytes(rules.front().path), odd);
    }
    // A request, which is JSON, holds such bytes in their stored form; raw bytes are refused, with a text
    // that says how to write them.
    const AgentResult refused = AgentResult::failure(
        "INVALID_PATH",
        "The path isn't valid UTF-8. In a request, give a path as the JSON answers write it; the command line "
        "takes any path as it is.");
    for (const std::string command : {"add-alert", "scan", "summary", "show", "types", "remove-alert"}) {
        EXPECT_EQ(answerOf(command, {{"path", odd}, {"larger_than", 10'000'000}}), refused) << command;
    }
    EXPECT_TRUE(openedFolders.empty());
    EXPECT_EQ(model().source(), nullptr);
}

/// The answer's text on one line, as it reads before it is wrapped for a terminal.
std::string unwrapped(std::string text) {
    for (std::size_t at = text.find("\n    "); at != std::string::npos; at = text.find("\n    ", at)) {
        text.replace(at, 5, " ");
    }
    return text;
}

// A path that names no place (empty, relative, ~user) is refused by every command that takes a place,
// whether a result is on screen, the application answers, or the command line answers without it; nothing
// is started, asked or answered elsewhere for it.
TEST_F(AgentPathTextTest, APathThatNamesNoPlaceIsRefusedByEveryCommand) {
    scanSiblings({"only"});
    const AgentResult refused = AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/.");
    const std::vector<Words> table{
        {"show", ""},          {"show", "."},         {"show", "fresh"},          {"summary", ""},
        {"summary", "."},      {"summary", "t/only"}, {"find", "fresh"},          {"find", " "},
        {"types", "."},        {"changes", "only"},   {"history", ""},            {"scan", "fresh"},
        {"summary", "~ann/t"}, {"add-alert", "fresh", "--larger-than", "10M"},
    };
    for (const Words& words : table) {
        SCOPED_TRACE(words[0] + " '" + words[1] + "'");
        const auto invocation = sablemere::AgentCommands::parse(words);
        const auto* asked = std::get_if<sablemere::AgentCommands::RunInvocation>(&invocation);
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(answerOf(asked->request.command, asked->request.arguments), refused);
        for (const bool running : {true, false}) {
            const auto [status, printed] = run(words, running);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(printed, refused.text + "\n");
        }
    }
    EXPECT_EQ(connections, 0) << "refused before the application is asked or started";
    EXPECT_EQ(inProcess, 0);
    EXPECT_TRUE(openedFolders.empty());
    EXPECT_TRUE(model().spaceWatch().rules().empty());
    // Without a path, the folder on screen still answers.
    EXPECT_EQ(member(answerOf("summary"), "path"), JSONValue(machine.homeFolder + "/t"));
}

// A path that goes on past a file with "/", "." or ".." names nothing (the system refuses it), though the
// resolution alone would drop them and land on the file or beside it.
TEST_F(AgentPathTextTest, APathGoingOnPastAFileIsRefusedAsNotAFolder) {
    std::filesystem::create_directories(place("only"));
    std::ofstream(place("big.bin")) << std::string(5000, 'x');
    scanSiblings({"only"});
    for (const std::string given : {"~/t/big.bin/.", "~/t/big.bin/", "~/t/big.bin/..", "~/t/big.bin/../only"}) {
        const AgentResult refused = AgentResult::failure(
            "NOT_A_FOLDER", "~/t/big.bin isn't a folder, so " + given + " names nothing: give ~/t/big.bin itself, "
                            "without what follows it.");
        for (const std::string command : {"summary", "find", "show", "types", "changes", "history", "scan"}) {
            EXPECT_EQ(answerOf(command, {{"path", given}}), refused) << command << " " << given;
        }
        EXPECT_EQ(answerOf("add-alert", {{"path", given}, {"larger_than", 10'000'000}}), refused) << given;
    }
    // The command line refuses it before it would start the application, whose home folder it does not know.
    const std::string file = place("big.bin");
    const auto [status, printed] = run({"summary", file + "/."}, false);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, "NOT_A_FOLDER: " + file + " isn't a folder, so " + file + "/. names nothing: give " + file +
                           " itself, without what follows it.\n");
    EXPECT_EQ(connections, 0);
    // The file itself, and a folder followed by the same, are what they name.
    EXPECT_EQ(member(answerOf("summary", {{"path", "~/t/big.bin"}}), "path"), JSONValue(place("big.bin")));
    EXPECT_EQ(member(answerOf("summary", {{"path", "~/t/only/."}}), "path"), JSONValue(place("only")));
    EXPECT_EQ(member(answerOf("find", {{"path", "~/t/only/../only/"}}), "path"), JSONValue(place("only")));
    EXPECT_TRUE(model().spaceWatch().rules().empty());
}

// A symbolic link is answered as the link it is: where it points, and what its own entry takes; it is never
// followed, nor taken for an empty folder.
TEST_F(AgentPathTextTest, ASymbolicLinkIsAnsweredAsTheLinkItIs) {
    std::filesystem::create_directories(place("only"));
    std::ofstream(place("only") + "/data.bin") << std::string(100000, 'x');
    std::filesystem::create_directory_symlink("only", place("link"));
    std::filesystem::create_symlink(place("nowhere"), place("dangling"));
    scanSiblings({"only"});
    for (const std::string command : {"summary", "find"}) {
        SCOPED_TRACE(command);
        const AgentResult link = answerOf(command, {{"path", "~/t/link"}});
        ASSERT_FALSE(link.isError) << link.text;
        const std::string text = unwrapped(link.text);
        EXPECT_TRUE(text.starts_with("~/t/link: a symbolic link to only (~/t/only); the link itself takes ")) << text;
        EXPECT_TRUE(text.ends_with(" on disk. Ferrowind doesn't follow links: run " + command +
                                   " with ~/t/only for what is there."))
            << text;
        EXPECT_EQ(member(link, "kind"), JSONValue("symlink"));
        EXPECT_EQ(member(link, "link_target"), JSONValue("only"));
        EXPECT_EQ(member(link, "target_path"), JSONValue(place("only")));
        EXPECT_EQ(member(link, "target_kind"), JSONValue("folder"));

        const AgentResult dangling = answerOf(command, {{"path", "~/t/dangling"}});
        ASSERT_FALSE(dangling.isError) << dangling.text;
        EXPECT_TRUE(unwrapped(dangling.text).starts_with("~/t/dangling: a symbolic link to " + place("nowhere") + " (~/t/nowhere); "))
            << dangling.text;
        EXPECT_TRUE(unwrapped(dangling.text).ends_with(" on disk. Nothing is where it points.")) << dangling.text;
        EXPECT_EQ(member(dangling, "target_kind"), JSONValue(nullptr));
    }
    EXPECT_EQ(unwrapped(answerOf("show", {{"path", "~/t/link"}}).text), "Ferrowind shows ~/t/link, a symbolic link to only.");
    EXPECT_EQ(answerOf("history", {{"path", "~/t/link"}}),
              AgentResult::failure("NOT_A_FOLDER", "~/t/link is a symbolic link to only: history is kept for folders, "
                                                   "and Ferrowind doesn't follow links. Ask about the folder it points to."));
}

// A place no snapshot keeps has no history, which changes says as history does, in the application and
// without it; one that a snapshot keeps is still compared.
TEST_F(AgentPathTextTest, ChangesOfAPlaceNeverKeptAnswersAsHistory) {
    std::filesystem::create_directories(place("never"));
    scanSiblings({"only"});
    const AgentResult none = AgentResult::failure(
        "NO_HISTORY", "Ferrowind has no snapshot that keeps ~/t/never. Snapshots keep folders of 10 MB and more of "
                      "scanned disks.");
    for (const std::string given : {"~/t/never", "~/t/missing"}) {
        const AgentResult expected = AgentResult::failure(
            "NO_HISTORY", "Ferrowind has no snapshot that keeps " + given +
                              ". Snapshots keep folders of 10 MB and more of scanned disks.");
        EXPECT_EQ(answerOf("history", {{"path", given}}), expected);
        EXPECT_EQ(answerOf("changes", {{"path", given}}), expected);
        for (const bool running : {true, false}) {
            const auto [status, printed] = run({"changes", given}, running);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(printed, expected.text + "\n");
        }
    }
    EXPECT_EQ(answerOf("changes", {{"path", "~/t/never"}}), none);
    const AgentResult kept = answerOf("changes", {{"path", "~/t/only"}, {"period", "all"}});
    EXPECT_FALSE(kept.isError) << kept.text;
}

// The command line's own process lists every mounted disk the history keeps snapshots of, as the
// application does once it scanned them, also one mounted where disks are not listed from.
TEST_F(AgentPathTextTest, WithoutTheApplicationEveryDiskWithSnapshotsIsSeen) {
    const std::string mounted = (root.path() / "srv" / "data").string();
    std::filesystem::create_directories(mounted);
    machine.mount(mounted, "ext4", 8, 17, "/dev/sdb1");
    machine.disk(8, 17, "/dev/sdb1", "DATA", "Data");
    (*machine.capacities)[mounted] = sablemere::VolumeStatistics{200'000'000'000, 50'000'000'000};
    for (const std::int64_t days : {1, 0}) {
        sablemere::analysisfixture::Options options;
        options.threshold = 10'000'000;
        options.rootPath = mounted;
        options.date = sablemere::Date{storeNow.secondsSinceReferenceDate - static_cast<double>(days) * 86400};
        options.volume = sablemere::VolumeCapacity{200'000'000'000, 50'000'000'000};
        options.colors = true;
        ASSERT_TRUE(store()->save(sablemere::analysisfixture::snapshot({{"", 150'000'000'000 - days * 2'000'000'000},
                                                                        {"films", 90'000'000'000 - days * 2'000'000'000}},
                                                                       options),
                                  {"DATA", ""}, std::nullopt, std::nullopt));
    }
    const auto [disksStatus, disks] = run({"disks"}, false);
    EXPECT_EQ(disksStatus, 0) << disks;
    EXPECT_NE(disks.find("Data (" + mounted + ")"), std::string::npos) << disks;
    const auto [changesStatus, changes] = run({"changes"}, false);
    EXPECT_EQ(changesStatus, 0) << changes;
    EXPECT_NE(changes.find(mounted + " from "), std::string::npos) << changes;
    EXPECT_NE(changes.find(": +2"), std::string::npos) << changes;
    EXPECT_EQ(inProcess, 2);
}

}  // namespace
}  // namespace ferrowind
