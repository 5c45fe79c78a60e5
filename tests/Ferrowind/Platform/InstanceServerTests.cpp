#include "Ferrowind/Platform/InstanceServer.hpp"

#include <chrono>
#include <future>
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

}  // namespace
}  // namespace ferrowind
