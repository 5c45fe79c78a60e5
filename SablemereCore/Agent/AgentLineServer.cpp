#include "SablemereCore/Agent/AgentLineServer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include "SablemereCore/Agent/AgentHelpTexts.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {

namespace {

using Clock = std::chrono::steady_clock;

AgentResult answer(const std::string& line, const AgentLineServer::Answerer& handler, std::stop_token clientGone) {
    auto request = AgentCommands::Request::decode(line);
    if (!request) {
        return AgentResult::failure("INVALID_REQUEST", "Ferrowind couldn't read the request.");
    }
    try {
        return handler(request.value(), std::move(clientGone));
    } catch (const std::exception& error) {
        return AgentResult::failure("ERROR", std::string("The command failed: ") + AgentCommands::displayName(error.what()));
    }
}

}  // namespace

AgentResult AgentLineServer::busyAnswer() {
    return AgentResult::failure(busyCode, "Ferrowind is serving too many connections at once. Try again.");
}

AgentResult AgentLineServer::quitAnswer() {
    return AgentResult::failure(quitCode, "Ferrowind quit before it could answer.");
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
    : AgentLineServer(std::move(listener), std::move(own),
                      Answerer([handler = std::move(handler)](const AgentCommands::Request& request, std::stop_token) {
                          return handler(request);
                      }),
                      std::move(peerSigner), limits) {}

AgentLineServer::AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own,
                                 Answerer answerer, PeerSignerReader peerSigner)
    : AgentLineServer(std::move(listener), std::move(own), std::move(answerer), std::move(peerSigner), Limits{}) {}

AgentLineServer::AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own,
                                 Answerer answerer, PeerSignerReader peerSigner, Limits limits)
    : listener_(std::move(listener)), own_(std::move(own)), handler_(std::move(answerer)),
      peerSigner_(std::move(peerSigner)), limits_(limits),
      hangUpWake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    listener_->setTurnAwayLine(busyAnswer().encodedLine());
    // Without the wake the set could not change while watched: no client is then seen to hang up.
    if (hangUpWake_.valid()) hangUpWatch_ = std::thread([this] { watchHangUps(); });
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
        // No session is added once the accept thread has ended. Each one left reads what its client has sent
        // already, answers it, and ends once its read finds the end; its client keeps reading until then.
        std::unique_lock lock(sessionsLock_);
        for (auto& session : sessions_) session.connection->shutdownReading();
        if (connectionsShutDown) {
            lock.unlock();
            connectionsShutDown();
            lock.lock();
        }
        sessionEnded_.wait(lock, [this] { return sessions_.empty(); });
        last = std::move(endedThread_);
        watchEnds_ = true;
        if (const auto rest = turnAways_.rest(Clock::now()); rest) {
            log(LogCategory::agents, LogLevel::notice,
                "turned " + std::to_string(rest->count) + " more connections away before closing");
        }
    }
    if (last.joinable()) last.join();
    wakeHangUpWatch();
    if (hangUpWatch_.joinable()) hangUpWatch_.join();
}

void AgentLineServer::wakeHangUpWatch() const {
    if (!hangUpWake_.valid()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(hangUpWake_.get(), &one, sizeof one);
}

void AgentLineServer::watchHangUps() {
    std::vector<pollfd> watched;
    std::vector<std::stop_source> clients;
    while (true) {
        {
            const std::lock_guard guard(sessionsLock_);
            if (watchEnds_) return;
            watched.assign(1, pollfd{hangUpWake_.get(), POLLIN, 0});
            clients.clear();
            for (auto& session : sessions_) {
                if (session.phase != Phase::answering || session.clientGone.stop_requested()) continue;
                // No events asked: the end of the client's side, and an error, are told whatever is asked. A
                // client that only shut its writing down gives neither, and still reads its answer.
                watched.push_back(pollfd{session.connection->descriptor(), 0, 0});
                clients.push_back(session.clientGone);
            }
        }
        // A connection closed meanwhile changed its phase first and woke this wait, so no number polled here
        // stays another's for longer than one round.
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if ((watched.front().revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(hangUpWake_.get(), &count, sizeof count);
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if ((watched[i].revents & (POLLHUP | POLLERR)) != 0) clients[i - 1].request_stop();
        }
    }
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

bool AgentLineServer::evictStalled() {
    Session* writer = nullptr;
    Session* reader = nullptr;
    const auto stalledSince = Clock::now() - limits_.idleAfter;
    for (auto& session : sessions_) {
        if (session.evicted || session.phase == Phase::answering || session.phaseSince > stalledSince) continue;
        Session*& oldest = session.phase == Phase::writing ? writer : reader;
        if (oldest != nullptr && oldest->phaseSince <= session.phaseSince) continue;
        // Bytes that wait unread are a request the session's thread has not got to yet: on a crowded
        // machine that may take a while, and the client is not idle.
        if (session.phase == Phase::reading && session.connection->hasUnreadInput()) continue;
        oldest = &session;
    }
    // A client that does not take its answers holds its place for nothing; one between requests may still
    // send another.
    Session* const chosen = writer != nullptr ? writer : reader;
    if (chosen == nullptr) return false;
    chosen->evicted = true;
    ++evicted_;
    // Its thread writes nothing once it finds itself evicted, so this is the only writer; a client whose
    // buffer is full of answers it has not read is let go without the word.
    if (chosen->phase == Phase::reading) chosen->connection->offerLine(busyAnswer().encodedLine());
    chosen->connection->shutdown();
    return true;
}

void AgentLineServer::turnAway(LineConnection& connection) {
    // A fresh connection's send buffer is empty, so the short line goes out whole without waiting.
    connection.offerLine(busyAnswer().encodedLine());
    connection.shutdown();
    const auto line = turnAways_.turnedAway(Clock::now());
    if (!line) return;
    const std::string why = ": none of the " + std::to_string(sessions_.size()) + " open ones is stalled";
    if (!line->since) {
        log(LogCategory::agents, LogLevel::notice, "turned a connection away" + why);
    } else {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*line->since).count();
        log(LogCategory::agents, LogLevel::notice,
            "turned " + std::to_string(line->count) + " connections away in the last " + std::to_string(seconds) +
                " s" + why);
    }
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
        if (full && !evictStalled()) {
            turnAway(*connection);
            continue;
        }
        const auto now = Clock::now();
        const auto session = sessions_.insert(
            sessions_.end(), Session{std::move(connection), *credentials, {}, Phase::reading, now, false, {}});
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
        bool closing = false;
        {
            const std::lock_guard guard(sessionsLock_);
            if (session->evicted) break;
            session->phase = Phase::answering;
            closing = closing_;
        }
        wakeHangUpWatch();
        // The process that connected may have become another program since, and a child it forked may hold
        // the connection: each request is served only while the peer is still this program.
        if (!admits(session->credentials, "a request")) break;
        const std::string answerLine =
            (closing ? quitAnswer() : answer(*line, handler_, session->clientGone.get_token())).encodedLine();
        {
            const std::lock_guard guard(sessionsLock_);
            session->phase = Phase::writing;
            session->phaseSince = Clock::now();
        }
        wakeHangUpWatch();
        // A client that does not read fills its buffer with answers, and this write then fails within the
        // write limit, or sooner when the session is made to give up its place.
        const bool written = connection.writeLine(answerLine);
        {
            const std::lock_guard guard(sessionsLock_);
            session->phase = Phase::reading;
            session->phaseSince = Clock::now();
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
    // It may have ended while answered (a peer refused before its request), its descriptor closed.
    wakeHangUpWatch();
    // The previous one has nothing left to do but return.
    if (previous.joinable()) previous.join();
}

}  // namespace sablemere
