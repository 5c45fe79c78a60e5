// The real executable and the quit signals from its first instant: a start that waits for a display that never
// answers still ends within the quit's bound, and a signal it was started with ignored (`nohup`) stays ignored.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "Ferrowind/Platform/InstanceLock.hpp"
#include "Ferrowind/Platform/QuitDeadline.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "tests/Ferrowind/Shell/Views/ProgramSession.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

using namespace ferrowind;
using namespace ferrowind::shelltest;
using namespace std::chrono_literals;

namespace {

/// An X display that takes connections and never answers them, as a server stopped with SIGSTOP does: the
/// abstract socket an X client tries first, under the first display number nobody else has.
class SilentDisplay {
public:
    SilentDisplay() {
        for (int number = 4000; number < 4400 && name_.empty(); ++number) {
            sablemere::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            path.copy(address.sun_path + 1, path.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) continue;
            if (::listen(socket.get(), 4) != 0) continue;
            listening_ = std::move(socket);
            name_ = ":" + std::to_string(number);
        }
    }

    /// DISPLAY's value; empty when no number was free.
    const std::string& name() const { return name_; }

    /// Takes the next connection, within `patience`; it is held open, unanswered, while this lives.
    bool accept(std::chrono::milliseconds patience) {
        pollfd waiting{listening_.get(), POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(patience.count())) != 1) return false;
        client_ = sablemere::FileDescriptor(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        return client_.valid();
    }

private:
    sablemere::FileDescriptor listening_;
    sablemere::FileDescriptor client_;
    std::string name_;
};

/// A mask line of /proc/PID/status ("SigBlk", "SigIgn", "ShdPnd") as its bits.
std::optional<std::uint64_t> signalMask(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    return std::nullopt;
}

bool holds(std::uint64_t mask, int number) { return (mask & (std::uint64_t{1} << (number - 1))) != 0; }

}  // namespace

// Start-up waits for good in the display connection; the quit signal is read all the same, and the deadline
// ends the process with its status instead of the signal waiting for as long as the display does.
TEST(ProgramSignals, ATerminationWhileTheDisplayNeverAnswersEndsWithinTheBound) {
    SilentDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "every display number tried is taken";
    ProgramSession session;
    const pid_t program = session.spawn({}, ProgramSession::Launch{false, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name()}, {}, {}, {}});
    ASSERT_TRUE(display.accept(30s)) << "the program never connected to the display";
    ::kill(program, SIGTERM);
    // The watchdog only keeps a broken start from hanging the test.
    EXPECT_EQ(waitFor(program, 60s), QuitDeadline::overdueStatus);
}

// Started as `nohup` starts it, the program leaves SIGHUP ignored, and never holds it for its signal thread:
// a held signal is queued even while ignored, and would quit. SIGTERM still quits through the event loop.
TEST(ProgramSignals, ASignalIgnoredAtStartStaysIgnored) {
    shelltest::application();
    ProgramSession session;
    const pid_t program = session.spawn({}, ProgramSession::Launch{true, {}, {SIGHUP}, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(session.instanceFolder() / InstanceLock::socketFileName); }, 60s));
    ::kill(program, SIGHUP);
    const auto ignored = signalMask(program, "SigIgn");
    const auto blocked = signalMask(program, "SigBlk");
    const auto pending = signalMask(program, "ShdPnd");
    ASSERT_TRUE(ignored && blocked && pending);
    EXPECT_TRUE(holds(*ignored, SIGHUP));
    EXPECT_FALSE(holds(*blocked, SIGHUP)) << "held for the signal thread";
    EXPECT_FALSE(holds(*pending, SIGHUP));
    EXPECT_TRUE(holds(*blocked, SIGTERM));
    // A later start still finds it running and hands its request over.
    EXPECT_EQ(waitFor(session.spawn({"--background"}), 30s, true), 0);
    ::kill(program, SIGTERM);
    EXPECT_EQ(waitFor(program, 30s), 0);
}
