#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QPointer>

#include "Ferrowind/Platform/InstanceLock.hpp"
#include "Ferrowind/Platform/LaunchOptions.hpp"
#include "SablemereCore/Agent/CodeIdentity.hpp"
#include "SablemereCore/Platform/Expected.hpp"

class QObject;

namespace sablemere {
class LineConnection;
class LineListener;
}

namespace ferrowind {

/// What a later start hands to the running instance: one JSON line {"request": ..., "items": [file URIs]}.
struct InstanceRequest {
    LaunchOptions::Request request = LaunchOptions::Request::activate;
    std::vector<std::string> paths;

    std::string encoded() const;
    /// Nothing for a line that is not such a request (unknown request, an item that is no file URI).
    static std::optional<InstanceRequest> decoded(std::string_view line);
    friend bool operator==(const InstanceRequest&, const InstanceRequest&) = default;
};

/// The running instance's end of the instance socket: takes one request per connection from this program
/// run by this user (anyone else is shut out without a word), hands it to the GUI thread and answers once the
/// GUI thread has taken it. Each connection is served on a thread of its own and has a short while to send
/// its request, so peers that stall hold up nobody; when too many are open at once, the one that has waited
/// longest for its request makes room.
class InstanceServer {
public:
    using Handler = std::function<void(const InstanceRequest&)>;
    using PeerSignerReader =
        std::function<std::optional<sablemere::CodeIdentity::Signer>(const sablemere::PeerCredentials&)>;

    /// How long a peer may take to send its request line.
    static constexpr std::chrono::milliseconds requestLineTimeout{1000};
    /// Connections served at once.
    static constexpr std::size_t maximumSessions = 32;

    /// `handler` runs on `context`'s thread.
    InstanceServer(std::unique_ptr<sablemere::LineListener> listener, sablemere::CodeIdentity::Signer own,
                   QObject* context, Handler handler,
                   PeerSignerReader peerSigner = sablemere::CodeIdentity::peerSigner);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    /// Stops taking requests and removes the socket file. Call on the GUI thread.
    void close();

private:
    struct Session {
        std::unique_ptr<sablemere::LineConnection> connection;
        std::thread thread;
        std::chrono::steady_clock::time_point accepted;
        /// Still waiting for the request line.
        bool reading = true;
        /// Its thread has nothing left to do but return.
        bool ended = false;
        /// Hung up on to make room: it holds no place any more, though its thread may not have run yet to
        /// notice.
        bool dropped = false;
    };

    void acceptLoop();
    void serve(Session& session);
    /// Joins the sessions that have ended; under `sessionsLock_`, and gives their threads to `joinable`.
    void collectEnded(std::vector<std::thread>& joinable);

    std::unique_ptr<sablemere::LineListener> listener_;
    const sablemere::CodeIdentity::Signer own_;
    QPointer<QObject> context_;
    const Handler handler_;
    const PeerSignerReader peerSigner_;
    std::atomic<bool> closing_{false};
    std::mutex sessionsLock_;
    std::list<Session> sessions_;
    std::thread thread_;
};

/// Hands a request to the running instance at `socket` and waits for its answer, retrying the connection
/// while the instance may still be starting to listen. Fails after `timeout`.
sablemere::Expected<void, std::string> handOverToInstance(const std::filesystem::path& socket,
                                                          const InstanceRequest& request,
                                                          std::chrono::milliseconds timeout);

/// What a start came to beside the one-instance lock in `folder`.
struct StartBesideInstance {
    /// The lock, taken: this process is the instance. None: the request went to the running one.
    std::unique_ptr<InstanceLock> lock;
};

/// Takes the one-instance lock in `folder`, or hands `request` to its holder over the instance socket. An
/// instance that quits holds the lock, but no longer listens, until its process ends: the start waits for
/// whichever comes first, the lock coming free or a holder that answers, for at most `bound`, and gives up
/// at once when `stopped` says so (a quit signal to this start). An error says why neither came.
sablemere::Expected<StartBesideInstance, std::string> handOverOrTakeOver(const std::filesystem::path& folder,
                                                                         const InstanceRequest& request,
                                                                         std::chrono::milliseconds bound,
                                                                         const std::function<bool()>& stopped);
/// The bound of `handOverOrTakeOver` for a start: well past the longest quit.
inline constexpr std::chrono::seconds startBesideInstanceBound{20};

}  // namespace ferrowind
