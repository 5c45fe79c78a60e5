// scan, wait and rescan on a model of the fixture's machine.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/Ferrowind/Agent/AgentToolsFixture.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Sources/DiskAccess.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "Support/WithoutPrivileges.hpp"

namespace ferrowind {
namespace {

using sablemere::AgentResult;
using sablemere::JSONValue;
using testing::AgentToolsTest;

class AgentScanTest : public AgentToolsTest {
protected:
    struct Opened {
        std::string volume;
        std::optional<std::string> folder;
        std::vector<ScanSource::Access> access;
    };

    AgentTools::Opening opening() override {
        auto made = AgentTools::Opening::throughModel();
        made.openDisk = [this](AppModel&, DiskAccess access, std::optional<std::string> folder, bool compact) {
            EXPECT_FALSE(compact);
            opened.push_back(Opened{access.volume.url.fileSystemPath(), std::move(folder), access.access});
        };
        return made;
    }

    std::string scanned() const { return machine.homeFolder + "/Scanned"; }

    /// A finished real scan of `scanned()`, holding sub/deeper and sub/file.bin.
    void scanFolder() {
        std::filesystem::create_directories(scanned() + "/sub/deeper");
        std::ofstream(scanned() + "/sub/file.bin") << std::string(40000, 'x');
        model().makeScanner = AppEnvironment::defaultScanner();
        model().setSource(folderSource(scanned()));
        model().startScan();
        ASSERT_TRUE(waitForScanToEnd());
    }

    std::vector<Opened> opened;
};

TEST_F(AgentScanTest, APathIsRequiredAndMustExist) {
    for (const JSONValue& path : {JSONValue("docs"), JSONValue(12), JSONValue(nullptr), JSONValue("~user/x")}) {
        EXPECT_EQ(ask("scan", {{"path", path}}),
                  AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/."));
    }
    EXPECT_EQ(ask("scan"), AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/."));
    EXPECT_EQ(ask("scan", {{"path", "/nonexistent/place"}}),
              AgentResult::failure("INVALID_PATH", "Nothing is at /nonexistent/place."));
    std::ofstream(machine.homeFolder + "/file") << "x";
    EXPECT_EQ(ask("scan", {{"path", "~/file/below"}}),
              AgentResult::failure("INVALID_PATH", "Nothing is at " + machine.homeFolder + "/file/below."));
    EXPECT_TRUE(opened.empty());
}

TEST_F(AgentScanTest, APlaceOnScreenIsShownWithoutAScan) {
    scanFolder();
    const std::size_t scans = 1;
    const AgentResult answer = ask("scan", {{"path", "~/Scanned/sub"}});
    EXPECT_EQ(answer.text, "~/Scanned/sub is already in the scan result, and Ferrowind shows it. Run summary.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"state", "done"}, {"path", scanned() + "/sub"}}));
    const auto tree = model().tree();
    EXPECT_EQ(model().navigator().currentRoot(), tree->node(scanned() + "/sub"));

    // A file is in the result too, but the map stays where it is.
    EXPECT_EQ(member(ask("scan", {{"path", scanned() + "/sub/file.bin"}}), "state"), JSONValue("done"));
    EXPECT_EQ(model().navigator().currentRoot(), tree->node(scanned() + "/sub"));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(model().scan(), nullptr);
    (void)scans;
}

TEST_F(AgentScanTest, AMountPointInTheTreeIsNotAScanOfIt) {
    using namespace sablemere::handmade;
    Row mount = folder(0, "disk");
    mount.kind = sablemere::NodeKind::mountPoint;
    const auto tree = makeTree({folder(-1, "test"), mount});
    model().setSource(folderSource("/test"));
    model().startScan();
    scanners.last().finish(testing::completed(tree, 2));
    ASSERT_TRUE(waitForScanToEnd());
    ASSERT_TRUE(tree->node("/test/disk").has_value());
    // Not "done": the place is looked up on the disk, where it does not exist.
    EXPECT_EQ(ask("scan", {{"path", "/test/disk"}}), AgentResult::failure("INVALID_PATH", "Nothing is at /test/disk."));
}

TEST_F(AgentScanTest, WhileAScanRuns) {
    using namespace sablemere::handmade;
    std::filesystem::create_directories(machine.homeFolder + "/Other");
    model().setSource(folderSource("/test"));
    model().startScan();
    scanners.last().publishPreview(makeTree({folder(-1, "test"), folder(0, "in")}), 2);
    model().scan()->tick();
    EXPECT_EQ(ask("scan", {{"path", "/test/in"}}),
              AgentResult::failure("SCAN_IN_PROGRESS", "/test/in is part of the scan that is still running. Run wait."));
    EXPECT_EQ(ask("scan", {{"path", "~/Other"}}),
              AgentResult::failure("SCAN_IN_PROGRESS", "Ferrowind is still scanning \u201ctest\u201d. Run wait first."));
    EXPECT_EQ(ask("rescan"), AgentResult::failure("NOT_SCANNED", "Nothing is scanned yet, so there is nothing to rescan."));
}

TEST_F(AgentScanTest, AReadableFolderIsOpenedWithTheAgentsGrantNeverRemembered) {
    std::filesystem::create_directories(machine.homeFolder + "/New place");
    const AgentResult answer = ask("scan", {{"path", "~/New place/"}});
    EXPECT_EQ(answer.text, "Scanning ~/New place. Run wait, then summary.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"state", "scanning"}, {"path", machine.homeFolder + "/New place"}}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].volume, "/");
    EXPECT_EQ(opened[0].folder, machine.homeFolder + "/New place");
    ASSERT_FALSE(opened[0].access.empty());
    EXPECT_EQ(opened[0].access.back().origin, ScanSource::Origin::agent);
    EXPECT_FALSE(opened[0].access.back().mayBeRemembered());
    EXPECT_TRUE(model().disks().rememberedFolders().empty());
}

TEST_F(AgentScanTest, AVirtualFileSystemWaitsForTheUser) {
    const std::string place = machine.homeFolder + "/virtual";
    std::filesystem::create_directories(place);
    machine.mount(place, "proc", 0, 40, "proc");
    const AgentResult answer = ask("scan", {{"path", place}});
    ASSERT_TRUE(model().alert().has_value());
    EXPECT_EQ(answer.text, "Ferrowind is waiting for the user to answer \u201c" + model().alert()->title +
                               "\u201d before it scans. Run wait.");
    EXPECT_EQ(member(answer, "state"), JSONValue("waiting_for_user"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(AgentScanTest, AFolderThatCannotBeReadGetsTheNoAccessAnswer) {
    const std::string place = machine.homeFolder + "/Closed";
    std::filesystem::create_directories(place);
    std::filesystem::permissions(place, std::filesystem::perms::owner_read);
    // Run as root, the question is asked as nobody, who must reach the folder to be refused its contents.
    for (std::filesystem::path way = machine.homeFolder; way.native().size() >= root.path().native().size();
         way = way.parent_path()) {
        ::chmod(way.c_str(), 0755);
    }
    tools();
    const auto run = sablemere::testing::withoutPrivileges([&] {
        struct stat status {};
        if (::lstat(place.c_str(), &status) != 0) return "the folder cannot be reached: " + std::string(std::strerror(errno));
        const AgentResult answer = ask("scan", {{"path", place}});
        return answer.toJSON().dump() + (opened.empty() ? "" : " and it opened the folder");
    });
    std::filesystem::permissions(place, std::filesystem::perms::owner_all);
    if (run.outcome == sablemere::testing::UnprivilegedRun::Outcome::impossible) GTEST_SKIP() << run.text;
    ASSERT_EQ(run.outcome, sablemere::testing::UnprivilegedRun::Outcome::ran) << run.text;
    EXPECT_EQ(run.text, AgentTools::noAccess(place).toJSON().dump());
}

// wait

TEST_F(AgentScanTest, WaitWithoutAScanAnswersAtOnceWithTheStatus) {
    EXPECT_EQ(ask("wait", {{"timeout_s", 30}}), ask("status"));
    EXPECT_TRUE(timers.empty());
}

TEST_F(AgentScanTest, WaitHoldsItsTimeoutBetweenOneAndSixHundredSeconds) {
    model().setSource(folderSource("/test"));
    model().startScan();
    struct Case {
        JSONValue timeout;
        std::int64_t seconds;
    };
    for (const auto& [timeout, seconds] : {Case{0, 1}, Case{-5, 1}, Case{5000, 600}, Case{2.0, 2}, Case{"abc", 60},
                                            Case{7.5, 60}, Case{1e19, 60}, Case{nullptr, 60}, Case{true, 60}}) {
        std::optional<AgentResult> answer;
        tools().answer("wait", {{"timeout_s", timeout}}, [&answer](AgentResult result) { answer = std::move(result); });
        std::int64_t polls = 0;
        while (!answer && fireTimer()) ++polls;
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(polls, seconds * 5) << timeout.encodedText(false);
        EXPECT_EQ(answer->text, "The scan is still running after " + std::to_string(seconds) +
                                    " s; run wait again. summary already works on what has been found.\n" +
                                    ask("status").text);
        EXPECT_EQ(member(*answer, "state"), JSONValue("scanning"));
    }
}

TEST_F(AgentScanTest, WaitEndsWhenTheUserIsAsked) {
    model().setSource(folderSource("/test"));
    model().startScan();
    std::optional<AgentResult> answer;
    tools().answer("wait", {}, [&answer](AgentResult result) { answer = std::move(result); });
    ASSERT_TRUE(fireTimer());
    EXPECT_FALSE(answer.has_value());
    model().setAlert(AppAlert::make("Continue?", ""));
    ASSERT_TRUE(fireTimer());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(member(*answer, "waiting_for_user"), JSONValue("Continue?"));
    EXPECT_EQ(answer->text.find("The scan is still running"), std::string::npos);
}

TEST_F(AgentScanTest, AWaitThatOutlivesItsModelSaysSo) {
    model().setSource(folderSource("/test"));
    model().startScan();
    std::optional<AgentResult> answer;
    tools().answer("wait", {}, [&answer](AgentResult result) { answer = std::move(result); });
    destroyModel();
    ASSERT_TRUE(fireTimer());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, modelGoneAnswer());
}

// rescan

TEST_F(AgentScanTest, RescanScansTheOpenPlaceAgain) {
    EXPECT_EQ(ask("rescan"), AgentResult::failure("NOT_SCANNED", "Nothing is scanned yet, so there is nothing to rescan."));
    scanFolder();
    const AgentResult answer = ask("rescan");
    EXPECT_EQ(answer.text, "Rescanning \u201cScanned\u201d. Run wait, then summary: it reports the size before the rescan.");
    EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"state", "scanning"}}));
    EXPECT_NE(model().scan(), nullptr);
    EXPECT_EQ(ask("rescan"), AgentResult::failure("SCAN_IN_PROGRESS", "A scan is already running. Run wait."));
    ASSERT_TRUE(waitForScanToEnd());
}

TEST_F(AgentScanTest, AScanOfAPlaceShownFromASnapshotStartsARealScan) {
    scanFolder();
    ResultState state = *model().resultState();
    state.isFromSnapshot = true;
    model().setResultState(state);
    // The place is in the tree, but a snapshot is no scan of it: the model is asked to open it.
    const AgentResult answer = ask("scan", {{"path", scanned() + "/sub"}});
    EXPECT_EQ(member(answer, "state"), JSONValue("scanning"));
    ASSERT_EQ(opened.size(), 1u);
    // Opening left the snapshot on screen (the recorder opens nothing), so the model rescans it.
    EXPECT_NE(model().scan(), nullptr);
    ASSERT_TRUE(waitForScanToEnd());
}

}  // namespace
}  // namespace ferrowind

namespace ferrowind {
namespace {

// The model's own ways in and the real scanner: scan, then wait until the result is shown.
class AgentRealScanTest : public testing::AgentToolsTest {};

TEST_F(AgentRealScanTest, AScanAskedForEndsDoneAfterWait) {
    const std::string place = machine.homeFolder + "/Real \u00e9t\u00e9";
    std::filesystem::create_directories(place + "/inner");
    std::ofstream(place + "/inner/data.bin") << std::string(100000, 'x');
    model().makeScanner = AppEnvironment::defaultScanner();
    const AgentResult started = ask("scan", {{"path", place}});
    ASSERT_FALSE(started.isError) << started.text;
    ASSERT_EQ(member(started, "state"), JSONValue("scanning")) << started.text;

    std::optional<AgentResult> answer;
    tools().answer("wait", {{"timeout_s", 30}}, [&answer](AgentResult result) { answer = std::move(result); });
    // The polls run as the scan goes; the fake clock moves only as they fire, so the last one comes after it.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        if (!answer && model().scan() == nullptr) fireTimer();
        return answer.has_value();
    }));
    EXPECT_EQ(member(*answer, "state"), JSONValue("done")) << answer->text;
    // The disk is opened with the agent's grant of the one folder, and shows that folder.
    EXPECT_EQ(*member(*answer, "source").member("kind"), JSONValue("volume")) << answer->text;
    EXPECT_EQ(member(*answer, "current_folder"), JSONValue(place)) << answer->text;
    EXPECT_EQ(member(ask("scan", {{"path", place + "/inner"}}), "state"), JSONValue("done"));
}

}  // namespace
}  // namespace ferrowind
