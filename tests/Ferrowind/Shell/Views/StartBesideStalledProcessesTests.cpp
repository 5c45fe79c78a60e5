// The real executable started beside another process that holds what it needs and does not let go: the
// settings' lock held by a process that keeps it, a session bus whose daemon is stopped. The instance comes up
// and answers whatever they do; the watchdogs only end a test that would otherwise wait for good.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Support/FileText.hpp"
#include "Support/PrivateBus.hpp"
#include "tests/Ferrowind/Shell/Views/ProgramSession.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

using namespace ferrowind;
using namespace ferrowind::shelltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

/// Another process that takes an exclusive lock on a file and keeps it, running, until it is ended.
class RunningLockHolder {
public:
    explicit RunningLockHolder(const fs::path& lockFile) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) ::_exit(1);
            while (true) ::pause();
        }
        // Held once this process can no longer take it.
        held_ = pid_ > 0 && waitUntil([&] {
            const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
            if (descriptor < 0) return false;
            const bool taken = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
            ::close(descriptor);
            return taken;
        }, 30s);
    }
    ~RunningLockHolder() { end(); }
    RunningLockHolder(const RunningLockHolder&) = delete;
    RunningLockHolder& operator=(const RunningLockHolder&) = delete;
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

/// Whether the running instance answers `status` as one with nothing open, asked again until it does.
bool answersStatus(const ProgramSession& session, const ProgramSession::Launch& base) {
    ProgramSession::Launch launch = base;
    launch.output = session.work() / "status.txt";
    return waitUntil([&] {
        const auto status = waitFor(session.spawn({"status"}, launch), 60s);
        return status == 0 && sablemere::testing::readText(launch.output).find("Nothing is open") != std::string::npos;
    }, 120s);
}

}  // namespace

TEST(StartBesideStalledProcesses, TheSettingsLockHeldByAnotherProcessHoldsNoStartBack) {
    shelltest::application();
    struct Case {
        const char* name;
        const char* settings;  // none: a first start on a fresh home
    };
    for (const auto& [name, settings] : {Case{"first start", nullptr},
                                         // Daily snapshots on and no autostart entry: the start sets one up.
                                         Case{"daily snapshots", "{\"DailyScansEnabled\": true}\n"}}) {
        SCOPED_TRACE(name);
        ProgramSession session;
        const fs::path folder = session.work().parent_path() / "config" / "Ferrowind";
        fs::create_directories(folder);
        if (settings) sablemere::testing::writeText(folder / "defaults.json", settings);
        RunningLockHolder holder(folder / "defaults.json.lock");
        ASSERT_TRUE(holder.held());

        const pid_t app = session.spawn({});
        EXPECT_TRUE(answersStatus(session, {}));
        // Let go: what waited for the lock is stored, and the quit ends well.
        holder.end();
        ::kill(app, SIGTERM);
        EXPECT_EQ(waitFor(app, 60s), 0);
        // What the start set while the lock was held (the disks' numbers) reached the file once it came free.
        const std::string stored = sablemere::testing::readText(folder / "defaults.json");
        EXPECT_NE(stored.find("\"DiskNumbers\""), std::string::npos) << stored;
    }
}

// A quit while the lock is still held: what waited is said to be lost within the quit's bound, and the exit
// ends well (the settings' store once logged from its thread after the exit had torn the log down).
TEST(StartBesideStalledProcesses, AQuitWhileTheSettingsLockIsStillHeldEndsWell) {
    shelltest::application();
    ProgramSession session;
    const fs::path folder = session.work().parent_path() / "config" / "Ferrowind";
    fs::create_directories(folder);
    sablemere::testing::writeText(folder / "defaults.json", "{\"DailyScansEnabled\": true}\n");
    RunningLockHolder holder(folder / "defaults.json.lock");
    ASSERT_TRUE(holder.held());
    const pid_t app = session.spawn({});
    EXPECT_TRUE(answersStatus(session, {}));
    ::kill(app, SIGTERM);
    EXPECT_EQ(waitFor(app, 60s), 0);
}

TEST(StartBesideStalledProcesses, ASessionBusThatNeverAnswersHoldsNoStartOrQuitBack) {
    shelltest::application();
    ferrowind::testing::PrivateBus bus;
    if (bus.isMissing()) GTEST_SKIP() << "no dbus-daemon installed";
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    const auto daemon = static_cast<pid_t>(bus.pid());
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);

    ProgramSession session;
    const ProgramSession::Launch launch{true, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString()}, {}, {}, {}};
    const pid_t app = session.spawn({}, launch);
    EXPECT_TRUE(answersStatus(session, launch));
    ::kill(app, SIGTERM);
    EXPECT_EQ(waitFor(app, 60s), 0);
    ::kill(daemon, SIGCONT);
}
