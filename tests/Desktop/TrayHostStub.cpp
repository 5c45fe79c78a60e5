// A stand-in for a desktop panel's tray host, so that a run on a virtual X server reaches the tray icon and its
// panel without depending on whatever panel the machine has: it owns org.kde.StatusNotifierWatcher on the
// session bus, says that a host is registered, accepts the items that register, and writes the bus name of
// each to standard output, one a line, as it comes. A driver then activates an item as a panel would:
//   dbus-send --session --dest=NAME /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:X int32:Y
// Usage: tray_host_stub   (runs until its bus goes or it is terminated; status 1 when the name is taken)
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <cstdio>

namespace {

constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";

class StatusNotifierWatcher final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    StatusNotifierWatcher(QObject* parent, QDBusConnection bus)
        : QDBusAbstractAdaptor(parent), owners_(this) {
        owners_.setConnection(bus);
        owners_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        // An item whose program ended leaves the list, as a panel drops its icon.
        connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
            items_.removeAll(name);
            owners_.removeWatchedService(name);
            emit StatusNotifierItemUnregistered(name);
        });
    }

    QStringList registeredItems() const { return items_; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message) {
        // An item names its bus name, or only its object path, in which case the caller's name is meant.
        const QString name = serviceOrPath.startsWith(QLatin1Char('/')) ? message.service() : serviceOrPath;
        if (items_.contains(name)) return;
        items_.append(name);
        owners_.addWatchedService(name);
        std::printf("%s\n", name.toUtf8().constData());
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QDBusServiceWatcher owners_;
    QStringList items_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "tray_host_stub: no session bus\n");
        return 1;
    }
    QObject root;
    new StatusNotifierWatcher(&root, bus);
    if (!bus.registerObject(QString::fromLatin1(watcherPath), &root, QDBusConnection::ExportAdaptors) ||
        !bus.registerService(QString::fromLatin1(watcherService))) {
        std::fprintf(stderr, "tray_host_stub: %s is taken\n", watcherService);
        return 1;
    }
    return QCoreApplication::exec();
}

#include "TrayHostStub.moc"
