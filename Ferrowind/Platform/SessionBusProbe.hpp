#pragma once
#include <chrono>
#include <optional>
#include <string>

#include <QDBusConnection>

namespace ferrowind {

/// Whether the session bus answers, asked within a short bound before anything reaches it through Qt: a bus
/// whose daemon is stopped takes a connection and never answers, and Qt's first use of it (the connection's
/// greeting, each blocking call) waits for good or for its 25 s on the GUI thread. The question is the bus's
/// own greeting: the daemon's "OK" to an EXTERNAL authentication.
class SessionBusProbe {
public:
    static constexpr std::chrono::milliseconds defaultBound{500};

    /// Where a unix-socket bus listens: a path, or a name in the abstract namespace.
    struct Address {
        std::string path;
        bool abstract = false;
        friend bool operator==(const Address&, const Address&) = default;
    };
    /// The first unix address of a D-Bus address list ("unix:path=/run/user/1000/bus,guid=…;…"); none when
    /// it names no unix socket.
    static std::optional<Address> unixAddress(const std::string& addresses);
    /// The session bus's address from the environment, or the runtime folder's "bus" where none is set.
    static std::optional<Address> sessionAddress();

    /// Whether the bus at `address` greets an EXTERNAL authentication within `bound`.
    static bool answers(const Address& address, std::chrono::milliseconds bound);

    /// The session bus when it answered the process's one question (asked at the first call, within
    /// `defaultBound`); otherwise a connection that is not connected, so that every user takes its fallback
    /// without a bus at once.
    static QDBusConnection sessionBus();
    /// Whether the session bus answered that question.
    static bool sessionBusAnswers();

    /// Before the application object is made. Qt reaches the session bus on its own too, on the GUI thread: the
    /// accessibility bridge at the first widget, a platform theme, the tray's and the global menu's checks. On
    /// a silent bus each of them would wait its 25 s there. When the bus did not answer, Qt's default connection
    /// is given an address that fails at once; whether it was.
    static bool keepQtOffASilentBus();
    /// After the application object, when `keepQtOffASilentBus` said so: Qt's default connection is made now,
    /// fails at once and stays so for the process's life, and the environment gets the bus's address back, so
    /// that the programs the application starts still find the user's bus.
    static void settleQtOffTheSilentBus();
};

}  // namespace ferrowind
