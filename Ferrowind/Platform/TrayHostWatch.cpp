#include "Ferrowind/Platform/TrayHostWatch.hpp"
#include "Ferrowind/Platform/SessionBusProbe.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace ferrowind {

namespace {

const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

TrayHostWatch::TrayHostWatch(QDBusConnection bus, int timeoutMilliseconds, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), timeoutMilliseconds_(timeoutMilliseconds) {
    if (!bus_.isConnected()) return;
    const QString service = QString::fromLatin1(watcherService);
    auto* owners = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayHostWatch::readLater);
    for (const char* member : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        bus_.connect(service, QString::fromLatin1(watcherPath), watcherInterface, QString::fromLatin1(member), this,
                     SLOT(hostsChanged()));
    }
    take(bus_.call(question(), QDBus::Block, timeoutMilliseconds_));
}

TrayHostWatch::TrayHostWatch(QObject* parent) : TrayHostWatch(SessionBusProbe::sessionBus(), 1000, parent) {}

TrayHostWatch::~TrayHostWatch() = default;

QDBusMessage TrayHostWatch::question() {
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asking must not start anything.
    message.setAutoStartService(false);
    return message;
}

void TrayHostWatch::take(const QDBusMessage& reply) {
    bool host = false;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        host = reply.arguments().first().value<QDBusVariant>().variant().toBool();
    }
    if (host == hasHost_) return;
    hasHost_ = host;
    emit changed();
}

void TrayHostWatch::hostsChanged() { readLater(); }

void TrayHostWatch::readLater() {
    const unsigned generation = ++generation_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(question(), timeoutMilliseconds_), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (generation == generation_) take(finished->reply());
    });
}

}  // namespace ferrowind
