#include "Ferrowind/Platform/InstanceServer.hpp"

#include <chrono>
#include <atomic>
#include <future>
#include <variant>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "Support/TemporaryFolder.hpp"
#include "tests/Ferrowind/Model/ModelTestSupport.hpp"

namespace ferrowind {
namespace {

using namespace std::chrono_literals;

/// A running instance inside the test that serves every peer: the peers here are this test program.
class InstanceServerTest : public ::testing::Test {
protected:
    InstanceServerTest() {
        testing::application();
        auto listener = sablemere::LineListener::listen(socket);
        EXPECT_TRUE(listener.hasValue());
        const sablemere::CodeIdentity::Signer own{"1000", "/usr/bin/ferrowind"};
        server = std::make_unique<InstanceServer>(
            std::move(listener).value(), own, &testing::application(),
            [this](const InstanceRequest& request) { received.push_back(request); },
            [own](const sablemere::PeerCredentials&) { return std::optional(own); });
    }

    /// Hands `request` over on a thread of its own while the GUI thread takes it.
    bool handOver(const InstanceRequest& request) {
        auto answer = std::async(std::launch::async, [this, request] {
            return handOverToInstance(socket, request, 10s).hasValue();
        });
        EXPECT_TRUE(testing::processEventsUntil(
            [&answer] { return answer.wait_for(0s) == std::future_status::ready; }));
        return answer.get();
    }

    const sablemere::testing::TemporaryFolder folder{"fw-instance"};
    const std::filesystem::path socket = folder.path() / "Ferrowind.instance.sock";
    std::vector<InstanceRequest> received;
    std::unique_ptr<InstanceServer> server;
};

TEST_F(InstanceServerTest, StalledPeersHoldUpNoLaterStart) {
    // More stalled peers than the server serves at once: silent ones, and ones that stop inside their line.
    std::vector<std::unique_ptr<sablemere::LineConnection>> stalled;
    for (std::size_t index = 0; index < InstanceServer::maximumSessions + 8; ++index) {
        stalled.push_back(sablemere::LineConnection::connect(socket));
        ASSERT_NE(stalled.back(), nullptr);
        if (index % 2 == 1) {
            const std::string half = R"({"request":"op)";
            ASSERT_EQ(::send(stalled.back()->descriptor(), half.data(), half.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(half.size()));
        }
    }
    const InstanceRequest first{LaunchOptions::Request::open, {"/first"}};
    const InstanceRequest second{LaunchOptions::Request::preview, {"/second"}};
    EXPECT_TRUE(handOver(first));
    EXPECT_TRUE(handOver(second));
    EXPECT_EQ(received, (std::vector<InstanceRequest>{first, second}));
    // None of them is kept: each is hung up on within the short while a peer has for its line.
    for (const auto& peer : stalled) {
        pollfd readable{peer->descriptor(), POLLIN, 0};
        EXPECT_EQ(::poll(&readable, 1, 10'000), 1);
    }
    server->close();
}

TEST_F(InstanceServerTest, LaterStartsAtOnceAreAllTaken) {
    std::vector<std::future<bool>> starts;
    for (int index = 0; index < 20; ++index) {
        starts.push_back(std::async(std::launch::async, [this, index] {
            return handOverToInstance(socket, {LaunchOptions::Request::open, {"/p" + std::to_string(index)}}, 10s)
                .hasValue();
        }));
    }
    EXPECT_TRUE(testing::processEventsUntil([&] {
        for (auto& start : starts) {
            if (start.wait_for(0s) != std::future_status::ready) return false;
        }
        return true;
    }));
    for (auto& start : starts) EXPECT_TRUE(start.get());
    EXPECT_EQ(received.size(), 20u);
}

/// The lock of an instance in `folder`, held by this test as another instance holds it.
std::unique_ptr<InstanceLock> heldLock(const std::filesystem::path& folder) {
    auto acquired = InstanceLock::acquire(folder);
    if (!acquired) return nullptr;
    auto* lock = std::get_if<std::unique_ptr<InstanceLock>>(&*acquired);
    return lock ? std::move(*lock) : nullptr;
}

// An instance that quits has closed its socket but holds the lock until its process ends: a start then waits
// for the lock (never saying that a running Ferrowind doesn't answer), and takes it once the quit is over, to
// start and open what it was asked. Only a watchdog bounds the wait.
TEST(HandOverOrTakeOver, AStartDuringAQuitWaitsForTheLockAndTakesIt) {
    const sablemere::testing::TemporaryFolder folder("fw-instance-quit");
    auto quitting = heldLock(folder.path());
    ASSERT_NE(quitting, nullptr);
    auto start = std::async(std::launch::async, [&folder] {
        return handOverOrTakeOver(folder.path(), {LaunchOptions::Request::open, {"/p"}}, std::chrono::hours(1),
                                  [] { return false; });
    });
    EXPECT_EQ(start.wait_for(300ms), std::future_status::timeout) << "the start did not wait for the quitting instance";
    quitting.reset();
    ASSERT_EQ(start.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    const auto started = start.get();
    ASSERT_TRUE(started.hasValue()) << started.error();
    EXPECT_NE(started->lock, nullptr) << "the start did not become the instance";
    EXPECT_TRUE(InstanceLock::isHeld(folder.path()));
}

// A quit signal to the waiting start ends its wait at once.
TEST(HandOverOrTakeOver, AQuitSignalEndsTheWait) {
    const sablemere::testing::TemporaryFolder folder("fw-instance-stop");
    auto holder = heldLock(folder.path());
    ASSERT_NE(holder, nullptr);
    std::atomic<bool> stopped{false};
    auto start = std::async(std::launch::async, [&] {
        return handOverOrTakeOver(folder.path(), {}, std::chrono::hours(1), [&stopped] { return stopped.load(); });
    });
    stopped = true;
    ASSERT_EQ(start.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_FALSE(start.get().hasValue());
}

// Waiting for the lock, the start finds the holder alive and answering after all: the request is its.
TEST_F(InstanceServerTest, AStartBesideAnInstanceThatTurnsOutAliveHandsOver) {
    auto running = heldLock(folder.path());
    ASSERT_NE(running, nullptr);
    const InstanceRequest request{LaunchOptions::Request::open, {"/alive"}};
    auto start = std::async(std::launch::async, [this, request] {
        return handOverOrTakeOver(folder.path(), request, std::chrono::hours(1), [] { return false; });
    });
    EXPECT_TRUE(testing::processEventsUntil([&start] { return start.wait_for(0s) == std::future_status::ready; }));
    const auto started = start.get();
    ASSERT_TRUE(started.hasValue()) << started.error();
    EXPECT_EQ(started->lock, nullptr);
    EXPECT_EQ(received, std::vector<InstanceRequest>{request});
}

}  // namespace
}  // namespace ferrowind
