/*
 * Runs the agent's line protocol over real Unix-domain stream sockets, with client and server
 * inside one process. A test either takes a bare listener and accepts by hand, or starts a server
 * whose handler echoes the request, then connects to the socket path in the fixture's temporary
 * folder. Requests are encoded to one line each, and answer lines are decoded back into results
 * for comparison. Since both ends share one process, they also share its descriptors and threads:
 * some helpers count these through /proc, and the descriptor shortage test has to make its client
 * sockets before the shortage begins.
 */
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
    // Binding creates the socket file, and closing the descriptor does not remove it: such a file
    // stays until it is unlinked. As listen is not called, a later connect to the path is refused.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address->address), address->length), 0);
    ::close(descriptor);
}

/// How long a test waits for the server before it calls the server stuck.
constexpr auto patience = std::chrono::seconds(10);

// The iterator's own descriptor for the directory is among the entries, so the count is one too
// high. That cancels out as long as two counts from this function are compared with each other.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Each entry of /proc/self/task is one thread of this process, the caller included, so the number
// is useful only against an earlier count.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

/// Polls until `done` holds or the patience runs out; for work that ends on another thread.
template <class Predicate> bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The predicate is tested before the deadline, so work that is already finished returns at
    // once. It may run many times and must bear being repeated.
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
    // A timeout gives 0 and a failed poll gives -1; both count as the stream not having ended.
    if (::poll(&readable, 1, static_cast<int>(milliseconds)) != 1) return false;
    char byte = 0;
    // Zero bytes mean the end of the stream. A byte still waiting gives 1 and a reset connection
    // gives -1, so neither passes. The byte is consumed, which makes this a last check on a
    // connection.
    return ::recv(descriptor, &byte, 1, MSG_DONTWAIT) == 0;
}

/// True when something (a line, or the end of the stream) comes before the patience runs out.
bool hearsSoon(int descriptor) {
    pollfd readable{descriptor, POLLIN, 0};
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(patience).count();
    // Nothing is read, so a line that came stays in the socket. A hang-up counts as well, because
    // poll reports it without being asked.
    return ::poll(&readable, 1, static_cast<int>(milliseconds)) == 1;
}

/// A read that gives up after the patience instead of hanging the test.
void limitReads(const LineConnection& connection) {
    // The limit applies to each receive call, not to a whole line, so a peer that keeps trickling
    // bytes can take longer than the patience.
    const timeval limit{static_cast<time_t>(patience.count()), 0};
    ::setsockopt(connection.descriptor(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

/// Takes every descriptor the process may still open, under a lowered limit, until destroyed.
class DescriptorShortage {
public:
    // Lowers the soft limit to just above the highest descriptor in use and then opens /dev/null
    // until that fails, so only a few descriptors are needed to run out, whatever the usual limit
    // is.
    DescriptorShortage() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        // The limit bounds descriptor numbers, not how many are open, so the highest number
        // matters. With 20 as the highest, the soft limit becomes 36 and numbers up to 35 can
        // still be handed out, gaps included.
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        // Only the soft limit is changed. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges.
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 16;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        while (true) {
            FileDescriptor taken(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!taken.valid()) {
                // Kept at once, before another call can overwrite errno. The test compares it
                // after the shortage to make sure the process limit was what stopped the opening.
                error_ = errno;
                break;
            }
            taken_.push_back(std::move(taken));
        }
    }
    // Gives the held descriptors back and then restores the limit, so code after the scope can
    // open files again.
    ~DescriptorShortage() {
        taken_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // A copy would put the limit back a second time, at the end of its own life.
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    int error() const { return error_; }

private:
    rlimit saved_{};
    std::vector<FileDescriptor> taken_;
    int error_ = 0;
};

// Names the command in the text and hands the arguments back as data, so a test can tell which
// request an answer belongs to and whether the arguments survived the trip.
AgentResult echo(const AgentCommands::Request& request) {
    return AgentResult{"ran " + request.command, JSONValue(request.arguments), false};
}

class AgentSocket : public ::testing::Test {
protected:
    fs::path socketPath() const { return folder_.path() / "Ferrowind.sock"; }

    // Failure is recorded without ending the test, because a fatal assertion cannot be used in a
    // function that returns a value. The caller then gets null.
    std::unique_ptr<LineListener> listen() {
        auto listener = LineListener::listen(socketPath());
        EXPECT_TRUE(listener.hasValue()) << (listener.hasValue() ? "" : listener.error());
        return listener.hasValue() ? std::move(listener).value() : nullptr;
    }

    /// A server for this very program, run by this user: every connection of this process is served.
    std::unique_ptr<AgentLineServer> serve(AgentLineServer::Handler handler = echo) {
        // The client is this same process, so expecting its own signer lets it through. If the
        // signer can't be read, the expectation fails and an empty signer is used, instead of
        // value() throwing.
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

    // Belongs to the fixture, while servers and connections are locals of the test body, so the
    // folder outlives them and is still there when a listener removes its socket file.
    const TemporaryFolder folder_{"fw-agent"};
};

// The returned line has no newline at its end: writeLine ends the line, and callers that join
// several requests or send raw bytes add "\n" themselves.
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
    // The whole result is compared, so the path with its space and slashes has to survive encoding
    // and decoding in both directions.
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
    // The unreadable line keeps its place in the order: its error comes at index 2, between the
    // answers to types and alerts.
    EXPECT_TRUE(texts[2].starts_with("INVALID_REQUEST: ")) << texts[2];
    EXPECT_EQ(texts[3], "ran alerts");
    // The connection is still served after the bad line.
    ASSERT_TRUE(client->writeLine(request("status")));
    EXPECT_EQ(AgentResult::decode(client->readLine().value()).value().text, "ran status");
}

TEST_F(AgentSocket, InvalidRequestAnswerCarriesItsCode) {
    const auto server = serve();
    const auto client = connect();
    // Unlike the plain text in the test above, this line is well-formed JSON with a command and
    // arguments, and it is still refused as a request.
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

    // Nothing is read until all the lines are written, and both happen on this thread, so the
    // total has to fit in the socket's buffers. A much longer line could block the write.
    const std::string longLine(200000, 'x');
    ASSERT_TRUE(client->writeLine(longLine));
    // One line in many small writes, then two lines with a carriage return kept.
    for (const char* piece : {"sm", "all ", "pie", "ces"}) {
        ASSERT_EQ(::send(client->descriptor(), piece, std::strlen(piece), MSG_NOSIGNAL),
                  static_cast<ssize_t>(std::strlen(piece)));
    }
    // This ends the line that the four pieces began. They join to "small pieces", and the carriage
    // return stays in front of the newline as part of the text.
    ASSERT_TRUE(client->writeLine("\r"));
    // Neither byte is valid UTF-8 here: c3 opens a two-byte sequence but a space follows, and ff
    // never occurs in UTF-8. Each arrives as ef bf bd, the replacement character.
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
    // Bytes sent before the close can still be read. The first 5 of the 15 form a finished line;
    // the other 10 have no newline, so they are dropped rather than returned as a line.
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
    // By default, writing to a closed peer raises SIGPIPE, which ends the process. Getting this
    // far with a failed write shows that no such signal was raised.
    EXPECT_TRUE(failed);
    EXPECT_EQ(client->readLine(), std::nullopt);
}

TEST_F(AgentSocket, PeerCredentialsNameThisProcess) {
    auto listener = listen();
    auto client = connect();
    auto served = listener->accept();
    const auto credentials = served->peerCredentials();
    ASSERT_TRUE(credentials);
    // Both ends are in this process, so the peer is the test itself. The user is compared with the
    // effective id, not the real one.
    EXPECT_EQ(credentials->pid, ::getpid());
    EXPECT_EQ(credentials->uid, ::geteuid());
}

TEST_F(AgentSocket, AnotherExecutableGetsEndOfFileAndNothingElse) {
    auto logs = std::make_shared<CapturingLogSink>();
    // Set up before the server and destroyed after it, so a refusal logged from one of the
    // server's threads is captured.
    const ScopedLogSink scopedLog(logs);
    // Atomic because the handler would run on a thread of the server while the test reads the
    // count here.
    std::atomic<int> calls{0};
    auto own = CodeIdentity::ownSigner().value();
    // The rest of the signer stays this program's own, so the identifier alone has to cause the
    // refusal.
    own.identifier = "/opt/elsewhere/ferrowind";
    const AgentLineServer server(listen(), own, [&](const AgentCommands::Request& request) {
        ++calls;
        return echo(request);
    });
    const auto client = connect();
    // The result is ignored on purpose: the server may already have hung up, in which case the
    // write fails, and that is fine here.
    client->writeLine(request("status"));
    EXPECT_EQ(client->readLine(), std::nullopt);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(logs->contains("refused a connection")) << ::testing::PrintToString(logs->lines());
}

TEST_F(AgentSocket, UnreadablePeerIdentityIsRefused) {
    // The fourth argument replaces the lookup of the peer's signer. An empty optional plays a peer
    // whose identity can't be read, and the connection must then end without an answer.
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
                                     // Everything else in the signer is the real lookup result, so
                                     // the team alone decides. For user id 1000 it becomes "1001",
                                     // which no longer matches the server's own signer.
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
    // An exception leaving a thread would end the whole process. Here its message is put behind a
    // fixed text and sent as an ordinary error answer.
    EXPECT_EQ(answer.text, "ERROR: The command failed: boom");
}

TEST_F(AgentSocket, SocketFileIsPrivateWhileListeningAndGoneAfterClose) {
    auto server = serve();
    struct stat info {};
    // lstat looks at the path itself, so a symbolic link to a socket would not pass the next
    // check.
    ASSERT_EQ(::lstat(socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type but keeps the set-user-ID, set-group-ID and sticky bits, so any
    // of those would fail the comparison too.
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
    // Gives the other thread time to block in accept. If close came first, the result would be the
    // same null, but the waking would go untested.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listener->close();
    ASSERT_EQ(accepted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(accepted.get(), nullptr);
    // A closed listener stays closed: a further accept returns null at once instead of waiting.
    EXPECT_EQ(listener->accept(), nullptr);
}

TEST_F(AgentSocket, StaleSocketFileIsReplaced) {
    makeStaleSocket(socketPath());
    ASSERT_TRUE(fs::exists(fs::symlink_status(socketPath())));
    // Shows that the leftover file is really dead before the server starts. Binding to an existing
    // path fails, so the server can only come up if the file is replaced.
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
    // The refused second listener must leave the first one's socket file in place, or this new
    // client could not reach the server.
    ASSERT_TRUE(client->writeLine(request("disks")));
    EXPECT_TRUE(client->readLine().has_value());
}

TEST_F(AgentSocket, CloseLeavesASocketFileBoundByOthers) {
    auto first = listen();
    // Someone removed our file and bound a new socket at the same path.
    fs::remove(socketPath());
    auto second = listen();
    // The first listener's socket is still open, but its path now leads to the second one's file.
    // Removing by path alone would cut off the second listener.
    first->close();
    EXPECT_TRUE(fs::exists(fs::symlink_status(socketPath())));
    EXPECT_NE(LineConnection::connect(socketPath()), nullptr);
    second->close();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath())));
}

TEST_F(AgentSocket, PathsLongerThan103BytesNeitherListenNorConnect) {
    // The folder name alone is already over the limit, so the address cannot fit whatever the
    // temporary folder's path is.
    const fs::path folder = folder_.path() / std::string(120, 'd');
    fs::create_directories(folder);
    const auto path = folder / "Ferrowind.sock";
    EXPECT_FALSE(LineListener::listen(path).hasValue());
    EXPECT_EQ(LineConnection::connect(path), nullptr);

    const std::string base = folder_.path().string() + "/";
    // Fills the path up to exactly 103 bytes: a base of 30 gets 73 letters. The base itself must
    // not be longer than 103, as the subtraction is unsigned. One more letter makes 104, the first
    // length refused.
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
    // A directory now stands at the socket path. Unlike a stale socket file, it must not be
    // replaced, so listening fails as well.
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
                // Names are unique across clients and rounds, such as "c3-7", so an answer that
                // reached the wrong client or came out of turn would be noticed.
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
    // Worked out ahead because the clients connect with plain system calls on sockets they already
    // hold, which takes no new descriptor.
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
    // The clients' own descriptors are made before the process runs out of them. The accept that waits
    // already holds a descriptor for the next client; the one after it finds none.
    const FileDescriptor first(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const FileDescriptor second(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const std::string requestLine = request("status") + "\n";
    int shortage = 0;
    int connected = 0;
    int heard = 0;
    {
        // Nothing in here may fail an assertion: reporting one takes descriptors.
        const DescriptorShortage spell;
        shortage = spell.error();
        for (const int client : {first.get(), second.get()}) {
            // A connect to a Unix socket succeeds once there is room in the listen queue, before
            // the server accepts it, so both clients can connect even while the server can't take
            // them.
            if (::connect(client, reinterpret_cast<const sockaddr*>(&address->address), address->length) == 0 &&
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
    // With descriptors back, the next client is served.
    const auto client = connect();
    ASSERT_NE(client, nullptr);
    limitReads(*client);
    ASSERT_TRUE(client->writeLine(request("status")));
    const auto line = client->readLine();
    ASSERT_TRUE(line) << "no client is served after the descriptors ran out";
    EXPECT_EQ(AgentResult::decode(*line).value().text, "ran status");
    const auto lines = logs->lines();
    // The failure is logged once for the whole spell, not for every retry, so a long shortage does
    // not flood the log.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("cannot accept a connection") != l.npos; }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(logs->contains("accepting connections again")) << ::testing::PrintToString(lines);
}

TEST_F(AgentSocket, ABurstOfClientsLeavesNoDescriptorOpen) {
    const auto server = serve();
    // Taken once the server is up, so the descriptors it holds while idle belong to the baseline.
    const std::size_t before = openDescriptorCount();
    constexpr int clientCount = 500;
    constexpr int atOnce = 16;
    std::vector<std::future<int>> runs;
    for (int run = 0; run < atOnce; ++run) {
        runs.push_back(std::async(std::launch::async, [this, run] {
            int answered = 0;
            // Splits the clients by stride: run 3 takes 3, 19, 35 and so on up to 499. Runs 0 to 3
            // get 32 clients each and the other twelve get 31, which makes 500.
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
        // The counts are unsigned, so a count below the baseline would wrap to a huge number
        // without this guard.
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
    // Ends only the client's sending side. The server reads both requests and then the end of the
    // stream, while its answers can still travel back.
    ASSERT_EQ(::shutdown(client->descriptor(), SHUT_WR), 0);
    const auto first = client->readLine();
    const auto second = client->readLine();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(AgentResult::decode(*first).value().text, "ran disks");
    EXPECT_EQ(AgentResult::decode(*second).value().text, "ran types");
    // No other client has to come along for the connection to close.
    EXPECT_TRUE(endsSoon(client->descriptor()));
}

TEST_F(AgentSocket, ClientsBeyondTheLimitGetAnErrorAnswer) {
    const AgentLineServer server(listen(), CodeIdentity::ownSigner().value(), echo, CodeIdentity::peerSigner, 2);
    std::vector<std::unique_ptr<LineConnection>> served;
    for (int index = 0; index < 2; ++index) {
        served.push_back(connect());
        limitReads(*served.back());
        ASSERT_TRUE(served.back()->writeLine(request("status")));
        // Waiting for the answer proves that this client has a session and is not just queued, so
        // both places are taken before the third one connects.
        ASSERT_TRUE(served.back()->readLine());
    }
    const auto turnedAway = connect();
    limitReads(*turnedAway);
    // The client has sent no request: the error line comes unasked, followed by the end of the
    // stream.
    const auto line = turnedAway->readLine();
    ASSERT_TRUE(line) << "a client beyond the limit hears nothing";
    const auto answer = AgentResult::decode(*line).value();
    EXPECT_TRUE(answer.isError);
    EXPECT_EQ(answer.errorCode(), "ERROR");
    EXPECT_TRUE(endsSoon(turnedAway->descriptor()));

    // A place comes free as soon as a served client leaves.
    served[0].reset();
    // The session ends on another thread, so the first tries may still be turned away. Such a try
    // reads an error line instead of "ran again" and is repeated with a new connection.
    EXPECT_TRUE(eventually([this] {
        auto client = LineConnection::connect(socketPath());
        if (!client) return false;
        limitReads(*client);
        const auto reply = client->writeLine(request("again")) ? client->readLine() : std::nullopt;
        return reply && AgentResult::decode(*reply).value().text == "ran again";
    }));
}
