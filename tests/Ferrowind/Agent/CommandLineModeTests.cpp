#include "Ferrowind/Agent/CommandLineMode.hpp"

#include <filesystem>
#include <fstream>
#include <atomic>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SablemereCore/Agent/AgentLineServer.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "Support/ScopedEnvironment.hpp"
#include "Support/StoppedLockHolder.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using sablemere::AgentResult;
using sablemere::JSONValue;
using Request = sablemere::AgentCommands::Request;

/// A client whose application answers as the test says, counting what the client tried.
struct FakeOutside {
    /// Answers by the number of the ask (from 0); none: no answer.
    std::function<std::optional<AgentResult>(int)> application = [](int) { return std::nullopt; };
    bool running = false;
    bool launches = true;
    int asks = 0;
    int launched = 0;
    int sleeps = 0;
    int inProcess = 0;
    /// The application's ends of the connections, open until the test ends.
    std::vector<std::unique_ptr<sablemere::LineConnection>> farEnds;

    CommandLineMode::Environment environment() {
        CommandLineMode::Environment made;
        // The socket is faked below the connection: `ask` is what the tests count.
        made.connect = [] { return std::unique_ptr<sablemere::LineConnection>(); };
        made.isApplicationRunning = [this] { return running; };
        made.launchApplication = [this] {
            ++launched;
            return launches;
        };
        made.sleep = [this](std::chrono::milliseconds interval) {
            EXPECT_EQ(interval, std::chrono::milliseconds(200));
            ++sleeps;
        };
        made.answerInProcess = [this](const Request& request) {
            ++inProcess;
            return AgentResult{"in process: " + request.command, std::nullopt, false};
        };
        return made;
    }
};

/// Connections to a socket pair whose far end answers with the fake application's answer.
std::unique_ptr<sablemere::LineConnection> answering(FakeOutside& outside) {
    const int ask = outside.asks++;
    auto answer = outside.application(ask);
    if (!answer) return nullptr;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    auto far = std::make_unique<sablemere::LineConnection>(ends[1]);
    far->writeLine(answer->encodedLine());
    outside.farEnds.push_back(std::move(far));
    return std::make_unique<sablemere::LineConnection>(ends[0]);
}

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

Outcome run(const std::vector<std::string>& arguments, FakeOutside& outside) {
    auto environment = outside.environment();
    environment.connect = [&outside] { return answering(outside); };
    std::ostringstream out, err;
    Outcome result;
    result.status = CommandLineMode::run(arguments, "ferrowind", out, err, environment);
    result.out = out.str();
    result.err = err.str();
    return result;
}

TEST(CommandLineMode, TheRunningApplicationAnswers) {
    FakeOutside outside;
    outside.running = true;
    outside.application = [](int) {
        return std::optional(AgentResult{"Idle.", JSONValue::fromPairs({{"state", "idle"}}), false});
    };
    const Outcome text = run({"status"}, outside);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "Idle.\n");
    EXPECT_EQ(text.err, "");
    const Outcome json = run({"status", "--json"}, outside);
    EXPECT_EQ(json.out, "{\n  \"state\": \"idle\"\n}\n");
    EXPECT_EQ(outside.launched + outside.inProcess + outside.sleeps, 0);
}

TEST(CommandLineMode, ErrorsGoToStandardErrorOrAsTheirObjectToStandardOutput) {
    FakeOutside outside;
    outside.application = [](int) { return std::optional(AgentResult::failure("NOT_SCANNED", "Nothing.")); };
    const Outcome text = run({"summary"}, outside);
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "NOT_SCANNED: Nothing.\n");
    const Outcome json = run({"summary", "--json"}, outside);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, "{\n  \"error\": \"NOT_SCANNED\",\n  \"message\": \"Nothing.\"\n}\n");
}

TEST(CommandLineMode, WithoutTheApplicationHistoryCommandsAreAnsweredHere) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"changes"}, {"history", "/"}, {"disks"}, {"alerts"}, {"status"}, {"remove-alert", "~/x"}}) {
        FakeOutside outside;
        const Outcome result = run(words, outside);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(outside.inProcess, 1) << words[0];
        EXPECT_EQ(outside.launched, 0);
        EXPECT_EQ(outside.asks, 1) << "asked once, then answered here";
        auto withJSON = words;
        withJSON.push_back("--json");
        const Outcome json = run(withJSON, outside);
        EXPECT_EQ(json.out, "{\n  \"message\": \"in process: " + words[0] + "\"\n}\n");
    }
}

TEST(CommandLineMode, ARunningApplicationThatDoesNotAnswerIsNotAnsweredFor) {
    FakeOutside outside;
    outside.running = true;
    const Outcome result = run({"add-alert", "/", "--fuller-than", "90"}, outside);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "ERROR: Ferrowind is running but didn't answer. Ask the user to quit and reopen it, then try again.\n");
    EXPECT_EQ(outside.inProcess, 0);
    EXPECT_EQ(outside.asks, 76);
    EXPECT_EQ(outside.sleeps, 75);

    // One that needs the application is not told that it didn't start: it runs.
    FakeOutside needing;
    needing.running = true;
    const Outcome wait = run({"wait"}, needing);
    EXPECT_EQ(wait.status, 1);
    EXPECT_EQ(wait.err,
              "ERROR: Ferrowind is running but didn't answer. Ask the user to quit and reopen it, then try again.\n");
    EXPECT_EQ(needing.launched, 0) << "one instance runs already";
}

/// A connection whose far end hangs up without a word: an application that quit, or one that refuses this
/// client.
std::unique_ptr<sablemere::LineConnection> hangingUp() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    ::close(ends[1]);
    return std::make_unique<sablemere::LineConnection>(ends[0]);
}

// An application that took the request and went away without answering (a quit that could not answer in
// time) is reported as quit at once: no retries for 15 seconds and no start of another one. One that still
// listens after hanging up (it refuses this client) is asked again as before.
TEST(CommandLineMode, AnApplicationGoneWithoutAnAnswerHasQuit) {
    for (const bool stillListening : {false, true}) {
        FakeOutside outside;
        outside.running = true;
        auto environment = outside.environment();
        int connects = 0;
        environment.connect = [&]() -> std::unique_ptr<sablemere::LineConnection> {
            if (connects++ > 0 && !stillListening) return nullptr;
            return hangingUp();
        };
        std::ostringstream out, err;
        const int status = CommandLineMode::run({"wait"}, "ferrowind", out, err, environment);
        if (!stillListening) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err.str(), "APP_QUIT: Ferrowind quit before it could answer.\n");
            EXPECT_EQ(connects, 2) << "asked once, and found nothing listening";
            EXPECT_EQ(outside.launched + outside.sleeps + outside.inProcess, 0);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(outside.sleeps, 75);
            EXPECT_EQ(outside.launched, 0);
        }
    }
}

TEST(CommandLineMode, ACommandThatNeedsTheApplicationStartsIt) {
    FakeOutside outside;
    outside.application = [](int ask) {
        return ask < 3 ? std::nullopt : std::optional(AgentResult{"Scanning.", std::nullopt, false});
    };
    const Outcome result = run({"wait"}, outside);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Scanning.\n");
    EXPECT_EQ(outside.launched, 1);
    EXPECT_EQ(outside.sleeps, 2);

    FakeOutside failing;
    failing.launches = false;
    const Outcome failed = run({"wait", "--json"}, failing);
    EXPECT_EQ(failed.status, 4);
    EXPECT_EQ(failed.out, "{\n  \"error\": \"APP_NOT_RUNNING\",\n  \"message\": \"Ferrowind didn't start. Ask the user "
                          "to open it, then try again.\"\n}\n");
    EXPECT_EQ(failing.asks, 1) << "no waiting after a failed start";
}

TEST(CommandLineMode, HelpAndUsageErrorsNeverReachTheApplication) {
    FakeOutside outside;
    EXPECT_EQ(run({"help", "bogus"}, outside).status, 2);
    EXPECT_EQ(run({"skill", "--json"}, outside).status, 0);
    EXPECT_EQ(outside.asks, 0);
}

TEST(CommandLineMode, ABusyApplicationIsAskedAgainWithGrowingPauses) {
    const auto busy = sablemere::AgentLineServer::busyAnswer();
    struct Case {
        int busyAnswers;
        int status;
        std::string err;
    };
    for (const Case& each : {Case{4, 0, ""}, Case{1000, 1, busy.text + "\n"}}) {
        FakeOutside outside;
        outside.running = true;
        outside.application = [&](int ask) {
            return std::optional(ask < each.busyAnswers ? busy : AgentResult{"Idle.", std::nullopt, false});
        };
        auto environment = outside.environment();
        environment.connect = [&outside] { return answering(outside); };
        std::vector<std::chrono::milliseconds> pauses;
        environment.sleep = [&](std::chrono::milliseconds pause) { pauses.push_back(pause); };
        std::ostringstream out, err;
        const int status = CommandLineMode::run({"status"}, "ferrowind", out, err, environment);
        EXPECT_EQ(status, each.status) << each.busyAnswers;
        EXPECT_EQ(err.str(), each.err);
        std::chrono::milliseconds waited{0};
        for (std::size_t index = 0; index < pauses.size(); ++index) {
            EXPECT_GT(pauses[index].count(), 0);
            // Each pause is drawn from a range twice as high as the one before, up to a ceiling.
            if (index > 0 && index < 6) {
                EXPECT_GE(pauses[index], pauses[index - 1]) << index;
            }
            waited += pauses[index];
        }
        if (each.status == 0) {
            EXPECT_EQ(outside.asks, each.busyAnswers + 1);
            EXPECT_EQ(pauses.size(), static_cast<std::size_t>(each.busyAnswers));
        } else {
            // It gave up once the patience was spent, not before, and never asked in a tight loop.
            EXPECT_EQ(waited, environment.busyPatience);
            EXPECT_LT(outside.asks, 40);
        }
        EXPECT_EQ(outside.inProcess + outside.launched, 0);
    }
}

TEST(CommandLineMode, TwoHundredClientsAtOnceAreAllAnsweredByABusyApplication) {
    const sablemere::testing::TemporaryFolder folder("fw-crowd");
    const auto socket = folder.path() / "Ferrowind.sock";
    auto listener = sablemere::LineListener::listen(socket);
    ASSERT_TRUE(listener.hasValue());
    // Far fewer sessions than clients, each answer taking a moment: most clients are turned away at first.
    sablemere::AgentLineServer::Limits limits;
    limits.maximumSessions = 8;
    sablemere::AgentLineServer server(
        std::move(listener).value(), sablemere::CodeIdentity::ownSigner().value(),
        [](const Request& request) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return AgentResult{"ran " + request.command, std::nullopt, false};
        },
        sablemere::CodeIdentity::peerSigner, limits);
    CommandLineMode::Environment environment;
    environment.connect = [socket] { return sablemere::LineConnection::connect(socket); };
    environment.isApplicationRunning = [] { return true; };
    environment.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    // Generous for a loaded machine: what is checked is that every client is answered.
    environment.busyPatience = std::chrono::seconds(60);
    std::vector<std::future<std::string>> clients;
    for (int index = 0; index < 200; ++index) {
        clients.push_back(std::async(std::launch::async, [&environment] {
            return CommandLineMode::send(Request{"status", {}, false}, environment).text;
        }));
    }
    int answered = 0;
    for (auto& client : clients) answered += client.get() == "ran status" ? 1 : 0;
    EXPECT_EQ(answered, 200);
}

// The background start, with a script in place of the application.
class LaunchTest : public ::testing::Test {
protected:
    std::filesystem::path script(const std::string& body) {
        const auto path = folder.path() / ("app" + std::to_string(++count));
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    const sablemere::testing::TemporaryFolder folder{"fw-launch"};
    int count = 0;
};

TEST_F(LaunchTest, TheReadyByteSaysItIsUp) {
    const auto marker = folder.path() / "arguments";
    EXPECT_TRUE(CommandLineMode::launchApplication(
        script("echo \"$@\" > '" + marker.string() + "'; printf x >&3; sleep 0.2"), std::chrono::seconds(15)));
    std::string arguments;
    std::getline(std::ifstream(marker), arguments);
    EXPECT_EQ(arguments, "--background --ready-fd 3");
}

TEST_F(LaunchTest, EndingWithoutTheByteFailsAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(CommandLineMode::launchApplication(script("exit 0"), std::chrono::seconds(15)));
    EXPECT_FALSE(CommandLineMode::launchApplication(folder.path() / "missing", std::chrono::seconds(15)));
    // Not a timing assertion: the limit above would take 15 s, and either failure came before it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST_F(LaunchTest, TheApplicationHoldsNoneOfTheClientsDescriptors) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // without close-on-exec, as an inherited output pipe would be
    // A number no shell uses for itself.
    sablemere::FileDescriptor readEnd(ends[0]), writeEnd(::fcntl(ends[1], F_DUPFD, 200));
    ::close(ends[1]);
    ASSERT_GE(writeEnd.get(), 200);
    const auto marker = folder.path() / "descriptors";
    EXPECT_TRUE(CommandLineMode::launchApplication(
        script("fds=$(ls /proc/$$/fd); out=$(readlink /proc/$$/fd/1); printf '%s\\n' \"$fds\" \"$out\" > '" +
               marker.string() + "'; printf x >&3"),
        std::chrono::seconds(15)));
    std::ifstream listing(marker);
    std::vector<std::string> lines;
    for (std::string line; std::getline(listing, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "/dev/null");
    for (const auto& line : lines) {
        EXPECT_NE(line, std::to_string(writeEnd.get())) << "the client's pipe leaked into the application";
    }
}

/// Bounds small enough for a test: told at once, a stopped process given up on after a moment, one that
/// runs waited for as long as the watchdog allows.
constexpr CommandLineMode::WaitBounds testBounds{std::chrono::milliseconds(0), std::chrono::milliseconds(200),
                                                 std::chrono::hours(1)};

std::string commandOf(pid_t pid) {
    std::string command;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), command);
    return command;
}

// Command lines answering in their own process take turns reading snapshots through a lock. One stopped in its
// turn (Ctrl-Z) would hold every other for good: another names it on standard error once it has waited a while,
// and once it has stayed stopped past the bound says so plainly and ends. Only a watchdog bounds the wait here.
TEST(CommandLineMode, ACommandLineGivesUpOnAnotherStoppedInItsTurnSayingSo) {
    const sablemere::testing::TemporaryFolder folder("fw-turn-lock");
    const std::filesystem::path lock = folder.path() / std::string(CommandLineMode::readingLockName);
    sablemere::testing::StoppedLockHolder holder(lock);
    ASSERT_TRUE(holder.stopped());
    const pid_t holderPid = holder.pid();
    const std::string command = commandOf(holderPid);

    std::ostringstream err;
    std::atomic<int> endings{0};
    sablemere::SnapshotReadingBudget budget(1'000);
    budget.shareTurnsThrough(lock, CommandLineMode::otherTurnWait(err, [&endings] { ++endings; }, testBounds));
    auto given = std::async(std::launch::async, [&budget] {
        const sablemere::SnapshotReadingBudget::Turn turn(budget);
        return sablemere::SnapshotReadingBudget::Turn::current(budget) == &turn;
    });
    const bool ended = given.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    // A wait without end is ended by the holder's, so that the failure ends.
    if (!ended) holder.end();
    ASSERT_TRUE(ended) << "the wait had no end";
    EXPECT_FALSE(given.get());
    EXPECT_EQ(endings, 1);
    const std::string pid = std::to_string(holderPid);
    const std::string other = "another Ferrowind command (process " + pid + ", " + command + ")";
    EXPECT_EQ(err.str(), "Waiting for " + other + " to finish reading snapshots; giving up if it stays stopped, or after "
                         "60 min.\n"
                         "ERROR: " + other + " is stopped (Ctrl-Z in its terminal, or a debugger) in its turn to read "
                         "snapshots. Continue it (fg in its terminal, or kill -CONT " + pid + ") or end it, then run "
                         "this again.\n");
}

TEST(CommandLineMode, BoundsAreStatedInMinutesOrSeconds) {
    using std::chrono::milliseconds;
    struct Case {
        milliseconds bound;
        const char* text;
    };
    for (const auto& [bound, text] : {Case{std::chrono::minutes(30), "30 min"}, Case{std::chrono::seconds(5), "5 s"},
                                      Case{milliseconds(1500), "2 s"}, Case{std::chrono::seconds(90), "90 s"}}) {
        EXPECT_EQ(CommandLineMode::boundText(bound), text);
    }
}

/// A stand-in for the application in a process of its own, listening on `socket`: it takes one request, then
/// stops itself (as Ctrl-Z stops the application), or answers `answer` once told to through `go()`.
class StandInApplication {
public:
    enum class Then { stop, answerWhenTold };

    StandInApplication(const std::filesystem::path& socket, Then then, const std::string& answer) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(go_) != 0) return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        const std::string line = answer + "\n";
        pid_t pid = ::fork();
        if (pid == 0) {
            // The listener is made here: the client learns the listening process from the kernel.
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(listener, 4) != 0) {
                ::_exit(1);
            }
            (void)!::write(ready[1], "r", 1);
            const int client = ::accept(listener, nullptr, nullptr);
            char byte = 0;
            while (::read(client, &byte, 1) == 1 && byte != '\n') {
            }
            if (then == Then::stop) ::raise(SIGSTOP);
            (void)!::read(go_[0], &byte, 1);
            (void)!::write(client, line.data(), line.size());
            while (true) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        if (pid > 0 && ::read(ready[0], &byte, 1) == 1) pid_ = pid;
        else if (pid > 0) reap(pid);
        ::close(ready[0]);
    }
    ~StandInApplication() {
        if (pid_ > 0) reap(pid_);
        ::close(go_[0]);
        ::close(go_[1]);
    }
    StandInApplication(const StandInApplication&) = delete;
    StandInApplication& operator=(const StandInApplication&) = delete;

    pid_t pid() const { return pid_; }
    void go() { (void)!::write(go_[1], "g", 1); }
    /// Ends it (killing a stopped one too): a test that finds a wait without end lets it end so.
    void end() {
        if (pid_ > 0) reap(std::exchange(pid_, -1));
    }

private:
    static void reap(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
};

CommandLineMode::Environment standInEnvironment(const std::filesystem::path& socket) {
    FakeOutside outside;
    auto environment = outside.environment();
    environment.connect = [socket] { return sablemere::LineConnection::connect(socket); };
    environment.isApplicationRunning = [] { return true; };
    environment.attempts = 0;
    environment.waits = testBounds;
    return environment;
}

// An application stopped while a client waits for its answer (Ctrl-Z in its terminal) would hold the client
// for good, in silence: the client names the process it waits for at once (the bounds say so here), and once it
// has stayed stopped past its bound says so plainly and ends with status 1. Only a watchdog bounds the wait.
TEST(CommandLineMode, AClientBesideAStoppedApplicationSaysSoAndEnds) {
    const sablemere::testing::TemporaryFolder folder("fw-stopped-app");
    const auto socket = folder.path() / "agent.sock";
    StandInApplication application(socket, StandInApplication::Then::stop, AgentResult{"late", std::nullopt, false}.encodedLine());
    ASSERT_GT(application.pid(), 0);
    const auto environment = standInEnvironment(socket);
    auto outcome = std::async(std::launch::async, [&environment] {
        std::ostringstream out, err;
        const int status = CommandLineMode::run({"status"}, "ferrowind", out, err, environment);
        return Outcome{status, out.str(), err.str()};
    });
    const bool ended = outcome.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    const std::string pid = std::to_string(application.pid());
    if (!ended) application.end();
    ASSERT_TRUE(ended) << "the client waited for a stopped application without end";
    const Outcome result = outcome.get();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Waiting for Ferrowind (process " + pid + ") to answer; giving up if it stays stopped, or after "
                          "60 min.\n"
                          "ERROR: Ferrowind (process " + pid + ") is stopped (Ctrl-Z in its terminal, or a debugger) and "
                          "cannot answer. Continue it (fg in its terminal, or kill -CONT " + pid + ") or quit it, then "
                          "try again.\n");
}

// An application that runs is working on the answer, however long it takes: the client waits for it far past
// the bound for a stopped one, and prints the answer when it comes. It waits asleep, between its looks at the
// application's state: its processor time over the wait is a small part of it.
TEST(CommandLineMode, AClientWaitsForABusyApplicationAndAnswers) {
    const sablemere::testing::TemporaryFolder folder("fw-busy-app");
    const auto socket = folder.path() / "agent.sock";
    StandInApplication application(socket, StandInApplication::Then::answerWhenTold,
                                   AgentResult{"Idle.", std::nullopt, false}.encodedLine());
    ASSERT_GT(application.pid(), 0);
    const auto environment = standInEnvironment(socket);
    double spent = 0;
    auto outcome = std::async(std::launch::async, [&environment, &spent] {
        std::ostringstream out, err;
        const auto used = [] {
            rusage usage{};
            ::getrusage(RUSAGE_THREAD, &usage);
            return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        const double before = used();
        const int status = CommandLineMode::run({"status"}, "ferrowind", out, err, environment);
        spent = used() - before;
        return Outcome{status, out.str(), err.str()};
    });
    // Many times the bound for a stopped application, by the client's own clock: it still waits.
    EXPECT_EQ(outcome.wait_for(std::chrono::seconds(2)), std::future_status::timeout) << "gave up on an application that runs";
    application.go();
    const bool ended = outcome.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    if (!ended) application.end();
    ASSERT_TRUE(ended);
    const Outcome result = outcome.get();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Idle.\n");
    EXPECT_EQ(result.err, "Waiting for Ferrowind (process " + std::to_string(application.pid()) +
                              ") to answer; giving up if it stays stopped, or after 60 min.\n");
    EXPECT_LT(spent, 0.3) << "the client used " << spent << " s of processor waiting 2 s";
}

// Ctrl-C ends a client at once, whatever it waits for: nothing in it takes the interrupt for itself. Run as
// the program is, in a process of its own, beside an application that never answers.
TEST(CommandLineMode, CtrlCEndsAWaitingClientAtOnce) {
    const sablemere::testing::TemporaryFolder folder("fw-interrupt");
    const auto socket = folder.path() / "agent.sock";
    StandInApplication application(socket, StandInApplication::Then::answerWhenTold, "{}");
    ASSERT_GT(application.pid(), 0);
    int waiting[2];
    ASSERT_EQ(::pipe(waiting), 0);
    const pid_t client = ::fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        ::close(waiting[0]);
        auto environment = standInEnvironment(socket);
        environment.connect = [socket, told = waiting[1]] {
            auto connection = sablemere::LineConnection::connect(socket);
            (void)!::write(told, "w", 1);
            return connection;
        };
        std::ostringstream out, err;
        ::_exit(CommandLineMode::run({"status"}, "ferrowind", out, err, environment));
    }
    ::close(waiting[1]);
    char byte = 0;
    ASSERT_EQ(::read(waiting[0], &byte, 1), 1);
    ::close(waiting[0]);
    ASSERT_EQ(::kill(client, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(client, &status, 0), client);
    // A shell reports a process ended by SIGINT as status 130.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

// The lock is in the runtime folder the system made for the user, whatever the environment says: command lines
// started with different runtime folders take turns all the same. Where the system made none, it is beside
// the agent socket.
TEST(CommandLineMode, CommandLinesWithDifferentRuntimeFoldersShareOneLock) {
    const sablemere::testing::TemporaryFolder folder("fw-turn-runtime");
    const std::filesystem::path system = folder.path() / "system";
    std::filesystem::create_directory(system);
    std::filesystem::permissions(system, std::filesystem::perms::owner_all);
    std::set<std::filesystem::path> locks, ownLocks;
    for (const char* runtime : {"one", "two"}) {
        std::filesystem::create_directory(folder.path() / runtime);
        std::filesystem::permissions(folder.path() / runtime, std::filesystem::perms::owner_all);
        const sablemere::testing::ScopedEnvironment environment("XDG_RUNTIME_DIR", (folder.path() / runtime).string());
        const auto lock = CommandLineMode::readingLockFile(system);
        ASSERT_TRUE(lock) << runtime;
        locks.insert(*lock);
        const auto own = CommandLineMode::readingLockFile(folder.path() / "none");
        ASSERT_TRUE(own) << runtime;
        ownLocks.insert(*own);
        EXPECT_EQ(own->parent_path(), folder.path() / runtime / "Ferrowind");
    }
    EXPECT_EQ(locks, std::set<std::filesystem::path>{system / "Ferrowind" / std::string(CommandLineMode::readingLockName)});
    EXPECT_EQ(ownLocks.size(), 2u);
}

}  // namespace
}  // namespace ferrowind
