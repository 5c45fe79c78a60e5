#include "SablemereCore/Agent/AgentLineServer.hpp"

#include <exception>
#include <string>

#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {

namespace {

AgentResult answer(const std::string& line, const AgentLineServer::Handler& handler) {
    auto request = AgentCommands::Request::decode(line);
    if (!request) {
        return AgentResult::failure("INVALID_REQUEST",
                                    "The line is not a JSON request with command, arguments and json.");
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
                                 Handler handler, PeerSignerReader peerSigner)
    : listener_(std::move(listener)), own_(std::move(own)), handler_(std::move(handler)),
      peerSigner_(std::move(peerSigner)) {
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

AgentLineServer::~AgentLineServer() { close(); }

void AgentLineServer::close() {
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
    // No session is added once the accept thread has ended.
    for (auto& session : sessions_) session.connection->shutdown();
    for (auto& session : sessions_) {
        if (session.thread.joinable()) session.thread.join();
    }
    sessions_.clear();
}

void AgentLineServer::acceptLoop() {
    while (auto accepted = listener_->accept()) {
        std::shared_ptr<LineConnection> connection = std::move(accepted);
        reapFinishedSessions();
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
        auto& session = sessions_.emplace_back();
        session.connection = connection;
        session.thread = std::thread([this, connection, &session] {
            serveConnection(*connection, handler_);
            const std::lock_guard finishedGuard(sessionsLock_);
            session.finished = true;
        });
    }
}

void AgentLineServer::reapFinishedSessions() {
    std::list<Session> finished;
    {
        const std::lock_guard guard(sessionsLock_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            const auto next = std::next(it);
            if (it->finished) finished.splice(finished.end(), sessions_, it);
            it = next;
        }
    }
    for (auto& session : finished) session.thread.join();
}

}  // namespace sablemere
