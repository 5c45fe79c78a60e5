#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <QDBusConnection>
#include <QStringList>

#include "Ferrowind/Alerts/AlertNotifier.hpp"

class QDBusMessage;
class QDBusPendingCall;

namespace ferrowind {

/// The desktop's notifications over org.freedesktop.Notifications. Linux asks no permission of an
/// application: a server that answers counts as permission. Every call is asynchronous with a time limit,
/// so every completion comes exactly once; without a bus they all complete false at once.
///
/// A click opens the path of a notification this object posted, and only when the signal comes from the
/// connection that showed it: any program on the bus can send the signal, and no path is read from it.
class SystemAlertNotifier final : public AlertNotifier {
    Q_OBJECT

public:
    static constexpr int defaultTimeoutMilliseconds = 25000;

    explicit SystemAlertNotifier(QDBusConnection bus, int timeoutMilliseconds = defaultTimeoutMilliseconds,
                                 QObject* parent = nullptr);
    /// On the session bus.
    explicit SystemAlertNotifier(QObject* parent = nullptr);
    ~SystemAlertNotifier() override;

    /// Called on the GUI thread with the path of a clicked notification; the application sets it.
    std::function<void(const std::string& path)> open;

    void requestPermission(Completion completion) override;
    void readPermission(Completion completion) override;
    void post(const std::string& identifier, const std::string& title, const std::string& body,
              const std::string& path, Completion completion) override;

    /// What the server said it can do: read when permission is asked, whenever a server takes the name
    /// (one that starts after Ferrowind, or again), and before the first notification when still unknown.
    const QStringList& capabilities() const { return capabilities_; }
    /// "&", "<" and ">" as entities, for a server that reads markup in the body.
    static QString escapedBody(const std::string& body);

private slots:
    void actionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void notificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    struct Shown {
        std::string identifier;
        std::string path;
        /// The unique name of the connection that showed it.
        QString server;
    };

    void completeLater(Completion completion, bool value);
    void whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage& reply)> answered,
                      std::function<void(const QString& error)> failed);
    void forget(uint id);
    /// Asks the server for its capabilities; `then` runs once, with the error or an empty text.
    void readCapabilities(std::function<void(const QString& error)> then);
    void send(const std::string& identifier, const std::string& title, const std::string& body,
              const std::string& path, Completion completion);

    QDBusConnection bus_;
    int timeoutMilliseconds_;
    QStringList capabilities_;
    bool capabilitiesRead_ = false;
    /// Server id of every notification shown and not closed.
    std::map<uint, Shown> shown_;
    /// The server id last shown for each identifier, so that a repost replaces it.
    std::map<std::string, uint> lastIDs_;
};

}  // namespace ferrowind
