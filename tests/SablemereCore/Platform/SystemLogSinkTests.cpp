#include "SablemereCore/Platform/SystemLogSink.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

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

}  // namespace

TEST(SystemLogSink, WithoutASystemLogLinesGoToStandardErrorWhole) {
    const TemporaryFolder folder{"fw-syslog"};
    const auto socketPath = folder.path() / "log";
    CapturedDescriptor captured;
    ASSERT_GE(captured.descriptor(), 0);
    SystemLogSink sink(socketPath, captured.descriptor());

    // Nothing listens at the path, or a plain file is there: the system log would drop the line.
    EXPECT_FALSE(sink.systemLogListens());
    sink.write(LogCategory::agents, LogLevel::error, "refused a connection from another program (process 7)");
    { std::ofstream(socketPath) << "not a socket"; }
    EXPECT_FALSE(sink.systemLogListens());
    sink.write(LogCategory::history, LogLevel::notice, "100% of %s %n");
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(captured.taken(),
              "ferrowind[" + pid + "]: error: agents: refused a connection from another program (process 7)\n"
              "ferrowind[" + pid + "]: notice: history: 100% of %s %n\n");

    // Once a socket is there the lines go to the system log, not to standard error.
    std::filesystem::remove(socketPath);
    FileDescriptor listening(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.native().size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size() + 1);
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(sink.systemLogListens());
    sink.write(LogCategory::general, LogLevel::info, "to the journal");
    EXPECT_EQ(captured.taken(), "");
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
