// The desktop's StatusNotifier host, watched on a bus of the test's own: a panel that starts after
// Ferrowind, registers its host late, and goes away again.
#include "Ferrowind/Platform/TrayHostWatch.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include "Support/PrivateBus.hpp"
#include "tests/Ferrowind/Model/ModelTestSupport.hpp"

namespace ferrowind::testing {
namespace {

const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

/// A StatusNotifier watcher: answers the host property and sends the host signals.
class FakeWatcher final : public QDBusVirtualObject {
public:
    bool hostRegistered = false;
    // Counts the property reads, which lets a test wait until the question has really arrived.
    int questions = 0;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        // Argument 1 is the property name. value() gives an invalid variant when the argument is
        // absent, so a malformed Get ends in the error reply below.
        if (message.member() == "Get" && message.arguments().value(1).toString() == "IsStatusNotifierHostRegistered") {
            ++questions;
            // A property's Get returns a variant, so the bool is wrapped in QDBusVariant; a bare
            // bool would have the wrong signature.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(hostRegistered))));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // The property changes before the signal is sent, so a listener that answers the signal by
    // asking again reads the same state.
    void announce(QDBusConnection connection, bool registered) {
        hostRegistered = registered;
        connection.send(QDBusMessage::createSignal(QString::fromLatin1(TrayHostWatch::watcherPath), watcherInterface,
                                                   registered ? QStringLiteral("StatusNotifierHostRegistered")
                                                              : QStringLiteral("StatusNotifierHostUnregistered")));
    }
};

class TrayHostWatchTest : public ModelTest {
protected:
    void SetUp() override {
        if (bus.isMissing()) GTEST_SKIP() << "no dbus-daemon is installed";
        ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
        panel = bus.connect();
        ASSERT_TRUE(panel.registerVirtualObject(QString::fromLatin1(TrayHostWatch::watcherPath), &watcher));
    }
    // Also runs after a skip, when the panel was never connected and the thread never started;
    // quit and wait then do nothing. Otherwise the thread has to end here, since destroying a
    // running QThread aborts the program.
    void TearDown() override {
        if (panel.isConnected()) panel.unregisterObject(QString::fromLatin1(TrayHostWatch::watcherPath));
        panelThread.quit();
        panelThread.wait();
    }
    bool registerWatcher() { return panel.registerService(QString::fromLatin1(TrayHostWatch::watcherService)); }
    /// The panel is another program: its watcher answers while this thread waits for it.
    void answerFromAnotherThread() {
        panelThread.start();
        watcher.moveToThread(&panelThread);
    }

    // Declared before the watcher and so destroyed after it, as the watcher may belong to this
    // thread.
    QThread panelThread;
    PrivateBus bus;
    QDBusConnection panel{QString()};
    FakeWatcher watcher;
};

TEST_F(TrayHostWatchTest, APanelThatStartsLaterIsSeenAtOnce) {
    TrayHostWatch watch(bus.connect(), 2000);
    EXPECT_FALSE(watch.hasHost()) << "no watcher yet";
    QSignalSpy changes(&watch, &TrayHostWatch::changed);

    // The watcher comes first, its host a moment later.
    ASSERT_TRUE(registerWatcher());
    ASSERT_TRUE(processEventsUntil([&] { return watcher.questions >= 1; }));
    // The question was counted when it arrived; its reply still has to travel back before the
    // checks mean anything.
    processPendingEvents();
    EXPECT_FALSE(watch.hasHost());
    // The answer went from no host to no host, and only a difference is signalled.
    EXPECT_EQ(changes.count(), 0) << "no new answer";
    watcher.announce(panel, true);
    ASSERT_TRUE(processEventsUntil([&] { return watch.hasHost(); }));
    EXPECT_EQ(changes.count(), 1);

    // The panel quits: its name goes.
    ASSERT_TRUE(panel.unregisterService(QString::fromLatin1(TrayHostWatch::watcherService)));
    // The fake still holds hostRegistered as true, so the loss of the name alone has to clear the
    // host.
    ASSERT_TRUE(processEventsUntil([&] { return !watch.hasHost(); }));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(TrayHostWatchTest, AHostPresentAtStartIsKnownBeforeTheConstructorReturns) {
    // The flag, the thread and the name are all in place before the watch is built, and no events
    // are processed before hasHost is checked, so the constructor itself must have fetched the
    // answer.
    watcher.hostRegistered = true;
    answerFromAnotherThread();
    ASSERT_TRUE(registerWatcher());
    TrayHostWatch watch(bus.connect(), 2000);
    EXPECT_TRUE(watch.hasHost());
    QSignalSpy changes(&watch, &TrayHostWatch::changed);
    watcher.announce(panel, false);
    ASSERT_TRUE(processEventsUntil([&] { return !watch.hasHost(); }));
    // The spy was attached after construction, so this one change is the host leaving.
    EXPECT_EQ(changes.count(), 1);
}

class TrayHostWatchWithoutBus : public ModelTest {};

TEST_F(TrayHostWatchWithoutBus, NoBusMeansNoHostAtOnce) {
    TrayHostWatch watch(QDBusConnection(QStringLiteral("no such connection")), 2000);
    EXPECT_FALSE(watch.hasHost());
}

}  // namespace
}  // namespace ferrowind::testing
