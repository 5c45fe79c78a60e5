#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SablemereCore/Agent/AgentChannel.hpp"
#include "SablemereCore/Agent/AgentLineServer.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

/// A stream socket file at `path` that nobody listens on any more, as a crashed process leaves it.
void makeStaleSocket(const fs::path& path) {
    const auto address = AgentChannel::socketAddress(path);
    ASSERT_TRUE(address);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address->address), address->length), 0);
    ::close(descriptor);
}

AgentResult echo(const AgentCommands::Request& request) {
    return AgentResult{"ran " + request.command, JSONValue(request.arguments), false};
}

class AgentSocket : public ::testing::Test {
protected:
    fs::path socketPath() const { return folder_.path() / "Ferrowind.sock"; }

    std::unique_ptr<LineListener> listen() {
        auto listener = LineListener::listen(socketPath());
        EXPECT_TRUE(listener.hasValue()) << (listener.hasValue() ? "" : listener.error());
        return listener.hasValue() ? std::move(listener).value() : nullptr;
    }

    /// A server for this very program, run by this user: every connection of this process is served.
    std::unique_ptr<AgentLineServer> serve(AgentLineServer::Handler handler = echo) {
        auto own = CodeIdentity::ownSigner();
        EXPECT_TRUE(own.has_value());
        return std::make_unique<AgentLineServer>(listen(), own.value_or(CodeIdentity::Signer{}),
                                                 std::move(handler));
    }

    std::unique_ptr<LineConnection> connect() {
        auto connection = LineConnection::connect(socketPath());
        EXPECT_NE(connection, nullptr);
        return connection;
    }

    const TemporaryFolder folder_{"fw-agent"};
};

std::string request(std::string command, JSONValue::Object arguments = {}) {
    return AgentCommands::Request{std::move(command), std::move(arguments), false}.encodedLine();
}

}  // namespace

TEST_F(AgentSocket, OneLineEachWay) {
    const auto server = serve();
    const auto client = connect();
    ASSERT_TRUE(client->writeLine(request("status", {{"path", "/a b/c"}})));
    const auto line = client->readLine();
    ASSERT_TRUE(line);
    const auto answer = AgentResult::decode(*line);
    ASSERT_TRUE(answer.hasValue()) << *line;
    EXPECT_EQ(answer.value(), (AgentResult{"ran status", JSONValue::fromPairs({{"path", "/a b/c"}}), false}));
}

TEST_F(AgentSocket, RequestsInOneWriteAreAnsweredInOrder) {
    const auto server = serve();
    const auto client = connect();
    // One write: two requests, an empty line that gets no answer, a line that is no JSON, and a request.
    ASSERT_TRUE(
        client->writeLine(request("disks") + "\n" + request("types") + "\n\nnot json\n" + request("alerts")));
    std::vector<std::string> texts;
    for (int answer = 0; answer < 4; ++answer) {
        const auto line = client->readLine();
        ASSERT_TRUE(line) << answer;
        texts.push_back(AgentResult::decode(*line).value().text);
    }
    EXPECT_EQ(texts[0], "ran disks");
    EXPECT_EQ(texts[1], "ran types");
    EXPECT_TRUE(texts[2].starts_with("INVALID_REQUEST: ")) << texts[2];
    EXPECT_EQ(texts[3], "ran alerts");
    // The connection is still served after the bad line.
    ASSERT_TRUE(client->writeLine(request("status")));
    EXPECT_EQ(AgentResult::decode(client->readLine().value()).value().text, "ran status");
}

TEST_F(AgentSocket, InvalidRequestAnswerCarriesItsCode) {
    const auto server = serve();
    const auto client = connect();
    ASSERT_TRUE(client->writeLine(R"({"command":"status","arguments":{}})"));
    const auto answer = AgentResult::decode(client->readLine().value());
    ASSERT_TRUE(answer.hasValue());
    EXPECT_TRUE(answer.value().isError);
    EXPECT_EQ(answer.value().errorCode(), "INVALID_REQUEST");
}

TEST_F(AgentSocket, LongLinesArriveWhole) {
    auto listener = listen();
    auto client = connect();
    auto served = listener->accept();
    ASSERT_NE(served, nullptr);

    const std::string longLine(200000, 'x');
    ASSERT_TRUE(client->writeLine(longLine));
    // One line in many small writes, then two lines with a carriage return kept.
    for (const char* piece : {"sm", "all ", "pie", "ces"}) {
        ASSERT_EQ(::send(client->descriptor(), piece, std::strlen(piece), MSG_NOSIGNAL),
                  static_cast<ssize_t>(std::strlen(piece)));
    }
    ASSERT_TRUE(client->writeLine("\r"));
    ASSERT_TRUE(client->writeLine("caf\xc3 \xff"));

    EXPECT_EQ(served->readLine(), longLine);
    EXPECT_EQ(served->readLine(), "small pieces\r");
    EXPECT_EQ(served->readLine(), "caf\xef\xbf\xbd \xef\xbf\xbd");
}

TEST_F(AgentSocket, PeerClosingMidLineGivesNoLine) {
    auto listener = listen();
    auto client = connect();
    auto served = listener->accept();
    ASSERT_EQ(::send(client->descriptor(), "done\nunfinished", 15, MSG_NOSIGNAL), 15);
    client.reset();
    EXPECT_EQ(served->readLine(), "done");
    EXPECT_EQ(served->readLine(), std::nullopt);
}

TEST_F(AgentSocket, WritingToAPeerThatHungUpFailsWithoutASignal) {
    auto listener = listen();
    auto client = connect();
    auto served = listener->accept();
    served.reset();
    // The first write may still be buffered; a later one meets the closed end.
    bool failed = false;
    for (int attempt = 0; attempt < 100 && !failed; ++attempt)
        failed = !client->writeLine(std::string(4096, 'x'));
    EXPECT_TRUE(failed);
    EXPECT_EQ(client->readLine(), std::nullopt);
}

TEST_F(AgentSocket, PeerCredentialsNameThisProcess) {
    auto listener = listen();
    auto client = connect();
    auto served = listener->accept();
    const auto credentials = served->peerCredentials();
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->pid, ::getpid());
    EXPECT_EQ(credentials->uid, ::geteuid());
}

TEST_F(AgentSocket, AnotherExecutableGetsEndOfFileAndNothingElse) {
    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    std::atomic<int> calls{0};
    auto own = CodeIdentity::ownSigner().value();
    own.identifier = "/opt/elsewhere/ferrowind";
    const AgentLineServer server(listen(), own, [&](const AgentCommands::Request& request) {
        ++calls;
        return echo(request);
    });
    const auto client = connect();
    client->writeLine(request("status"));
    EXPECT_EQ(client->readLine(), std::nullopt);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(logs->contains("refused a connection")) << ::testing::PrintToString(logs->lines());
}

TEST_F(AgentSocket, UnreadablePeerIdentityIsRefused) {
    const AgentLineServer server(
        listen(), CodeIdentity::ownSigner().value(), echo,
        [](const PeerCredentials&) { return std::optional<CodeIdentity::Signer>(); });
    const auto client = connect();
    client->writeLine(request("status"));
    EXPECT_EQ(client->readLine(), std::nullopt);
}

TEST_F(AgentSocket, AnotherUserIsRefused) {
    const AgentLineServer server(listen(), CodeIdentity::ownSigner().value(), echo,
                                 [](const PeerCredentials& peer) {
                                     auto signer = CodeIdentity::peerSigner(peer);
                                     if (signer) signer->team = std::to_string(peer.uid + 1);
                                     return signer;
                                 });
    const auto client = connect();
    client->writeLine(request("status"));
    EXPECT_EQ(client->readLine(), std::nullopt);
}

TEST_F(AgentSocket, HandlerFailureBecomesAnErrorAnswer) {
    const auto server =
        serve([](const AgentCommands::Request&) -> AgentResult { throw std::runtime_error("boom"); });
    const auto client = connect();
    client->writeLine(request("status"));
    const auto answer = AgentResult::decode(client->readLine().value()).value();
    EXPECT_EQ(answer.errorCode(), "ERROR");
    EXPECT_EQ(answer.text, "ERROR: The command failed: boom");
}

TEST_F(AgentSocket, SocketFileIsPrivateWhileListeningAndGoneAfterClose) {
    auto server = serve();
    struct stat info {};
    ASSERT_EQ(::lstat(socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const auto client = connect();
    server->close();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath())));
    // Open connections end with the server.
    EXPECT_EQ(client->readLine(), std::nullopt);
    EXPECT_EQ(LineConnection::connect(socketPath()), nullptr);
}

TEST_F(AgentSocket, CloseWakesABlockedAccept) {
    auto listener = listen();
    auto accepted = std::async(std::launch::async, [&] { return listener->accept(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listener->close();
    ASSERT_EQ(accepted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(accepted.get(), nullptr);
    EXPECT_EQ(listener->accept(), nullptr);
}

TEST_F(AgentSocket, StaleSocketFileIsReplaced) {
    makeStaleSocket(socketPath());
    ASSERT_TRUE(fs::exists(fs::symlink_status(socketPath())));
    EXPECT_EQ(LineConnection::connect(socketPath()), nullptr);
    const auto server = serve();
    const auto client = connect();
    ASSERT_TRUE(client->writeLine(request("disks")));
    EXPECT_TRUE(client->readLine().has_value());
}

TEST_F(AgentSocket, SecondListenerDoesNotTakeOverALiveOne) {
    const auto server = serve();
    const auto second = LineListener::listen(socketPath());
    ASSERT_FALSE(second.hasValue());
    EXPECT_NE(second.error().find("another Ferrowind is listening"), std::string::npos) << second.error();
    const auto client = connect();
    ASSERT_TRUE(client->writeLine(request("disks")));
    EXPECT_TRUE(client->readLine().has_value());
}

TEST_F(AgentSocket, CloseLeavesASocketFileBoundByOthers) {
    auto first = listen();
    // Someone removed our file and bound a new socket at the same path.
    fs::remove(socketPath());
    auto second = listen();
    first->close();
    EXPECT_TRUE(fs::exists(fs::symlink_status(socketPath())));
    EXPECT_NE(LineConnection::connect(socketPath()), nullptr);
    second->close();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath())));
}

TEST_F(AgentSocket, PathsLongerThan103BytesNeitherListenNorConnect) {
    const fs::path folder = folder_.path() / std::string(120, 'd');
    fs::create_directories(folder);
    const auto path = folder / "Ferrowind.sock";
    EXPECT_FALSE(LineListener::listen(path).hasValue());
    EXPECT_EQ(LineConnection::connect(path), nullptr);

    const std::string base = folder_.path().string() + "/";
    const auto fits = base + std::string(103 - base.size(), 's');
    const auto tooLong = fits + "s";
    EXPECT_TRUE(AgentChannel::socketAddress(fits).has_value());
    EXPECT_FALSE(AgentChannel::socketAddress(tooLong).has_value());
    EXPECT_FALSE(AgentChannel::socketAddress("").has_value());
    auto listener = LineListener::listen(fits);
    ASSERT_TRUE(listener.hasValue());
    EXPECT_NE(LineConnection::connect(fits), nullptr);
}

TEST_F(AgentSocket, ConnectingWhereNobodyListensFails) {
    EXPECT_EQ(LineConnection::connect(socketPath()), nullptr);
    fs::create_directories(socketPath());
    EXPECT_EQ(LineConnection::connect(socketPath()), nullptr);
    EXPECT_FALSE(LineListener::listen(socketPath()).hasValue());
}

TEST_F(AgentSocket, ManyClientsAtOnce) {
    const auto server = serve();
    std::vector<std::future<bool>> clients;
    for (int index = 0; index < 16; ++index) {
        clients.push_back(std::async(std::launch::async, [this, index] {
            auto client = LineConnection::connect(socketPath());
            if (!client) return false;
            for (int round = 0; round < 20; ++round) {
                const std::string name = "c" + std::to_string(index) + "-" + std::to_string(round);
                if (!client->writeLine(request(name))) return false;
                const auto line = client->readLine();
                if (!line || AgentResult::decode(*line).value().text != "ran " + name) return false;
            }
            return true;
        }));
    }
    for (auto& client : clients) EXPECT_TRUE(client.get());
}
