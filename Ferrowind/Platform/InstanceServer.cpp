/*
 * Carries a request from a later start to the running instance, one JSON line out and one back
 * over a local socket. On the serving end an accept thread checks the peer and gives its
 * connection to a session thread, which reads the line, queues the handler on the GUI thread and
 * answers once that has run. The session list and its flags are shared between these threads under
 * `sessionsLock_`; `closing_` is atomic and read without it. On the starting end,
 * `handOverOrTakeOver` tries the lock and the socket in turn until one succeeds or it gives up.
 */
#include "Ferrowind/Platform/InstanceServer.hpp"

#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Platform/Logger.hpp"

#include <QObject>
#include <QMetaObject>

#include <algorithm>
#include <future>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/time.h>

namespace ferrowind {

namespace {

using namespace std::chrono_literals;

/// How long the GUI thread may take to take a request.
constexpr auto guiTimeout = 9s;

// Limits both directions, so a peer that doesn't read its answer can't block a write for ever. The
// limit counts for a single send or receive, not for a whole exchange. 1500 ms becomes 1 s and
// 500000 µs.
void setReceiveTimeout(int descriptor, std::chrono::milliseconds timeout) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    // A zero timeval switches the timeout off, so 0 ms becomes 1 ms instead of an endless wait.
    if (value.tv_sec == 0 && value.tv_usec == 0) value.tv_usec = 1000;
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

}  // namespace

// Paths travel as file URIs because JSON text must be UTF-8 and a file name need not be: the byte
// 0xFF goes out as %FF and comes back unchanged. The indent of -1 keeps the text on one line, as
// the other end reads a single line.
std::string InstanceRequest::encoded() const {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& path : paths) items.push_back(fileURI(path));
    const nlohmann::json line{{"request", std::string(requestName(request))}, {"items", items}};
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<InstanceRequest> InstanceRequest::decoded(std::string_view line) {
    // With exceptions off, malformed text gives a discarded value, which is no object and fails
    // the next check.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto request = json.find("request");
    const auto items = json.find("items");
    if (request == json.end() || !request->is_string() || items == json.end() || !items->is_array()) {
        return std::nullopt;
    }
    InstanceRequest decoded;
    const auto kind = requestNamed(request->get<std::string>());
    if (!kind) return std::nullopt;
    decoded.request = *kind;
    // One bad item refuses the whole request, so none is carried out in part; an empty array is
    // accepted.
    for (const auto& item : *items) {
        if (!item.is_string()) return std::nullopt;
        auto path = pathFromFileURI(item.get<std::string>());
        if (!path) return std::nullopt;
        decoded.paths.push_back(std::move(*path));
    }
    return decoded;
}

InstanceServer::InstanceServer(std::unique_ptr<sablemere::LineListener> listener,
                               sablemere::CodeIdentity::Signer own, QObject* context, Handler handler,
                               PeerSignerReader peerSigner)
    : listener_(std::move(listener)),
      own_(std::move(own)),
      context_(context),
      handler_(std::move(handler)),
      peerSigner_(std::move(peerSigner)) {
    thread_ = std::thread([this] { acceptLoop(); });
}

InstanceServer::~InstanceServer() {
    close();
}

// The order matters: `closing_` and the listener end the accept loop, and its thread is joined
// before the list is emptied, so no session can be added afterwards.
void InstanceServer::close() {
    closing_ = true;
    if (listener_) listener_->close();
    if (thread_.joinable()) thread_.join();
    std::list<Session> left;
    {
        const std::lock_guard guard(sessionsLock_);
        // Wakes every read; a session waiting for the GUI thread sees the closing within a tenth of a second.
        for (auto& session : sessions_) {
            if (session.connection) session.connection->shutdown();
        }
        // Splicing leaves the sessions where they are in memory, so the references held by the
        // `serve` threads stay valid. The joins then run without the lock, which those threads
        // need in order to end.
        left.splice(left.end(), sessions_);
    }
    for (auto& session : left) {
        if (session.thread.joinable()) session.thread.join();
    }
}

void InstanceServer::collectEnded(std::vector<std::thread>& joinable) {
    for (auto session = sessions_.begin(); session != sessions_.end();) {
        if (!session->ended) {
            ++session;
            continue;
        }
        joinable.push_back(std::move(session->thread));
        session = sessions_.erase(session);
    }
}

void InstanceServer::acceptLoop() {
    while (!closing_) {
        std::unique_ptr<sablemere::LineConnection> connection = listener_->accept();
        if (!connection) break;
        const auto credentials = connection->peerCredentials();
        // The peer is checked before anything is read from it and before it gets a session, so
        // refused peers take up no place.
        if (!credentials || !sablemere::CodeIdentity::serves(own_, peerSigner_(*credentials))) {
            sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::notice, "instance: refused a peer");
            connection->shutdown();
            continue;
        }
        setReceiveTimeout(connection->descriptor(), requestLineTimeout);
        std::vector<std::thread> joinable;
        {
            const std::lock_guard guard(sessionsLock_);
            collectEnded(joinable);
            std::size_t open = 0;
            Session* longest = nullptr;
            for (auto& session : sessions_) {
                // A busy machine may not have run the thread of a peer hung up on earlier: it is gone all
                // the same and must not keep a later start out.
                if (!session.connection || session.dropped) continue;
                ++open;
                if (session.reading && (longest == nullptr || session.accepted < longest->accepted)) longest = &session;
            }
            // With 32 open and five of them still reading, the earliest accepted of the five is
            // shut down, 31 count on and the new peer becomes the 32nd. A dropped session stays in
            // the list until its thread ends, so the list can be longer than `maximumSessions`.
            if (open >= maximumSessions && longest != nullptr) {
                longest->connection->shutdown();
                longest->reading = false;
                longest->dropped = true;
                --open;
            }
            if (open >= maximumSessions) {
                // Every one waits for the GUI thread: this peer tries again later.
                connection->shutdown();
            } else {
                // A std::list keeps its elements in place while others come and go, so the thread
                // may hold a reference to this one.
                auto& session = sessions_.emplace_back();
                session.connection = std::move(connection);
                session.accepted = std::chrono::steady_clock::now();
                // The session needs the lock to end, so its thread is stored before it can end.
                session.thread = std::thread([this, &session] { serve(session); });
            }
        }
        for (auto& thread : joinable) thread.join();
    }
}

void InstanceServer::serve(Session& session) {
    sablemere::LineConnection& connection = *session.connection;
    const auto line = connection.readLine(
        sablemere::LineConnection::LineWait{std::chrono::steady_clock::now() + requestLineTimeout, std::nullopt});
    {
        const std::lock_guard guard(sessionsLock_);
        session.reading = false;
    }
    const auto request = line ? InstanceRequest::decoded(*line) : std::nullopt;
    if (line && !request) connection.writeLine(R"({"error":"not a request"})");
    if (request) {
        // Shared with the queued call, which may run after this thread has stopped waiting; the
        // handler is copied for the same reason. The copy kept here also matters if the call is
        // dropped with its context: a promise destroyed unset would make the future ready and look
        // like an answer.
        auto taken = std::make_shared<std::promise<void>>();
        auto done = taken->get_future();
        const Handler handler = handler_;
        QMetaObject::invokeMethod(
            context_.data(), [handler, taken, request = *request] {
                handler(request);
                taken->set_value();
            },
            Qt::QueuedConnection);
        const auto deadline = std::chrono::steady_clock::now() + guiTimeout;
        bool answered = false;
        // Waits in slices to notice `closing_`: `close` runs on the GUI thread and joins this one,
        // so one long wait would block both until the timeout.
        while (!closing_ && std::chrono::steady_clock::now() < deadline) {
            if (done.wait_for(100ms) == std::future_status::ready) {
                answered = true;
                break;
            }
        }
        if (answered) connection.writeLine(R"({"ok":true})");
    }
    const std::lock_guard guard(sessionsLock_);
    // The descriptor goes now; the thread is joined by the next accept or by `close`.
    session.connection.reset();
    // Once the lock is released after this, the session may be erased at any moment, so nothing
    // later may touch it.
    session.ended = true;
}

sablemere::Expected<void, std::string> handOverToInstance(const std::filesystem::path& socket,
                                                          const InstanceRequest& request,
                                                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_ptr<sablemere::LineConnection> connection;
    // The holder of the lock may not listen yet when it has only just started.
    while (!(connection = sablemere::LineConnection::connect(socket))) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return sablemere::Unexpected{std::string("Ferrowind is running but doesn't answer.")};
        }
        std::this_thread::sleep_for(50ms);
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Time spent connecting is taken off: 1200 of 5000 ms leaves 3800 for a send or receive. A
    // deadline already passed gives a negative rest, raised to 1 ms.
    setReceiveTimeout(connection->descriptor(), std::max(remaining, std::chrono::milliseconds(1)));
    if (!connection->writeLine(request.encoded())) {
        return sablemere::Unexpected{std::string("Ferrowind is running but doesn't answer.")};
    }
    const auto answer = connection->readLine();
    const auto json = answer ? nlohmann::json::parse(*answer, nullptr, false) : nlohmann::json();
    // The object check comes first because `value` throws on anything else; an {"error": ...}
    // reply has no "ok" and counts as no answer.
    if (!json.is_object() || json.value("ok", false) != true) {
        return sablemere::Unexpected{std::string("Ferrowind is running but doesn't answer.")};
    }
    return {};
}

namespace {

// The caller acts on `handed` alone; the other two both lead to another round.
enum class HandOver { handed, nobodyListens, noAnswer };

/// One try at handing `request` over, reading the answer for at most `answerWithin`.
HandOver tryHandOver(const std::filesystem::path& socket, const InstanceRequest& request,
                     std::chrono::milliseconds answerWithin) {
    const auto connection = sablemere::LineConnection::connect(socket);
    if (!connection) return HandOver::nobodyListens;
    setReceiveTimeout(connection->descriptor(), std::max(answerWithin, std::chrono::milliseconds(1)));
    if (!connection->writeLine(request.encoded())) return HandOver::noAnswer;
    const auto answer = connection->readLine();
    const auto json = answer ? nlohmann::json::parse(*answer, nullptr, false) : nlohmann::json();
    return json.is_object() && json.value("ok", false) == true ? HandOver::handed : HandOver::noAnswer;
}

}  // namespace

sablemere::Expected<StartBesideInstance, std::string> handOverOrTakeOver(const std::filesystem::path& folder,
                                                                         const InstanceRequest& request,
                                                                         std::chrono::milliseconds bound,
                                                                         const std::function<bool()>& stopped) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + bound;
    const auto socket = folder / InstanceLock::socketFileName;
    // An instance that serves takes a request within moments; the GUI thread of one that starts or quits may
    // take longer, and the lock is looked at again meanwhile.
    constexpr std::chrono::milliseconds answerWithin{2000};
    while (true) {
        // Tried afresh in each round and before the socket, since the holder may have ended since
        // the last one.
        auto acquired = InstanceLock::acquire(folder);
        // An error ends the wait at once; a lock held elsewhere isn't one and leads on to the
        // socket.
        if (!acquired) return sablemere::Unexpected{acquired.error()};
        if (auto* lock = std::get_if<std::unique_ptr<InstanceLock>>(&*acquired)) {
            return StartBesideInstance{std::move(*lock)};
        }
        // Shortens the last tries: with 700 ms left, the answer gets 700 ms and not 2000. A
        // negative rest is raised to 1 ms in `tryHandOver`.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (tryHandOver(socket, request, std::min(left, answerWithin)) == HandOver::handed) return StartBesideInstance{};
        // Asked after the try, so a request that was handed over counts even if a stop came
        // meanwhile.
        if (stopped && stopped()) return sablemere::Unexpected{std::string("stopped while waiting for the running Ferrowind")};
        if (Clock::now() >= deadline) {
            return sablemere::Unexpected{"Ferrowind is running but hasn't answered or ended within " +
                                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) +
                                         " s. Quit it, then try again."};
        }
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace ferrowind
