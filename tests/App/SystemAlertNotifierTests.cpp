/*
 * Runs SystemAlertNotifier over real D-Bus connections against a fake notification server on a
 * private bus. A test calls the notifier, the server records and answers the resulting method
 * calls, and the answer returns through the event loop to the completion. In the other direction,
 * the server's signals make the notifier open the path of a notification. Server and notifier use
 * separate connections, so their messages cross the daemon and carry distinct senders. The tests
 * that need the bus are skipped when no daemon can be started.
 */
#include <optional>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "App/ModelTestSupport.hpp"
#include "Ferrowind/Platform/SystemAlertNotifier.hpp"

namespace ferrowind::testing {
namespace {

const QString notificationsName = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

/// A dbus-daemon of the test's own: no test reaches the desktop's real notifications.
class TestBus {
public:
    TestBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!daemon_.waitForStarted(10000)) return;
        // The daemon prints its address on standard output once it is ready. If none arrives in
        // time, the address stays empty and isRunning() reports false.
        while (address_.isEmpty() && daemon_.waitForReadyRead(10000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~TestBus() {
        // Qt keeps named connections open until they are disconnected by name, so they are closed
        // before the daemon stops.
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    bool isRunning() const { return !address_.isEmpty(); }
    QDBusConnection connect() {
        // Qt returns the existing connection when a name is reused. The static serial keeps names
        // distinct across the buses of successive tests, which would otherwise get connections to
        // a daemon that is gone.
        const QString name = QStringLiteral("alerts-test-bus-%1-%2").arg(serial_++).arg(names_.size());
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    static inline int serial_ = 0;
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

/// A notification server: answers GetCapabilities and Notify (unless silent) and keeps every call.
class FakeServer final : public QDBusVirtualObject {
public:
    QStringList capabilities{"actions", "body", "body-markup", "sound"};
    bool silent = false;
    // Starts above zero because zero in a Notify call means that no earlier notification is
    // replaced.
    uint nextID = 7;
    std::vector<QDBusMessage> notifies;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        // Returning true claims the call without a reply, so the caller has to wait for its own
        // time limit.
        if (silent) return true;
        if (message.member() == "GetCapabilities") {
            connection.send(message.createReply(QVariant(capabilities)));
        } else if (message.member() == "Notify") {
            notifies.push_back(message);
            connection.send(message.createReply(QVariant::fromValue(nextID++)));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

class SystemAlertNotifierTest : public ModelTest {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
        serverConnection = bus.connect();
        // The object is registered before the name, so whoever finds the name also finds something
        // that answers.
        ASSERT_TRUE(serverConnection.registerVirtualObject(notificationsPath, &server));
        ASSERT_TRUE(serverConnection.registerService(notificationsName));
        // The short time limit keeps the silent-server test quick.
        notifier.emplace(bus.connect(), 500);
        notifier->open = [this](const std::string& path) { opened.push_back(path); };
    }

    /// The completion's answer, once it came.
    std::optional<bool> answer(const std::function<void(AlertNotifier::Completion)>& call) {
        std::optional<bool> result;
        int calls = 0;
        call([&](bool value) {
            result = value;
            ++calls;
        });
        // Events are processed until the first answer, then once more, so that a completion
        // wrongly called twice is counted. Without an answer the result stays empty, which equals
        // neither true nor false.
        processEventsUntil([&] { return result.has_value(); });
        processPendingEvents();
        EXPECT_LE(calls, 1);
        return result;
    }
    std::optional<bool> post(const std::string& identifier, const std::string& body = "Now 95% full") {
        return answer([&](auto completion) {
            notifier->post(identifier, "\u201CData\u201D is more than 90% full", body, "/media/ann/Data", completion);
        });
    }
    // The connection is a parameter so that a test can send the same signal as the server or as
    // somebody else on the bus.
    void emitFrom(QDBusConnection connection, const QString& member, const QVariantList& arguments) {
        auto signal = QDBusMessage::createSignal(notificationsPath, notificationsName, member);
        signal.setArguments(arguments);
        connection.send(signal);
        // A round trip on the notifier's own connection lets the signal arrive first.
        answer([&](auto completion) { notifier->readPermission(completion); });
    }

    // Declared first and so destroyed last, which keeps the daemon running until the notifier and
    // the server are gone.
    TestBus bus;
    // QDBusConnection has no default constructor, so this is an unconnected placeholder until
    // SetUp() assigns the real one.
    QDBusConnection serverConnection{QString()};
    FakeServer server;
    std::optional<SystemAlertNotifier> notifier;
    std::vector<std::string> opened;
    CapturedLog log;
};

TEST_F(SystemAlertNotifierTest, PostsWithTheServersCapabilitiesAndReplacesItsEarlierNotification) {
    EXPECT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), true);
    EXPECT_EQ(answer([&](auto c) { notifier->readPermission(c); }), true);
    // The server announces body-markup, so the characters that markup reserves must arrive
    // escaped.
    EXPECT_EQ(post("RULE-A", "1 < 2 & 3 > 2"), true);
    ASSERT_EQ(server.notifies.size(), 1U);
    const auto arguments = server.notifies[0].arguments();
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0].toString(), "Ferrowind");
    EXPECT_EQ(arguments[1].toUInt(), 0U);
    EXPECT_EQ(arguments[2].toString(), "ferrowind");
    EXPECT_EQ(arguments[3].toString(), QString::fromUtf8("\u201CData\u201D is more than 90% full"));
    EXPECT_EQ(arguments[4].toString(), "1 &lt; 2 &amp; 3 &gt; 2");
    EXPECT_EQ(arguments[5].toStringList(), (QStringList{"default", "Open"}));
    const auto hints = qdbus_cast<QVariantMap>(arguments[6]);
    EXPECT_EQ(hints.value("desktop-entry").toString(), "ferrowind");
    EXPECT_EQ(hints.value("urgency").toInt(), 1);
    EXPECT_EQ(hints.value("sound-name").toString(), "message-new-instant");
    // Minus one leaves the expiry time to the server.
    EXPECT_EQ(arguments[7].toInt(), -1);

    // The same identifier again: the notifier passes the id 7 from the first reply, so the server
    // replaces that notification instead of adding one.
    EXPECT_EQ(post("RULE-A"), true);
    ASSERT_EQ(server.notifies.size(), 2U);
    EXPECT_EQ(server.notifies[1].arguments()[1].toUInt(), 7U);
}

TEST_F(SystemAlertNotifierTest, WithoutActionsOrMarkupTheServerGetsNeither) {
    // With the body capability alone, the action list is empty, the text goes unescaped because
    // the server would show the entities literally, and the sound hint is left out.
    server.capabilities = {"body"};
    ASSERT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), true);
    EXPECT_EQ(post("RULE-A", "a < b"), true);
    ASSERT_EQ(server.notifies.size(), 1U);
    EXPECT_TRUE(server.notifies[0].arguments()[5].toStringList().isEmpty());
    EXPECT_EQ(server.notifies[0].arguments()[4].toString(), "a < b");
    EXPECT_FALSE(qdbus_cast<QVariantMap>(server.notifies[0].arguments()[6]).contains("sound-name"));
}

TEST_F(SystemAlertNotifierTest, AClickOpensOnlyWhatThisServerShowed) {
    ASSERT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), true);
    ASSERT_EQ(post("RULE-A"), true);  // id 7
    auto stranger = bus.connect();
    // The id and action are right but the sender isn't the owner of the notification service, so
    // nothing may open. The next signal has the right sender and an id that was never handed out.
    emitFrom(stranger, "ActionInvoked", {7U, QStringLiteral("default")});
    emitFrom(serverConnection, "ActionInvoked", {99U, QStringLiteral("default")});
    EXPECT_TRUE(opened.empty());
    emitFrom(serverConnection, "ActionInvoked", {7U, QStringLiteral("default")});
    EXPECT_EQ(opened, std::vector<std::string>{"/media/ann/Data"});

    // Closing makes the notifier forget id 7, so a later click on it opens nothing.
    emitFrom(serverConnection, "NotificationClosed", {7U, 2U});
    emitFrom(serverConnection, "ActionInvoked", {7U, QStringLiteral("default")});
    EXPECT_EQ(opened.size(), 1U);
    // Closed: the next posting shows a new notification instead of replacing one.
    ASSERT_EQ(post("RULE-A"), true);
    EXPECT_EQ(server.notifies.back().arguments()[1].toUInt(), 0U);
}

TEST_F(SystemAlertNotifierTest, ASilentServerAnswersFalseAfterTheTimeLimit) {
    server.silent = true;
    EXPECT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), false);
    EXPECT_TRUE(log.sink->contains("alerts: notifications not allowed: "));
    // Posting also fails within the time limit, with a log message of its own.
    EXPECT_EQ(post("RULE-A"), false);
    EXPECT_TRUE(log.sink->contains("alerts: notification not delivered: "));
    // The earlier failures aren't held against the server: as soon as it answers again, a posting
    // succeeds without a new permission request.
    server.silent = false;
    EXPECT_EQ(post("RULE-A"), true);
}

TEST_F(SystemAlertNotifierTest, NoServerMeansNotAllowed) {
    // The object stays registered, but with the name released no one on the bus answers for the
    // service.
    ASSERT_TRUE(serverConnection.unregisterService(notificationsName));
    EXPECT_EQ(answer([&](auto c) { notifier->readPermission(c); }), false);
    EXPECT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), false);
}

class SystemAlertNotifierWithoutBus : public ModelTest {};

TEST_F(SystemAlertNotifierWithoutBus, EveryOperationCompletesFalseAtOnce) {
    // A name that was never connected gives a disconnected connection. The long time limit shows
    // that the answers don't wait for it.
    SystemAlertNotifier notifier(QDBusConnection(QStringLiteral("no such connection")), 25000);
    std::vector<bool> answers;
    notifier.requestPermission([&](bool value) { answers.push_back(value); });
    notifier.readPermission([&](bool value) { answers.push_back(value); });
    notifier.post("A", "t", "b", "/", [&](bool value) { answers.push_back(value); });
    // Completions arrive through the event loop even when the failure is known at once, so a
    // caller is never re-entered during its own call. They keep the order of the calls.
    EXPECT_TRUE(answers.empty()) << "completions come later";
    processPendingEvents();
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
}

}  // namespace
}  // namespace ferrowind::testing
