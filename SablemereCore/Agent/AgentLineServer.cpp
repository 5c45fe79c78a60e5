#include "SablemereCore/Agent/AgentLineServer.hpp"

#include <exception>
#include <utility>
#include <string>

#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {

namespace {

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

void serveConnection(LineConnection& connection, const AgentLineServer::Handler& handler) {
    while (auto line = connection.readLine()) {
        if (line->empty()) continue;
        if (!connection.writeLine(answer(*line, handler).encodedLine())) return;
    }
}

AgentLineServer::AgentLineServer(std::unique_ptr<LineListener> listener, CodeIdentity::Signer own,
                                 Handler handler, PeerSignerReader peerSigner, std::size_t maximumSessions)
    : listener_(std::move(listener)), own_(std::move(own)), handler_(std::move(handler)),
      peerSigner_(std::move(peerSigner)), maximumSessions_(maximumSessions) {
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

void AgentLineServer::acceptLoop() {
    while (auto connection = listener_->accept()) {
        const auto credentials = connection->peerCredentials();
        const auto peer = credentials ? peerSigner_(*credentials) : std::nullopt;
        if (!CodeIdentity::serves(own_, peer)) {
            log(LogCategory::agents, LogLevel::notice,
                "refused a connection from process " +
                    (credentials ? std::to_string(credentials->pid) : "?") + ": " +
                    (peer ? "another program" : "its identity could not be read"));
            connection->shutdown();
            continue;
        }
        const std::lock_guard guard(sessionsLock_);
        if (closing_) {
            connection->shutdown();
            return;
        }
        if (sessions_.size() >= maximumSessions_) {
            log(LogCategory::agents, LogLevel::notice,
                "turned a connection away: " + std::to_string(sessions_.size()) + " are open already");
            // A fresh connection's send buffer is empty, so this short line cannot block the accepting.
            connection->writeLine(
                AgentResult::failure("ERROR", "Ferrowind is serving too many connections at once. Try again.")
                    .encodedLine());
            connection->shutdown();
            continue;
        }
        const auto session = sessions_.insert(sessions_.end(), Session{std::move(connection), {}});
        // The session needs the lock to end, so its thread is stored before it can move it elsewhere.
        session->thread = std::thread([this, session] { run(session); });
    }
}

void AgentLineServer::run(std::list<Session>::iterator session) {
    serveConnection(*session->connection, handler_);
    std::thread previous;
    {
        const std::lock_guard guard(sessionsLock_);
        previous = std::exchange(endedThread_, std::move(session->thread));
        sessions_.erase(session);
    }
    sessionEnded_.notify_all();
    // The previous one has nothing left to do but return.
    if (previous.joinable()) previous.join();
}

}  // namespace sablemere
