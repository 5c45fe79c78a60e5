#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Agent/AgentTools.hpp"
#include "SablemereCore/Agent/AgentRequest.hpp"
#include "SablemereCore/Agent/AgentResult.hpp"

namespace sablemere {
class HistoryStore;
class LineConnection;
}  // namespace sablemere

namespace ferrowind {

class AppModel;

/// The command-line tool: answers help, version and skill itself, hands every other request to the running
/// application over the agent socket, starts the application in the background for a command that needs it,
/// and answers the commands that do not in its own process when no application runs. Prints the answer and
/// gives the exit status. Never shows a window and needs no display or session bus of its own.
class CommandLineMode {
public:
    /// What the client reaches outside itself; tests replace each part.
    struct Environment {
        /// A connection to the application's agent socket; none when nothing listens.
        std::function<std::unique_ptr<sablemere::LineConnection>()> connect;
        /// Whether an application holds the one-instance lock (asked without taking the lock).
        std::function<bool()> isApplicationRunning;
        /// Starts the application in the background; true once it reported that it holds the lock or handed
        /// over to the running one.
        std::function<bool()> launchApplication;
        std::function<void(std::chrono::milliseconds)> sleep;
        /// The answer of a command made in this process.
        std::function<sablemere::AgentResult(const sablemere::AgentCommands::Request&)> answerInProcess;
        int attempts = 75;
        std::chrono::milliseconds interval{200};
        /// How long a client that the application turns away as busy keeps trying, with growing pauses.
        std::chrono::milliseconds busyPatience{5000};

        /// The agent socket, the instance lock of its folder, a background start of this executable and
        /// an in-process model made from `programPath`.
        static Environment system(std::string programPath);
    };

    /// The lock file, in the agent socket's folder, through which command lines answering in their own process
    /// take turns reading snapshots.
    static constexpr std::string_view readingLockName = "snapshot-readings.lock";

    /// Runs the tool on the arguments after the program path; the exit status.
    static int run(const std::vector<std::string>& arguments, std::string_view toolName, std::ostream& out,
                   std::ostream& err, const Environment& environment);

    /// The answer of a request, from the application or from this process.
    static sablemere::AgentResult send(const sablemere::AgentCommands::Request& request, const Environment& environment);
    /// One exchange with the running application, tried again while it answers that it is busy; none on any
    /// failure.
    static std::optional<sablemere::AgentResult> ask(const sablemere::AgentCommands::Request& request,
                                                     const Environment& environment);

    /// Starts `executable` as the application in a session of its own, with its standard streams on
    /// /dev/null and no other descriptor of ours, and waits at most `readyWithin` for its ready byte; false
    /// at once when it ends without one.
    static bool launchApplication(const std::filesystem::path& executable, std::chrono::milliseconds readyWithin);

    /// The answer made in this process on a model without windows over the user's history.
    static sablemere::AgentResult answerInProcess(const sablemere::AgentCommands::Request& request,
                                                  const std::string& programPath);
    /// The answer made on `model`, a model without windows, handed `history` as the application hands its
    /// model the store, with the engine's `environment` reading the same store.
    static sablemere::AgentResult answerOnModel(const sablemere::AgentCommands::Request& request, AppModel& model,
                                                std::shared_ptr<sablemere::HistoryStore> history,
                                                AgentTools::Environment environment);

    static sablemere::AgentResult appNotRunning();
    static sablemere::AgentResult runningButSilent();
};

}  // namespace ferrowind
