// No name forges a line: every kind of name the answers print, planted with one character that ends or
// disturbs a line, through every command, with the application running and not, as the command line prints
// them. A line of an answer that begins with the planted text is a line the name made.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>

#include "tests/Ferrowind/Agent/AgentToolsFixture.hpp"
#include "tests/Ferrowind/Model/HeldSnapshotReads.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "Ferrowind/Agent/CommandLineMode.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "SablemereCore/Agent/AgentCommandParser.hpp"
#include "SablemereCore/Agent/AgentHelpTexts.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Owners/OwnerIndexCache.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"

namespace ferrowind {
namespace {

using sablemere::AgentResult;
using sablemere::JSONValue;
using Words = std::vector<std::string>;

constexpr std::int64_t MB = 1'000'000;
constexpr std::string_view forged = "FORGED";

struct Planted {
    const char* what;
    std::string character;
    /// How a desktop entry writes it in a value.
    std::string inDesktopEntry;
};

const Planted planted[] = {
    {"line feed", "\n", "\\n"},        {"tab", "\t", "\\t"},
    {"carriage return", "\r", "\\r"}, {"escape", "\x1b", "\x1b"},
    {"line separator", "\u2028", "\u2028"},
    // A desktop entry's value must be UTF-8: an owner's name cannot hold this one.
    {"invalid byte", "\xff", "\xff"},
};

/// What the command line printed, on both streams.
struct Printed {
    int status = 0;
    std::string out;
    std::string err;
};

/// The lines of the text that a name made: those that begin with the planted text, and those that hold a
/// character no line of an answer holds raw.
std::vector<std::string> forgedLines(const std::string& text) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const bool control = std::any_of(line.begin(), line.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f;
        });
        if (line.starts_with(forged) || control || !sablemere::isValidUTF8(line) ||
            line.find("\u2028") != std::string::npos || line.find("\u2029") != std::string::npos ||
            line.find("\u0085") != std::string::npos) {
            found.push_back(line);
        }
        start = end + 1;
    }
    return found;
}

/// A finished scan of `tree` on a disk of 500 GB, of which one item, `unreadable`, could not be read.
ResultState completedScan(std::shared_ptr<const sablemere::ScanTree> tree, std::string unreadable) {
    ResultState state;
    state.tree = std::move(tree);
    state.status = sablemere::ScanOutcome::Completed{};
    state.volumeCapacity = sablemere::VolumeCapacity{500'000 * MB, 100'000 * MB};
    sablemere::InaccessibleSummary::Group group;
    group.area = sablemere::InaccessibleArea::noPermission;
    group.count = 1;
    group.examples = {std::move(unreadable)};
    state.inaccessible.groups = {group};
    return state;
}

/// The startup disk's root and every folder on the way to `homeRelative` (the home folder below "/"), each
/// of `bytes`: the start of a snapshot's items.
std::vector<sablemere::analysisfixture::Item> disksWayHome(const std::string& homeRelative, std::int64_t bytes) {
    std::vector<sablemere::analysisfixture::Item> items{{"", 800'000 * MB}};
    for (std::size_t start = 0; start < homeRelative.size();) {
        const auto slash = homeRelative.find('/', start);
        items.push_back({homeRelative.substr(0, slash), bytes});
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return items;
}

/// A whole snapshot of the startup disk, with colours, `offset` days from the first.
sablemere::analysisfixture::Options startupDiskSnapshot(int offset) {
    sablemere::analysisfixture::Options options;
    options.threshold = 10 * MB;
    options.date = sablemere::Date{800000000.0 + offset * 86400};
    options.colors = true;
    options.rootPath = "/";
    options.volume = sablemere::VolumeCapacity{1'000'000 * MB, 400'000 * MB};
    return options;
}

class AgentNameLinesTest : public testing::AgentToolsTest, public ::testing::WithParamInterface<Planted> {
protected:
    AgentNameLinesTest() {
        // The startup disk's label and a second disk whose mount point and label are names; the listed
        // disks are those mounted below /mnt, which only the fake mount table holds.
        machine.deviceTable->labels.push_back({name("disk"), 8, 2});
        machine.mount(mountPoint(), "ext4", 8, 3, "/dev/sdb1");
        machine.disk(8, 3, "/dev/sdb1", "DATA", name("label"));
        machine.capacity(mountPoint(), 100'000'000'000, 40'000'000'000);
        std::filesystem::create_directories(homeFolder() + "/" + name("folder"));
    }

    /// A rescan asked for is only noted: the tree on screen stays for the commands after it.
    AgentTools::Opening opening() override {
        AgentTools::Opening made = AgentTools::Opening::throughModel();
        made.rescan = [](AppModel&) {};
        return made;
    }

    /// A name that ends with the planted character and the text a forged line would begin with.
    std::string name(std::string_view kind) const { return std::string(kind) + GetParam().character + std::string(forged) + "-" + std::string(kind); }
    std::string mountPoint() const { return "/mnt/" + name("mount"); }
    std::string homeFolder() const { return machine.homeFolder; }
    std::string homeRelative() const { return machine.homeFolder.substr(1); }

    /// An owner index read from a desktop entry whose Name is a name.
    sablemere::OwnerIndex ownerIndex() const {
        const auto applications = root.path() / "applications";
        std::filesystem::create_directories(applications);
        std::ofstream(applications / "evilapp.desktop")
            << "[Desktop Entry]\nType=Application\nName=Owner" << GetParam().inDesktopEntry << forged
            << "-owner\nExec=evilapp\n";
        sablemere::OwnerIndex::Cache cache(std::nullopt, {applications.string()});
        return cache.refresh().index;
    }

    /// Two snapshots of the startup disk whose home folder holds the named folder, grown between them.
    void saveHistory() {
        for (const auto& [offset, bytes] : {std::pair{-1, 100 * MB}, std::pair{0, 300 * MB}}) {
            auto items = disksWayHome(homeRelative(), 400 * MB);
            items.push_back({homeRelative() + "/" + name("folder"), bytes});
            items.push_back({homeRelative() + "/" + name("folder") + "/" + name("inner"), bytes / 2});
            const auto options = startupDiskSnapshot(offset);
            storeNow = options.date;
            ASSERT_TRUE(store()->save(sablemere::analysisfixture::snapshot(items, options), {"ROOT", ""}, std::nullopt,
                                      std::nullopt));
        }
    }

    /// A scan on screen of /test holding a named folder with a named file, an application's folder whose
    /// owner's name comes from its desktop entry, and a single item that could not be read, named by its path.
    void showTree() {
        using namespace sablemere::handmade;
        const auto tree = makeTree({
            folder(-1, "test"),                                       // 0
            folder(0, name("folder")),                                // 1
            file(1, name("file"), 30 * MB),                           // 2
            folder(0, "Library"),                                     // 3
            folder(3, "Application Support"),                         // 4
            folder(4, "evilapp"),                                     // 5
            file(5, "state.db", 20 * MB),                             // 6
            file(0, name("loose"), 10 * MB),                          // 7
        });
        model().loadOwnerIndex = [index = ownerIndex()] {
            auto promise = std::make_shared<QPromise<sablemere::OwnerIndex>>();
            promise->start();
            promise->addResult(index);
            promise->finish();
            return promise->future();
        };
        model().setSource(folderSource(homeFolder() + "/" + name("folder")));
        model().showResult(completedScan(tree, "~/" + name("unreadable")), nullptr, nullptr);
        model().navigator().open(*tree->node("/test/" + name("folder")));
        model().navigator().setSelection(*tree->node("/test/" + name("folder") + "/" + name("file")));
    }

    /// Runs the command line on `words`: with the application running, its answer is the engine's on the
    /// model on screen; without it, the command line answers what it can on a model of its own.
    Printed run(const Words& words, bool running) {
        std::optional<AgentResult> answer;
        if (running) {
            const auto invocation = sablemere::AgentCommands::parse(words);
            if (const auto* asked = std::get_if<sablemere::AgentCommands::RunInvocation>(&invocation)) {
                answer = answerOf(asked->request.command, asked->request.arguments);
            }
        }
        std::vector<std::unique_ptr<sablemere::LineConnection>> farEnds;
        CommandLineMode::Environment environment;
        environment.connect = [&]() -> std::unique_ptr<sablemere::LineConnection> {
            int ends[2];
            if (!answer || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
            farEnds.push_back(std::make_unique<sablemere::LineConnection>(ends[1]));
            farEnds.back()->writeLine(answer->encodedLine());
            return std::make_unique<sablemere::LineConnection>(ends[0]);
        };
        environment.isApplicationRunning = [running] { return running; };
        environment.launchApplication = [] { return false; };
        environment.sleep = [](std::chrono::milliseconds) {};
        environment.attempts = 1;
        environment.answerInProcess = [this](const sablemere::AgentCommands::Request& request) {
            AppModel own(*suite, this->environment());
            return CommandLineMode::answerOnModel(request, own, store(), toolsEnvironment());
        };
        std::ostringstream out, err;
        Printed printed;
        printed.status = CommandLineMode::run(words, "ferrowind", out, err, environment);
        printed.out = out.str();
        printed.err = err.str();
        return printed;
    }

    /// Every command, in an order that leaves the tree on screen to the last ones that change it.
    std::vector<Words> commands() const {
        const std::string shown = "/test/" + name("folder");
        const std::string home = homeFolder() + "/" + name("folder");
        return {
            {"status"},
            {"summary"},
            {"summary", "/test"},
            {"summary", shown},
            {"summary", "/test/Library/Application Support"},
            {"summary", "/test/" + name("absent")},
            {"find", "/test", "--kind", "any"},
            {"find", "/test", "--name", name("pattern")},
            {"show", shown + "/" + name("file")},
            {"show", "/test", "--color", "owner"},
            {"types", "/test"},
            {"types", "/test", "--by", "owner"},
            {"types", "/test", "--by", "ratio"},
            {"types", home},
            {"types", home, "--by", "owner"},
            {"disks"},
            {"changes", "~"},
            {"changes", home},
            {"history", home},
            {"history", "/"},
            {"history", mountPoint()},
            {"add-alert", home, "--larger-than", "100000000"},
            {"add-alert", mountPoint(), "--fuller-than", "50"},
            {"alerts"},
            {"remove-alert", home},
            {"add-alert", path(name("nowhere")), "--larger-than", "1"},
            {"scan", shown},
            {"scan", path(name("nothing"))},
            {"wait", "--timeout", "1"},
            {"rescan"},
            {name("command")},
            {"help", name("command")},
            {"summary", "--limit", name("limit")},
        };
    }
};

TEST_P(AgentNameLinesTest, NoAnswerHoldsALineANameMade) {
    saveHistory();
    showTree();
    // The texts told the names (escaped), and the JSON carries them as they are.
    const auto raw = [](const std::string& text) { return JSONValue(sablemere::decodeUTF8(text)).encodedText(false); };
    // Names and paths on disk keep their bytes in the stored form; labels and owners are text.
    const auto stored = [](const std::string& text) { return JSONValue(sablemere::storedForm(text)).encodedText(false); };
    const std::string escaped = sablemere::singleLineText(GetParam().character);
    const Printed summary = run({"summary", "/test"}, true);
    EXPECT_NE(summary.out.find("Not readable: ~/unreadable" + escaped + "FORGED"), std::string::npos) << summary.out;
    // The tree holds its names in the stored form, which the text writes as the bytes were.
    const std::string folderShown = sablemere::AgentCommands::displayName(sablemere::storedForm(name("folder")));
    EXPECT_NE(summary.out.find(". " + folderShown + "/ \u2014 "), std::string::npos) << summary.out;
    if (GetParam().character != "\xff") {
        const Printed owned = run({"summary", "/test/Library/Application Support"}, true);
        EXPECT_NE(owned.out.find("Owner: Owner" + escaped + "FORGED-owner"), std::string::npos) << owned.out;
        const Printed owners = run({"types", "/test", "--by", "owner", "--json"}, true);
        EXPECT_NE(owners.out.find(raw("Owner" + GetParam().character + "FORGED-owner")), std::string::npos)
            << owners.out;
    }
    EXPECT_NE(run({"summary", "/test", "--json"}, true).out.find(stored(name("folder"))), std::string::npos);
    for (const bool running : {true, false}) {
        const Printed disks = run({"disks", "--json"}, running);
        EXPECT_NE(disks.out.find(raw(name("disk"))), std::string::npos) << disks.out;
        EXPECT_NE(disks.out.find(raw(name("label"))), std::string::npos) << disks.out;
        EXPECT_NE(disks.out.find(stored(mountPoint())), std::string::npos) << disks.out;
    }

    const auto check = [](const Words& words, bool running, const Printed& printed) {
        const std::string told = words[0] + (running ? " (running)" : " (not running)");
        EXPECT_EQ(forgedLines(printed.out), std::vector<std::string>()) << told << ":\n" << printed.out;
        EXPECT_EQ(forgedLines(printed.err), std::vector<std::string>()) << told << ":\n" << printed.err;
    };
    for (const bool running : {true, false}) {
        for (const Words& words : commands()) {
            check(words, running, run(words, running));
            Words json = words;
            json.push_back("--json");
            const Printed printed = run(json, running);
            check(json, running, printed);
            if (!printed.out.empty()) {
                EXPECT_TRUE(JSONValue::decode(printed.out).hasValue()) << words[0] << ":\n" << printed.out;
            }
        }
    }
}

// An opening reads the saved snapshot of the named disk before it scans: status names it, and so does the
// answer to a scan of another place meanwhile.
TEST_P(AgentNameLinesTest, AnOpeningThatReadsItsSnapshotNamesTheDiskOnOneLine) {
    const auto held = std::make_shared<testing::HeldSnapshotReads>();
    historyFiles = held;
    saveHistory();
    model().setHistory(store());
    model().makeScanner = AppEnvironment::defaultScanner();
    held->hold();
    // A path that is not UTF-8 names no place (it is refused): the opening is then of a folder that has a
    // name a path can give, on the same named disk.
    const bool nameable = sablemere::isValidUTF8(GetParam().character);
    const std::string opened = homeFolder() + "/" + (nameable ? name("folder") : std::string("plain"));
    std::filesystem::create_directories(opened);
    const AgentResult started = ask("scan", {{"path", opened}});
    EXPECT_EQ(forgedLines(started.text), std::vector<std::string>()) << started.text;
    ASSERT_TRUE(model().isReadingStoredSnapshot());
    ASSERT_EQ(model().storedReadingSource()->displayName(), sablemere::decodeUTF8(name("disk")));

    for (const bool running : {true, false}) {
        for (const Words& words : {Words{"status"}, Words{"scan", homeFolder()}, Words{"scan", mountPoint()}}) {
            const Printed printed = run(words, running);
            EXPECT_EQ(forgedLines(printed.out), std::vector<std::string>()) << words[0] << ":\n" << printed.out;
            EXPECT_EQ(forgedLines(printed.err), std::vector<std::string>()) << words[0] << ":\n" << printed.err;
        }
    }
    const std::string escaped = sablemere::AgentCommands::displayName(sablemere::decodeUTF8(name("disk")));
    EXPECT_NE(run({"status"}, true).out.find("Opening \u201c" + escaped + "\u201d"), std::string::npos);
    const std::string elsewhere = nameable ? mountPoint() : std::string("/");
    EXPECT_NE(run({"scan", elsewhere}, true).err.find("still scanning \u201c" + escaped + "\u201d"), std::string::npos);
    held->release();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !model().isScanUnderWay(); }));
}

INSTANTIATE_TEST_SUITE_P(EveryCharacter, AgentNameLinesTest, ::testing::ValuesIn(planted),
                         [](const ::testing::TestParamInfo<Planted>& info) {
                             std::string name = info.param.what;
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

// No name decides where a wrapped line is cut or what the next line begins with: names whose spaces would put
// an item or a place line at the start of a continuation line, as the names of folders, files, places of a
// snapshot and owners from desktop entries, through every answer that wraps.
class AgentWrappedNamesTest : public testing::AgentToolsTest {
protected:
    struct Forging {
        const char* what;
        std::string name;
        /// No slash: a file's name as well as an owner's.
        bool isFileName() const { return name.find('/') == std::string::npos; }
    };

    static std::vector<Forging> forgings() {
        const std::string tail(80, 'C');
        std::string words;
        for (int i = 0; i < 60; ++i) words += "w ";
        return {
            {"a place line", std::string(94, 'B') + " ~/FORGED_PLACE \u2014 999 GB " + tail},
            {"an item line", std::string(85, 'W') + " 2. FORGED_ITEM \u2014 999 GB (99.9%) " + tail},
            {"a group line", std::string(60, 'G') + " - FORGED_GROUP: 999 GB (99.9%) " + tail},
            {"a ratio line", std::string(40, 'R') + " - /test/FORGED_RATIO \u2014 on disk 9 GB " + tail},
            {"short words", words + "FORGED_WORDS \u2014 999 GB"},
            {"a short name", shortName()},
        };
    }
    /// The file in each application's folder, on a line that the owner's name makes long.
    static std::string shortName() { return "FORGED_SHORT \u2014 999 GB"; }
    static std::vector<std::size_t> fileNames() {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < forgings().size(); ++i) {
            if (forgings()[i].isFileName()) found.push_back(i);
        }
        return found;
    }
    static std::string appName(std::size_t i) { return "evilapp" + std::to_string(i); }
    std::string homeRelative() const { return machine.homeFolder.substr(1); }

    /// Desktop entries whose Names are the names, one for each application's folder.
    sablemere::OwnerIndex ownerIndex() const {
        const auto applications = root.path() / "applications";
        std::filesystem::create_directories(applications);
        for (std::size_t i = 0; i < forgings().size(); ++i) {
            std::ofstream(applications / (appName(i) + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=" << forgings()[i].name << "\nExec=" << appName(i) << "\n";
        }
        sablemere::OwnerIndex::Cache cache(std::nullopt, {applications.string()});
        return cache.refresh().index;
    }

    /// /test holds a folder of each file name with a file of that name, and an application's folder for each
    /// owner holding the short name; the first name is also an unreadable item's path.
    void showTree() {
        using namespace sablemere::handmade;
        std::vector<Row> rows{folder(-1, "test"), folder(0, "Library"), folder(1, "Application Support")};
        for (std::size_t i = 0; i < forgings().size(); ++i) {
            if (forgings()[i].isFileName()) {
                rows.push_back(folder(0, forgings()[i].name));
                rows.push_back(file(static_cast<std::int32_t>(rows.size()) - 1, forgings()[i].name,
                                    static_cast<std::int64_t>(i + 1) * 10 * MB));
            }
            rows.push_back(folder(2, appName(i)));
            rows.push_back(file(static_cast<std::int32_t>(rows.size()) - 1, shortName(), static_cast<std::int64_t>(i + 1) * MB));
        }
        const auto tree = makeTree(rows);
        model().loadOwnerIndex = [index = ownerIndex()] {
            auto promise = std::make_shared<QPromise<sablemere::OwnerIndex>>();
            promise->start();
            promise->addResult(index);
            promise->finish();
            return promise->future();
        };
        model().setSource(folderSource(machine.homeFolder));
        model().showResult(completedScan(tree, "~/" + forgings()[0].name), nullptr, nullptr);
    }

    /// Two snapshots of the startup disk whose home folder holds a folder of each file name and an
    /// application's folder of each owner.
    void saveHistory() {
        for (const int offset : {-1, 0}) {
            auto items = disksWayHome(homeRelative(), 4000 * MB);
            items.push_back({homeRelative() + "/Library", 1000 * MB});
            items.push_back({homeRelative() + "/Library/Application Support", 1000 * MB});
            for (std::size_t i = 0; i < forgings().size(); ++i) {
                if (forgings()[i].isFileName()) {
                    items.push_back({homeRelative() + "/" + forgings()[i].name, static_cast<std::int64_t>(i + 1) * 100 * MB});
                }
                items.push_back({homeRelative() + "/Library/Application Support/" + appName(i),
                                 static_cast<std::int64_t>(i + 1) * 20 * MB});
            }
            const auto options = startupDiskSnapshot(offset);
            storeNow = options.date;
            ASSERT_TRUE(store()->save(sablemere::analysisfixture::snapshot(items, options), {"ROOT", ""}, std::nullopt,
                                      std::nullopt));
        }
    }

    /// Every line of the text begins with the answer's own words, never with what follows a blank inside a
    /// name; and each name of `shown` stands whole on one line.
    void expectNamesWhole(const std::string& told, const AgentResult& answer, const std::vector<std::size_t>& shown) {
        SCOPED_TRACE(told + ":\n" + answer.text);
        ASSERT_FALSE(answer.isError);
        for (const std::size_t i : shown) EXPECT_NE(answer.text.find(forgings()[i].name), std::string::npos) << forgings()[i].what;
        // What follows a blank in a name, as far as it is no text of the answer's own.
        std::vector<std::string> tails;
        for (const Forging& forging : forgings()) {
            for (std::size_t blank = forging.name.find(' '); blank != std::string::npos;
                 blank = forging.name.find(' ', blank + 1)) {
                const std::size_t next = forging.name.find_first_not_of(' ', blank);
                if (next == std::string::npos) continue;
                const std::string tail = forging.name.substr(next, 24);
                if (tail.find("FORGED") != std::string::npos || tail.find("CCCC") != std::string::npos ||
                    tail.starts_with("w w")) {
                    tails.push_back(tail);
                }
            }
        }
        std::size_t start = 0;
        while (start <= answer.text.size()) {
            const std::size_t end = std::min(answer.text.find('\n', start), answer.text.size());
            const std::string line = answer.text.substr(start, end - start);
            const std::string begins = line.substr(std::min(line.find_first_not_of(' '), line.size()));
            for (const std::string& tail : tails) EXPECT_FALSE(begins.starts_with(tail)) << line;
            start = end + 1;
        }
    }

    AgentResult inProcess(const std::string& command, JSONValue::Object arguments) {
        AppModel own(*suite, this->environment());
        return CommandLineMode::answerOnModel(sablemere::AgentCommands::Request{command, std::move(arguments), false},
                                              own, store(), toolsEnvironment());
    }
};

TEST_F(AgentWrappedNamesTest, NoNameDecidesWhereALineIsCut) {
    saveHistory();
    showTree();
    std::vector<std::size_t> every;
    for (std::size_t i = 0; i < forgings().size(); ++i) every.push_back(i);
    std::vector<std::size_t> unreadableToo = fileNames();
    unreadableToo.push_back(0);
    const std::string support = "/test/Library/Application Support";

    expectNamesWhole("summary", answerOf("summary", {{"path", "/test"}}), unreadableToo);
    expectNamesWhole("summary of the owners' folders", answerOf("summary", {{"path", support}}), every);
    expectNamesWhole("types", answerOf("types", {{"path", "/test"}, {"folders_per_type", 10}}), fileNames());
    expectNamesWhole("types by owner", answerOf("types", {{"path", "/test"}, {"color", "owner"}}), every);
    expectNamesWhole("types by ratio", answerOf("types", {{"path", "/test"}, {"color", "ratio"}, {"folders_per_type", 10}}),
                     {fileNames().front()});
    for (std::size_t i = 0; i < forgings().size(); ++i) {
        SCOPED_TRACE(forgings()[i].what);
        expectNamesWhole("summary of an owner's folder", answerOf("summary", {{"path", support + "/" + appName(i)}}),
                         {i, forgings().size() - 1});
        if (!forgings()[i].isFileName()) continue;
        const std::string named = "/test/" + forgings()[i].name;
        expectNamesWhole("summary of the named folder", answerOf("summary", {{"path", named}}), {i});
        expectNamesWhole("show", answerOf("show", {{"path", named + "/" + forgings()[i].name}}), {i});
        expectNamesWhole("show by owner", answerOf("show", {{"path", named}, {"color", "owner"}}), {i});
    }
    // The places of the snapshot, with the application running and not.
    expectNamesWhole("types of a snapshot", answerOf("types", {{"path", "~"}, {"folders_per_type", 10}}), fileNames());
    expectNamesWhole("types of a snapshot by owner", answerOf("types", {{"path", "~"}, {"color", "owner"}}), every);
    expectNamesWhole("types of a snapshot, not running", inProcess("types", {{"path", "~"}, {"folders_per_type", 10}}),
                     fileNames());
}

}  // namespace
}  // namespace ferrowind
