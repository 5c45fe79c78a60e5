#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "SablemereCore/Agent/AgentRequest.hpp"
#include "SablemereCore/Agent/AgentResult.hpp"
#include "SablemereCore/Agent/CodeIdentity.hpp"

namespace sablemere {

class LineConnection;
class LineListener;

/// Serves the agent socket: accepts connections on a thread of its own, refuses every peer that is not this
/// program run by this user (shut down without a word), and answers each non-empty request line of a served
/// connection with one answer line, in order, on a thread of that connection. A connection is closed as
/// soon as its client stops sending (a client that half-closes its end still gets every answer first), so
/// a finished session keeps neither descriptor nor thread. Beyond `maximumSessions` connections at once, a
/// new client gets one error answer and is hung up on.
class AgentLineServer {
public:
    static constexpr std::size_t defaultMaximumSessions = 32;

    /// Answers one request. Called on a connection's thread; it must return (also while the server closes),
    /// and failures come back as error answers.
    using Handler = std::function<AgentResult(const AgentCommands::Request&)>;
    using PeerSignerReader = std::function<std::optional<CodeIdentity::Signer>(const PeerCredentials&)>;

    /// Starts accepting at once. `own` is this program's signer (without one there must be no server).
    AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own, Handler handler,
                    PeerSignerReader peerSigner = CodeIdentity::peerSigner,
                    std::size_t maximumSessions = defaultMaximumSessions);
    /// Closes.
    ~AgentLineServer();
    AgentLineServer(const AgentLineServer&) = delete;
    AgentLineServer& operator=(const AgentLineServer&) = delete;

    /// Stops accepting, removes the socket file, ends every open connection and waits for their threads.
    /// `connectionsShutDown` runs once every open connection is shut down and before the wait: a handler
    /// still blocked then can be released, and whatever it returns is written nowhere.
    void close(const std::function<void()>& connectionsShutDown = {});

private:
    struct Session {
        std::unique_ptr<LineConnection> connection;
        std::thread thread;
    };

    void acceptLoop();
    /// Serves one session on its own thread, then removes it: the connection closes at once, and the thread
    /// is joined by the next session to end (or by `close`), so at most one ended thread waits to be joined.
    void run(std::list<Session>::iterator session);

    std::unique_ptr<LineListener> listener_;
    const CodeIdentity::Signer own_;
    const Handler handler_;
    const PeerSignerReader peerSigner_;
    const std::size_t maximumSessions_;
    std::mutex sessionsLock_;
    std::condition_variable sessionEnded_;
    std::list<Session> sessions_;
    std::thread endedThread_;
    bool closing_ = false;
    std::thread acceptThread_;
};

/// Answers the requests of one connection until it ends or a write fails: empty lines are skipped, a line
/// that is no request gets an "INVALID_REQUEST" answer and the conversation goes on.
void serveConnection(LineConnection& connection, const AgentLineServer::Handler& handler);

}  // namespace sablemere
