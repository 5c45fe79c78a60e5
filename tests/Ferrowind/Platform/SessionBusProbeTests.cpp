// Whether the session bus answers, asked within a bound: a bus of the test's own, the same bus with its daemon
// stopped (as a stopped dbus-daemon leaves a desktop session), and a socket that takes connections but never
// answers.
#include "Ferrowind/Platform/SessionBusProbe.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QDBusConnection>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using Address = SessionBusProbe::Address;

TEST(SessionBusProbe, TakesTheFirstUnixSocketOfAnAddressList) {
    struct Case {
        const char* addresses;
        std::optional<Address> address;
    };
    for (const auto& [addresses, address] : {
             Case{"unix:path=/run/user/1000/bus", Address{"/run/user/1000/bus", false}},
             Case{"unix:path=/tmp/a%20b,guid=0123", Address{"/tmp/a b", false}},
             Case{"unix:guid=0123,abstract=/tmp/dbus-x", Address{"/tmp/dbus-x", true}},
             Case{"tcp:host=localhost,port=1;unix:path=/b", Address{"/b", false}},
             Case{"tcp:host=localhost,port=1", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(SessionBusProbe::unixAddress(addresses), address) << addresses;
    }
}

TEST(SessionBusProbe, ABusAnswersOnlyWhileItsDaemonRuns) {
    testing::PrivateBus bus;
    if (bus.isMissing()) GTEST_SKIP() << "no dbus-daemon installed";
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    const auto address = SessionBusProbe::unixAddress(bus.address().toStdString());
    ASSERT_TRUE(address);
    const auto pid = static_cast<pid_t>(bus.pid());
    // Generous for a daemon that runs: only one that does not move fails it.
    constexpr std::chrono::seconds bound{10};
    EXPECT_TRUE(SessionBusProbe::answers(*address, bound));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    EXPECT_FALSE(SessionBusProbe::answers(*address, std::chrono::milliseconds(300)));
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_TRUE(SessionBusProbe::answers(*address, bound));
}

TEST(SessionBusProbe, ASocketThatNeverAnswersOrNobodyListensIsNoBus) {
    const sablemere::testing::TemporaryFolder folder("fw-silent-bus");
    const auto path = folder.path() / "bus";
    EXPECT_FALSE(SessionBusProbe::answers(Address{path.string(), false}, std::chrono::milliseconds(300)));
    const sablemere::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    std::snprintf(socketAddress.sun_path, sizeof socketAddress.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    EXPECT_FALSE(SessionBusProbe::answers(Address{path.string(), false}, std::chrono::milliseconds(300)));
}

/// In a process of its own, since the probe's answer and Qt's default connection are made once a process: a
/// silent socket as the session bus, the application object made between the two steps, and what Qt and the
/// environment then show, printed for the parent.
[[noreturn]] void keepQtOffASilentSocket() {
    const sablemere::testing::TemporaryFolder folder("fw-silent-bus");
    const auto path = folder.path() / "bus";
    const sablemere::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    std::snprintf(socketAddress.sun_path, sizeof socketAddress.sun_path, "%s", path.c_str());
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0 ||
        ::listen(listener.get(), 8) != 0) {
        std::_Exit(2);
    }
    const std::string address = "unix:path=" + path.string();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const bool kept = SessionBusProbe::keepQtOffASilentBus();
    int argc = 1;
    char name[] = "session-bus-probe";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    SessionBusProbe::settleQtOffTheSilentBus();
    // Asked again with the bus's address back in place: Qt answers from its failed connection.
    const bool connected = QDBusConnection::sessionBus().isConnected();
    // Qt never reached the socket: only the probe's connection waits there to be accepted.
    int connections = 0;
    while (true) {
        const sablemere::FileDescriptor accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!accepted.valid()) break;
        ++connections;
    }
    const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const bool restored = now && address == now;
    std::fprintf(stderr, "kept %d connected %d connections %d restored %d\n", kept, connected, connections,
                 restored);
    // The exit runs no destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder.path(), ignored);
    std::_Exit(0);
}

TEST(SessionBusProbe, QtIsKeptOffASilentBusWhileTheEnvironmentKeepsItsAddress) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(keepQtOffASilentSocket(), ::testing::ExitedWithCode(0),
                "kept 1 connected 0 connections 1 restored 1");
}

}  // namespace
}  // namespace ferrowind
