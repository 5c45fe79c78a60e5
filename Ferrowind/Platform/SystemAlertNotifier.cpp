/*
 * Posts desktop notifications over the D-Bus session bus without blocking, and calls `open` with a
 * notification's path when the user activates it. Every call goes out through `whenAnswered`,
 * which turns the reply or error into a callback that finally runs the caller's completion. What
 * the server can do is read once before the first send and again when a new server takes the name,
 * and it shapes each notification. Two tables tie the rest together: `lastIDs_` maps the caller's
 * identifier to the server's latest id, `shown_` maps that id back to identifier, path and server.
 * Sending fills both; the server's closing signal empties them.
 */
#include "Ferrowind/Platform/SystemAlertNotifier.hpp"
#include "Ferrowind/Platform/SessionBusProbe.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QVariantMap>

#include "SablemereCore/Platform/Logger.hpp"

namespace ferrowind {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

void logAlerts(sablemere::LogLevel level, const std::string& message) {
    sablemere::log(sablemere::LogCategory::alerts, level, message);
}

QString errorText(const QDBusMessage& reply) {
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

}  // namespace

SystemAlertNotifier::SystemAlertNotifier(QDBusConnection bus, int timeoutMilliseconds, QObject* parent)
    : AlertNotifier(parent), bus_(std::move(bus)), timeoutMilliseconds_(timeoutMilliseconds) {
    // Without a bus nothing is subscribed or watched; the public requests each test the connection
    // again and report false.
    if (!bus_.isConnected()) return;
    // The trailing QDBusMessage in the slot's signature makes Qt pass the signal's message too,
    // which is how the slots learn which server sent it.
    bus_.connect(service, objectPath, interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(service, objectPath, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint, QDBusMessage)));
    // A login start often comes before the desktop's notification server, and a server may be replaced:
    // what the server can do (the Open action above all) is read again whenever one takes the name.
    auto* owners = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // An empty new owner means the name was only given up, so there is nobody to ask.
                // The callback does nothing because the result is kept in `capabilities_`; if the
                // read fails, the earlier list stays in use.
                if (!newOwner.isEmpty()) readCapabilities([](const QString&) {});
            });
}

SystemAlertNotifier::SystemAlertNotifier(QObject* parent)
    : SystemAlertNotifier(SessionBusProbe::sessionBus(), defaultTimeoutMilliseconds, parent) {}

SystemAlertNotifier::~SystemAlertNotifier() = default;

// Runs the completion from the event loop, so a caller never sees it run inside its own call, just
// as when a real reply is awaited. With `this` as context, a completion still queued when the
// notifier is destroyed is dropped.
void SystemAlertNotifier::completeLater(Completion completion, bool value) {
    QMetaObject::invokeMethod(
        this, [completion = std::move(completion), value] { completion(value); }, Qt::QueuedConnection);
}

void SystemAlertNotifier::whenAnswered(const QDBusPendingCall& call,
                                       std::function<void(const QDBusMessage& reply)> answered,
                                       std::function<void(const QString& error)> failed) {
    // A server that never answers ends in a timeout error, so one of the two always runs, once.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answered = std::move(answered), failed = std::move(failed)](QDBusPendingCallWatcher* finished) {
                // Deleted later because the watcher is still emitting the signal that runs this
                // code.
                finished->deleteLater();
                const QDBusMessage reply = finished->reply();
                if (reply.type() == QDBusMessage::ErrorMessage) failed(errorText(reply));
                else answered(reply);
            });
}

// Permission here means that a notification server answers GetCapabilities; the same call fills
// the list that `send` uses.
void SystemAlertNotifier::requestPermission(Completion completion) {
    if (!bus_.isConnected()) {
        logAlerts(sablemere::LogLevel::error, "notifications not allowed: no session bus");
        completeLater(std::move(completion), false);
        return;
    }
    // Held by shared pointer because std::function needs a copyable callable and copies should
    // share one completion.
    auto shared = std::make_shared<Completion>(std::move(completion));
    readCapabilities([shared](const QString& error) {
        if (!error.isEmpty()) logAlerts(sablemere::LogLevel::error, "notifications not allowed: " + error.toStdString());
        (*shared)(error.isEmpty());
    });
}

void SystemAlertNotifier::readCapabilities(std::function<void(const QString& error)> then) {
    const auto call = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("GetCapabilities"));
    auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(then));
    whenAnswered(
        bus_.asyncCall(call, timeoutMilliseconds_),
        [this, shared](const QDBusMessage& reply) {
            const auto arguments = reply.arguments();
            capabilities_ = arguments.isEmpty() ? QStringList() : arguments.first().toStringList();
            // Set only on an answer, even an empty one. After a failed read it stays as it was, so
            // if nothing was ever read the next `post` asks again.
            capabilitiesRead_ = true;
            (*shared)(QString());
        },
        [shared](const QString& error) { (*shared)(error); });
}

// Puts its questions to the bus itself and not to the notification server, so merely looking does
// not start one. True if the name has an owner or can be activated; an error at either step counts
// as false.
void SystemAlertNotifier::readPermission(Completion completion) {
    if (!bus_.isConnected()) {
        completeLater(std::move(completion), false);
        return;
    }
    auto shared = std::make_shared<Completion>(std::move(completion));
    const QString busService = QStringLiteral("org.freedesktop.DBus");
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    auto hasOwner = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("NameHasOwner"));
    hasOwner << service;
    whenAnswered(
        bus_.asyncCall(hasOwner, timeoutMilliseconds_),
        [this, shared, busService, busPath](const QDBusMessage& reply) {
            if (!reply.arguments().isEmpty() && reply.arguments().first().toBool()) {
                (*shared)(true);
                return;
            }
            // Servers are often started by the bus on their first call.
            const auto activatable =
                QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListActivatableNames"));
            whenAnswered(
                bus_.asyncCall(activatable, timeoutMilliseconds_),
                [shared](const QDBusMessage& names) {
                    (*shared)(!names.arguments().isEmpty() && names.arguments().first().toStringList().contains(service));
                },
                [shared](const QString&) { (*shared)(false); });
        },
        [shared](const QString&) { (*shared)(false); });
}

QString SystemAlertNotifier::escapedBody(const std::string& body) {
    QString escaped;
    // One pass over the input, so the ampersands it inserts are not escaped again: "a<b & c"
    // becomes "a&lt;b &amp; c".
    for (const QChar c : QString::fromStdString(body)) {
        if (c == u'&') escaped += QStringLiteral("&amp;");
        else if (c == u'<') escaped += QStringLiteral("&lt;");
        else if (c == u'>') escaped += QStringLiteral("&gt;");
        else escaped += c;
    }
    return escaped;
}

void SystemAlertNotifier::post(const std::string& identifier, const std::string& title, const std::string& body,
                               const std::string& path, Completion completion) {
    if (!bus_.isConnected()) {
        logAlerts(sablemere::LogLevel::error, "notification not delivered: no session bus");
        completeLater(std::move(completion), false);
        return;
    }
    if (!capabilitiesRead_) {
        // Never answered yet (no server when permission was asked): ask now, so that the first
        // notification already carries what the server offers.
        const QPointer<SystemAlertNotifier> self(this);
        // The error is ignored on purpose: the notification is still attempted, with an empty
        // capability list if none was ever read, and the result of Notify decides the completion.
        readCapabilities([self, identifier, title, body, path, completion = std::move(completion)](const QString&) mutable {
            if (self) self->send(identifier, title, body, path, std::move(completion));
        });
        return;
    }
    send(identifier, title, body, path, std::move(completion));
}

void SystemAlertNotifier::send(const std::string& identifier, const std::string& title, const std::string& body,
                               const std::string& path, Completion completion) {
    const auto last = lastIDs_.find(identifier);
    // Zero asks the server for a new notification; another value asks it to replace the one with
    // that id.
    const uint replaces = last == lastIDs_.end() ? 0U : last->second;
    QStringList actions;
    // Actions are pairs of key and label. "default" is the key for activating the notification
    // itself.
    if (capabilities_.contains(QStringLiteral("actions"))) actions << QStringLiteral("default") << QStringLiteral("Open");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ferrowind"));
    // The urgency hint must travel as a D-Bus byte, hence the uchar; a plain int would be sent as
    // a 32-bit integer. 1 is normal urgency.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    if (capabilities_.contains(QStringLiteral("sound"))) {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    }
    // The title is plain text to every server; the body is read as markup where the server says so.
    const QString bodyText = capabilities_.contains(QStringLiteral("body-markup")) ? escapedBody(body)
                                                                                    : QString::fromStdString(body);
    auto call = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("Notify"));
    // Order and types must match Notify's signature: `replaces` unsigned, the final timeout
    // signed, where -1 leaves the expiry to the server.
    call << QStringLiteral("Ferrowind") << replaces << QStringLiteral("ferrowind") << QString::fromStdString(title)
         << bodyText << actions << hints << static_cast<int>(-1);
    auto shared = std::make_shared<Completion>(std::move(completion));
    whenAnswered(
        bus_.asyncCall(call, timeoutMilliseconds_),
        [this, shared, identifier, path, replaces](const QDBusMessage& reply) {
            const auto arguments = reply.arguments();
            if (arguments.isEmpty() || !arguments.first().canConvert<uint>()) {
                logAlerts(sablemere::LogLevel::error, "notification not delivered: the server gave no id");
                (*shared)(false);
                return;
            }
            const uint id = arguments.first().toUInt();
            // The server may answer with another id than the one to be replaced. If "a" had 7 and
            // now gets 9, entry 7 goes, 9 is added and `lastIDs_` points "a" to 9, so a late
            // signal about 7 finds nothing.
            if (replaces != 0 && replaces != id) shown_.erase(replaces);
            shown_[id] = Shown{identifier, path, reply.service()};
            lastIDs_[identifier] = id;
            (*shared)(true);
        },
        [shared](const QString& error) {
            logAlerts(sablemere::LogLevel::error, "notification not delivered: " + error.toStdString());
            (*shared)(false);
        });
}

void SystemAlertNotifier::actionInvoked(uint id, const QString&, const QDBusMessage& message) {
    const auto found = shown_.find(id);
    // Ids are only unique within one server. After a replacement the new server may reuse a
    // number, so the sender must match the one that gave the id.
    if (found == shown_.end() || found->second.server != message.service()) return;
    if (open) open(found->second.path);
}

void SystemAlertNotifier::notificationClosed(uint id, uint, const QDBusMessage& message) {
    const auto found = shown_.find(id);
    if (found == shown_.end() || found->second.server != message.service()) return;
    forget(id);
}

void SystemAlertNotifier::forget(uint id) {
    const auto found = shown_.find(id);
    if (found == shown_.end()) return;
    // The identifier may already belong to a newer id. Two posts of "a" sent before either reply
    // can get 7 and 8; closing 7 must then leave "a" pointing to 8.
    const auto last = lastIDs_.find(found->second.identifier);
    if (last != lastIDs_.end() && last->second == id) lastIDs_.erase(last);
    shown_.erase(found);
}

}  // namespace ferrowind
