/*
 * Runs a listener on a socket in a temporary folder and checks what a client at the other end
 * reads back. Clients block on their connections in threads of their own, while the test's thread
 * processes events so that answers can be made. The tests vary the signer reported for the peer
 * and the state of the fixture's model, then compare the decoded lines with answers obtained
 * directly from the fixture.
 */
#include "Ferrowind/Agent/AgentListener.hpp"

#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Agent/AgentToolsFixture.hpp"
#include "SablemereCore/Agent/AgentRequest.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"

namespace ferrowind {
namespace {

using sablemere::AgentResult;
using sablemere::JSONValue;
using sablemere::LineConnection;
using testing::AgentToolsTest;

// Serves both as the listener's own signer and as the default peer's, so a connection is admitted
// unless a test changes `peer`.
const sablemere::CodeIdentity::Signer kOwn{"1000", "/usr/bin/ferrowind"};

class AgentListenerTest : public AgentToolsTest {
protected:
    // Closes while the model in the base class still exists. A test may have closed the listener
    // already, so close() has to bear a second call.
    ~AgentListenerTest() override { listener.close(); }

    void start() {
        AgentListener::Options options;
        options.socketPath = socket;
        options.own = kOwn;
        // Reads `peer` at each call instead of copying it, so the value that counts is the one
        // held when a client is checked.
        options.peerSigner = [this](const sablemere::PeerCredentials&) { return peer; };
        tools();  // lists the disks, as the application has by the time it listens
        listener.start(model(), toolsEnvironment(), std::move(options));
    }

    static std::string requestLine(const std::string& command, JSONValue::Object arguments = {}) {
        return sablemere::AgentCommands::Request{command, std::move(arguments), false}.encodedLine();
    }

    /// Runs `client` on a thread of its own while the GUI thread answers.
    template <class Client> auto talk(Client client) {
        // The client needs its own thread: it blocks in readLine() until this thread's event loop
        // has run, so calling it here would stall both sides.
        auto result = std::async(std::launch::async, std::move(client));
        EXPECT_TRUE(testing::processEventsUntil(
            [&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return result.get();
    }

    const sablemere::testing::TemporaryFolder socketFolder{"fw-agent"};
    const std::filesystem::path socket = socketFolder.path() / "Ferrowind.sock";
    std::optional<sablemere::CodeIdentity::Signer> peer = kOwn;
    // Declared last and so destroyed first, before the `peer` its callback reads and the folder
    // that holds its socket.
    AgentListener listener;
};

TEST_F(AgentListenerTest, WithoutASigningIdentifierNothingListens) {
    AgentListener::Options options;
    options.socketPath = socket;
    // Only the second half of the signer is missing; that alone must keep the socket from being
    // created.
    options.own = sablemere::CodeIdentity::Signer{"1000", std::nullopt};
    listener.start(model(), toolsEnvironment(), options);
    EXPECT_FALSE(listener.isListening());
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(log.linesContaining("agents: the app isn't signed; no command line").size(), 1u);
}

TEST_F(AgentListenerTest, PipelinedRequestsAreAnsweredInOrder) {
    start();
    ASSERT_TRUE(listener.isListening());
    EXPECT_EQ(log.linesContaining("agents: listening").size(), 1u);
    const AgentTools* first = listener.tools();
    start();
    EXPECT_EQ(listener.tools(), first) << "a second start does nothing";

    const auto lines = talk([this] {
        auto connection = LineConnection::connect(socket);
        std::vector<std::string> read;
        if (!connection) return read;
        // Five lines go out in one write, but four answers are expected: the empty line after
        // "disks" gets none. If it were answered, lines[1] would hold that answer instead of the
        // status.
        connection->writeLine(requestLine("disks") + "\n\n" + requestLine("status") + "\n" + "not json\n" +
                              "{\"command\": \"status\", \"arguments\": {}}");
        for (int i = 0; i < 4; ++i) {
            if (auto line = connection->readLine()) read.push_back(*line);
        }
        return read;
    });
    // A failed read adds nothing to the vector, so this must stop the test before the indexing
    // below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(AgentResult::decode(lines[0]).value(), answerOf("disks"));
    EXPECT_EQ(AgentResult::decode(lines[1]).value(), ask("status"));
    const auto invalid = AgentResult::failure("INVALID_REQUEST", "Ferrowind couldn't read the request.");
    EXPECT_EQ(AgentResult::decode(lines[2]).value(), invalid);
    EXPECT_EQ(AgentResult::decode(lines[3]).value(), invalid) << "all three keys are required";
}

TEST_F(AgentListenerTest, AnotherProgramIsShutOutWithoutAWord) {
    // The first field matches kOwn and only the path differs, so the path alone must be enough to
    // refuse the peer.
    peer = sablemere::CodeIdentity::Signer{"1000", "/usr/bin/other"};
    start();
    const auto answer = talk([this] {
        auto connection = LineConnection::connect(socket);
        // A failed connection returns a text, because nullopt is the result the test expects and
        // would let it pass without the peer ever being refused.
        if (!connection) return std::optional<std::string>("no connection");
        connection->writeLine(requestLine("status"));
        return connection->readLine();
    });
    EXPECT_EQ(answer, std::nullopt);
}

// A `wait` in flight when the application quits is told so at once, not left to find the end of the stream
// (which its client would take for an application that never started, and try for 15 seconds).
TEST_F(AgentListenerTest, AWaitingRequestHoldsUpNoOtherConnectionAndQuitAnswersIt) {
    model().setSource(folderSource("/test"));
    model().startScan();
    start();
    // Not talk(), which would return only once the wait was answered; this request has to stay
    // open while a second connection is served.
    auto waiting = std::async(std::launch::async, [this] {
        auto connection = LineConnection::connect(socket);
        if (!connection) return std::optional<std::string>("no connection");
        // Ten minutes, so that the answer read later comes from close() and not from the timeout
        // running out.
        connection->writeLine(requestLine("wait", {{"timeout_s", 600}}));
        return connection->readLine();
    });
    // The wait is pending once its first poll is scheduled.
    ASSERT_TRUE(testing::processEventsUntil([this] { return !timers.empty(); }));

    const auto status = talk([this] {
        auto connection = LineConnection::connect(socket);
        if (!connection) return std::optional<std::string>();
        connection->writeLine(requestLine("status"));
        return connection->readLine();
    });
    ASSERT_TRUE(status.has_value());
    const AgentResult decoded = AgentResult::decode(*status).value();
    EXPECT_EQ(*decoded.structured->member("state"), JSONValue("scanning"));
    // A zero wait only asks for the state: the status was answered while the earlier request was
    // still pending.
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // No events are processed between this call and get(), so the quit answer must reach the
    // client without another turn of this thread's loop.
    listener.close();
    const auto told = waiting.get();
    ASSERT_TRUE(told.has_value()) << "released without an answer";
    EXPECT_EQ(AgentResult::decode(*told).value(), sablemere::AgentLineServer::quitAnswer());
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(listener.tools(), nullptr);
    // The poll the engine had scheduled goes with it.
    EXPECT_TRUE(fireTimer());
}

}  // namespace
}  // namespace ferrowind
