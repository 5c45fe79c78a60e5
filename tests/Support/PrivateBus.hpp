#pragma once
// A D-Bus daemon of the test's own, so that fake desktop services can be registered without a session
// bus (CI has none) and without reaching the desktop's real ones.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace ferrowind::testing {

class PrivateBus {
public:
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!daemon_.waitForStarted(10000)) return;
        while (address_.isEmpty() && daemon_.waitForReadyRead(10000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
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
    /// A new connection to this bus; each call makes another one (a client and a service side).
    QDBusConnection connect() {
        const QString name = QStringLiteral("test-bus-%1").arg(names_.size());
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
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
