/*
 * Finds out with a short handshake of its own whether the session bus answers, before Qt's bus
 * library could wait for it. The address comes from the environment or the runtime folder, and the
 * connect and the greeting share one deadline. On a no, `keepQtOffASilentBus` swaps the address
 * variable for an unusable one; `settleQtOffTheSilentBus` then has Qt make its default connection
 * against that and puts the variable back, so the two belong in that order.
 */
#include "Ferrowind/Platform/SessionBusProbe.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>

#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace ferrowind {

namespace {

/// Undoes the %XX escapes of a D-Bus address value.
std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string hex(value.substr(i + 1, 2));
            char* end = nullptr;
            const long byte = std::strtol(hex.c_str(), &end, 16);
            // The end pointer shows whether both characters were used as hex digits: "%2f" becomes
            // "/", while "%zz" stays as written, as does a "%2" cut off by the end of the value.
            if (end == hex.c_str() + 2) {
                out.push_back(static_cast<char>(byte));
                i += 2;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}

/// Whether a line that begins with `expected` came within `deadline`.
bool lineCame(int descriptor, std::string_view expected, std::chrono::steady_clock::time_point deadline) {
    std::string got;
    // A stream may deliver the line in pieces, so they are gathered until a newline comes. The
    // deadline is a fixed point in time: neither pieces nor interrupted calls extend the wait.
    while (got.find('\n') == std::string::npos) {
        // Rounded up, so that a remainder of 0.3 ms still polls for 1 ms instead of counting as no
        // time left.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd readable{descriptor, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[256];
        const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return false;
        got.append(buffer, static_cast<std::size_t>(count));
    }
    return got.starts_with(expected);
}

constexpr const char* addressVariable = "DBUS_SESSION_BUS_ADDRESS";
/// What the environment held before Qt was kept off the bus: unset, or the address.
struct HeldAddress {
    bool held = false;
    std::optional<QByteArray> address;
};
HeldAddress& heldAddress() {
    static HeldAddress held;
    return held;
}

}  // namespace

std::optional<SessionBusProbe::Address> SessionBusProbe::unixAddress(const std::string& addresses) {
    std::size_t start = 0;
    // After the last entry `start` is one past the size, which ends the loop; an empty list is
    // read as one empty entry and skipped.
    while (start <= addresses.size()) {
        const auto end = std::min(addresses.find(';', start), addresses.size());
        const std::string_view entry = std::string_view(addresses).substr(start, end - start);
        start = end + 1;
        if (!entry.starts_with("unix:")) continue;
        std::size_t at = 5;
        while (at <= entry.size()) {
            const auto comma = std::min(entry.find(',', at), entry.size());
            const std::string_view pair = entry.substr(at, comma - at);
            at = comma + 1;
            // The first path or abstract name wins, and a unix entry with neither leads on to the
            // next entry. "tcp:host=x;unix:path=/run/a,guid=1" gives "/run/a".
            if (pair.starts_with("path=")) return Address{unescaped(pair.substr(5)), false};
            if (pair.starts_with("abstract=")) return Address{unescaped(pair.substr(9)), true};
        }
    }
    return std::nullopt;
}

std::optional<SessionBusProbe::Address> SessionBusProbe::sessionAddress() {
    // A variable that is set decides alone: if it holds no usable unix entry the result is empty,
    // and the runtime folder is not tried.
    if (const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS"); set && *set) return unixAddress(set);
    // What the bus library looks for where the environment names none.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const auto bus = std::filesystem::path(runtime) / "bus";
        std::error_code error;
        if (std::filesystem::is_socket(bus, error)) return Address{bus.string(), false};
    }
    return std::nullopt;
}

bool SessionBusProbe::answers(const Address& address, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    const std::size_t offset = address.abstract ? 1 : 0;
    // The comparison leaves room for the null that ends a path, and for an abstract name's leading
    // one.
    if (address.path.empty() || address.path.size() + offset >= sizeof socketAddress.sun_path) return false;
    std::memcpy(socketAddress.sun_path + offset, address.path.data(), address.path.size());
    // An abstract name is delimited by this length, not by a null, so the count must be exact. For
    // "abc" both kinds take 4 bytes after the family: a leading null and three characters, or
    // three characters and the ending null.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + address.path.size() +
                                               (address.abstract ? 0 : 1));
    // Non-blocking from the start: a listener whose backlog is full would hold a blocking connect.
    const sablemere::FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!descriptor.valid()) return false;
    if (::connect(descriptor.get(), reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd writable{descriptor.get(), POLLOUT, 0};
        if (left.count() <= 0 || ::poll(&writable, 1, static_cast<int>(left.count())) != 1) return false;
        // Writability only says that the connection attempt is over; the socket's pending error
        // tells whether it succeeded.
        int failure = 0;
        socklen_t size = sizeof failure;
        if (::getsockopt(descriptor.get(), SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) return false;
    }
    // The D-Bus handshake opens with a null byte, followed by the request to authenticate as this
    // user. The user id goes as its decimal digits, each character in hex: 1000 is sent as
    // "31303030".
    std::string greeting(1, '\0');
    greeting += "AUTH EXTERNAL ";
    for (const char digit : std::to_string(::geteuid())) {
        constexpr char hex[] = "0123456789abcdef";
        greeting.push_back(hex[static_cast<unsigned char>(digit) >> 4]);
        greeting.push_back(hex[static_cast<unsigned char>(digit) & 0xF]);
    }
    greeting += "\r\n";
    // MSG_NOSIGNAL turns a peer that has already closed into an error instead of a SIGPIPE. A
    // greeting taken only in part counts as no answer.
    if (::send(descriptor.get(), greeting.data(), greeting.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(greeting.size())) {
        return false;
    }
    // The server's first reply is enough; the descriptor closes on return and the authentication
    // is never completed.
    return lineCame(descriptor.get(), "OK ", deadline);
}

bool SessionBusProbe::sessionBusAnswers() {
    // Asked once: a bus that did not answer at the start is left alone for the process's life, and one that
    // answered is Qt's to reach from then on.
    static const bool answered = [] {
        const auto address = sessionAddress();
        const auto asked = std::chrono::steady_clock::now();
        // Having no address counts as a no as well, but is not logged.
        const bool yes = address && answers(*address, defaultBound);
        if (address && !yes) {
            // A no before the bound came from the address itself (nothing there, or a refusal), not silence.
            const bool silent = std::chrono::steady_clock::now() - asked >= defaultBound;
            const std::string where = (address->abstract ? "@" : "") + address->path;
            sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::notice,
                           silent ? "the session bus did not answer within " + std::to_string(defaultBound.count()) +
                                        " ms; running without it"
                                  : "no session bus takes connections at " + where + "; running without it");
        }
        return yes;
    }();
    return answered;
}

bool SessionBusProbe::keepQtOffASilentBus() {
    // The probe runs before the variable is touched, so the answer that is kept concerns the
    // original address. With no address at all the environment stays as it is.
    if (sessionBusAnswers() || !sessionAddress()) return false;
    auto& held = heldAddress();
    held.held = true;
    // An unset variable leaves the optional empty, which later makes the restore unset it again
    // rather than set it to an empty value.
    if (qEnvironmentVariableIsSet(addressVariable)) held.address = qgetenv(addressVariable);
    // A transport the bus library does not know: refused before anything is sent or waited for.
    qputenv(addressVariable, QByteArrayLiteral("disabled:"));
    return true;
}

void SessionBusProbe::settleQtOffTheSilentBus() {
    auto& held = heldAddress();
    // Nothing happens unless the variable was swapped before; the record is cleared at the end, so
    // a repeated call does not overwrite the environment again.
    if (!held.held) return;
    // Qt keeps its default connection, connected or not, once made.
    (void)QDBusConnection::sessionBus();
    if (held.address) qputenv(addressVariable, *held.address);
    else qunsetenv(addressVariable);
    held = {};
}

QDBusConnection SessionBusProbe::sessionBus() {
    if (sessionBusAnswers()) return QDBusConnection::sessionBus();
    // Looking up a name under which no connection was made yields a disconnected object, so
    // callers can use the result the same way in both cases and have their calls fail without a
    // wait.
    return QDBusConnection(QStringLiteral("ferrowind-no-session-bus"));
}

}  // namespace ferrowind
