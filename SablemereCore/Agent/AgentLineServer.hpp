#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "SablemereCore/Agent/AgentRequest.hpp"
#include "SablemereCore/Agent/AgentResult.hpp"
#include "SablemereCore/Agent/CodeIdentity.hpp"
#include "SablemereCore/Agent/PeerRefusalLog.hpp"
#include "SablemereCore/Agent/TurnAwayLog.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace sablemere {

class LineConnection;
class LineListener;

/// Serves the agent socket: accepts connections on a thread of its own, refuses every peer that is not this
/// program run by this user (shut down without a word, at acceptance and again before each request, and logged
/// at most once a minute per refused program), and answers each non-empty request line of a served connection
/// with one answer line, in order, on a thread of that connection. A connection is closed as soon as its
/// client stops sending (a client that half-closes its end still gets every answer first), so a finished
/// session keeps neither descriptor nor thread.
///
/// What is scarce is guarded, not the number of clients: a connection that does not send a whole request
/// soon after connecting, or stops in the middle of one, is closed, and so is one whose answer finds no room
/// for a short while (its client does not read). When the sessions reach their limit, or descriptors run near
/// the process's limit, a stalled session makes room: first one whose client has left its answer untaken for
/// a moment, else the idle one that has waited longest for its next request. Only when none is stalled is a
/// new client turned away. A client turned away, or made to give up its place while it could still send a
/// request, hears a "BUSY" answer that the command-line client retries, never just the end of the stream;
/// turn-aways are logged at most once a minute, with their count.
///
/// A client that hangs up (closes its end, or ends) while its request is being answered is seen at once by a
/// thread that watches the connections being answered, and the handler is told (`Answerer`'s stop token) so
/// that it stops work that nobody takes any more. A client that only half-closes still waits for its answers
/// and is not taken for gone.
class AgentLineServer {
public:
    /// The code of the answer that turns a client away while every session is busy.
    static constexpr const char* busyCode = "BUSY";
    static AgentResult busyAnswer();
    /// The code of the answer to a request that the server closed before it could answer.
    static constexpr const char* quitCode = "APP_QUIT";
    static AgentResult quitAnswer();

    struct Limits {
        /// Sessions at once, each a thread and a descriptor.
        std::size_t maximumSessions = 512;
        /// How long a new connection may take to send its first request, and any request once begun.
        std::chrono::milliseconds requestLine{3000};
        /// How long a session waits for a request, or for its client to take an answer, before it counts as
        /// stalled and may make room for a new one.
        std::chrono::milliseconds idleAfter{250};
        /// How long a write of an answer may find no room before the client counts as not reading and is
        /// closed. An answer is a few kilobytes and the socket buffers far more, so a client that reads its
        /// answers never meets this.
        std::chrono::milliseconds answerWrite{1000};
    };

    /// Answers one request. Called on a connection's thread; it must return (also while the server closes),
    /// and failures come back as error answers.
    using Handler = std::function<AgentResult(const AgentCommands::Request&)>;
    /// A handler that is also told, through the stop token, once the client that asked has hung up: it may then
    /// return anything at once, since no one reads it.
    using Answerer = std::function<AgentResult(const AgentCommands::Request&, std::stop_token clientGone)>;
    using PeerSignerReader = std::function<std::optional<CodeIdentity::Signer>(const PeerCredentials&)>;

    /// Starts accepting at once. `own` is this program's signer (without one there must be no server).
    AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own, Handler handler,
                    PeerSignerReader peerSigner = CodeIdentity::peerSigner);
    AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own, Handler handler,
                    PeerSignerReader peerSigner, Limits limits);
    AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own, Answerer answerer,
                    PeerSignerReader peerSigner = CodeIdentity::peerSigner);
    AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own, Answerer answerer,
                    PeerSignerReader peerSigner, Limits limits);
    /// Closes.
    ~AgentLineServer();
    AgentLineServer(const AgentLineServer&) = delete;
    AgentLineServer& operator=(const AgentLineServer&) = delete;

    /// Stops accepting, removes the socket file, ends every open connection and waits for their threads.
    /// Every request a client has sent is still answered: one that was not being answered yet, even if unread,
    /// with `quitAnswer`, and one the handler is answering with what the handler returns, so that no client
    /// takes the closing for an application that never ran. `connectionsShutDown` runs once no connection
    /// takes another request and before the wait: a handler still blocked then must be released (and should
    /// return `quitAnswer`). Each answer's write is bounded as always, by `Limits::answerWrite`.
    void close(const std::function<void()>& connectionsShutDown = {});

    /// Whether a descriptor numbered `descriptor` lies so close to the process's open-file limit that idle
    /// sessions should give theirs up. The kernel hands out the lowest free number, so every number below
    /// it is in use.
    static bool nearDescriptorLimit(int descriptor);

private:
    enum class Phase {
        /// Waiting for its client's next request.
        reading,
        /// Waiting for the handler's answer.
        answering,
        /// Handing the answer to its client.
        writing,
    };
    struct Session {
        std::unique_ptr<LineConnection> connection;
        PeerCredentials credentials;
        std::thread thread;
        Phase phase = Phase::reading;
        std::chrono::steady_clock::time_point phaseSince;
        /// Shut down to make room; it ends on its own.
        bool evicted = false;
        /// Requested once its client has hung up while a request of it was being answered.
        std::stop_source clientGone;
    };

    void acceptLoop();
    /// Watches the connections being answered for their clients hanging up, on a thread of its own; blocks
    /// until one does or the set changes.
    void watchHangUps();
    /// Tells the watch that the set of connections being answered changed.
    void wakeHangUpWatch() const;
    /// Whether the peer is this program run by this user; logs a refusal, once a minute per peer program.
    bool admits(const std::optional<PeerCredentials>& credentials, const char* what) const;
    /// Shuts down a stalled session: the one that has been writing its answer longest, else the one that has
    /// waited longest for a request, which hears "BUSY" first. False when none is stalled. Under the
    /// sessions' lock.
    bool evictStalled();
    /// Answers a new client with "BUSY" and hangs up; the log hears of it at most once a minute. Under the
    /// sessions' lock.
    void turnAway(LineConnection& connection);
    /// Serves one session on its own thread, then removes it: the connection closes at once, and the thread
    /// is joined by the next session to end (or by `close`), so at most one ended thread waits to be joined.
    void run(std::list<Session>::iterator session);

    std::unique_ptr<LineListener> listener_;
    const CodeIdentity::Signer own_;
    const Answerer handler_;
    const PeerSignerReader peerSigner_;
    const Limits limits_;
    mutable PeerRefusalLog refusals_;
    /// Under the sessions' lock.
    TurnAwayLog turnAways_;
    std::mutex sessionsLock_;
    std::condition_variable sessionEnded_;
    std::list<Session> sessions_;
    /// Sessions shut down to make room that have not ended yet.
    std::size_t evicted_ = 0;
    std::thread endedThread_;
    bool closing_ = false;
    std::thread acceptThread_;
    /// Written to wake the watch of hang-ups.
    FileDescriptor hangUpWake_;
    /// Under the sessions' lock.
    bool watchEnds_ = false;
    std::thread hangUpWatch_;
};

}  // namespace sablemere
