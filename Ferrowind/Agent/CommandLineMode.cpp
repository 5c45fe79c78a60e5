#include "Ferrowind/Agent/CommandLineMode.hpp"

#include <cerrno>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <iostream>
#include <ostream>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "Ferrowind/Agent/AgentTools.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Platform/InstanceLock.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Platform/UserCalendar.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Agent/AgentChannel.hpp"
#include "SablemereCore/Agent/AgentCommandParser.hpp"
#include "SablemereCore/Agent/AgentCommands.hpp"
#include "SablemereCore/Agent/AgentHelpTexts.hpp"
#include "SablemereCore/Agent/AgentLineServer.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LocalCommandLine.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/VolumeTimeline.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "SablemereCore/Platform/ProcessState.hpp"
#include "SablemereCore/Scan/HomeFolders.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

extern char** environ;

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::AgentCommands::Request;

namespace {

constexpr std::chrono::milliseconds readyLimit{15000};
constexpr std::int64_t historySizeLimit = 200'000'000;

/// The descriptor the started application finds its ready pipe on.
constexpr int readyDescriptorNumber = 3;

/// Adds to the list every mounted disk the history keeps snapshots of. The application's list holds such a
/// disk once it was scanned there (a file system mounted outside the places disks are listed from); a list
/// made afresh would leave it out of every answer that goes through the listed disks.
void addDisksWithSnapshots(Disks& disks, const sablemere::HistoryStore& history) {
    std::set<std::string> kept;
    for (const sablemere::HistorySource& source : history.sources()) kept.insert(source.volume);
    const auto& environment = disks.environment();
    if (kept.empty() || !environment.mounts) return;
    for (const sablemere::MountEntry& mount : environment.mounts->entries()) {
        if (sablemere::ScopeResolver::isVirtualFileSystemType(mount.fileSystemType)) continue;
        if (disks.volumeContaining(mount.mountPoint)) continue;
        const VolumeEntry entry = VolumeEntry::read(sablemere::FileURL::directory(mount.mountPoint), environment);
        if (kept.contains(entry.historyKey())) disks.volumeFor(mount.mountPoint);
    }
}

bool needsApplication(const std::string& command) {
    const auto* entry = sablemere::AgentCommands::command(command);
    return entry != nullptr && entry->needsApp;
}

}  // namespace

AgentResult CommandLineMode::appNotRunning() {
    return AgentResult::failure("APP_NOT_RUNNING", "Ferrowind didn't start. Ask the user to open it, then try again.");
}

AgentResult CommandLineMode::runningButSilent() {
    return AgentResult::failure("ERROR",
                                "Ferrowind is running but didn't answer. Ask the user to quit and reopen it, then try again.");
}

AgentResult CommandLineMode::applicationStopped(int pid) {
    const std::string process = std::to_string(pid);
    return AgentResult::failure("ERROR", "Ferrowind (process " + process +
                                             ") is stopped (Ctrl-Z in its terminal, or a debugger) and cannot answer. "
                                             "Continue it (fg in its terminal, or kill -CONT " + process +
                                             ") or quit it, then try again.");
}

AgentResult CommandLineMode::applicationSilentFor(int pid, std::chrono::milliseconds bound) {
    return AgentResult::failure("ERROR", "Ferrowind (process " + std::to_string(pid) + ") is running but didn't answer within " +
                                             boundText(bound) + ". Ask the user to quit and reopen it, then try again.");
}

std::string CommandLineMode::boundText(std::chrono::milliseconds bound) {
    using namespace std::chrono;
    if (bound >= minutes(1) && bound % minutes(1) == milliseconds(0)) {
        return std::to_string(duration_cast<minutes>(bound).count()) + " min";
    }
    return std::to_string(ceil<seconds>(bound).count()) + " s";
}

CommandLineMode::Environment CommandLineMode::Environment::system(std::string programPath) {
    Environment environment;
    const auto socket = sablemere::agentSocketPath();
    const std::filesystem::path socketPath = socket ? *socket : std::filesystem::path();
    environment.connect = [socketPath]() -> std::unique_ptr<sablemere::LineConnection> {
        if (socketPath.empty()) return nullptr;
        return sablemere::LineConnection::connect(socketPath);
    };
    // The lock beside the data tells an application whose runtime folder was removed while it ran.
    environment.isApplicationRunning = [socketPath] {
        return (!socketPath.empty() && InstanceLock::isHeld(socketPath.parent_path())) ||
               InstanceLock::holderBesideData(sablemere::dataDirectory()).has_value();
    };
    environment.launchApplication = [programPath] {
        return CommandLineMode::launchApplication(sablemere::currentExecutablePath(programPath), readyLimit);
    };
    environment.sleep = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
    environment.answerInProcess = [programPath](const Request& request) { return CommandLineMode::answerInProcess(request, programPath); };
    return environment;
}

int CommandLineMode::run(const std::vector<std::string>& arguments, std::string_view toolName, std::ostream& out,
                         std::ostream& err, const Environment& environment) {
    if (const auto status = sablemere::runLocalCommandLine(arguments, toolName, out, err)) return *status;
    const auto invocation = sablemere::AgentCommands::parse(arguments);
    const auto* run = std::get_if<sablemere::AgentCommands::RunInvocation>(&invocation);
    if (run == nullptr) return 2;
    Environment telling = environment;
    if (!telling.progress) telling.progress = &err;
    const AgentResult answer = send(run->request, telling);
    if (run->request.json) {
        const auto printed = answer.structured
                                 ? *answer.structured
                                 : sablemere::JSONValue::fromPairs({{"message", answer.text}});
        out << printed.encodedText(true) << '\n';
    } else {
        (answer.isError ? err : out) << answer.text << '\n';
    }
    out.flush();
    return answer.exitStatus();
}

namespace {

/// What an application that took the request came to: its answer line, or why none came.
struct Awaited {
    std::optional<std::string> line;
    /// Given up on: it stayed stopped, or ran past the bound without a word.
    std::optional<AgentResult> givenUp;
};

/// Waits for the application's answer for as long as the application can still give one: it is told once the
/// wait is long, and ends when the application stays stopped, goes away, or passes the outer bound.
Awaited awaitAnswer(sablemere::LineConnection& connection, const CommandLineMode::Environment& environment) {
    using Clock = std::chrono::steady_clock;
    // Short enough that a stop is seen within moments of its bound; each look is one read of /proc.
    constexpr std::chrono::milliseconds tick{100};
    const CommandLineMode::WaitBounds& bounds = environment.waits;
    // The kernel recorded the listener's process when it accepted: the process the answer depends on.
    const auto peer = connection.peerCredentials();
    const int pid = peer ? peer->pid : 0;
    const auto started = Clock::now();
    // Since when the peer has been seen stopped; the start of the wait while it is not (a plain time point:
    // GCC's optimiser takes an optional one for uninitialised here).
    Clock::time_point stoppedSince = started;
    bool stopped = false;
    bool told = false;
    while (true) {
        auto line = connection.readLine({Clock::now() + tick, std::nullopt});
        if (line || connection.reachedEnd()) return {std::move(line), std::nullopt};
        const auto now = Clock::now();
        if (!told && now - started >= bounds.reportAfter) {
            told = true;
            if (environment.progress) {
                *environment.progress << "Waiting for Ferrowind" << (pid > 0 ? " (process " + std::to_string(pid) + ")" : "")
                                      << " to answer; giving up if it stays stopped, or after "
                                      << CommandLineMode::boundText(bounds.runningBound) << "." << std::endl;
            }
        }
        const auto state = pid > 0 ? sablemere::processState(pid) : sablemere::ProcessState::running;
        if (state == sablemere::ProcessState::gone) return {};
        if (state != sablemere::ProcessState::stopped) {
            stopped = false;
        } else if (!stopped) {
            stopped = true;
            stoppedSince = now;
        }
        if (stopped && now - stoppedSince >= bounds.stoppedBound) {
            return {std::nullopt, CommandLineMode::applicationStopped(pid)};
        }
        if (now - started >= bounds.runningBound) {
            return {std::nullopt, CommandLineMode::applicationSilentFor(pid, bounds.runningBound)};
        }
    }
}

std::optional<AgentResult> askOnce(const Request& request, const CommandLineMode::Environment& environment) {
    auto connection = environment.connect ? environment.connect() : nullptr;
    if (!connection) return std::nullopt;
    // An application that turns this client away may answer and hang up before the request is out: its
    // answer is read even when the write failed.
    connection->writeLine(request.encodedLine());
    auto awaited = awaitAnswer(*connection, environment);
    if (awaited.givenUp) return std::move(awaited.givenUp);
    const auto& line = awaited.line;
    if (!line) {
        // The application took the request and went away without a word (it quit and could not answer in
        // time): when nothing listens any longer, that is the answer, not an application yet to start.
        connection.reset();
        if (!environment.connect()) return sablemere::AgentLineServer::quitAnswer();
        return std::nullopt;
    }
    auto decoded = AgentResult::decode(*line);
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

/// A pause of between half and all of `pause`: clients turned away together come back spread out.
std::chrono::milliseconds spread(std::chrono::milliseconds pause) {
    thread_local std::minstd_rand generator(std::random_device{}());
    std::uniform_int_distribution<std::int64_t> share(pause.count() / 2, pause.count());
    return std::chrono::milliseconds(share(generator));
}

}  // namespace

std::optional<AgentResult> CommandLineMode::ask(const Request& request, const Environment& environment) {
    constexpr std::chrono::milliseconds firstPause{25}, longestPause{800};
    std::chrono::milliseconds waited{0}, pause = firstPause;
    while (true) {
        auto answer = askOnce(request, environment);
        if (!answer || answer->errorCode() != sablemere::AgentLineServer::busyCode || waited >= environment.busyPatience) {
            return answer;
        }
        const auto step = std::min(spread(pause), environment.busyPatience - waited);
        environment.sleep(step);
        waited += step;
        pause = std::min(pause * 2, longestPause);
    }
}

AgentResult CommandLineMode::send(const Request& request, const Environment& environment) {
    // The request travels as JSON, which holds text as UTF-8 only: a path of other bytes would reach the
    // application as another path, with U+FFFD in their place.
    if (auto refused = AgentTools::invalidPathText(request.arguments)) return std::move(*refused);
    // A place that no path names is refused the same wherever the answer would come from, and before an
    // application is started only to refuse it.
    if (auto refused = AgentTools::unresolvedPath(request.command, request.arguments)) return std::move(*refused);
    if (auto refused = AgentTools::goesPastNonFolder(request.command, request.arguments,
                                                     sablemere::HomeFolders::home().fileSystemPath(), nullptr)) {
        return std::move(*refused);
    }
    if (auto answer = ask(request, environment)) return std::move(*answer);
    const bool needsApp = needsApplication(request.command);
    const auto askRepeatedly = [&]() -> std::optional<AgentResult> {
        for (int attempt = 0; attempt < environment.attempts; ++attempt) {
            if (auto answer = ask(request, environment)) return answer;
            environment.sleep(environment.interval);
        }
        return std::nullopt;
    };
    // An application that runs but did not answer (starting, busy, or refusing this client) must not be
    // answered for in this process: its state would read "not running", and a rule set here would be lost
    // at its next save.
    if (environment.isApplicationRunning && environment.isApplicationRunning()) {
        if (auto answer = askRepeatedly()) return std::move(*answer);
        return runningButSilent();
    }
    if (!needsApp) return environment.answerInProcess(request);
    if (!environment.launchApplication || !environment.launchApplication()) return appNotRunning();
    if (auto answer = askRepeatedly()) return std::move(*answer);
    return appNotRunning();
}

bool CommandLineMode::launchApplication(const std::filesystem::path& executable, std::chrono::milliseconds readyWithin) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    sablemere::FileDescriptor readEnd(ends[0]);
    sablemere::FileDescriptor writeEnd(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The started application must hold nothing of the client's: a pipe into the client's output would
    // keep a reader such as `ferrowind wait | cat` waiting for as long as the application runs.
    bool prepared = ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), readyDescriptorNumber) == 0;
    for (int stream = 0; stream < 3 && prepared; ++stream) {
        prepared = ::posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    }
    prepared = prepared && ::posix_spawn_file_actions_addclosefrom_np(&actions, readyDescriptorNumber + 1) == 0;
    prepared = prepared && ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;

    const std::string program = executable.string();
    const std::string descriptor = std::to_string(readyDescriptorNumber);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--background"),
                            const_cast<char*>("--ready-fd"), const_cast<char*>(descriptor.c_str()), nullptr};
    pid_t child = 0;
    const bool started =
        prepared && ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    writeEnd = sablemere::FileDescriptor();
    if (!started) return false;

    // The application stays running in its own session; the client never waits for it to end.
    const auto deadline = std::chrono::steady_clock::now() + readyWithin;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char byte = 0;
        const ssize_t read = ::read(readEnd.get(), &byte, 1);
        if (read < 0 && errno == EINTR) continue;
        // A byte: it is up. The end of the pipe without one: it ended, or gave up, before it was.
        return read == 1;
    }
}

AgentResult CommandLineMode::answerOnModel(const Request& request, AppModel& model,
                                           std::shared_ptr<sablemere::HistoryStore> history,
                                           AgentTools::Environment environment) {
    // The model holds the store as the application's does, so that what reads it through the model (the alert
    // readings, above all) says here what it says there.
    model.setHistory(history);
    model.disks().refresh();
    addDisksWithSnapshots(model.disks(), *history);
    // The forecasts of the disks come from their timelines, which the application keeps up to date.
    std::map<std::string, sablemere::VolumeTimeline> timelines;
    for (const VolumeEntry& volume : model.disks().volumes()) {
        const auto readings = history->volumeMeasurements(volume.historyKey());
        if (!readings.empty()) {
            timelines.emplace(volume.url.fileSystemPath(), sablemere::VolumeTimeline(readings, history->calendar()));
        }
    }
    model.setVolumeTimelines(std::move(timelines));
    environment.history = [history] { return std::shared_ptr<const sablemere::HistoryStore>(history); };
    AgentTools tools(model, true, std::move(environment));
    std::optional<AgentResult> answer;
    tools.answer(request.command, request.arguments, [&answer](AgentResult result) { answer = std::move(result); });
    // The answer comes from an event (a worker's result handed back, a timer): the wait sleeps until one comes.
    // (With a time limit, processing returns as soon as nothing is pending, and the wait would spin.)
    while (!answer) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*answer);
}

std::filesystem::path CommandLineMode::systemRuntimeFolder() {
    return std::filesystem::path("/run/user") / std::to_string(::geteuid());
}

std::optional<std::filesystem::path> CommandLineMode::readingLockFile(const std::filesystem::path& systemRuntimeFolder) {
    // Never made here: where the system made none, the user has no runtime folder of its making.
    const sablemere::AgentChannel::FolderCandidate system{systemRuntimeFolder / "Ferrowind", false};
    std::error_code error;
    if (std::filesystem::is_directory(systemRuntimeFolder, error) && sablemere::AgentChannel::preparePrivateFolder(system)) {
        return system.folder / readingLockName;
    }
    if (const auto socket = sablemere::agentSocketPath()) return socket->parent_path() / readingLockName;
    return std::nullopt;
}

sablemere::SnapshotReadingBudget::OtherProcessWait CommandLineMode::otherTurnWait(std::ostream& err,
                                                                                   std::function<void()> end,
                                                                                   const WaitBounds& bounds) {
    using Wait = sablemere::SnapshotReadingBudget::OtherProcessWait;
    using Holder = std::optional<sablemere::SnapshotReadingBudget::TurnHolder>;
    const auto named = [](const Holder& holder) {
        if (!holder) return std::string("another Ferrowind command");
        return "another Ferrowind command (process " + std::to_string(holder->pid) +
               (holder->name.empty() ? std::string() : ", " + sablemere::AgentCommands::displayName(holder->name)) + ")";
    };
    const std::string outer = boundText(bounds.runningBound);
    Wait wait;
    wait.reportAfter = bounds.reportAfter;
    wait.stoppedBound = bounds.stoppedBound;
    wait.runningBound = bounds.runningBound;
    wait.waiting = [&err, named, outer](const Holder& holder) {
        err << "Waiting for " << named(holder) << " to finish reading snapshots; giving up if it stays stopped, or after "
            << outer << "." << std::endl;
    };
    wait.gaveUp = [&err, named, outer, end = std::move(end)](const Holder& holder, Wait::GiveUp why) {
        if (why == Wait::GiveUp::holderStopped) {
            const std::string pid = holder ? std::to_string(holder->pid) : std::string();
            err << "ERROR: " << named(holder) << " is stopped (Ctrl-Z in its terminal, or a debugger) in its turn to read "
                << "snapshots. Continue it (fg in its terminal, or kill -CONT " << pid << ") or end it, then run this again."
                << std::endl;
        } else {
            err << "ERROR: Ferrowind gave up after waiting " << outer << " for " << named(holder)
                << " to finish reading snapshots; it is still running. Run this again once it has finished." << std::endl;
        }
        if (end) end();
    };
    return wait;
}

AgentResult CommandLineMode::answerInProcess(const Request& request, const std::string& programPath) {
    std::unique_ptr<QCoreApplication> made;
    static int argc = 1;
    static std::string name;
    static char* argv[2] = {nullptr, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        name = programPath.empty() ? std::string("ferrowind") : programPath;
        argv[0] = name.data();
        made = std::make_unique<QCoreApplication>(argc, argv);
        sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(made.get()));
    }
    // Command lines answering side by side read snapshots in turns with each other, so that together they keep
    // within one process's budget. One that cannot make a private folder for the lock reads on its own.
    if (const auto lockFile = readingLockFile(systemRuntimeFolder())) {
        // Given up on, the answer cannot be made, and nothing of it has been written: the process ends at once,
        // on the thread that waited, rather than wait for work that will not come. What it holds the system
        // frees, and the settings it may have written are replaced whole or not at all.
        sablemere::SnapshotReadingBudget::process().shareTurnsThrough(
            *lockFile, otherTurnWait(std::cerr, [] { std::_Exit(1); }, WaitBounds{}));
    }
    std::optional<AgentResult> answer;
    {
        UserDefaults& defaults = UserDefaults::standard();
        // The process ends with its answer: a change told as made must be stored by then.
        defaults.setHeldLock(UserDefaults::HeldLock::waitedFor);
        AppModel model(defaults, AppEnvironment::system());
        auto history = std::make_shared<sablemere::HistoryStore>(sablemere::HistoryStore::defaultDirectory(),
                                                                 userCalendar(), historySizeLimit,
                                                                 [] { return sablemere::SystemClock().now(); });
        AgentTools::Environment environment = AgentTools::Environment::system();
        environment.dailyScansEnabled = [&defaults] { return defaults.boolValue("DailyScansEnabled"); };
        answer = answerOnModel(request, model, std::move(history), std::move(environment));
    }
    if (made) {
        // The model is gone and its work cancelled: what still runs ends before the application object and the
        // executor it reports through, rather than in the pools' destructors at the exit.
        BackgroundWork::waitForAll();
        sablemere::setMainExecutor(nullptr);
        made.reset();
    }
    return std::move(*answer);
}

}  // namespace ferrowind
