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
#include "SablemereCore/History/SnapshotReadingBudget.hpp"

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
    /// How long a command line waits for another process (the application's answer, another command line's
    /// turn): after `reportAfter` it says on standard error what it waits for; it ends once that process has
    /// stayed stopped (Ctrl-Z) for `stoppedBound`, and waits for one that runs up to `runningBound`, far above
    /// any answer.
    struct WaitBounds {
        std::chrono::milliseconds reportAfter{1500};
        std::chrono::milliseconds stoppedBound{5000};
        std::chrono::milliseconds runningBound{std::chrono::minutes(30)};
    };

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
        WaitBounds waits;
        /// Where the client says what it waits for; `run` points it at its standard error when none is set.
        std::ostream* progress = nullptr;

        /// The agent socket, the instance lock of its folder, a background start of this executable and
        /// an in-process model made from `programPath`.
        static Environment system(std::string programPath);
    };

    /// The lock file through which command lines answering in their own process take turns reading snapshots.
    static constexpr std::string_view readingLockName = "snapshot-readings.lock";
    /// Where the lock file is: in the user's runtime folder that the system made (`systemRuntimeFolder`),
    /// whatever the environment says, so that command lines started with different runtime folders (by a
    /// service, or sudo -u) take turns all the same; beside the agent socket where the system made none.
    /// None where neither folder can be made private.
    static std::optional<std::filesystem::path> readingLockFile(const std::filesystem::path& systemRuntimeFolder);
    /// /run/user/<uid>.
    static std::filesystem::path systemRuntimeFolder();

    /// How a command line waits for another's turn to read snapshots, within `bounds`: it says on `err` which
    /// process it waits for, and when it gives up on it, why, and calls `end`, which ends it.
    static sablemere::SnapshotReadingBudget::OtherProcessWait otherTurnWait(std::ostream& err, std::function<void()> end,
                                                                           const WaitBounds& bounds);
    /// "30 min", "5 s": a bound as the messages state it.
    static std::string boundText(std::chrono::milliseconds bound);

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
    /// The application, process `pid`, stayed stopped while this client waited for its answer.
    static sablemere::AgentResult applicationStopped(int pid);
    /// The application, process `pid`, runs but gave no answer within `bound`.
    static sablemere::AgentResult applicationSilentFor(int pid, std::chrono::milliseconds bound);
};

}  // namespace ferrowind
