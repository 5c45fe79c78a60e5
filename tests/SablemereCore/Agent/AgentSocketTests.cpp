#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SablemereCore/Agent/AgentChannel.hpp"
#include "SablemereCore/Agent/AgentLineServer.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"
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

/// The log's refusals: lines of the agents category at error level that begin with the fixed sentence, which
/// is what a search of the journal looks for.
std::vector<std::string> refusals(const CapturingLogSink& logs) {
    std::vector<std::string> found;
    for (const auto& entry : logs.entries()) {
        if (entry.category == LogCategory::agents && entry.level == LogLevel::error &&
            entry.message.starts_with("refused a connection from another program")) {
            found.push_back(entry.message);
        }
    }
    return found;
}

/// How long a test waits for the server before it calls the server stuck.
constexpr auto patience = std::chrono::seconds(10);

std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

/// Polls until `done` holds or the patience runs out; for work that ends on another thread.
template <class Predicate> bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

/// True when the peer ends the stream (with nothing more to read) before the patience runs out.
bool endsSoon(int descriptor) {
    pollfd readable{descriptor, POLLIN, 0};
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(patience).count();
    if (::poll(&readable, 1, static_cast<int>(milliseconds)) != 1) return false;
    char byte = 0;
    return ::recv(descriptor, &byte, 1, MSG_DONTWAIT) == 0;
}

/// True when something (a line, or the end of the stream) comes before the patience runs out.
bool hearsSoon(int descriptor) {
    pollfd readable{descriptor, POLLIN, 0};
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(patience).count();
    return ::poll(&readable, 1, static_cast<int>(milliseconds)) == 1;
}

/// A read that gives up after the patience instead of hanging the test.
void limitReads(const LineConnection& connection) {
    const timeval limit{static_cast<time_t>(patience.count()), 0};
    ::setsockopt(connection.descriptor(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

/// The first line the peer sends, when one comes before the patience runs out; none at the end of the stream.
std::optional<AgentResult> firstAnswer(LineConnection& connection) {
    limitReads(connection);
    const auto line = connection.readLine();
    if (!line) return std::nullopt;
    auto answer = AgentResult::decode(*line);
    if (!answer.hasValue()) return AgentResult{"undecodable: " + *line, std::nullopt, true};
    return std::move(answer).value();
}

bool isBusy(const std::optional<AgentResult>& answer) {
    return answer && answer->errorCode() == std::optional<std::string>(AgentLineServer::busyCode);
}

/// True when the peer has shut its end, whatever it sent before and whether or not that was read.
bool hungUpSoon(int descriptor) {
    pollfd hangUp{descriptor, POLLRDHUP, 0};
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(patience).count();
    return ::poll(&hangUp, 1, static_cast<int>(milliseconds)) == 1 && (hangUp.revents & POLLRDHUP) != 0;
}

/// Raises the soft open-file limit for a test with hundreds of connections (each one two descriptors in this
/// process) where the inherited limit is low; puts it back when destroyed.
class RoomForDescriptors {
public:
    explicit RoomForDescriptors(rlim_t wanted) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        if (saved_.rlim_cur != RLIM_INFINITY && saved_.rlim_cur < wanted) {
            rlimit raised = saved_;
            raised.rlim_cur = std::min(wanted, saved_.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &raised);
        }
        rlimit now{};
        ::getrlimit(RLIMIT_NOFILE, &now);
        enough_ = now.rlim_cur == RLIM_INFINITY || now.rlim_cur >= wanted;
    }
    ~RoomForDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    RoomForDescriptors(const RoomForDescriptors&) = delete;
    RoomForDescriptors& operator=(const RoomForDescriptors&) = delete;

    bool enough() const { return enough_; }

private:
    rlimit saved_{};
    bool enough_ = false;
};

/// Takes every descriptor the process may still open, under a lowered limit, until destroyed.
class DescriptorShortage {
public:
    DescriptorShortage() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        // The server turns a connection whose descriptor lies within 32 of the limit away and closes it,
        // which hands the accept its slot again: the limit stays far above the low descriptor that the
        // waiting accept already holds, so that connection becomes a session and the next accept finds none.
        rlimit lowered = saved_;
        lowered.rlim_cur =
            std::min<rlim_t>(std::max<rlim_t>(static_cast<rlim_t>(highest) + 16, 256), saved_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        // Another thread of the process may hold a descriptor for a moment while the slots are taken (the
        // sanitizers read the process's maps, a peer check reads /proc); the slot it gives back afterwards
        // would end the shortage early, so the taking goes on until two rounds a while apart find none.
        int quietRounds = 0;
        while (quietRounds < 2) {
            if (takeEveryFreeSlot() > 0) {
                quietRounds = 0;
            } else {
                ++quietRounds;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    ~DescriptorShortage() {
        taken_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    int error() const { return error_; }

private:
    int takeEveryFreeSlot() {
        int count = 0;
        while (true) {
            FileDescriptor taken(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!taken.valid()) {
                error_ = errno;
                return count;
            }
            taken_.push_back(std::move(taken));
            ++count;
        }
    }

    rlimit saved_{};
    std::vector<FileDescriptor> taken_;
    int error_ = 0;
};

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
    EXPECT_EQ(answer.value().text, "INVALID_REQUEST: Ferrowind couldn't read the request.");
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
    EXPECT_EQ(refusals(*logs), std::vector<std::string>{"refused a connection from another program (process " +
                                                        std::to_string(::getpid()) + ")"})
        << ::testing::PrintToString(logs->lines());
    EXPECT_TRUE(logs->contains("agents: refused a connection from another program"));
}

TEST_F(AgentSocket, AProgramRefusedOverAndOverIsLoggedOnce) {
    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    auto own = CodeIdentity::ownSigner().value();
    own.identifier = "/opt/elsewhere/ferrowind";
    const AgentLineServer server(listen(), own, echo);
    for (int i = 0; i < 200; ++i) {
        const auto client = connect();
        ASSERT_TRUE(endsSoon(client->descriptor())) << "connection " << i << " was not shut";
    }
    EXPECT_EQ(refusals(*logs), std::vector<std::string>{"refused a connection from another program (process " +
                                                        std::to_string(::getpid()) + ")"})
        << logs->lines().size() << " lines";
}

TEST_F(AgentSocket, UnreadablePeerIdentityIsRefused) {
    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    const AgentLineServer server(
        listen(), CodeIdentity::ownSigner().value(), echo,
        [](const PeerCredentials&) { return std::optional<CodeIdentity::Signer>(); });
    const auto client = connect();
    client->writeLine(request("status"));
    EXPECT_EQ(client->readLine(), std::nullopt);
    EXPECT_EQ(refusals(*logs),
              std::vector<std::string>{"refused a connection from another program (process " +
                                       std::to_string(::getpid()) + ", whose identity could not be read)"})
        << ::testing::PrintToString(logs->lines());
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

// A request in flight when the server closes is answered that Ferrowind quit, never met with the end of the
// stream, which a client takes for an application that never ran: one the handler is answering gets what the
// released handler returns, one sent behind it gets the quit answer without reaching the handler, and a
// client that asked nothing just sees the end.
TEST_F(AgentSocket, ClosingAnswersEveryRequestInFlight) {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> holding{0};
    std::atomic<int> handled{0};
    auto server = serve([&](const AgentCommands::Request& request) {
        ++handled;
        if (request.command != "hold") return echo(request);
        ++holding;
        std::unique_lock waiting(lock);
        released.wait(waiting, [&] { return release; });
        return AgentLineServer::quitAnswer();
    });
    const auto asking = connect();
    const auto idle = connect();
    limitReads(*asking);
    limitReads(*idle);
    ASSERT_TRUE(asking->writeLine(request("hold") + "\n" + request("status")));
    ASSERT_TRUE(eventually([&] { return holding.load() == 1; }));
    server->close([&] {
        const std::lock_guard guard(lock);
        release = true;
        released.notify_all();
    });
    const auto quit = AgentLineServer::quitAnswer();
    EXPECT_EQ(quit.text, "APP_QUIT: Ferrowind quit before it could answer.");
    EXPECT_EQ(quit.exitStatus(), 1);
    EXPECT_EQ(firstAnswer(*asking), quit) << "the request being answered";
    EXPECT_EQ(firstAnswer(*asking), quit) << "the request sent behind it";
    EXPECT_EQ(asking->readLine(), std::nullopt);
    EXPECT_EQ(handled.load(), 1) << "nothing reaches the handler once the server closes";
    EXPECT_EQ(idle->readLine(), std::nullopt);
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

// A client that hangs up while its request is answered is told to the handler at once, so that it stops work
// that nobody takes any more; one that only shuts its writing down still waits for its answer, and its handler
// is never told. Only a watchdog bounds the waits.
TEST_F(AgentSocket, AHandlerIsToldWhenItsClientHangsUpAndOnlyThen) {
    std::mutex mutex;
    std::condition_variable_any changed;
    int answering = 0;
    bool finish = false;
    std::vector<std::string> toldGone;
    const auto own = CodeIdentity::ownSigner();
    ASSERT_TRUE(own.has_value());
    const AgentLineServer server(
        listen(), *own, AgentLineServer::Answerer([&](const AgentCommands::Request& asked, std::stop_token clientGone) {
            std::unique_lock lock(mutex);
            ++answering;
            changed.notify_all();
            changed.wait(lock, clientGone, [&] { return finish; });
            if (clientGone.stop_requested()) toldGone.push_back(asked.command);
            changed.notify_all();
            return echo(asked);
        }));
    const auto within = [&](const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), done);
    };
    auto leaving = connect();
    const auto staying = connect();
    ASSERT_TRUE(leaving->writeLine(request("changes")));
    ASSERT_TRUE(staying->writeLine(request("history")));
    ASSERT_EQ(::shutdown(staying->descriptor(), SHUT_WR), 0);
    ASSERT_TRUE(within([&] { return answering == 2; }));

    leaving.reset();
    ASSERT_TRUE(within([&] { return !toldGone.empty(); })) << "the handler was never told its client had gone";
    {
        const std::lock_guard lock(mutex);
        finish = true;
    }
    changed.notify_all();
    const auto line = staying->readLine();
    ASSERT_TRUE(line);
    const auto answer = AgentResult::decode(*line);
    ASSERT_TRUE(answer.hasValue()) << *line;
    EXPECT_EQ(answer.value().text, "ran history");
    const std::lock_guard lock(mutex);
    EXPECT_EQ(toldGone, std::vector<std::string>{"changes"});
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

TEST_F(AgentSocket, ListeningOutlastsASpellWithoutDescriptors) {
    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    const auto server = serve();
    const auto address = AgentChannel::socketAddress(socketPath());
    ASSERT_TRUE(address);
    {
        // The undefined-behaviour checker looks at a dynamic type the first time it meets it, and that look
        // takes a descriptor: the types on the server's way are met here, before the spell, and the
        // session's thread is left to end before it.
        const std::size_t threads = threadCount();
        log(LogCategory::agents, LogLevel::debug, "a client before the spell");
        auto before = connect();
        limitReads(*before);
        ASSERT_TRUE(before->writeLine(request("status")));
        ASSERT_TRUE(before->readLine());
        before.reset();
        ASSERT_TRUE(eventually([&] { return threadCount() == threads; }));
    }
    const std::string requestLine = request("status") + "\n";
    {
        // The clients' own descriptors are made before the process runs out of them. The accept that waits
        // already holds a descriptor for the next client; the one after it finds none.
        const FileDescriptor first(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const FileDescriptor second(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        int shortage = 0;
        int connected = 0;
        int heard = 0;
        {
            // Nothing in here may fail an assertion: reporting one takes descriptors.
            const DescriptorShortage spell;
            shortage = spell.error();
            for (const int client : {first.get(), second.get()}) {
                if (::connect(client, reinterpret_cast<const sockaddr*>(&address->address), address->length) ==
                        0 &&
                    ::send(client, requestLine.data(), requestLine.size(), MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(requestLine.size())) {
                    ++connected;
                }
            }
            // Each client is answered or hung up on; neither is left waiting.
            for (const int client : {first.get(), second.get()}) heard += hearsSoon(client) ? 1 : 0;
        }
        ASSERT_EQ(shortage, EMFILE);
        ASSERT_EQ(connected, 2);
        EXPECT_EQ(heard, 2) << ::testing::PrintToString(logs->lines());
        // What each heard is an answer: its own, or the one that tells it to come back.
        for (const int client : {first.get(), second.get()}) {
            LineConnection reading(::dup(client));
            const auto answer = firstAnswer(reading);
            ASSERT_TRUE(answer) << "a client was hung up on without a word";
            EXPECT_TRUE(answer->text == "ran status" || isBusy(answer)) << answer->text;
        }
    }
    // With descriptors back, the next client is served.
    const auto client = connect();
    ASSERT_NE(client, nullptr);
    limitReads(*client);
    ASSERT_TRUE(client->writeLine(request("status")));
    const auto line = client->readLine();
    ASSERT_TRUE(line) << "no client is served after the descriptors ran out";
    EXPECT_EQ(AgentResult::decode(*line).value().text, "ran status");
    // The shortage is told once, however often the accept met it.
    const auto lines = logs->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("cannot accept a connection") != l.npos; }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(logs->contains("accepting connections again")) << ::testing::PrintToString(logs->lines());
}

TEST_F(AgentSocket, ABurstOfClientsLeavesNoDescriptorOpen) {
    const auto server = serve();
    const std::size_t before = openDescriptorCount();
    constexpr int clientCount = 500;
    constexpr int atOnce = 16;
    std::vector<std::future<int>> runs;
    for (int run = 0; run < atOnce; ++run) {
        runs.push_back(std::async(std::launch::async, [this, run] {
            int answered = 0;
            for (int index = run; index < clientCount; index += atOnce) {
                auto client = LineConnection::connect(socketPath());
                if (!client) continue;
                limitReads(*client);
                if (client->writeLine(request("c" + std::to_string(index))) && client->readLine()) ++answered;
            }
            return answered;
        }));
    }
    int answered = 0;
    for (auto& run : runs) answered += run.get();
    EXPECT_EQ(answered, clientCount);
    // Each session ends on its own once its client has gone, without waiting for another client.
    std::size_t left = 0;
    eventually([&] {
        const std::size_t now = openDescriptorCount();
        left = now > before ? now - before : 0;
        return left == 0;
    });
    RecordProperty("descriptorsLeftAfter500Clients", static_cast<int>(left));
    EXPECT_EQ(left, 0u) << "descriptors left open after " << clientCount << " clients";
}

TEST_F(AgentSocket, AClientThatHalfClosesGetsEveryAnswerThenTheEnd) {
    const auto server = serve();
    const auto client = connect();
    limitReads(*client);
    ASSERT_TRUE(client->writeLine(request("disks") + "\n" + request("types")));
    ASSERT_EQ(::shutdown(client->descriptor(), SHUT_WR), 0);
    const auto first = client->readLine();
    const auto second = client->readLine();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(AgentResult::decode(*first).value().text, "ran disks");
    EXPECT_EQ(AgentResult::decode(*second).value().text, "ran types");
    // No other client has to come along for the connection to close.
    EXPECT_TRUE(endsSoon(client->descriptor()));
}

TEST_F(AgentSocket, ClientsBeyondTheLimitGetABusyAnswerWhileNoSessionIsIdle) {
    // Two requests hold both sessions until the test lets them go.
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> holding{0};
    AgentLineServer::Limits limits;
    limits.maximumSessions = 2;
    const AgentLineServer server(
        listen(), CodeIdentity::ownSigner().value(),
        [&](const AgentCommands::Request& request) {
            if (request.command == "hold") {
                ++holding;
                std::unique_lock waiting(lock);
                released.wait(waiting, [&] { return release; });
            }
            return echo(request);
        },
        CodeIdentity::peerSigner, limits);
    std::vector<std::unique_ptr<LineConnection>> served;
    for (int index = 0; index < 2; ++index) {
        served.push_back(connect());
        limitReads(*served.back());
        ASSERT_TRUE(served.back()->writeLine(request("hold")));
    }
    ASSERT_TRUE(eventually([&] { return holding.load() == 2; }));
    const auto turnedAway = connect();
    limitReads(*turnedAway);
    const auto line = turnedAway->readLine();
    ASSERT_TRUE(line) << "a client beyond the limit hears nothing";
    const auto answer = AgentResult::decode(*line).value();
    EXPECT_TRUE(answer.isError);
    EXPECT_EQ(answer.errorCode(), AgentLineServer::busyCode);
    EXPECT_EQ(answer.text, "BUSY: Ferrowind is serving too many connections at once. Try again.");
    EXPECT_TRUE(endsSoon(turnedAway->descriptor()));

    // A place comes free as soon as a served client leaves.
    {
        const std::lock_guard guard(lock);
        release = true;
    }
    released.notify_all();
    for (auto& client : served) ASSERT_TRUE(client->readLine());
    served[0].reset();
    EXPECT_TRUE(eventually([this] {
        auto client = LineConnection::connect(socketPath());
        if (!client) return false;
        limitReads(*client);
        const auto reply = client->writeLine(request("again")) ? client->readLine() : std::nullopt;
        return reply && AgentResult::decode(*reply).value().text == "ran again";
    }));
}

TEST_F(AgentSocket, TwoHundredClientsConnectedAtOnceAreAllAnswered) {
    AgentLineServer::Limits limits;
    // The clients all connect before any of them asks, which on a loaded machine may take a while.
    limits.requestLine = patience;
    const AgentLineServer server(listen(), CodeIdentity::ownSigner().value(), echo, CodeIdentity::peerSigner,
                                 limits);
    constexpr int clientCount = 200;
    std::atomic<int> connected{0};
    std::vector<std::future<bool>> clients;
    for (int index = 0; index < clientCount; ++index) {
        clients.push_back(std::async(std::launch::async, [&, index] {
            auto client = LineConnection::connect(socketPath());
            ++connected;
            if (!client) return false;
            limitReads(*client);
            // Every client is connected before any asks, so all 200 sessions are open at once.
            if (!eventually([&] { return connected.load() == clientCount; })) return false;
            const std::string name = "c" + std::to_string(index);
            const auto line = client->writeLine(request(name)) ? client->readLine() : std::nullopt;
            return line && AgentResult::decode(*line).value().text == "ran " + name;
        }));
    }
    int answered = 0;
    for (auto& client : clients) answered += client.get() ? 1 : 0;
    EXPECT_EQ(answered, clientCount);
}

TEST_F(AgentSocket, StalledPeersLockNobodyOut) {
    AgentLineServer::Limits limits;
    limits.maximumSessions = 8;
    limits.requestLine = std::chrono::milliseconds(1500);
    const AgentLineServer server(listen(), CodeIdentity::ownSigner().value(), echo, CodeIdentity::peerSigner,
                                 limits);
    // Forty peers that connect and then send nothing, or half a request, five times the sessions there are.
    std::vector<std::unique_ptr<LineConnection>> stalled;
    for (int index = 0; index < 40; ++index) {
        stalled.push_back(connect());
        ASSERT_NE(stalled.back(), nullptr);
        if (index % 2 == 1) {
            // On a slow machine the server may already have turned this peer away or made it give up its
            // place, which the send then finds; that is one of the outcomes checked below.
            const std::string half = request("status").substr(0, 10);
            (void)::send(stalled.back()->descriptor(), half.data(), half.size(), MSG_NOSIGNAL);
        }
    }
    // Once they have sat there a moment, each active client takes the place of one of them.
    std::this_thread::sleep_for(limits.idleAfter + std::chrono::milliseconds(50));
    for (int round = 0; round < 3; ++round) {
        const auto client = connect();
        limitReads(*client);
        ASSERT_TRUE(client->writeLine(request("status")));
        const auto line = client->readLine();
        ASSERT_TRUE(line) << "round " << round;
        EXPECT_EQ(AgentResult::decode(*line).value().text, "ran status");
    }
    // And none of them is kept for long: each is turned away, made to give up its place or timed out.
    for (const auto& peer : stalled) EXPECT_TRUE(hearsSoon(peer->descriptor()));
}

TEST_F(AgentSocket, TheIdlestConnectionMakesRoomForANewOne) {
    AgentLineServer::Limits limits;
    limits.maximumSessions = 2;
    const AgentLineServer server(listen(), CodeIdentity::ownSigner().value(), echo, CodeIdentity::peerSigner,
                                 limits);
    // Two clients that asked once and keep their connections open for more.
    std::vector<std::unique_ptr<LineConnection>> kept;
    for (int index = 0; index < 2; ++index) {
        kept.push_back(connect());
        limitReads(*kept.back());
        ASSERT_TRUE(kept.back()->writeLine(request("first")));
        ASSERT_TRUE(kept.back()->readLine());
        std::this_thread::sleep_for(limits.idleAfter + std::chrono::milliseconds(50));
    }
    const auto newcomer = connect();
    limitReads(*newcomer);
    ASSERT_TRUE(newcomer->writeLine(request("new")));
    const auto line = newcomer->readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(AgentResult::decode(*line).value().text, "ran new");
    // The one that waited longest was let go, with a word its next request would have got; the other is
    // still served.
    const auto letGo = kept[0]->readLine();
    ASSERT_TRUE(letGo) << "a client made to give up its place heard nothing";
    EXPECT_EQ(AgentResult::decode(*letGo).value().errorCode(), AgentLineServer::busyCode);
    EXPECT_TRUE(endsSoon(kept[0]->descriptor()));
    ASSERT_TRUE(kept[1]->writeLine(request("second")));
    const auto still = kept[1]->readLine();
    ASSERT_TRUE(still);
    EXPECT_EQ(AgentResult::decode(*still).value().text, "ran second");
}

TEST_F(AgentSocket, ThePeerIsCheckedAgainBeforeEveryRequest) {
    // The peer passes at acceptance and at its first request, then runs another program: a process that
    // connected and replaced itself with this one, whose forked child still holds the connection.
    std::atomic<int> checks{0};
    const auto own = CodeIdentity::ownSigner().value();
    const AgentLineServer server(listen(), own, echo, [&](const PeerCredentials&) {
        auto signer = own;
        if (++checks > 2) signer.identifier = "/usr/bin/other";
        return std::optional(signer);
    });
    const auto client = connect();
    limitReads(*client);
    ASSERT_TRUE(client->writeLine(request("first")));
    const auto first = client->readLine();
    ASSERT_TRUE(first);
    EXPECT_EQ(AgentResult::decode(*first).value().text, "ran first");
    client->writeLine(request("second"));
    EXPECT_FALSE(client->readLine()) << "a peer that stopped being this program got an answer";
    EXPECT_EQ(checks.load(), 3);
}

TEST_F(AgentSocket, AClientMadeToGiveUpItsPlaceBeforeAskingHearsBusy) {
    AgentLineServer::Limits limits;
    limits.maximumSessions = 2;
    const AgentLineServer server(listen(), CodeIdentity::ownSigner().value(), echo, CodeIdentity::peerSigner,
                                 limits);
    // Two clients that connected and have not asked yet, the first for longer.
    std::vector<std::unique_ptr<LineConnection>> waiting;
    for (int index = 0; index < 2; ++index) {
        waiting.push_back(connect());
        std::this_thread::sleep_for(limits.idleAfter + std::chrono::milliseconds(50));
    }
    const auto newcomer = connect();
    ASSERT_TRUE(newcomer->writeLine(request("new")));
    const auto served = firstAnswer(*newcomer);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->text, "ran new");
    // The request the first one sends now meets the "BUSY" it was given, so it asks again instead of
    // taking the end of the stream for a failure.
    (void)waiting[0]->writeLine(request("late"));
    EXPECT_TRUE(isBusy(firstAnswer(*waiting[0])));
    EXPECT_TRUE(endsSoon(waiting[0]->descriptor()));
}

TEST_F(AgentSocket, AClientThatDoesNotReadItsAnswersIsLetGo) {
    AgentLineServer::Limits limits;
    limits.answerWrite = std::chrono::milliseconds(200);
    const std::string manual(8000, 'm');
    const AgentLineServer server(
        listen(), CodeIdentity::ownSigner().value(),
        [&manual](const AgentCommands::Request& request) {
            return request.command == "help" ? AgentResult{manual, std::nullopt, false} : echo(request);
        },
        CodeIdentity::peerSigner, limits);
    // Far more answers than the socket holds (8 MB), none of them read.
    std::string flood;
    for (int index = 0; index < 1000; ++index) flood += request("help") + "\n";
    const auto flooding = connect();
    ASSERT_EQ(::send(flooding->descriptor(), flood.data(), flood.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(flood.size()));
    EXPECT_TRUE(hungUpSoon(flooding->descriptor())) << "a client that reads nothing kept its session";
    // What it did take stays answers, whole and in order, before the end.
    limitReads(*flooding);
    int answers = 0;
    while (const auto line = flooding->readLine()) {
        ASSERT_EQ(AgentResult::decode(*line).value().text, manual);
        ++answers;
    }
    EXPECT_GT(answers, 0);
    EXPECT_LT(answers, 1000);
}

TEST_F(AgentSocket, ClientsThatDoNotReadAndStalledOnesLockNobodyOut) {
    constexpr int floodingCount = 200;
    constexpr int stalledCount = 40;
    // Each client is a descriptor here and, while it has a session, another one for the server: some 300 in
    // all, which must stay clear of the eighth of the limit that the server leaves to the rest of the process.
    const RoomForDescriptors room(1024);
    if (!room.enough()) GTEST_SKIP() << "the open-file limit stays below 1024";
    auto logs = std::make_shared<CapturingLogSink>();
    const ScopedLogSink scopedLog(logs);
    AgentLineServer::Limits limits;
    limits.maximumSessions = 32;
    // Nobody is let go for being slow to ask: each client that hears the end was turned away or made to
    // give up its place, or did not read its answers.
    limits.requestLine = patience * 3;
    const std::string manual(4000, 'm');
    auto server = std::make_unique<AgentLineServer>(
        listen(), CodeIdentity::ownSigner().value(),
        [&manual](const AgentCommands::Request& request) {
            return request.command == "help" ? AgentResult{manual, std::nullopt, false} : echo(request);
        },
        CodeIdentity::peerSigner, limits);

    std::string flood;
    for (int index = 0; index < 300; ++index) flood += request("help") + "\n";
    std::vector<std::unique_ptr<LineConnection>> flooding;
    for (int index = 0; index < floodingCount; ++index) {
        flooding.push_back(connect());
        ASSERT_NE(flooding.back(), nullptr);
        // A client turned away at once has its end shut already; whatever fits is sent.
        (void)::send(flooding.back()->descriptor(), flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    std::vector<std::unique_ptr<LineConnection>> stalled;
    for (int index = 0; index < stalledCount; ++index) {
        stalled.push_back(connect());
        ASSERT_NE(stalled.back(), nullptr);
        if (index % 2 == 1) {
            const std::string half = request("status").substr(0, 10);
            (void)::send(stalled.back()->descriptor(), half.data(), half.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }

    // Someone asks for the status as the command-line client does: again after each "BUSY", for as long as
    // that client keeps trying. Normally the first attempt is answered; clients stuck in writing their
    // answers would hold every place for the whole write limit.
    constexpr auto clientPatience = std::chrono::seconds(5);
    std::optional<AgentResult> status;
    int busyBeforeStatus = 0;
    const auto giveUp = std::chrono::steady_clock::now() + clientPatience;
    while (std::chrono::steady_clock::now() < giveUp) {
        const auto client = connect();
        ASSERT_NE(client, nullptr);
        (void)client->writeLine(request("status"));
        status = firstAnswer(*client);
        if (!isBusy(status)) break;
        ++busyBeforeStatus;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    RecordProperty("busyAnswersBeforeStatus", busyBeforeStatus);
    ASSERT_TRUE(status) << "the status request got no answer";
    EXPECT_EQ(status->text, "ran status");

    // Each stalled client that was let go heard "BUSY" before the end; the others still wait for good.
    int busy = 0;
    for (const auto& peer : stalled) {
        pollfd readable{peer->descriptor(), POLLIN, 0};
        if (::poll(&readable, 1, 0) != 1) continue;
        const auto heard = firstAnswer(*peer);
        EXPECT_TRUE(isBusy(heard)) << (heard ? heard->text : "the end of the stream without a word");
        busy += isBusy(heard) ? 1 : 0;
    }
    // Each flooding client hears its first answer, or "BUSY" when it found no place.
    for (const auto& client : flooding) {
        const auto heard = firstAnswer(*client);
        ASSERT_TRUE(heard) << "a client was hung up on without a word";
        EXPECT_TRUE(heard->text == manual || isBusy(heard)) << heard->text;
        busy += isBusy(heard) ? 1 : 0;
    }
    EXPECT_GT(busy, 0) << "the sessions never ran out, so the test tried nothing";

    // However many were turned away, the log heard of it once, and of the rest once more at the close.
    const auto turnAwayLines = [&logs] {
        const auto lines = logs->lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find(" away") != std::string::npos; });
    };
    EXPECT_LE(turnAwayLines(), 1) << ::testing::PrintToString(logs->lines());
    server.reset();
    EXPECT_LE(turnAwayLines(), 2) << ::testing::PrintToString(logs->lines());
}

TEST(AgentLineServerLimits, OnlyDescriptorsNearTheOpenFileLimitCount) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur < 256) GTEST_SKIP() << "an unusual open-file limit";
    const auto highest = static_cast<int>(limit.rlim_cur) - 1;
    const auto headroom = static_cast<int>(std::max<rlim_t>(32, limit.rlim_cur / 8));
    const struct {
        int descriptor;
        bool near;
    } cases[] = {{3, false}, {highest / 2, false}, {highest - headroom, false},
                 {highest - headroom + 1, true}, {highest, true}};
    for (const auto& each : cases) {
        EXPECT_EQ(AgentLineServer::nearDescriptorLimit(each.descriptor), each.near) << each.descriptor;
    }
}
