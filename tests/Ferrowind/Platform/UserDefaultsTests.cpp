#include "Ferrowind/Platform/UserDefaults.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SablemereCore/Platform/Logger.hpp"
#include "Support/FileText.hpp"
#include "Support/SideBySideProcesses.hpp"
#include "Support/StoppedLockHolder.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/WithoutPrivileges.hpp"

using namespace ferrowind;
using sablemere::testing::readText;
using sablemere::testing::TemporaryFolder;
using sablemere::testing::unprivilegedGroup;
using sablemere::testing::unprivilegedUser;
using sablemere::testing::UnprivilegedRun;
using sablemere::testing::withoutPrivileges;
using sablemere::testing::writeText;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void writeRaw(const std::string& bytes) { writeText(file, bytes); }
    std::vector<fs::path> damagedFiles() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with("defaults.damaged-")) found.push_back(entry.path());
        }
        return found;
    }

    const TemporaryFolder folder{"ferrowind-defaults"};
    const fs::path file = folder.path() / "Ferrowind" / "defaults.json";
};

}  // namespace

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesAcrossInstances) {
    const UserDefaults::Data bytes{0x00, 0xFF, 0x10, 0x80, 0x7F};
    {
        UserDefaults defaults(file);
        defaults.set("HistoryPeriod", "lastWeek");
        defaults.set("DiskNumber", 3);
        defaults.set("Huge", std::int64_t{9'000'000'000'000});
        defaults.set("Scale", 2.0);
        defaults.set("SidebarPinned", true);
        defaults.set("FavoriteFolders", std::vector<std::string>{"~", "/opt"});
        defaults.set("Bookmark", bytes);
        defaults.setObject("ChartScales", json{{"volume-a", "zoomed"}, {"volume-b", "full"}});
        defaults.setObject("RememberedVolumeAccess", json{{"UUID-1", UserDefaults::dataValue(bytes)}});
    }
    UserDefaults reread(file);
    EXPECT_EQ(reread.string("HistoryPeriod"), "lastWeek");
    EXPECT_EQ(reread.integer("DiskNumber"), 3);
    EXPECT_EQ(reread.integer("Huge"), 9'000'000'000'000);
    EXPECT_TRUE(reread.object("Scale")->is_number_float());  // 2.0 is not read back as the integer 2
    EXPECT_EQ(reread.doubleValue("Scale"), 2.0);
    EXPECT_TRUE(reread.object("DiskNumber")->is_number_integer());
    EXPECT_TRUE(reread.boolValue("SidebarPinned"));
    EXPECT_EQ(reread.stringArray("FavoriteFolders"), (std::vector<std::string>{"~", "/opt"}));
    EXPECT_EQ(reread.data("Bookmark"), bytes);
    EXPECT_EQ(reread.dictionary("ChartScales")->at("volume-b"), "full");
    EXPECT_EQ(UserDefaults::dataFrom(reread.dictionary("RememberedVolumeAccess")->at("UUID-1")), bytes);
    // Each reader takes only its own type.
    EXPECT_EQ(reread.string("DiskNumber"), std::nullopt);
    EXPECT_EQ(reread.dictionary("Bookmark"), std::nullopt);
    EXPECT_EQ(reread.data("ChartScales"), std::nullopt);
    EXPECT_EQ(reread.array("FavoriteFolders")->size(), 2u);
    EXPECT_EQ(reread.stringArray("ChartScales"), std::nullopt);

    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(json::parse(readText(file))["Bookmark"], json({{"$data", "AP8QgH8="}}));
}

TEST_F(UserDefaultsTest, MissingKeysAndLooseConversions) {
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.contains("absent"));
    EXPECT_EQ(defaults.integer("absent"), 0);
    EXPECT_EQ(defaults.doubleValue("absent"), 0.0);
    EXPECT_FALSE(defaults.boolValue("absent"));
    EXPECT_EQ(defaults.string("absent"), std::nullopt);
    EXPECT_FALSE(fs::exists(file));  // reading creates nothing

    defaults.set("text", "42");
    defaults.set("fraction", 2.9);
    defaults.set("yes", "YES");
    EXPECT_EQ(defaults.integer("text"), 42);
    EXPECT_EQ(defaults.integer("fraction"), 2);
    EXPECT_TRUE(defaults.boolValue("yes"));
    EXPECT_TRUE(defaults.boolValue("fraction"));
    EXPECT_EQ(defaults.integer("yes"), 0);

    defaults.removeObject("text");
    EXPECT_FALSE(defaults.contains("text"));
    EXPECT_FALSE(UserDefaults(file).contains("text"));
    EXPECT_EQ(UserDefaults::dataFrom(json{{"$data", "not base64!"}}), std::nullopt);
    EXPECT_EQ(UserDefaults::dataFrom(json{{"$data", ""}}), UserDefaults::Data{});
}

TEST_F(UserDefaultsTest, AnotherWritersChangeIsSeenOnTheNextRead) {
    UserDefaults mine(file);
    UserDefaults theirs(file);  // stands for the command-line client
    mine.set("colorMode", "kind");
    EXPECT_EQ(theirs.string("colorMode"), "kind");
    theirs.set("colorMode", "age");
    theirs.set("DailyScansEnabled", true);
    EXPECT_EQ(mine.string("colorMode"), "age");
    EXPECT_TRUE(mine.boolValue("DailyScansEnabled"));
    // A write merges into the file as it is now, not into what this instance read before.
    mine.set("SidebarPinned", false);
    EXPECT_TRUE(theirs.boolValue("DailyScansEnabled"));
    EXPECT_EQ(theirs.dictionaryRepresentation().size(), 3u);

    fs::remove(file);
    EXPECT_FALSE(mine.contains("colorMode"));
}

TEST_F(UserDefaultsTest, TwoProcessesWritingDifferentKeysLoseNothing) {
    constexpr int keysPerProcess = 60;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    {
        UserDefaults defaults(file);
        const std::string prefix = child == 0 ? "child-" : "parent-";
        for (int i = 0; i < keysPerProcess; ++i) defaults.set(prefix + std::to_string(i), i);
    }
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    UserDefaults reread(file);
    EXPECT_EQ(reread.dictionaryRepresentation().size(), 2u * keysPerProcess);
    for (int i = 0; i < keysPerProcess; ++i) {
        EXPECT_EQ(reread.integer("child-" + std::to_string(i)), i);
        EXPECT_EQ(reread.integer("parent-" + std::to_string(i)), i);
    }
}

TEST_F(UserDefaultsTest, ProcessesAddingToOneListSideBySideLoseNoElement) {
    constexpr int processes = 6, elementsEach = 15;
    const auto append = [](std::string element) {
        return [element = std::move(element)](const std::optional<json>& stored) {
            json list = stored && stored->is_array() ? *stored : json::array();
            list.push_back(element);
            return std::optional<json>(std::move(list));
        };
    };
    EXPECT_EQ(sablemere::testing::failedSideBySide(processes, [&](int p) {
        // Each read the list before the others wrote: what it holds in memory is stale at every write.
        UserDefaults defaults(file);
        (void)defaults.array("list");
        bool written = true;
        for (int i = 0; i < elementsEach; ++i) {
            written = written && defaults.update("list", append(std::to_string(p) + "-" + std::to_string(i)));
        }
        return written;
    }), 0);
    const auto list = UserDefaults(file).stringArray("list");
    ASSERT_TRUE(list);
    EXPECT_EQ(std::set<std::string>(list->begin(), list->end()).size(), std::size_t{processes * elementsEach});
    EXPECT_EQ(list->size(), std::size_t{processes * elementsEach});
}

TEST_F(UserDefaultsTest, AnUpdateIsMadeToTheStoredValueNotToTheOneReadBefore) {
    UserDefaults mine(file);
    UserDefaults theirs(file);
    mine.setObject("list", json::array({"a"}));
    EXPECT_EQ(theirs.array("list"), json::array({"a"}));
    mine.setObject("list", json::array({"a", "b"}));
    // Theirs still holds ["a"] from its last read, until it reads again.
    std::optional<json> given;
    ASSERT_TRUE(theirs.update("list", [&given](const std::optional<json>& stored) {
        given = stored;
        json list = *stored;
        list.push_back("c");
        return std::optional<json>(std::move(list));
    }));
    EXPECT_EQ(given, json::array({"a", "b"}));
    EXPECT_EQ(mine.array("list"), json::array({"a", "b", "c"}));
    // None removes the key; the same value writes nothing.
    ASSERT_TRUE(theirs.update("list", [](const std::optional<json>&) { return std::optional<json>(); }));
    EXPECT_FALSE(mine.contains("list"));
    // A write replaces the file, whose new inode is made while the old one still holds it.
    const auto inode = [this] {
        struct stat info{};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const auto before = inode();
    ASSERT_TRUE(theirs.update("other", [](const std::optional<json>& stored) { return stored; }));
    EXPECT_EQ(inode(), before);
    ASSERT_TRUE(theirs.set("other", 1));
    EXPECT_NE(inode(), before);
}

TEST_F(UserDefaultsTest, DamagedFileIsMovedAsideAndLogged) {
    for (const std::string& damaged : {std::string("{\"colorMode\": \"age\""), std::string("[1, 2]"),
                                      std::string("\xFF\xFE garbage"), std::string(100000, '[')}) {
        auto sink = std::make_shared<sablemere::CapturingLogSink>();
        sablemere::ScopedLogSink scope(sink);
        writeRaw(damaged);
        UserDefaults defaults(file);
        EXPECT_FALSE(defaults.contains("colorMode"));
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        const auto aside = damagedFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(aside[0].filename().string().ends_with(".json"));
        EXPECT_EQ(readText(aside[0]), damaged);  // kept for whoever wants to look at it
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(sink->contains("damaged"));
        EXPECT_TRUE(sink->contains(aside[0].filename().string()));

        defaults.set("colorMode", "kind");
        EXPECT_EQ(UserDefaults(file).string("colorMode"), "kind");
        fs::remove(aside[0]);
        fs::remove(file);
    }
}

TEST_F(UserDefaultsTest, DamagedFileFoundByAWriterIsMovedAsideToo) {
    writeRaw("not json");
    UserDefaults defaults(file);
    defaults.set("MenuBarItemShown", true);
    EXPECT_EQ(damagedFiles().size(), 1u);
    EXPECT_TRUE(UserDefaults(file).boolValue("MenuBarItemShown"));
}

TEST_F(UserDefaultsTest, UnreadableFileIsNeverOverwritten) {
    // A folder where the file should be cannot be read by anyone, root included.
    fs::create_directories(file / "inside");
    {
        UserDefaults defaults(file);
        defaults.set("new", 2);
        EXPECT_EQ(defaults.integer("new"), 2);  // kept for this session
        EXPECT_TRUE(fs::is_directory(file / "inside"));
        EXPECT_TRUE(damagedFiles().empty());   // unreadable is not damaged: nothing is moved aside
    }
    fs::remove_all(file);

    UserDefaults defaults(file);
    defaults.set("kept", 1);
    ASSERT_EQ(::chmod(file.c_str(), 0000), 0);
    if (::geteuid() == 0) {
        // Root reads a file whatever its mode: the reader is nobody, who owns the store as its user would.
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            ASSERT_EQ(::chown(entry.path().c_str(), unprivilegedUser, unprivilegedGroup), 0) << entry.path();
        }
    }
    const auto run = withoutPrivileges([&] {
        UserDefaults other(file);
        other.set("new", 2);
        return std::to_string(other.integer("new"));
    });
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    if (run.outcome == UnprivilegedRun::Outcome::impossible) GTEST_SKIP() << run.text;
    ASSERT_EQ(run.outcome, UnprivilegedRun::Outcome::ran) << run.text;
    EXPECT_EQ(run.text, "2");  // kept for that session
    EXPECT_EQ(UserDefaults(file).integer("kept"), 1);
    EXPECT_FALSE(UserDefaults(file).contains("new"));
}

TEST_F(UserDefaultsTest, AChangeThatCannotBeWrittenSaysSoAndIsNotOnDisk) {
    // Kinds that stop every writer, root included.
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> breakStore;
        std::string failure;
    };
    const std::vector<Case> cases{
        {"a folder in the file's place", [](const fs::path& f) { fs::create_directories(f / "inside"); },
         "Is a directory"},
        {"a FIFO in the file's place",
         [](const fs::path& f) {
             fs::create_directories(f.parent_path());
             ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
         },
         "not a regular file"},
        {"a file in the folder's place", [](const fs::path& f) { writeText(f.parent_path(), "{}"); },
         "Not a directory"},
        {"a folder in the lock file's place",
         [](const fs::path& f) { fs::create_directories(fs::path(f.string() + ".lock") / "inside"); },
         "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryFolder store{"ferrowind-defaults-broken"};
        const fs::path broken = store.path() / "Ferrowind" / "defaults.json";
        c.breakStore(broken);
        UserDefaults defaults(broken);
        const auto written = defaults.set("SpaceAlerts", 1);
        EXPECT_FALSE(written);
        EXPECT_EQ(written.failure.value_or("stored"), c.failure);
        EXPECT_FALSE(defaults.removeObject("SpaceAlerts"));
        EXPECT_FALSE(UserDefaults(broken).contains("SpaceAlerts"));
    }

    // Kinds that stop the user but not root: the writer is nobody, who owns the store as its user would.
    struct Locked {
        const char* what;
        std::function<void(const fs::path& file)> lock;
    };
    const std::vector<Locked> locked{
        {"the file at mode 000", [](const fs::path& f) { ::chmod(f.c_str(), 0000); }},
        {"the lock file at mode 000",
         [](const fs::path& f) {
             const std::string lockFile = f.string() + ".lock";
             writeText(lockFile, "");
             ::chmod(lockFile.c_str(), 0000);
         }},
        {"the folder at mode 500", [](const fs::path& f) { ::chmod(f.parent_path().c_str(), 0500); }},
    };
    for (const Locked& c : locked) {
        SCOPED_TRACE(c.what);
        const TemporaryFolder store{"ferrowind-defaults-locked"};
        const fs::path lockedFile = store.path() / "Ferrowind" / "defaults.json";
        UserDefaults(lockedFile).set("kept", 1);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chmod(store.path().c_str(), 0755), 0);
            for (const auto& entry : fs::recursive_directory_iterator(store.path())) {
                ASSERT_EQ(::chown(entry.path().c_str(), unprivilegedUser, unprivilegedGroup), 0) << entry.path();
            }
        }
        c.lock(lockedFile);
        const auto run = withoutPrivileges([&] {
            UserDefaults other(lockedFile);
            const auto written = other.set("SpaceAlerts", 2);
            return written ? std::string("stored") : "not stored: " + *written.failure;
        });
        ::chmod(lockedFile.parent_path().c_str(), 0700);
        ::chmod(lockedFile.c_str(), 0600);
        ::chmod((lockedFile.string() + ".lock").c_str(), 0600);
        if (run.outcome == UnprivilegedRun::Outcome::impossible) GTEST_SKIP() << run.text;
        ASSERT_EQ(run.outcome, UnprivilegedRun::Outcome::ran) << run.text;
        EXPECT_EQ(run.text, "not stored: Permission denied");
        EXPECT_EQ(UserDefaults(lockedFile).integer("kept"), 1);
        EXPECT_FALSE(UserDefaults(lockedFile).contains("SpaceAlerts"));
    }
}

TEST_F(UserDefaultsTest, TemporaryFilesOfKilledWritesGoAtStartButNotThoseOfAWriteUnderWay) {
    UserDefaults(file).set("kept", 1);
    const fs::path folderOfFile = file.parent_path();
    const std::vector<std::string> stale{".defaults.json.tmp-Ab12Cd", ".defaults.json.tmp-zz9900"};
    for (const auto& name : stale) writeText(folderOfFile / name, "{\"half\": ");
    // What is not a temporary file of this store's writes stays, whatever its name resembles.
    const std::vector<std::string> others{".other.json.tmp-Ab12Cd", ".defaults.json.tmp-Ab12Cd7", "defaults.json.tmp-Ab12Cd",
                                          ".defaults.json.tmp-Ab_2Cd", "defaults.damaged-1700000000.json"};
    for (const auto& name : others) writeText(folderOfFile / name, "{}");
    fs::create_directories(folderOfFile / ".defaults.json.tmp-Folder");
    writeText(folder.path() / "elsewhere.json", "{}");
    fs::create_symlink(folder.path() / "elsewhere.json", folderOfFile / ".defaults.json.tmp-Linked");
    const auto present = [&](const std::string& name) { return fs::symlink_status(folderOfFile / name).type() != fs::file_type::not_found; };

    {
        // A write under way in another process holds the lock while its temporary file exists. An flock belongs
        // to its open file description, so this second one is refused as another process's would be.
        const int held = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        UserDefaults whileWriting(file);
        EXPECT_EQ(whileWriting.integer("kept"), 1);
        ::close(held);
        for (const auto& name : stale) EXPECT_TRUE(present(name)) << name << " was removed during a write";
    }

    auto sink = std::make_shared<sablemere::CapturingLogSink>();
    sablemere::ScopedLogSink scope(sink);
    UserDefaults started(file);
    for (const auto& name : stale) EXPECT_FALSE(present(name)) << name;
    for (const auto& name : others) EXPECT_TRUE(present(name)) << name;
    EXPECT_TRUE(fs::is_directory(folderOfFile / ".defaults.json.tmp-Folder"));
    EXPECT_TRUE(fs::is_symlink(folderOfFile / ".defaults.json.tmp-Linked"));
    EXPECT_TRUE(fs::exists(folder.path() / "elsewhere.json"));
    EXPECT_EQ(started.integer("kept"), 1);
    EXPECT_TRUE(sink->contains("removed 2 temporary files")) << ::testing::PrintToString(sink->lines());

    // Nothing left to sweep: a store made where there is no lock file yet makes none.
    const TemporaryFolder fresh{"ferrowind-defaults-fresh"};
    writeText(fresh.path() / "defaults.json", "{}");
    UserDefaults untouched(fresh.path() / "defaults.json");
    EXPECT_FALSE(fs::exists(fresh.path() / "defaults.json.lock"));
}

namespace {

/// Whether `done` comes true before a watchdog's while: for waits that must end by themselves.
bool comesTrue(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// Another process may hold the settings' lock stopped (Ctrl-Z): a write waits for it only for a moment, and the
// change is read back as made at once, then stored, each change made again, as soon as the lock comes free. Only a
// watchdog bounds the waits.
TEST_F(UserDefaultsTest, AChangeThatFindsTheLockHeldIsKeptAndStoredOnceItComesFree) {
    UserDefaults(file).set("kept", 1);
    sablemere::testing::StoppedLockHolder holder(file.string() + ".lock");
    ASSERT_TRUE(holder.stopped());
    UserDefaults defaults(file);
    auto writes = std::async(std::launch::async, [&defaults] {
        const bool first = static_cast<bool>(defaults.set("first", 1));
        const bool second = static_cast<bool>(defaults.set("first", 2));
        const bool added = static_cast<bool>(defaults.update("list", [](std::optional<json> stored) {
            json list = stored.value_or(json::array());
            list.push_back("a");
            return std::optional<json>(list);
        }));
        return first && second && added;
    });
    const bool returned = writes.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    if (!returned) holder.end();
    ASSERT_TRUE(returned) << "a write waited for a stopped holder of the lock";
    EXPECT_TRUE(writes.get()) << "a change kept for later said it failed";
    EXPECT_EQ(defaults.integer("first"), 2);
    EXPECT_EQ(defaults.pendingCount(), 3u);
    EXPECT_FALSE(UserDefaults(file).contains("first")) << "stored while another held the lock";

    holder.end();
    ASSERT_TRUE(comesTrue([&defaults] { return defaults.pendingCount() == 0; })) << "never stored";
    UserDefaults after(file);
    EXPECT_EQ(after.integer("first"), 2);
    EXPECT_EQ(after.integer("kept"), 1);
    EXPECT_EQ(after.object("list"), json::array({"a"}));
}

// The holder of the lock stores its own change before it lets go: a change that waited is made to the value it left,
// read back so meanwhile, rather than putting back the value read before and losing the holder's change.
TEST_F(UserDefaultsTest, AChangeThatWaitedIsMadeToWhatTheHolderStoredMeanwhile) {
    UserDefaults(file).setObject("list", json::array({"first"}));
    sablemere::testing::StoppedLockHolder holder(file.string() + ".lock");
    ASSERT_TRUE(holder.stopped());
    UserDefaults mine(file);
    const auto written = mine.update("list", [](std::optional<json> stored) {
        json list = stored && stored->is_array() ? *stored : json::array();
        list.push_back("mine");
        return std::optional<json>(std::move(list));
    });
    ASSERT_TRUE(written);
    EXPECT_EQ(written.value, json::array({"first", "mine"}));
    ASSERT_EQ(mine.pendingCount(), 1u);

    writeText(file, R"({"list": ["first", "theirs"], "other": 1})");
    EXPECT_EQ(mine.array("list"), json::array({"first", "theirs", "mine"}));
    holder.end();
    ASSERT_TRUE(comesTrue([&mine] { return mine.pendingCount() == 0; })) << "never stored";
    UserDefaults after(file);
    EXPECT_EQ(after.array("list"), json::array({"first", "theirs", "mine"}));
    EXPECT_EQ(after.integer("other"), 1);
}

// The store's end stores what still waits once the lock comes free, rather than losing it.
TEST_F(UserDefaultsTest, TheStoresEndStoresWhatStillWaits) {
    UserDefaults(file).set("kept", 1);
    {
        sablemere::testing::StoppedLockHolder holder(file.string() + ".lock");
        ASSERT_TRUE(holder.stopped());
        UserDefaults defaults(file);
        defaults.set("late", true);
        EXPECT_EQ(defaults.pendingCount(), 1u);
        holder.end();
    }
    EXPECT_TRUE(UserDefaults(file).boolValue("late"));
}

namespace {

/// Another process that holds the settings' lock and runs (sleeps) until it is ended.
class RunningLockHolder {
public:
    explicit RunningLockHolder(const fs::path& lockFile) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) ::_exit(1);
            const char held = 'h';
            if (::write(ends[1], &held, 1) != 1) ::_exit(1);
            while (true) ::pause();
        }
        ::close(ends[1]);
        char held = 0;
        holds_ = pid_ > 0 && ::read(ends[0], &held, 1) == 1;
        ::close(ends[0]);
    }
    ~RunningLockHolder() { end(); }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool holds() const { return holds_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool holds_ = false;
};

}  // namespace

// A change that waits for another process's lock is answered as waiting, naming that process, and is kept on disk
// before the answer: when the process that made it ends without storing it (its quit could not wait long enough,
// or it was killed), the next start takes it over and stores it, made to what others stored meanwhile; a journal
// whose process still runs is left to it. Only a watchdog bounds the waits.
TEST_F(UserDefaultsTest, AChangeAnsweredAsWaitingSurvivesTheEndOfItsProcess) {
    enum class End { quitPastItsBound, killed };
    for (const End end : {End::quitPastItsBound, End::killed}) {
        SCOPED_TRACE(end == End::killed ? "killed" : "quit past its bound");
        fs::remove_all(file.parent_path());
        UserDefaults(file).setObject("rules", json::array({"old"}));
        RunningLockHolder holder(file.string() + ".lock");
        ASSERT_TRUE(holder.holds());

        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t maker = ::fork();
        if (maker == 0) {
            ::close(ends[0]);
            UserDefaults defaults(file);
            const auto written = defaults.update("rules", [](std::optional<json> stored) {
                json rules = stored.value_or(json::array());
                rules.push_back("new");
                return std::optional<json>(std::move(rules));
            });
            const int holderPid = written && written.pending && written.pending->holder ? written.pending->holder->pid : 0;
            (void)defaults.set("scale", 2);
            if (::write(ends[1], &holderPid, sizeof holderPid) != sizeof holderPid) ::_exit(2);
            if (end == End::killed) {
                while (true) ::pause();
            }
            // The quit's bound passes while the holder still runs.
            ::_exit(defaults.finishStoring(std::chrono::milliseconds(100)) ? 3 : 0);
        }
        ::close(ends[1]);
        int holderPid = -1;
        const bool answered = ::read(ends[0], &holderPid, sizeof holderPid) == sizeof holderPid;
        ::close(ends[0]);
        EXPECT_TRUE(answered);
        EXPECT_EQ(holderPid, holder.pid()) << "the answer did not say which process holds the lock";

        // While the process that made the change runs, nobody else takes it over.
        if (end == End::killed) {
            EXPECT_TRUE(UserDefaults(file).takeOverEarlierChanges().keys.empty());
        }
        if (end == End::killed) ::kill(maker, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(maker, &status, 0), maker);
        if (end == End::quitPastItsBound) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        EXPECT_EQ(UserDefaults(file).array("rules"), json::array({"old"})) << "stored while another held the lock";

        // Another process stores its own rule once the holder lets go; then the next start.
        holder.end();
        UserDefaults(file).update("rules", [](std::optional<json> stored) {
            json rules = stored.value_or(json::array());
            rules.push_back("theirs");
            return std::optional<json>(std::move(rules));
        });
        UserDefaults next(file);
        const auto earlier = next.takeOverEarlierChanges();
        EXPECT_EQ(earlier.keys, (std::vector<std::string>{"rules", "scale"}));
        EXPECT_EQ(earlier.unreadable, 0u);
        ASSERT_TRUE(comesTrue([&next] { return next.pendingCount() == 0; })) << "never stored";
        UserDefaults after(file);
        EXPECT_EQ(after.array("rules"), json::array({"old", "theirs", "new"}));
        EXPECT_EQ(after.integer("scale"), 2);
        EXPECT_TRUE(UserDefaults(file).takeOverEarlierChanges().keys.empty()) << "taken over twice";
    }
}

// A journal's last line cut short by a crash (a change never answered) is counted, and the rest stored.
TEST_F(UserDefaultsTest, AJournalCutShortStoresWhatItHoldsAndCountsTheRest) {
    UserDefaults(file).set("kept", 1);
    writeText(fs::path(file.string() + ".pending-abcdef"),
              R"({"key":"a","before":[],"after":[1]})" "\n" R"({"key":"b","before":[],"aft)");
    UserDefaults next(file);
    const auto earlier = next.takeOverEarlierChanges();
    EXPECT_EQ(earlier.keys, std::vector<std::string>{"a"});
    EXPECT_EQ(earlier.unreadable, 1u);
    ASSERT_TRUE(comesTrue([&next] { return next.pendingCount() == 0; }));
    EXPECT_EQ(UserDefaults(file).integer("a"), 1);
    EXPECT_EQ(UserDefaults(file).integer("kept"), 1);
    EXPECT_FALSE(fs::exists(file.string() + ".pending-abcdef"));
}

// The alert rules are one data value holding a JSON list: a rule another process stored after the crash
// and the rule the journal holds are both kept, and a rule the journal took out stays out.
TEST_F(UserDefaultsTest, AJournalledListKeptAsDataIsMergedWithWhatWasStoredSince) {
    const auto listData = [](const json& list) {
        const std::string text = list.dump();
        return UserDefaults::dataValue(UserDefaults::Data(text.begin(), text.end()));
    };
    UserDefaults(file).setObject("Rules", listData(json::array({"theirs", "gone"})));
    const json line{{"key", "Rules"},
                    {"before", json::array({listData(json::array({"old", "gone"}))})},
                    {"after", json::array({listData(json::array({"old", "mine"}))})}};
    writeText(fs::path(file.string() + ".pending-abcdef"), line.dump() + "\n");
    UserDefaults next(file);
    EXPECT_EQ(next.takeOverEarlierChanges().keys, std::vector<std::string>{"Rules"});
    ASSERT_TRUE(comesTrue([&next] { return next.pendingCount() == 0; }));
    const auto bytes = UserDefaults(file).data("Rules");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(json::parse(bytes->begin(), bytes->end()), json::array({"theirs", "mine"}));
}
