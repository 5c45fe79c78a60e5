// The real executable as a later start: what it hands to the running instance, and what it refuses.
#include "Ferrowind/Platform/InstanceLock.hpp"
#include "Ferrowind/Platform/InstanceServer.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Agent/LineListener.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Support/FileText.hpp"
#include "Support/TemporaryFolder.hpp"
#include "tests/Ferrowind/Shell/Views/ProgramSession.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

using namespace ferrowind;
using namespace ferrowind::shelltest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

/// A stand-in for the running instance inside the test: it holds the lock and serves the real executable.
struct FakeInstance {
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<InstanceServer> server;
    std::vector<InstanceRequest> received;

    explicit FakeInstance(const ProgramSession& session) {
        fs::create_directories(session.instanceFolder());
        fs::permissions(session.instanceFolder(), fs::perms::owner_all, fs::perm_options::replace);
        auto acquired = InstanceLock::acquire(session.instanceFolder());
        lock = std::move(std::get<std::unique_ptr<InstanceLock>>(*acquired));
        auto listener = sablemere::LineListener::listen(session.instanceFolder() / InstanceLock::socketFileName);
        // The peer check compares the peer with this program; here "this program" is the application.
        const sablemere::CodeIdentity::Signer own{std::to_string(::geteuid()),
                                                  fs::canonical(FERROWIND_EXECUTABLE).string()};
        server = std::make_unique<InstanceServer>(std::move(*listener), own, &shelltest::application(),
                                                  [this](const InstanceRequest& r) { received.push_back(r); });
    }
};

}  // namespace

TEST(SecondStart, HandsItsItemsToTheRunningInstance) {
    shelltest::application();
    ProgramSession session;
    FakeInstance instance(session);
    const std::string odd = "bad\xFF\xFE name";
    fs::create_directories(session.work() / odd);

    EXPECT_EQ(waitFor(session.spawn({"--open", (session.work() / "sub").string()}), 20s, true), 0);
    EXPECT_EQ(waitFor(session.spawn({"--open", "./sub", odd}), 20s, true), 0);
    EXPECT_EQ(waitFor(session.spawn({"--preview", "file://" + session.work().string() + "/s%75b"}), 20s, true), 0);
    EXPECT_EQ(waitFor(session.spawn({"--background"}), 20s, true), 0);
    ASSERT_EQ(instance.received.size(), 4u);
    const std::string sub = (session.work() / "sub").string();
    EXPECT_EQ(instance.received[0], (InstanceRequest{LaunchOptions::Request::open, {sub}}));
    // A name that is not UTF-8 travels in the stored form, which keeps its bytes.
    EXPECT_EQ(instance.received[1],
              (InstanceRequest{LaunchOptions::Request::open, {sub, sablemere::storedForm((session.work() / odd).string())}}));
    EXPECT_EQ(instance.received[2], (InstanceRequest{LaunchOptions::Request::preview, {sub}}));
    EXPECT_EQ(instance.received[3].request, LaunchOptions::Request::background);
}

TEST(SecondStart, WithoutADisplayItStillHandsOver) {
    shelltest::application();
    ProgramSession session;
    FakeInstance instance(session);
    const std::string sub = (session.work() / "sub").string();
    EXPECT_EQ(waitFor(session.spawn({"--open", sub}, false), 20s, true), 0);
    EXPECT_EQ(waitFor(session.spawn({"-platform", "xcb", "--preview", "./sub"}, false), 20s, true), 0);
    EXPECT_EQ(waitFor(session.spawn({"--no-such-option"}, false), 20s, true), 2);
    ASSERT_EQ(instance.received.size(), 2u);
    EXPECT_EQ(instance.received[0], (InstanceRequest{LaunchOptions::Request::open, {sub}}));
    EXPECT_EQ(instance.received[1], (InstanceRequest{LaunchOptions::Request::preview, {sub}}));
}

TEST(SecondStart, RefusalsStartNothingAndHandNothingOver) {
    shelltest::application();
    ProgramSession session;
    FakeInstance instance(session);
    EXPECT_EQ(waitFor(session.spawn({"--preview"}), 20s, true), 1);
    EXPECT_EQ(waitFor(session.spawn({"--open", "https://x"}), 20s, true), 2);
    EXPECT_EQ(waitFor(session.spawn({"--open", "/a", "--preview", "/b"}), 20s, true), 2);
    EXPECT_EQ(waitFor(session.spawn({"--no-such-option"}), 20s, true), 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(instance.received.empty());
}

TEST(SecondStart, AnotherProgramAsPeerGetsNothing) {
    shelltest::application();
    ProgramSession session;
    FakeInstance instance(session);
    // This test program is not the application.
    const auto answer = handOverToInstance(session.instanceFolder() / InstanceLock::socketFileName,
                                           InstanceRequest{LaunchOptions::Request::open, {"/x"}}, 1500ms);
    EXPECT_FALSE(answer);
    QCoreApplication::processEvents();
    EXPECT_TRUE(instance.received.empty());
}

TEST(SecondStart, OneInstanceOfSimultaneousStartsAndANewOneAfterAKill) {
    shelltest::application();
    ProgramSession session;
    const pid_t first = session.spawn({});
    const pid_t second = session.spawn({});
    // One of the two hands over and ends at once; the other stays as the instance.
    std::optional<int> ended;
    pid_t running = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (pid_t p : {first, second}) {
            int status = 0;
            if (::waitpid(p, &status, WNOHANG) == p) {
                ended = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                running = p == first ? second : first;
                return true;
            }
        }
        return false;
    }, 30s));
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(::kill(running, 0), 0);
    EXPECT_TRUE(InstanceLock::isHeld(session.instanceFolder()));

    // SIGTERM quits through the event loop: status 0 and the socket file gone.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(session.instanceFolder() / InstanceLock::socketFileName); }, 30s));
    ::kill(running, SIGTERM);
    EXPECT_EQ(waitFor(running, 20s), 0);
    EXPECT_FALSE(fs::exists(session.instanceFolder() / InstanceLock::socketFileName));
    EXPECT_FALSE(InstanceLock::isHeld(session.instanceFolder()));

    // After kill -9 the lock is gone with the process, and the next start becomes the instance.
    const pid_t killed = session.spawn({});
    ASSERT_TRUE(waitUntil([&] { return fs::exists(session.instanceFolder() / InstanceLock::socketFileName); }, 30s));
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    EXPECT_FALSE(InstanceLock::isHeld(session.instanceFolder()));
    const pid_t next = session.spawn({});
    ASSERT_TRUE(waitUntil([&] { return InstanceLock::isHeld(session.instanceFolder()); }, 30s));
    // Its socket replaced the stale file of the killed one.
    ASSERT_TRUE(waitUntil([&] {
        return sablemere::LineConnection::connect(session.instanceFolder() / InstanceLock::socketFileName) != nullptr;
    }, 30s));
    ::kill(next, SIGTERM);
    EXPECT_EQ(waitFor(next, 20s), 0);
}

// A session's cleanup may remove the runtime folder while the application runs. The instance makes its folder,
// lock and sockets again; a later start meanwhile hands over to it rather than starting a second application on
// the same data, and when the instance cannot answer (stopped), the start says so and why and starts nothing.
TEST(SecondStart, ARemovedRuntimeFolderIsMadeAgainAndNeverLetsASecondInstanceRun) {
    shelltest::application();
    ProgramSession session;
    const fs::path socket = session.instanceFolder() / InstanceLock::socketFileName;
    const fs::path agentSocket = session.instanceFolder() / "Ferrowind.sock";
    const pid_t first = session.spawn({});
    ASSERT_TRUE(waitUntil([&] { return sablemere::LineConnection::connect(socket) != nullptr; }, 30s));
    const auto reachable = [&] {
        return InstanceLock::isHeld(session.instanceFolder()) && sablemere::LineConnection::connect(socket) != nullptr &&
               sablemere::LineConnection::connect(agentSocket) != nullptr;
    };
    ASSERT_TRUE(waitUntil(reachable, 30s));

    for (const bool socketsOnly : {false, true}) {
        SCOPED_TRACE(socketsOnly ? "the socket files removed" : "the folder removed");
        if (socketsOnly) {
            fs::remove(socket);
            fs::remove(agentSocket);
        } else {
            fs::remove_all(session.instanceFolder());
            EXPECT_FALSE(InstanceLock::isHeld(session.instanceFolder()));
        }
        // A start right away waits for the instance to be reachable again and hands its request over; a command
        // line sees the instance that runs, not one to start.
        const fs::path output = session.work() / "status.txt";
        const pid_t status = session.spawn({"status"}, ProgramSession::Launch{false, {}, {}, output, {}});
        const pid_t second = session.spawn({});
        EXPECT_EQ(waitFor(second, 30s), 0);
        EXPECT_EQ(waitFor(status, 60s), 0);
        const std::string said = sablemere::testing::readText(output);
        EXPECT_EQ(said.find("isn't running"), std::string::npos) << said;
        EXPECT_TRUE(waitUntil(reachable, 30s)) << "the instance never made its folder and sockets again";
        EXPECT_EQ(::kill(first, 0), 0);
    }

    // Stopped, it cannot make its socket again: a start says who runs and why it cannot be reached.
    ASSERT_EQ(::kill(first, SIGSTOP), 0);
    fs::remove_all(session.instanceFolder());
    const fs::path errors = session.work() / "errors.txt";
    const pid_t refused = session.spawn({}, ProgramSession::Launch{true, {}, {}, {}, errors});
    const auto refusedStatus = waitFor(refused, 60s);
    ::kill(first, SIGCONT);
    EXPECT_EQ(refusedStatus, 1);
    const std::string told = sablemere::testing::readText(errors);
    EXPECT_NE(told.find("Ferrowind is already running (process " + std::to_string(first) + ")"), std::string::npos) << told;
    EXPECT_NE(told.find("can't be reached"), std::string::npos) << told;
    EXPECT_EQ(told.find("didn't start"), std::string::npos) << told;

    ASSERT_TRUE(waitUntil(reachable, 30s));
    ::kill(first, SIGTERM);
    EXPECT_EQ(waitFor(first, 20s), 0);
}
