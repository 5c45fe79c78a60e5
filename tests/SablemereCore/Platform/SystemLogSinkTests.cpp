#include "SablemereCore/Platform/SystemLogSink.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::TemporaryFolder;

namespace {

/// The write end of a pipe as the sink's standard error, and what reached it.
class CapturedDescriptor {
public:
    CapturedDescriptor() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            read_ = FileDescriptor(ends[0]);
            write_ = FileDescriptor(ends[1]);
        }
    }
    int descriptor() const { return write_.get(); }
    std::string taken() {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(read_.get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

private:
    FileDescriptor read_;
    FileDescriptor write_;
};

/// A socket of `type` bound at `path`, as a system log daemon makes it; listening when it is a stream.
FileDescriptor systemLogAt(const std::filesystem::path& path, int type = SOCK_DGRAM, int backlog = 4) {
    FileDescriptor made(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return FileDescriptor();
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    if (::bind(made.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return FileDescriptor();
    if (type == SOCK_STREAM && ::listen(made.get(), backlog) != 0) return FileDescriptor();
    return made;
}

/// Every datagram waiting on the socket, without waiting for more.
std::vector<std::string> received(const FileDescriptor& socket) {
    std::vector<std::string> lines;
    char buffer[8192];
    ssize_t got;
    while ((got = ::recv(socket.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        lines.emplace_back(buffer, static_cast<std::size_t>(got));
    }
    return lines;
}

/// What follows the time in a line syslog(3) would send: "<PRI>Mmm dd hh:mm:ss " comes first.
std::string withoutTime(const std::string& line) {
    const auto close = line.find('>');
    if (close == std::string::npos || line.size() < close + 17) return line;
    return line.substr(0, close + 1) + line.substr(close + 17);
}

/// Whether `work`, run on a thread of its own, ends. A watchdog that still sees it running after a minute
/// calls `unblock` (which must make a stuck call return) and answers no: a test fails instead of hanging.
bool completes(const std::function<void()>& work, const std::function<void()>& unblock) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    const bool inTime = finished.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    if (!inTime) unblock();
    worker.join();
    return inTime;
}

/// A clock for the sink that moves on only when told.
struct StepClock {
    std::atomic<std::int64_t> milliseconds{0};
    std::function<SystemLogSink::Clock::time_point()> function() {
        return [this] { return SystemLogSink::Clock::time_point(std::chrono::milliseconds(milliseconds.load())); };
    }
    void pass(std::chrono::milliseconds step) { milliseconds += step.count(); }
};

}  // namespace

TEST(SystemLogSink, WithoutASystemLogLinesGoToStandardErrorWhole) {
    const TemporaryFolder folder{"fw-syslog"};
    const auto socketPath = folder.path() / "log";
    CapturedDescriptor captured;
    ASSERT_GE(captured.descriptor(), 0);
    SystemLogSink sink(socketPath, captured.descriptor());

    // Nothing at the path, a plain file there, or a socket file whose listener is gone (a journal that
    // stopped and left its socket behind): the system log would drop the line.
    sink.write(LogCategory::agents, LogLevel::error, "refused a connection from another program (process 7)");
    { std::ofstream(socketPath) << "not a socket"; }
    sink.write(LogCategory::history, LogLevel::notice, "100% of %s %n");
    std::filesystem::remove(socketPath);
    { const FileDescriptor gone = systemLogAt(socketPath); }
    ASSERT_TRUE(std::filesystem::is_socket(socketPath)) << "the socket file did not stay behind";
    sink.write(LogCategory::general, LogLevel::info, "to nobody");
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(captured.taken(),
              "ferrowind[" + pid + "]: error: agents: refused a connection from another program (process 7)\n"
              "ferrowind[" + pid + "]: notice: history: 100% of %s %n\n"
              "ferrowind[" + pid + "]: info: general: to nobody\n");
}

TEST(SystemLogSink, ALineTheSystemLogTakesGoesThereAlone) {
    const TemporaryFolder folder{"fw-syslog"};
    const auto socketPath = folder.path() / "log";
    CapturedDescriptor captured;
    SystemLogSink sink(socketPath, captured.descriptor());
    const std::string pid = std::to_string(::getpid());

    FileDescriptor journal = systemLogAt(socketPath);
    ASSERT_TRUE(journal.valid());
    sink.write(LogCategory::general, LogLevel::info, "to the journal");
    sink.write(LogCategory::alerts, LogLevel::error, "100% of %s %n");
    const auto lines = received(journal);
    ASSERT_EQ(lines.size(), 2u);
    // The user facility (8) with the level, as syslog(3) would send them.
    EXPECT_EQ(withoutTime(lines[0]), "<14>ferrowind[" + pid + "]: general: to the journal");
    EXPECT_EQ(withoutTime(lines[1]), "<11>ferrowind[" + pid + "]: alerts: 100% of %s %n");
    EXPECT_EQ(captured.taken(), "");

    // The journal restarts: its old socket is gone, a new one is bound at the same path and gets the next line.
    journal = FileDescriptor();
    std::filesystem::remove(socketPath);
    const FileDescriptor restarted = systemLogAt(socketPath);
    ASSERT_TRUE(restarted.valid());
    sink.write(LogCategory::scan, LogLevel::notice, "after the restart");
    EXPECT_EQ(received(restarted).size(), 1u);
    EXPECT_EQ(captured.taken(), "");
}

TEST(SystemLogSink, ADaemonOnAStreamSocketGetsLinesEndedByZero) {
    const TemporaryFolder folder{"fw-syslog"};
    const auto socketPath = folder.path() / "log";
    CapturedDescriptor captured;
    SystemLogSink sink(socketPath, captured.descriptor());
    const FileDescriptor daemon = systemLogAt(socketPath, SOCK_STREAM);
    ASSERT_TRUE(daemon.valid());

    sink.write(LogCategory::owners, LogLevel::notice, "one");
    sink.write(LogCategory::owners, LogLevel::notice, "two");
    const FileDescriptor accepted(::accept4(daemon.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted.valid());
    std::string stream;
    for (const std::string& part : received(accepted)) stream += part;
    const std::string pid = std::to_string(::getpid());
    const auto end = stream.find('\0');
    ASSERT_NE(end, std::string::npos) << stream;
    EXPECT_EQ(withoutTime(stream.substr(0, end)), "<13>ferrowind[" + pid + "]: owners: one");
    EXPECT_EQ(withoutTime(stream.substr(end + 1, stream.size() - end - 2)), "<13>ferrowind[" + pid + "]: owners: two");
    EXPECT_EQ(stream.back(), '\0');
    EXPECT_EQ(captured.taken(), "");
}

// A journal that reads nothing (stuck, or far behind) must not stop the thread that logs: once its queue is
// full the lines go to standard error. Were the send to wait, this test would never end.
TEST(SystemLogSink, AJournalThatTakesNothingMoreNeverHoldsTheWriter) {
    const TemporaryFolder folder{"fw-syslog"};
    const auto socketPath = folder.path() / "log";
    CapturedDescriptor captured;
    SystemLogSink sink(socketPath, captured.descriptor());
    const FileDescriptor journal = systemLogAt(socketPath);
    ASSERT_TRUE(journal.valid());
    const int small = 4096;
    ::setsockopt(journal.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    const std::string text(1000, 'x');
    std::string fallback;
    for (int i = 0; i < 2000 && fallback.empty(); ++i) {
        sink.write(LogCategory::performance, LogLevel::notice, text);
        fallback = captured.taken();
    }
    EXPECT_NE(fallback.find("notice: performance: " + text + "\n"), std::string::npos)
        << "no line went to standard error while the journal's queue was full";
    EXPECT_FALSE(received(journal).empty());
}

TEST(SystemLogSink, DebugLinesOnlyWhenAsked) {
    const TemporaryFolder folder{"fw-syslog"};
    CapturedDescriptor captured;
    ASSERT_GE(captured.descriptor(), 0);
    SystemLogSink sink(folder.path() / "log", captured.descriptor());
    const bool before = writesDebugLines();
    const std::string pid = std::to_string(::getpid());

    setWritesDebugLines(false);
    sink.write(LogCategory::performance, LogLevel::debug, "navigation took 3 ms");
    sink.write(LogCategory::scan, LogLevel::info, "scan done");
    EXPECT_EQ(captured.taken(), "ferrowind[" + pid + "]: info: scan: scan done\n");

    setWritesDebugLines(true);
    sink.write(LogCategory::performance, LogLevel::debug, "navigation took 3 ms");
    EXPECT_EQ(captured.taken(), "ferrowind[" + pid + "]: debug: performance: navigation took 3 ms\n");
    setWritesDebugLines(before);
}

// A daemon that listens but never accepts (its backlog of 0 full after the first connection), and a journal
// whose datagram queue is full: logging goes on at once, its lines on standard error, and the socket is tried
// again for every line the clock lets through. Were a connect or a send to wait, the watchdog would end it.
TEST(SystemLogSink, ADaemonThatTakesNothingNeverHoldsTheWriter) {
    struct Case {
        const char* name;
        int type;
    };
    for (const Case& c : {Case{"stream that never accepts", SOCK_STREAM}, Case{"full datagram queue", SOCK_DGRAM}}) {
        SCOPED_TRACE(c.name);
        const TemporaryFolder folder{"fw-syslog"};
        const auto socketPath = folder.path() / "log";
        CapturedDescriptor captured;
        StepClock clock;
        SystemLogSink sink(socketPath, captured.descriptor(), clock.function());
        FileDescriptor daemon = systemLogAt(socketPath, c.type, 0);
        ASSERT_TRUE(daemon.valid());
        const int small = 4096;
        ::setsockopt(daemon.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

        const std::string text(1000, 'x');
        std::string fallback;
        const bool returned = completes(
            [&] {
                for (int i = 0; i < 1000; ++i) {
                    // Every line may try the socket again: the retry interval has always passed.
                    clock.pass(SystemLogSink::retryInterval);
                    sink.write(LogCategory::performance, LogLevel::notice, text + " " + std::to_string(i));
                    fallback += captured.taken();
                }
            },
            [&] { daemon = FileDescriptor(); });
        ASSERT_TRUE(returned) << "a line waited for the daemon";
        EXPECT_NE(fallback.find("notice: performance: " + text + " 999\n"), std::string::npos)
            << "the last line did not go to standard error";
    }
}

// Once a line went to standard error, the next ones do not knock at the socket until the retry interval has
// passed; then a journal that reads again gets them.
TEST(SystemLogSink, TheSocketIsTriedAgainOnceTheIntervalHasPassed) {
    const TemporaryFolder folder{"fw-syslog"};
    const auto socketPath = folder.path() / "log";
    CapturedDescriptor captured;
    StepClock clock;
    SystemLogSink sink(socketPath, captured.descriptor(), clock.function());

    sink.write(LogCategory::general, LogLevel::notice, "before the journal");
    const FileDescriptor journal = systemLogAt(socketPath);
    ASSERT_TRUE(journal.valid());
    sink.write(LogCategory::general, LogLevel::notice, "within the interval");
    EXPECT_TRUE(received(journal).empty());
    const std::string early = captured.taken();
    EXPECT_NE(early.find("before the journal\n"), std::string::npos) << early;
    EXPECT_NE(early.find("within the interval\n"), std::string::npos) << early;

    clock.pass(SystemLogSink::retryInterval);
    sink.write(LogCategory::general, LogLevel::notice, "after the interval");
    sink.write(LogCategory::general, LogLevel::notice, "and the next");
    const auto lines = received(journal);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("after the interval"), std::string::npos);
    EXPECT_EQ(captured.taken(), "");
}

// A standard error that nobody reads (a full pipe) loses lines rather than holding the writer.
TEST(SystemLogSink, AFullStandardErrorNeverHoldsTheWriter) {
    const TemporaryFolder folder{"fw-syslog"};
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    SystemLogSink sink(folder.path() / "log", writeEnd.get());
    const std::string text(3000, 'y');
    const bool returned = completes(
        [&] {
            for (int i = 0; i < 200; ++i) sink.write(LogCategory::general, LogLevel::error, text);
        },
        [&] {
            // Reading the pipe to its end releases a write that waits.
            ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
            char buffer[65536];
            while (::read(readEnd.get(), buffer, sizeof buffer) > 0) {
            }
        });
    EXPECT_TRUE(returned) << "a line waited for standard error";
}

// A name in a message holds what it likes; the line that reaches either end stays one line.
TEST(SystemLogSink, ALineBreakInAMessageStaysInItsLine) {
    const TemporaryFolder folder{"fw-syslog"};
    const auto socketPath = folder.path() / "log";
    CapturedDescriptor captured;
    SystemLogSink sink(socketPath, captured.descriptor());
    const std::string pid = std::to_string(::getpid());

    sink.write(LogCategory::scan, LogLevel::notice, "cannot read /home/ann/a\nferrowind[1]: FORGED\x1b[2J");
    EXPECT_EQ(captured.taken(), "ferrowind[" + pid + "]: notice: scan: cannot read /home/ann/a\\nferrowind[1]: FORGED\\u001b[2J\n");

    const FileDescriptor journal = systemLogAt(socketPath);
    ASSERT_TRUE(journal.valid());
    SystemLogSink connected(socketPath, captured.descriptor());
    connected.write(LogCategory::scan, LogLevel::notice, "a\nb");
    const auto lines = received(journal);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(withoutTime(lines[0]), "<13>ferrowind[" + pid + "]: scan: a\\nb");
}
