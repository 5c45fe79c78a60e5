// Whether the session bus answers, asked within a bound: a bus of the test's own, the same bus with its daemon
// stopped (as a stopped dbus-daemon leaves a desktop session), and a socket that takes connections but never
// answers.
#include "Ferrowind/Platform/SessionBusProbe.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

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

}  // namespace
}  // namespace ferrowind
