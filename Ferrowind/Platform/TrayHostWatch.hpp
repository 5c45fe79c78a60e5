#pragma once
#include <QDBusConnection>
#include <QObject>

class QDBusMessage;

namespace ferrowind {

/// Whether the desktop has a StatusNotifier tray host: org.kde.StatusNotifierWatcher on the bus with a
/// host registered. A desktop may start its panel after the applications of a login, or restart it, so
/// the answer is kept current: the watcher's name changing owner and the watcher's host signals read it
/// again, and `changed` follows every new answer. Without a bus there is no host, at once. GUI thread only.
class TrayHostWatch final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";

    /// Reads the first answer before it returns (within `timeoutMilliseconds`), so that the application's
    /// start-up decisions see it.
    explicit TrayHostWatch(QDBusConnection bus, int timeoutMilliseconds = 1000, QObject* parent = nullptr);
    /// On the session bus.
    explicit TrayHostWatch(QObject* parent = nullptr);
    ~TrayHostWatch() override;

    bool hasHost() const { return hasHost_; }

signals:
    void changed();

private slots:
    void hostsChanged();

private:
    static QDBusMessage question();
    void take(const QDBusMessage& reply);
    void readLater();

    QDBusConnection bus_;
    int timeoutMilliseconds_;
    bool hasHost_ = false;
    /// Grows with every question, so that an answer overtaken by a later question is dropped.
    unsigned generation_ = 0;
};

}  // namespace ferrowind
