// scan, wait and rescan on a model of the fixture's machine.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <iostream>

#include "tests/Ferrowind/Agent/AgentToolsFixture.hpp"
#include "tests/Ferrowind/Model/HeldSnapshotReads.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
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
    EXPECT_EQ(model().alert()->title, "This file system isn't supported");
    EXPECT_EQ(answer.text,
              "Ferrowind is waiting for the user to answer before it scans: This file system isn't supported. Run wait.");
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

/// A machine that confines no application: the model holds every listed disk as readable, and only the
/// user's permissions keep a place from being read. The model's own openings are recorded as they happen.
class AgentUnconfinedScanTest : public AgentScanTest {
protected:
    AgentUnconfinedScanTest() { machine.sandboxed = false; }

    AgentTools::Opening opening() override {
        auto made = AgentScanTest::opening();
        made.openFolderIfReadable = [this](AppModel& model, const std::string& path, bool onlyThisFolder) {
            const bool done = model.openFolderIfReadable(path, onlyThisFolder);
            if (done) openedByModel.push_back(path);
            return done;
        };
        made.openVolume = [this](AppModel& model, const VolumeEntry& volume) {
            openedByModel.push_back(volume.url.fileSystemPath());
            model.openVolume(volume);
        };
        return made;
    }

    /// A disk of its own mounted on a folder of the home folder, listed as a disk that was looked up is.
    std::string mountedDisk(const std::string& name, std::uint32_t minor) {
        const std::string point = machine.homeFolder + "/" + name;
        std::filesystem::create_directories(point);
        const std::string device = "/dev/sdb" + std::to_string(minor);
        machine.mount(point, "ext4", 8, minor, device);
        machine.disk(8, minor, device, "DISK-" + name);
        machine.capacity(point, 64'000'000'000, 32'000'000'000);
        tools();
        const auto volume = model().disks().volumeFor(point);
        EXPECT_TRUE(volume && volume->url.fileSystemPath() == point) << point << " is not listed";
        return point;
    }

    std::vector<std::string> openedByModel;
};

TEST_F(AgentUnconfinedScanTest, APlaceTheUserCannotReadIsRefusedBeforeAnythingOpens) {
    // Another user's home (as /root is to an ordinary user), a folder of one's own with mode 000, and a disk
    // whose root refuses the user: each exists and is on a listed disk, which the model holds as readable.
    const std::string othersHome = path("root");
    std::filesystem::create_directories(othersHome + "/sub");
    const std::string closed = machine.homeFolder + "/Closed";
    std::filesystem::create_directories(closed);
    const std::string disk = mountedDisk("Disk", 17);
    refusedReads = {othersHome, closed, disk};
    for (const std::string& place : {othersHome, closed, disk}) {
        SCOPED_TRACE(place);
        const AgentResult answer = ask("scan", {{"path", place}});
        EXPECT_EQ(answer, AgentTools::noAccess(place));
        EXPECT_EQ(answer.exitStatus(), 1);
    }
    EXPECT_EQ(ask("scan", {{"path", "~/Closed"}}), AgentTools::noAccess(closed));
    EXPECT_TRUE(openedByModel.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(model().source(), nullptr);
    EXPECT_EQ(model().scan(), nullptr);
    EXPECT_FALSE(model().alert().has_value());
    EXPECT_EQ(ask("status"), ask("wait", {{"timeout_s", 1}})) << "nothing to wait for";
}

TEST_F(AgentUnconfinedScanTest, WhatTheUserMayReadStillScans) {
    struct Case {
        std::string place;
        std::string text;
    };
    std::filesystem::create_directories(machine.homeFolder + "/Readable");
    const std::string card = mountedDisk("Card", 33);
    // A refused neighbour refuses nothing else.
    refusedReads = {machine.homeFolder + "/Closed"};
    for (const Case& c : {Case{machine.homeFolder + "/Readable", "Scanning ~/Readable. Run wait, then summary."},
                          Case{"/", "Scanning /. Run wait, then summary."},
                          Case{card, "Scanning ~/Card. Run wait, then summary."}}) {
        SCOPED_TRACE(c.place);
        destroyTools();
        destroyModel();
        openedByModel.clear();
        opened.clear();
        if (c.place == card) {
            ASSERT_TRUE(model().disks().volumeFor(card).has_value());
        }
        const AgentResult answer = ask("scan", {{"path", c.place}});
        EXPECT_EQ(answer.text, c.text);
        EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"state", "scanning"}, {"path", c.place}}));
        EXPECT_EQ(openedByModel.size() + opened.size(), 1u);
        EXPECT_NE(model().source(), nullptr);
    }
}

// The engine's own permission check, on the real file system: where the test runs as root it is asked as
// nobody, whom mode 000 refuses as it refuses the folder's owner.
TEST_F(AgentUnconfinedScanTest, AFolderWithModeZeroIsRefusedByThePermissionsThemselves) {
    const std::string place = machine.homeFolder + "/Mode000";
    std::filesystem::create_directories(place + "/inside");
    for (std::filesystem::path way = machine.homeFolder; way.native().size() >= root.path().native().size();
         way = way.parent_path()) {
        ::chmod(way.c_str(), 0755);
    }
    ::chmod(place.c_str(), 0);
    tools();
    const auto run = sablemere::testing::withoutPrivileges([&] {
        struct stat status {};
        if (::lstat(place.c_str(), &status) != 0) return "the folder cannot be reached: " + std::string(std::strerror(errno));
        const AgentResult answer = ask("scan", {{"path", place}});
        const bool openedAnything = !openedByModel.empty() || !opened.empty() || model().source() != nullptr;
        return answer.toJSON().dump() + (openedAnything ? " and it opened the folder" : "");
    });
    ::chmod(place.c_str(), 0755);
    if (run.outcome == sablemere::testing::UnprivilegedRun::Outcome::impossible) GTEST_SKIP() << run.text;
    ASSERT_EQ(run.outcome, sablemere::testing::UnprivilegedRun::Outcome::ran) << run.text;
    EXPECT_EQ(run.text, AgentTools::noAccess(place).toJSON().dump());
}

// The permission check comes before the tree on screen and the scan under way: a result made before the
// place's mode changed, or by a scan that read more than this user may, still holds it.
TEST_F(AgentUnconfinedScanTest, APlaceTheUserCannotReadIsRefusedWhateverIsOnScreen) {
    std::filesystem::create_directories(machine.homeFolder + "/Elsewhere");
    std::filesystem::create_directories(scanned());
    std::filesystem::create_directory_symlink(machine.homeFolder + "/Elsewhere", scanned() + "/link");
    scanFolder();
    const auto tree = model().tree();
    ASSERT_NE(tree, nullptr);
    const sablemere::NodeID shownFolder = model().navigator().currentRoot();
    const std::vector<std::string> places{scanned(), scanned() + "/sub", scanned() + "/sub/deeper",
                                          scanned() + "/sub/file.bin", scanned() + "/link"};
    for (const std::string& place : places) ASSERT_TRUE(tree->node(place).has_value()) << place;
    refusedReads = {places.begin(), places.end()};
    refusedReads.insert(machine.homeFolder + "/Elsewhere");
    for (const bool scanning : {false, true}) {
        if (scanning) {
            // A rescan under way over the result: the places are part of it.
            model().makeScanner = scanners.factory();
            model().startScan();
            ASSERT_NE(model().scan(), nullptr);
        }
        for (const std::string& place : places) {
            SCOPED_TRACE(place + (scanning ? " while a scan runs" : ""));
            const AgentResult answer = ask("scan", {{"path", place}});
            EXPECT_EQ(answer, AgentTools::noAccess(place));
            EXPECT_EQ(answer.exitStatus(), 1);
        }
        EXPECT_EQ(ask("scan", {{"path", "~/Scanned/sub/"}}), AgentTools::noAccess(scanned() + "/sub"));
        EXPECT_EQ(model().navigator().currentRoot(), shownFolder) << "the map stays where it was";
        EXPECT_TRUE(openedByModel.empty());
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(model().tree(), tree);
    }
    model().stopScan();
    scanners.last().finish(sablemere::ScanOutcome(sablemere::ScanOutcome::Stopped{}, nullptr, {}, {}, 0));
    ASSERT_TRUE(waitForScanToEnd());
}

/// An access control list that gives `user` no right at all to the place and leaves the rest as mode 0755
/// gives; false where the file system keeps no such list.
bool denyByAccessList(const std::string& place, uid_t user) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t anyone = 0xFFFFFFFF;
    // The system's layout: a version word, then the entries ordered by tag (owner, named user, owning group,
    // mask, others).
    const Entry entries[] = {{0x01, 7, anyone}, {0x02, 0, user}, {0x04, 5, anyone}, {0x10, 5, anyone}, {0x20, 5, anyone}};
    std::string value(4, '\0');
    value[0] = 2;
    for (const Entry& entry : entries) {
        for (int byte = 0; byte < 2; ++byte) value.push_back(static_cast<char>((entry.tag >> (8 * byte)) & 0xFF));
        for (int byte = 0; byte < 2; ++byte) value.push_back(static_cast<char>((entry.permissions >> (8 * byte)) & 0xFF));
        for (int byte = 0; byte < 4; ++byte) value.push_back(static_cast<char>((entry.id >> (8 * byte)) & 0xFF));
    }
    return ::setxattr(place.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

// Every way a place refuses an ordinary user, on the real file system, with the place on screen (scanned
// before its mode changed, as root reads anything) and without: where the test runs as root, the questions
// are asked as nobody.
TEST_F(AgentUnconfinedScanTest, EveryKindOfUnreadablePlaceIsRefusedByThePermissionsThemselves) {
    const std::string kinds = machine.homeFolder + "/Kinds";
    struct Kind {
        std::string what;
        std::string place;
    };
    std::vector<Kind> rows{{"mode 000", kinds + "/mode000"},
                           {"parent without search", kinds + "/noSearch/child"},
                           {"read only", kinds + "/readOnly"},
                           {"search only", kinds + "/searchOnly"},
                           {"symbolic link to a root-only folder", kinds + "/link"},
                           {"access list", kinds + "/listed"}};
    for (const char* folder : {"/mode000/inside", "/noSearch/child/inside", "/readOnly/inside", "/searchOnly/inside",
                               "/rootOnly/inside", "/listed/inside"}) {
        std::filesystem::create_directories(kinds + folder);
    }
    std::filesystem::create_directory_symlink(kinds + "/rootOnly", kinds + "/link");
    for (std::filesystem::path way = kinds; way.native().size() >= root.path().native().size(); way = way.parent_path()) {
        ::chmod(way.c_str(), 0755);
    }
    model().makeScanner = AppEnvironment::defaultScanner();
    model().setSource(folderSource(kinds));
    model().startScan();
    ASSERT_TRUE(waitForScanToEnd());
    for (const Kind& row : rows) ASSERT_TRUE(model().tree()->node(row.place).has_value()) << row.what;

    const std::pair<std::string, mode_t> modes[] = {{"/mode000", 0},      {"/noSearch", 0644},  {"/readOnly", 0444},
                                                    {"/searchOnly", 0111}, {"/rootOnly", 0700}, {"/listed", 0755}};
    for (const auto& [folder, mode] : modes) ::chmod((kinds + folder).c_str(), mode);
    // An ordinary user running the test owns the folder, whom mode 0700 lets in; the list names nobody.
    if (::geteuid() != 0) ::chmod((kinds + "/rootOnly").c_str(), 0);
    if (!denyByAccessList(kinds + "/listed", sablemere::testing::unprivilegedUser)) {
        rows.pop_back();
        std::cerr << "This file system keeps no access lists: that kind is left out.\n";
    }
    tools();

    // The list names nobody: it binds the question only where it is asked as nobody, not by the folder's
    // owner (an ordinary user running the test).
    const auto askEach = [&] {
        std::ifstream map("/proc/self/uid_map");
        const bool mapped = map.peek() != std::ifstream::traits_type::eof();
        const bool listBinds = ::geteuid() == sablemere::testing::unprivilegedUser && mapped;
        std::string told = std::string("the list binds: ") + (listBinds ? "yes" : "no") + "\n";
        for (const Kind& row : rows) {
            if (row.what == "access list" && !listBinds) continue;
            // The place must refuse its listing to whoever asks, or the search of its entries.
            DIR* listing = ::opendir(row.place.c_str());
            struct stat inside {};
            const bool refused = listing == nullptr || ::lstat((row.place + "/inside").c_str(), &inside) != 0;
            if (listing != nullptr) ::closedir(listing);
            if (!refused) {
                told += row.what + ": readable here\n";
                continue;
            }
            const AgentResult answer = ask("scan", {{"path", row.place}});
            told += row.what + ": " + answer.toJSON().dump() + " exit " + std::to_string(answer.exitStatus()) + "\n";
        }
        const bool openedAnything = !openedByModel.empty() || !opened.empty() || model().scan() != nullptr;
        return told + (openedAnything ? "and it opened something\n" : "");
    };
    const auto expected = [&](const std::string& told) {
        const bool listBinds = told.starts_with("the list binds: yes");
        std::string lines = std::string("the list binds: ") + (listBinds ? "yes" : "no") + "\n";
        for (const Kind& row : rows) {
            if (row.what == "access list" && !listBinds) continue;
            lines += row.what + ": " + AgentTools::noAccess(row.place).toJSON().dump() + " exit 1\n";
        }
        return lines;
    };
    const auto onScreen = sablemere::testing::withoutPrivileges(askEach);
    model().closeResult();
    const auto notOnScreen = sablemere::testing::withoutPrivileges(askEach);
    for (const auto& [folder, mode] : modes) ::chmod((kinds + folder).c_str(), 0755);
    for (const auto* run : {&onScreen, &notOnScreen}) {
        if (run->outcome == sablemere::testing::UnprivilegedRun::Outcome::impossible) GTEST_SKIP() << run->text;
        ASSERT_EQ(run->outcome, sablemere::testing::UnprivilegedRun::Outcome::ran) << run->text;
    }
    EXPECT_EQ(onScreen.text, expected(onScreen.text)) << "with the place on screen";
    EXPECT_EQ(notOnScreen.text, expected(notOnScreen.text)) << "with nothing on screen";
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
class AgentRealScanTest : public testing::AgentToolsTest {
protected:
    /// A worker held at a snapshot file would keep the teardown waiting for it.
    ~AgentRealScanTest() override { held->release(); }

    /// A folder of the home folder holding inner/data.bin.
    std::string makePlace(const std::string& name) {
        const std::string place = machine.homeFolder + "/" + name;
        std::filesystem::create_directories(place + "/inner");
        std::ofstream(place + "/inner/data.bin") << std::string(100000, 'x');
        return place;
    }

    /// Saves a snapshot of the startup disk, taken now, that read `covered` (relative to "/") and the
    /// folders on the way down to it, with the disk's figures as the fixture's machine reports them.
    void saveDiskSnapshot(const std::string& covered) {
        using sablemere::analysisfixture::Item;
        std::vector<Item> items{{"", 1'000'000}};
        for (std::size_t slash = covered.find('/'); slash != std::string::npos; slash = covered.find('/', slash + 1)) {
            items.push_back({covered.substr(0, slash), 1'000'000});
        }
        if (!covered.empty()) items.push_back({covered, 1'000'000});
        sablemere::analysisfixture::Options options;
        options.rootPath = "/";
        options.coverage = {covered};
        options.volume = sablemere::VolumeCapacity{500'000'000'000, 100'000'000'000};
        options.date = clock->now();
        options.colors = true;
        storeNow = clock->now();
        ASSERT_TRUE(store()->save(sablemere::analysisfixture::snapshot(items, options), {"ROOT", ""}, std::nullopt,
                                  std::nullopt));
    }

    /// Starts a wait whose answer lands in `waited`.
    void startWait() {
        waited.reset();
        tools().answer("wait", {{"timeout_s", 30}}, [this](AgentResult result) { waited = std::move(result); });
    }
    /// Runs the wait to its answer. Its polls fire only while nothing is under way, so the answer is the one
    /// it gives once the scan asked for has ended, however long that takes.
    bool finishWait() {
        return testing::processEventsUntil([this] {
            if (!waited && !model().isScanUnderWay()) fireTimer();
            return waited.has_value();
        });
    }

    std::optional<AgentResult> waited;
    /// The history's files, once a test reads through them.
    const std::shared_ptr<testing::HeldSnapshotReads> held = std::make_shared<testing::HeldSnapshotReads>();
};

TEST_F(AgentRealScanTest, AScanAskedForEndsDoneAfterWait) {
    const std::string place = machine.homeFolder + "/Real \u00e9t\u00e9";
    std::filesystem::create_directories(place + "/inner");
    std::ofstream(place + "/inner/data.bin") << std::string(100000, 'x');
    model().makeScanner = AppEnvironment::defaultScanner();
    const AgentResult started = ask("scan", {{"path", place}});
    ASSERT_FALSE(started.isError) << started.text;
    ASSERT_EQ(member(started, "state"), JSONValue("scanning")) << started.text;

    startWait();
    // The polls run as the scan goes; the fake clock moves only as they fire, so the last one comes after it.
    ASSERT_TRUE(finishWait());
    const std::optional<AgentResult>& answer = waited;
    EXPECT_EQ(member(*answer, "state"), JSONValue("done")) << answer->text;
    // The disk is opened with the agent's grant of the one folder, and shows that folder.
    EXPECT_EQ(*member(*answer, "source").member("kind"), JSONValue("volume")) << answer->text;
    EXPECT_EQ(member(*answer, "current_folder"), JSONValue(place)) << answer->text;
    EXPECT_EQ(member(ask("scan", {{"path", place + "/inner"}}), "state"), JSONValue("done"));
}

// Linux compares names by their bytes: "é" precomposed and "e" with a combining accent are two folders. A
// scan asked for one of them reads that one, also when its twin is there; a path typed precomposed finds a
// folder that exists decomposed only, and the scan reads it under its own name.
TEST_F(AgentRealScanTest, AScanReadsTheFolderOfTheBytesGivenOrTheOnlyOneItsTypedNameMeans) {
    const std::string composed = makePlace("caf\u00e9");
    const std::string decomposed = makePlace("cafe\u0301");
    const std::string onlyDecomposed = makePlace("nai\u0308ve");
    std::ofstream(decomposed + "/inner/more.bin") << std::string(300000, 'x');
    model().makeScanner = AppEnvironment::defaultScanner();
    struct Case {
        std::string given;
        std::string meant;
    };
    for (const Case& c : {Case{decomposed, decomposed}, Case{composed, composed},
                          Case{machine.homeFolder + "/na\u00efve", onlyDecomposed}}) {
        SCOPED_TRACE(c.meant);
        const AgentResult started = ask("scan", {{"path", c.given}});
        ASSERT_FALSE(started.isError) << started.text;
        startWait();
        ASSERT_TRUE(finishWait());
        EXPECT_EQ(member(*waited, "state"), JSONValue("done")) << waited->text;
        EXPECT_EQ(member(*waited, "current_folder"), JSONValue(c.meant)) << waited->text;
        const auto tree = model().tree();
        ASSERT_NE(tree, nullptr);
        const auto node = tree->node(c.meant);
        ASSERT_TRUE(node.has_value());
        // The twin with more in it is the decomposed one: each scan measured its own folder.
        const bool bigger = c.meant == decomposed;
        EXPECT_EQ(tree->allocated(*node) > 300'000, bigger) << tree->allocated(*node);
    }
}

// A disk with history is opened only once its saved snapshot is read, off the GUI thread. Until then the
// opening is the scan under way: status says so, wait waits for it, and the wait ends with the result of the
// scan asked for, then summary answers for the place. The read is held back here for as long as the test
// likes, as a loaded machine might hold it; without history the same holds with no read at all.
TEST_F(AgentRealScanTest, ScanThenWaitEndsWithThatScansResultWhileItsSnapshotIsRead) {
    historyFiles = held;
    saveDiskSnapshot("");
    model().setHistory(store());
    const std::string place = makePlace("Projects");
    model().makeScanner = AppEnvironment::defaultScanner();
    held->hold();
    const AgentResult started = ask("scan", {{"path", place}});
    EXPECT_EQ(started.text, "Scanning ~/Projects. Run wait, then summary.");
    ASSERT_TRUE(model().isReadingStoredSnapshot());
    EXPECT_EQ(model().scan(), nullptr);

    const std::string name = model().storedReadingSource()->displayName();
    const AgentResult status = ask("status");
    EXPECT_EQ(status.text, "Opening \u201c" + name + "\u201d (/): reading its saved snapshot, 0 s so far.");
    EXPECT_EQ(status.structured,
              JSONValue::fromPairs({{"state", "scanning"},
                                    {"source", JSONValue::fromPairs({{"name", name}, {"path", "/"}, {"kind", "volume"}})},
                                    {"objects", 0},
                                    {"elapsed_s", 0}}));
    // Asked again meanwhile, the place is part of the scan under way; another place waits for it.
    EXPECT_EQ(ask("scan", {{"path", place + "/inner"}}),
              AgentResult::failure("SCAN_IN_PROGRESS", "~/Projects/inner is part of the scan that is still running. Run wait."));
    EXPECT_EQ(ask("scan", {{"path", "~"}}),
              AgentResult::failure("SCAN_IN_PROGRESS", "Ferrowind is still scanning \u201c" + name + "\u201d. Run wait first."));

    startWait();
    for (int poll = 0; poll < 25; ++poll) ASSERT_TRUE(fireTimer());
    EXPECT_FALSE(waited.has_value()) << waited->text;
    ASSERT_TRUE(model().isReadingStoredSnapshot());
    clock->set(clock->now().addingSeconds(5));
    EXPECT_EQ(member(ask("status"), "elapsed_s"), JSONValue(5));

    held->release();
    ASSERT_TRUE(finishWait());
    EXPECT_EQ(member(*waited, "state"), JSONValue("done")) << waited->text;
    EXPECT_EQ(member(*waited, "from_snapshot"), JSONValue()) << "the scan's own result";
    EXPECT_EQ(member(*waited, "current_folder"), JSONValue(place)) << waited->text;
    const AgentResult summary = answerOf("summary", {{"path", place}});
    EXPECT_FALSE(summary.isError) << summary.text;
    EXPECT_EQ(member(summary, "path"), JSONValue(place));
    EXPECT_EQ(member(summary, "child_count"), JSONValue(1));
}

TEST_F(AgentRealScanTest, ScanThenWaitEndsWithThatScansResultWithoutHistory) {
    const std::string place = makePlace("Projects");
    model().makeScanner = AppEnvironment::defaultScanner();
    EXPECT_EQ(ask("scan", {{"path", place}}).text, "Scanning ~/Projects. Run wait, then summary.");
    EXPECT_FALSE(model().isReadingStoredSnapshot());
    EXPECT_NE(model().scan(), nullptr);
    startWait();
    ASSERT_TRUE(finishWait());
    EXPECT_EQ(member(*waited, "state"), JSONValue("done")) << waited->text;
    EXPECT_EQ(member(*waited, "current_folder"), JSONValue(place)) << waited->text;
    const AgentResult summary = answerOf("summary", {{"path", place}});
    EXPECT_FALSE(summary.isError) << summary.text;
    EXPECT_EQ(member(summary, "child_count"), JSONValue(1));
}

// Opening shows the day's saved snapshot of the place instead of a scan: the agent asked for a scan, so one
// is asked for, but only once the read has shown that snapshot. Before, the result on screen is the one the
// opening replaces, and rescanning that would scan the wrong place and refuse the opening.
TEST_F(AgentRealScanTest, TheDaysSnapshotIsRescannedOnceItsReadEnds) {
    historyFiles = held;
    const std::string place = makePlace("Projects");
    const std::string covered = place.substr(1);

    // A result of another place from a saved snapshot is on screen.
    const std::string other = makePlace("Other");
    model().makeScanner = AppEnvironment::defaultScanner();
    model().setSource(folderSource(other));
    model().startScan();
    ASSERT_TRUE(waitForScanToEnd());
    ResultState state = *model().resultState();
    state.isFromSnapshot = true;
    model().setResultState(state);
    // The history holds the day's snapshot of the place the agent asks for.
    saveDiskSnapshot(covered);
    model().setHistory(store());

    model().makeScanner = scanners.factory();
    held->hold();
    EXPECT_EQ(member(ask("scan", {{"path", place}}), "state"), JSONValue("scanning"));
    ASSERT_TRUE(model().isReadingStoredSnapshot());
    EXPECT_EQ(model().scan(), nullptr) << "the result the opening replaces is not rescanned";
    EXPECT_EQ(scanners.count(), 0u);
    startWait();
    ASSERT_TRUE(fireTimer());
    EXPECT_FALSE(waited.has_value());

    held->release();
    ASSERT_TRUE(testing::processEventsUntil([this] { return !model().isReadingStoredSnapshot(); }));
    // The day's snapshot stood and is shown, and the scan asked for runs over it, in the same turn.
    ASSERT_NE(model().scan(), nullptr);
    EXPECT_EQ(scanners.count(), 1u);
    ASSERT_NE(model().resultState(), nullptr);
    EXPECT_TRUE(model().resultState()->isFromSnapshot);
    EXPECT_EQ(model().source()->coverage(), (sablemere::ScanCoverage{{covered}}));
    EXPECT_TRUE(model().previousRootAllocated().has_value()) << "a rescan, which reports the size before it";
    ASSERT_TRUE(fireTimer());
    EXPECT_FALSE(waited.has_value()) << "the rescan is waited for";

    scanners.last().finish(testing::completed(model().resultState()->tree, 4));
    ASSERT_TRUE(finishWait());
    EXPECT_EQ(member(*waited, "state"), JSONValue("done")) << waited->text;
    EXPECT_EQ(member(*waited, "from_snapshot"), JSONValue()) << waited->text;
}

// The same snapshot opened by the user is shown as it is: only an agent's scan asks for a rescan.
TEST_F(AgentRealScanTest, TheDaysSnapshotOpenedByTheUserIsNotRescanned) {
    const std::string place = makePlace("Projects");
    saveDiskSnapshot(place.substr(1));
    model().setHistory(store());
    model().openChosenURL(sablemere::FileURL::directory(place));
    ASSERT_TRUE(model().isReadingStoredSnapshot());
    ASSERT_TRUE(testing::processEventsUntil([this] { return !model().isReadingStoredSnapshot(); }));
    ASSERT_NE(model().resultState(), nullptr);
    EXPECT_TRUE(model().resultState()->isFromSnapshot);
    EXPECT_EQ(model().scan(), nullptr);
    EXPECT_EQ(scanners.count(), 0u);
}

// A result of one folder holds the folders above it as the way down to it, not as scanned places: scan of
// the disk, of a folder above or of one beside it opens and scans that place. Places inside the folder are
// in the result.
TEST_F(AgentRealScanTest, OnlyThePlacesTheResultReadAreInIt) {
    const std::string folder = machine.homeFolder + "/Folder";
    std::filesystem::create_directories(folder + "/sub");
    std::filesystem::create_directories(machine.homeFolder + "/Beside");
    struct Case {
        std::string asked;
        /// The coverage of the place opened; none when the answer is "done".
        std::optional<sablemere::ScanCoverage> opens;
    };
    const std::string home = machine.homeFolder.substr(1);
    for (const Case& c : {Case{"/", sablemere::ScanCoverage::whole()},
                          Case{"~", sablemere::ScanCoverage{{home}}},
                          Case{machine.homeFolder + "/Beside", sablemere::ScanCoverage{{home + "/Beside"}}},
                          Case{"~/Folder", std::nullopt},
                          Case{"~/Folder/sub", std::nullopt}}) {
        SCOPED_TRACE(c.asked);
        model().closeResult();
        model().makeScanner = AppEnvironment::defaultScanner();
        ASSERT_EQ(member(ask("scan", {{"path", "~/Folder"}}), "state"), JSONValue("scanning"));
        ASSERT_TRUE(waitForScanToEnd());
        const auto tree = model().tree();
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->coverage(), (sablemere::ScanCoverage{{home + "/Folder"}}));

        model().makeScanner = scanners.factory();
        const std::size_t scans = scanners.count();
        const AgentResult answer = ask("scan", {{"path", c.asked}});
        const std::string path = c.asked == "~" ? machine.homeFolder
                                                : c.asked.starts_with("~/") ? machine.homeFolder + c.asked.substr(1)
                                                                            : c.asked;
        if (!c.opens) {
            EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"state", "done"}, {"path", path}})) << answer.text;
            EXPECT_EQ(scanners.count(), scans);
            continue;
        }
        EXPECT_EQ(answer.structured, JSONValue::fromPairs({{"state", "scanning"}, {"path", path}})) << answer.text;
        ASSERT_EQ(scanners.count(), scans + 1);
        ASSERT_NE(model().source(), nullptr);
        EXPECT_EQ(model().source()->disk().url.fileSystemPath(), "/");
        EXPECT_EQ(model().source()->coverage(), *c.opens);
        model().stopScan();
        scanners.last().finish(sablemere::ScanOutcome(sablemere::ScanOutcome::Stopped{}, nullptr, {}, {}, 0));
        ASSERT_TRUE(waitForScanToEnd());
    }
}

// A rescan of a place that can no longer be read, or is gone, is refused as scan refuses it, before the
// model is asked: the result on screen stays the earlier scan's, and says so.
TEST_F(AgentRealScanTest, ARescanOfARootThatCannotBeReadIsRefused) {
    for (const bool openedByAgent : {true, false}) {
        SCOPED_TRACE(openedByAgent ? "a folder of the disk, opened by scan" : "a folder source");
        destroyTools();
        destroyModel();
        refusedReads.clear();
        const std::string place = makePlace(openedByAgent ? "Projects" : "Folder");
        model().makeScanner = AppEnvironment::defaultScanner();
        if (openedByAgent) {
            ASSERT_EQ(member(ask("scan", {{"path", place}}), "state"), JSONValue("scanning"));
        } else {
            model().setSource(folderSource(place));
            model().startScan();
        }
        startWait();
        ASSERT_TRUE(finishWait());
        ASSERT_EQ(member(*waited, "state"), JSONValue("done")) << waited->text;
        const AgentResult before = ask("status");

        refusedReads = {place};
        const AgentResult refused = ask("rescan");
        EXPECT_EQ(refused, AgentTools::noAccess(place));
        EXPECT_EQ(refused.exitStatus(), 1);
        EXPECT_EQ(model().scan(), nullptr);
        EXPECT_EQ(ask("status"), before);

        refusedReads.clear();
        std::filesystem::rename(place, place + " moved");
        const AgentResult gone = ask("rescan");
        EXPECT_EQ(gone, AgentResult::failure("INVALID_PATH", "Nothing is at " + place + " any more, so it cannot be rescanned."))
            << gone.text;
        EXPECT_EQ(model().scan(), nullptr);
        std::filesystem::rename(place + " moved", place);
        EXPECT_EQ(member(ask("rescan"), "state"), JSONValue("scanning")) << "readable again";
        ASSERT_TRUE(waitForScanToEnd());
    }
}

// The same on the real file system: where the test runs as root, the rescan is asked as nobody.
TEST_F(AgentRealScanTest, ARescanOfARootMadeModeZeroIsRefusedByThePermissionsThemselves) {
    const std::string place = makePlace("Projects");
    model().makeScanner = AppEnvironment::defaultScanner();
    ASSERT_EQ(member(ask("scan", {{"path", place}}), "state"), JSONValue("scanning"));
    startWait();
    ASSERT_TRUE(finishWait());
    ASSERT_EQ(member(*waited, "state"), JSONValue("done")) << waited->text;
    for (std::filesystem::path way = machine.homeFolder; way.native().size() >= root.path().native().size();
         way = way.parent_path()) {
        ::chmod(way.c_str(), 0755);
    }
    ::chmod(place.c_str(), 0);
    const auto run = sablemere::testing::withoutPrivileges([&] {
        const AgentResult answer = ask("rescan");
        return answer.toJSON().dump() + " exit " + std::to_string(answer.exitStatus()) +
               (model().scan() != nullptr ? " and it scanned" : "");
    });
    ::chmod(place.c_str(), 0755);
    if (run.outcome == sablemere::testing::UnprivilegedRun::Outcome::impossible) GTEST_SKIP() << run.text;
    ASSERT_EQ(run.outcome, sablemere::testing::UnprivilegedRun::Outcome::ran) << run.text;
    EXPECT_EQ(run.text, AgentTools::noAccess(place).toJSON().dump() + " exit 1");
}

// A rescan whose place became unreadable after it was asked for ends without the earlier listing: wait
// fails, and no command answers from that listing. A rescan that lost its disk keeps the earlier result on
// screen, and every answer says whose it is.
TEST_F(AgentRealScanTest, ARescanThatFailsIsNeverTakenForItsResult) {
    using sablemere::ScanOutcome;
    struct Case {
        const char* what;
        ScanOutcome::Status status;
        bool keepsResult;
    };
    const std::string denied = std::strerror(EACCES);
    for (const Case& c : {Case{"root unreadable", ScanOutcome::RootUnreadable{sablemere::IssueKind::permissionDenied, denied}, false},
                          Case{"disk lost", ScanOutcome::SourceUnavailable{"The disk was ejected"}, true}}) {
        SCOPED_TRACE(c.what);
        destroyTools();
        destroyModel();
        const std::string place = makePlace("Projects");
        model().makeScanner = AppEnvironment::defaultScanner();
        ASSERT_EQ(member(ask("scan", {{"path", place}}), "state"), JSONValue("scanning"));
        startWait();
        ASSERT_TRUE(finishWait());
        ASSERT_EQ(member(*waited, "state"), JSONValue("done")) << waited->text;
        const std::string name = model().source()->displayName();

        model().makeScanner = scanners.factory();
        const AgentResult rescanning = ask("rescan");
        EXPECT_EQ(member(rescanning, "state"), JSONValue("scanning"));
        // The scan reads the folder of the disk, and is named by it.
        EXPECT_EQ(rescanning.text, "Rescanning " + tools().placeText(place) +
                                       ". Run wait, then summary: it reports the size before the rescan.");
        startWait();
        scanners.last().finish(ScanOutcome(c.status, nullptr, {}, {}, 0));
        ASSERT_TRUE(finishWait());
        const AgentResult& failed = *waited;
        EXPECT_TRUE(failed.isError) << failed.text;
        EXPECT_EQ(failed.exitStatus(), 1);
        EXPECT_EQ(failed.errorCode(), "SCAN_FAILED");
        EXPECT_EQ(member(failed, "state"), JSONValue("failed"));
        EXPECT_EQ(ask("wait", {{"timeout_s", 1}}), failed) << "the failure stands";
        EXPECT_FALSE(ask("status").isError) << "status only tells";
        if (!c.keepsResult) {
            // The disk is the source, but only the folder was scanned: the folder is what failed.
            EXPECT_EQ(failed.text, "SCAN_FAILED: Ferrowind couldn't read " + tools().placeText(place) + ": " + denied);
            EXPECT_EQ(failed.text.find(name), std::string::npos) << failed.text;
            EXPECT_EQ(model().tree(), nullptr);
            EXPECT_TRUE(answerOf("summary", {{"path", place}}).isError);
            EXPECT_TRUE(ask("find", {{"path", place}}).isError);
            EXPECT_EQ(ask("rescan").errorCode(), "NOT_SCANNED");
            // The window shows the failure, as after a first scan of the place.
            EXPECT_EQ(model().rootFailure(), (RootFailure{sablemere::IssueKind::permissionDenied, denied, {place}}));
            EXPECT_EQ(model().session(), nullptr);
        } else {
            EXPECT_NE(failed.text.find(" The rescan failed (The disk was ejected): this is the earlier result."),
                      std::string::npos)
                << failed.text;
            EXPECT_EQ(member(failed, "rescan_failed"), JSONValue("The disk was ejected"));
            EXPECT_NE(model().tree(), nullptr);
        }
    }
}

// While some folders are scanned, the folders above them in the preview are not part of that scan either.
TEST_F(AgentScanTest, OnlyThePlacesTheRunningScanReadsArePartOfIt) {
    using namespace sablemere::handmade;
    model().setSource(folderSource("/test"));
    model().startScan();
    scanners.last().publishPreview(makeTree({folder(-1, "test"), folder(0, "in"), folder(0, "way"), folder(2, "down")},
                                            true, nullptr, sablemere::ScanCoverage{{"in", "way/down"}}),
                                   4);
    model().scan()->tick();
    for (const std::string inside : {"/test/in", "/test/way/down"}) {
        EXPECT_EQ(ask("scan", {{"path", inside}}),
                  AgentResult::failure("SCAN_IN_PROGRESS", inside + " is part of the scan that is still running. Run wait."));
    }
    for (const std::string above : {"/test", "/test/way"}) {
        EXPECT_EQ(ask("scan", {{"path", above}}),
                  AgentResult::failure("SCAN_IN_PROGRESS", "Ferrowind is still scanning \u201ctest\u201d. Run wait first."));
    }
}

}  // namespace
}  // namespace ferrowind
