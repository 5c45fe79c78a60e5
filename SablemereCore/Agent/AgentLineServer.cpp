#include "SablemereCore/Agent/AgentLineServer.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <sys/resource.h>

#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {

namespace {

using Clock = std::chrono::steady_clock;

AgentResult answer(const std::string& line, const AgentLineServer::Handler& handler) {
    auto request = AgentCommands::Request::decode(line);
    if (!request) {
        return AgentResult::failure("INVALID_REQUEST", "Ferrowind couldn't read the request.");
    }
    try {
        return handler(request.value());
    } catch (const std::exception& error) {
        return AgentResult::failure("ERROR", std::string("The command failed: ") + error.what());
    }
}

}  // namespace

AgentResult AgentLineServer::busyAnswer() {
    return AgentResult::failure(busyCode, "Ferrowind is serving too many connections at once. Try again.");
}

bool AgentLineServer::nearDescriptorLimit(int descriptor) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    // The scan opens a descriptor per queued folder, and the rest of the application needs some too: an
    // eighth of the limit stays theirs.
    const auto headroom = std::max<rlim_t>(32, limit.rlim_cur / 8);
    return static_cast<rlim_t>(descriptor) + headroom >= limit.rlim_cur;
}

AgentLineServer::AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own,
                                 Handler handler, PeerSignerReader peerSigner)
    : AgentLineServer(std::move(listener), std::move(own), std::move(handler), std::move(peerSigner), Limits{}) {}

AgentLineServer::AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own,
                                 Handler handler, PeerSignerReader peerSigner, Limits limits)
    : listener_(std::move(listener)), own_(std::move(own)), handler_(std::move(handler)),
      peerSigner_(std::move(peerSigner)), limits_(limits) {
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

AgentLineServer::~AgentLineServer() { close(); }

void AgentLineServer::close(const std::function<void()>& connectionsShutDown) {
    {
        const std::lock_guard guard(sessionsLock_);
        if (closing_) return;
        closing_ = true;
    }
    listener_->close();
    if (acceptThread_.joinable()) acceptThread_.join();
    // Releasing the descriptor resets the clients still waiting in the backlog, which would otherwise wait
    // for an answer that never comes.
    listener_.reset();
    std::thread last;
    {
        // No session is added once the accept thread has ended; each one left ends once its read is woken.
        std::unique_lock lock(sessionsLock_);
        for (auto& session : sessions_) session.connection->shutdown();
        if (connectionsShutDown) {
            lock.unlock();
            connectionsShutDown();
            lock.lock();
        }
        sessionEnded_.wait(lock, [this] { return sessions_.empty(); });
        last = std::move(endedThread_);
    }
    if (last.joinable()) last.join();
}

bool AgentLineServer::admits(const std::optional<PeerCredentials>& credentials, const char* what) const {
    const auto peer = credentials ? peerSigner_(*credentials) : std::nullopt;
    if (CodeIdentity::serves(own_, peer)) return true;
    // A program that keeps connecting is told about once a minute, not once a connection.
    if (!refusals_.admits(peer, Clock::now())) return false;
    // The fixed sentence first, so that a search of the journal finds every refusal; the process and why its
    // identity failed follow for whoever looks into one.
    log(LogCategory::agents, LogLevel::error,
        std::string("refused ") + what + " from another program (process " +
            (credentials ? std::to_string(credentials->pid) : "?") +
            (peer ? ")" : ", whose identity could not be read)"));
    return false;
}

bool AgentLineServer::evictIdlest() {
    Session* idlest = nullptr;
    const auto idleSince = Clock::now() - limits_.idleAfter;
    for (auto& session : sessions_) {
        if (!session.reading || session.evicted || session.readingSince > idleSince) continue;
        if (idlest == nullptr || session.readingSince < idlest->readingSince) idlest = &session;
    }
    if (idlest == nullptr) return false;
    idlest->evicted = true;
    ++evicted_;
    idlest->connection->shutdown();
    return true;
}

void AgentLineServer::acceptLoop() {
    while (auto connection = listener_->accept()) {
        const auto credentials = connection->peerCredentials();
        if (!admits(credentials, "a connection")) {
            connection->shutdown();
            continue;
        }
        connection->limitWrites(limits_.answerWrite);
        const std::lock_guard guard(sessionsLock_);
        if (closing_) {
            connection->shutdown();
            return;
        }
        const bool full = sessions_.size() - evicted_ >= limits_.maximumSessions ||
                          nearDescriptorLimit(connection->descriptor());
        if (full && !evictIdlest()) {
            log(LogCategory::agents, LogLevel::notice,
                "turned a connection away: none of the " + std::to_string(sessions_.size()) + " open ones is idle");
            // A fresh connection's send buffer is empty, so this short line cannot block the accepting.
            connection->writeLine(busyAnswer().encodedLine());
            connection->shutdown();
            continue;
        }
        const auto now = Clock::now();
        const auto session =
            sessions_.insert(sessions_.end(), Session{std::move(connection), *credentials, {}, true, now, false});
        // The session needs the lock to end, so its thread is stored before it can move it elsewhere.
        session->thread = std::thread([this, session] { run(session); });
    }
}

void AgentLineServer::run(std::list<Session>::iterator session) {
    LineConnection& connection = *session->connection;
    // Until its first request, a connection has a short while; after it, it may wait for the next one as
    // long as it likes, but is the first to make room when room runs out.
    LineConnection::LineWait wait{Clock::now() + limits_.requestLine, limits_.requestLine};
    while (auto line = connection.readLine(wait)) {
        if (line->empty()) continue;
        {
            const std::lock_guard guard(sessionsLock_);
            if (session->evicted) break;
            session->reading = false;
        }
        // The process that connected may have become another program since, and a child it forked may hold
        // the connection: each request is served only while the peer is still this program.
        if (!admits(session->credentials, "a request")) break;
        const bool written = connection.writeLine(answer(*line, handler_).encodedLine());
        {
            const std::lock_guard guard(sessionsLock_);
            session->reading = true;
            session->readingSince = Clock::now();
        }
        if (!written) break;
        wait.deadline.reset();
    }
    std::thread previous;
    {
        const std::lock_guard guard(sessionsLock_);
        if (session->evicted) --evicted_;
        previous = std::exchange(endedThread_, std::move(session->thread));
        sessions_.erase(session);
    }
    sessionEnded_.notify_all();
    // The previous one has nothing left to do but return.
    if (previous.joinable()) previous.join();
}

}  // namespace sablemere
