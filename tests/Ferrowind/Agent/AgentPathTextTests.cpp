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

}  // namespace
}  // namespace ferrowind
