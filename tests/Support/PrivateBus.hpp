#pragma once
// A D-Bus daemon of the test's own, so that fake desktop services can be registered without a session
// bus (CI has none) and without reaching the desktop's real ones. The daemon reads a configuration the
// test writes, never the system's session configuration: that one lists the standard service folders, so
// a notification server or file manager installed on the machine would be started on the first call to
// its name, and the test would talk to it instead of to its fake.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.hpp"

namespace ferrowind::testing {

class PrivateBus {
public:
    PrivateBus() {
        const auto config = folder_.path() / "bus.conf";
        std::ofstream(config) << configuration(folder_.path().string());
        daemon_.start("dbus-daemon", {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                                      "--nofork", "--nopidfile", "--nosyslog", "--print-address=1"});
        if (!daemon_.waitForStarted(10000)) {
            missing_ = daemon_.error() == QProcess::FailedToStart;
            failure_ = "dbus-daemon did not start: " + daemon_.errorString();
            return;
        }
        while (address_.isEmpty() && daemon_.waitForReadyRead(10000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
        if (address_.isEmpty()) {
            failure_ = "dbus-daemon gave no address: " + QString::fromUtf8(daemon_.readAllStandardError()).trimmed();
        }
    }
    ~PrivateBus() {
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    /// True when no dbus-daemon program is installed (the bootstrap installs one); any other failure to
    /// start is a fault of the test's configuration and must fail the test.
    bool isMissing() const { return missing_; }
    /// Why the daemon is not running; empty while it runs.
    const QString& failure() const { return failure_; }
    QString address() const { return address_; }
    /// The daemon's process, for a test that stops it.
    qint64 pid() const { return daemon_.processId(); }

    /// A new connection to this bus; each call makes another one (a client and a service side). Names
    /// are never reused in the process, so a connection that a test still holds is never handed out again.
    QDBusConnection connect() {
        const QString name = QStringLiteral("test-bus-%1").arg(serial_++);
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

    /// The daemon's whole configuration: a socket in the test's folder, the owner's own credentials as
    /// the only way in, every message and name allowed, and no service folder, so nothing is activatable.
    static std::string configuration(const std::string& socketFolder) {
        return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" + xmlText(addressValue(socketFolder)) + "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }

private:
    /// A value in a D-Bus address: bytes outside the plain set are written as %XX.
    static std::string addressValue(const std::string& value) {
        static constexpr char hex[] = "0123456789abcdef";
        std::string escaped;
        for (const unsigned char c : value) {
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
            if (plain) {
                escaped += static_cast<char>(c);
            } else {
                escaped += '%';
                escaped += hex[c >> 4];
                escaped += hex[c & 15];
            }
        }
        return escaped;
    }
    static std::string xmlText(const std::string& text) {
        std::string escaped;
        for (const char c : text) {
            if (c == '&') escaped += "&amp;";
            else if (c == '<') escaped += "&lt;";
            else if (c == '>') escaped += "&gt;";
            else escaped += c;
        }
        return escaped;
    }

    static inline int serial_ = 0;
    const sablemere::testing::TemporaryFolder folder_{"ferrowind-bus"};
    QProcess daemon_;
    QString address_;
    QString failure_;
    bool missing_ = false;
    std::vector<QString> names_;
};

/// A service object that records each method call's arguments and answers it, or with an error.
class RecordingObject final : public QDBusVirtualObject {
public:
    struct Call {
        QString member;
        QList<QVariant> arguments;
    };
    std::vector<Call> calls;
    bool answersWithError = false;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        calls.push_back({message.member(), message.arguments()});
        connection.send(answersWithError ? message.createErrorReply("org.example.Failed", "refused")
                                         : message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

}  // namespace ferrowind::testing
