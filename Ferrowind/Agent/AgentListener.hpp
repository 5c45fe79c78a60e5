#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Ferrowind/Agent/AgentTools.hpp"
#include "SablemereCore/Agent/AgentLineServer.hpp"
#include "SablemereCore/Agent/CodeIdentity.hpp"

namespace ferrowind {

class AppModel;

/// The application's end of the agent socket: serves only this program run by this user, and answers each
/// request line with the command engine on the GUI thread while the connection's thread waits. A command
/// that waits ("wait") holds up only its own connection. Started once, as the last step of start-up, and
/// closed at quit before the model goes.
class AgentListener {
public:
    /// Where and as whom to listen; tests use a socket of their own and a peer check they control.
    struct Options {
        std::filesystem::path socketPath;
        std::optional<sablemere::CodeIdentity::Signer> own;
        sablemere::AgentLineServer::PeerSignerReader peerSigner = sablemere::CodeIdentity::peerSigner;

        /// The agent socket of this user and this program's own identity; an empty path when no private
        /// folder can hold the socket.
        static Options system();
    };

    AgentListener();
    ~AgentListener();
    AgentListener(const AgentListener&) = delete;
    AgentListener& operator=(const AgentListener&) = delete;

    /// The one listener of the application.
    static AgentListener& shared();

    /// Listens for the model; a second start while listening does nothing. GUI thread.
    void start(AppModel& model, AgentTools::Environment environment, Options options = Options::system());
    /// Stops listening: a request still waiting for the GUI thread, or sent and not read yet, is answered at
    /// once that Ferrowind quit, and an answer that comes later is dropped. Removes the socket file. GUI thread.
    void close();
    bool isListening() const { return server_ != nullptr; }
    /// Listens again at `socketPath`, for a socket file or folder that was removed while the application ran
    /// (a session's cleanup of the runtime folder): the requests on connections already open are still
    /// answered where they came. Whether it listens there now. GUI thread.
    bool listenAgain(const std::filesystem::path& socketPath);
    /// The engine while listening.
    AgentTools* tools() const { return tools_.get(); }

private:
    struct Bridge;

    std::shared_ptr<Bridge> bridge_;
    std::unique_ptr<AgentTools> tools_;
    std::unique_ptr<sablemere::AgentLineServer> server_;
    /// What `listenAgain` needs to make a server like the first.
    sablemere::AgentLineServer::Answerer handler_;
    std::optional<sablemere::CodeIdentity::Signer> own_;
    sablemere::AgentLineServer::PeerSignerReader peerSigner_;
    /// The servers whose socket file went: their open connections are served until the close.
    std::vector<std::unique_ptr<sablemere::AgentLineServer>> unreachable_;
};

}  // namespace ferrowind
