#include "Ferrowind/Agent/AgentListener.hpp"

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include <QMetaObject>
#include <QPointer>

#include "SablemereCore/Agent/AgentChannel.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

void logAgents(sablemere::LogLevel level, std::string_view message) {
    sablemere::log(sablemere::LogCategory::agents, level, message);
}

}  // namespace

/// Where the answers cross from the GUI thread to the connections' threads. Shared with every request in
/// flight, so an answer that arrives after the close lands here and is dropped with it.
struct AgentListener::Bridge {
    std::mutex lock;
    std::condition_variable answered;
    bool closing = false;
};

AgentListener::Options AgentListener::Options::system() {
    Options options;
    if (auto path = sablemere::agentSocketPath()) options.socketPath = std::move(*path);
    options.own = sablemere::CodeIdentity::ownSigner();
    return options;
}

AgentListener::AgentListener() = default;

AgentListener::~AgentListener() { close(); }

AgentListener& AgentListener::shared() {
    // Never destroyed: the application closes it at quit, and nothing may run it at exit.
    static auto* listener = new AgentListener();
    return *listener;
}

void AgentListener::start(AppModel& model, AgentTools::Environment environment, Options options) {
    sablemere::assertMainThread("AgentListener::start");
    if (server_) return;
    if (!options.own || !options.own->identifier) {
        logAgents(sablemere::LogLevel::debug, "the app isn't signed; no command line");
        return;
    }
    std::unique_ptr<sablemere::LineListener> listener;
    if (!options.socketPath.empty()) {
        if (auto made = sablemere::LineListener::listen(options.socketPath)) listener = std::move(*made);
    }
    if (!listener) {
        logAgents(sablemere::LogLevel::error, "can't listen on the socket");
        return;
    }
    logAgents(sablemere::LogLevel::debug, "listening");
    auto bridge = std::make_shared<Bridge>();
    tools_ = std::make_unique<AgentTools>(model, false, std::move(environment));
    const QPointer<AgentTools> tools(tools_.get());
    auto handler = [bridge, tools](const sablemere::AgentCommands::Request& request,
                                   std::stop_token clientGone) -> sablemere::AgentResult {
        auto slot = std::make_shared<std::optional<sablemere::AgentResult>>();
        {
            const std::lock_guard guard(bridge->lock);
            if (bridge->closing) return sablemere::AgentLineServer::quitAnswer();
        }
        // The engine outlives every waiting handler (the close releases them all before it goes), so the
        // pointer read here is still the engine's; a call queued for an engine deleted later is dropped. One
        // whose client has gone by then is not begun, and the work it began stops at its next step.
        QMetaObject::invokeMethod(
            tools.data(),
            [bridge, tools, slot, command = request.command, arguments = request.arguments, clientGone] {
                if (!tools) return;
                tools->answer(
                    command, arguments,
                    [bridge, slot](sablemere::AgentResult result) {
                        const std::lock_guard guard(bridge->lock);
                        *slot = std::move(result);
                        bridge->answered.notify_all();
                    },
                    clientGone);
            },
            Qt::QueuedConnection);
        // Nobody reads the answer of a client that has gone: its session ends now, not once the work has.
        const std::stop_callback wake(clientGone, [&bridge] {
            const std::lock_guard guard(bridge->lock);
            bridge->answered.notify_all();
        });
        std::unique_lock waiting(bridge->lock);
        bridge->answered.wait(waiting,
                              [&] { return slot->has_value() || bridge->closing || clientGone.stop_requested(); });
        if (slot->has_value()) return std::move(**slot);
        return sablemere::AgentLineServer::quitAnswer();
    };
    bridge_ = bridge;
    handler_ = handler;
    own_ = options.own;
    peerSigner_ = options.peerSigner;
    server_ = std::make_unique<sablemere::AgentLineServer>(std::move(listener), *options.own, std::move(handler),
                                                           std::move(options.peerSigner));
}

bool AgentListener::listenAgain(const std::filesystem::path& socketPath) {
    sablemere::assertMainThread("AgentListener::listenAgain");
    if (!server_ || !own_) return false;
    auto listener = sablemere::LineListener::listen(socketPath);
    if (!listener) {
        logAgents(sablemere::LogLevel::error, "can't listen again on the socket: " + listener.error());
        return false;
    }
    unreachable_.push_back(std::exchange(
        server_, std::make_unique<sablemere::AgentLineServer>(std::move(*listener), *own_, handler_, peerSigner_)));
    logAgents(sablemere::LogLevel::notice, "the socket was gone; listening again at " + socketPath.string());
    return true;
}

void AgentListener::close() {
    if (!server_) return;
    sablemere::assertMainThread("AgentListener::close");
    const auto bridge = bridge_;
    // The connections take no new request before the waiting ones are let go: those, and the ones sent but
    // not read yet, are told that Ferrowind quit.
    const auto release = [bridge] {
        const std::lock_guard guard(bridge->lock);
        bridge->closing = true;
        bridge->answered.notify_all();
    };
    for (auto& earlier : unreachable_) earlier->close(release);
    unreachable_.clear();
    server_->close(release);
    server_.reset();
    tools_.reset();
    bridge_.reset();
}

}  // namespace ferrowind
