/*
 * Runs SystemAlertNotifier against a private D-Bus daemon on which the test itself plays the
 * desktop's notification server. A posted alert travels over the bus to FakeServer, which records
 * the call and replies, and the notifier's completion then reports true or false. Replies arrive
 * only while events are processed, so the fixture's helpers turn each completion into a plain
 * value by running the event loop. Signals go the other way, from a chosen connection, to show
 * whose clicks count. Two smaller fixtures cover a bus with installed service files and a
 * connection that does not exist.
 */
#include <filesystem>
#include <fstream>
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

#include "Support/PrivateBus.hpp"
#include "Support/ScopedEnvironment.hpp"
#include "Support/TemporaryFolder.hpp"
#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "Ferrowind/Platform/SystemAlertNotifier.hpp"

namespace ferrowind::testing {
namespace {

const QString notificationsName = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

/// A notification server: answers GetCapabilities and Notify (unless silent) and keeps every call.
class FakeServer final : public QDBusVirtualObject {
public:
    // Decides what the notifier may send. Tests that want a poorer server assign this before the
    // notifier asks, since a later change is not announced to it.
    QStringList capabilities{"actions", "body", "body-markup", "sound"};
    bool silent = false;
    // Starts above 0 because 0 in a Notify call means that nothing is replaced; a 7 coming back
    // can only be the id handed out here.
    uint nextID = 7;
    std::vector<QDBusMessage> notifies;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        // Returning true claims the call without replying, so the caller hears nothing at all and
        // has to run into its own time limit. Returning false would make Qt answer with an error
        // instead.
        if (silent) return true;
        if (message.member() == "GetCapabilities") {
            connection.send(message.createReply(QVariant(capabilities)));
        } else if (message.member() == "Notify") {
            // Recorded before the reply goes out, so a test that has seen its completion also
            // finds the call here.
            notifies.push_back(message);
            // The variant keeps the unsigned type, which D-Bus sends as UINT32, the type Notify
            // has to return.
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
        if (bus.isMissing()) GTEST_SKIP() << "no dbus-daemon is installed";
        ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
        serverConnection = bus.connect();
        // The object goes up before the name is taken, so whoever sees the name appear finds
        // something that answers. The notifier comes last and meets a complete server.
        ASSERT_TRUE(serverConnection.registerVirtualObject(notificationsPath, &server));
        ASSERT_TRUE(serverConnection.registerService(notificationsName));
        notifier.emplace(bus.connect(), 500);
        // Records the path a click would open, so no file manager is started.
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
        // If no completion ever comes the result stays empty, which equals neither true nor false,
        // so a comparison with either one fails in the calling test.
        processEventsUntil([&] { return result.has_value(); });
        // One more round of events gives a wrongly repeated completion the chance to show up
        // before the calls are counted.
        processPendingEvents();
        EXPECT_LE(calls, 1);
        return result;
    }
    std::optional<bool> post(const std::string& identifier, const std::string& body = "Now 95% full") {
        return answer([&](auto completion) {
            notifier->post(identifier, "\u201CData\u201D is more than 90% full", body, "/media/ann/Data", completion);
        });
    }
    // Path, interface and member are the same whichever connection sends, so the sender is the one
    // thing that tells a real server's signal from a stranger's.
    void emitFrom(QDBusConnection connection, const QString& member, const QVariantList& arguments) {
        auto signal = QDBusMessage::createSignal(notificationsPath, notificationsName, member);
        signal.setArguments(arguments);
        connection.send(signal);
        // A round trip on the notifier's own connection lets the signal arrive first.
        answer([&](auto completion) { notifier->readPermission(completion); });
    }

    PrivateBus bus;
    // QDBusConnection has no default constructor; SetUp replaces this one with a connection to the
    // private bus.
    QDBusConnection serverConnection{QString()};
    FakeServer server;
    // Built in SetUp once the server is on the bus, and still empty when the test is skipped.
    std::optional<SystemAlertNotifier> notifier;
    std::vector<std::string> opened;
    CapturedLog log;
};

TEST_F(SystemAlertNotifierTest, PostsWithTheServersCapabilitiesAndReplacesItsEarlierNotification) {
    EXPECT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), true);
    EXPECT_EQ(answer([&](auto c) { notifier->readPermission(c); }), true);
    EXPECT_EQ(post("RULE-A", "1 < 2 & 3 > 2"), true);
    ASSERT_EQ(server.notifies.size(), 1U);
    const auto arguments = server.notifies[0].arguments();
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0].toString(), "Ferrowind");
    EXPECT_EQ(arguments[1].toUInt(), 0U);
    EXPECT_EQ(arguments[2].toString(), "ferrowind");
    EXPECT_EQ(arguments[3].toString(), QString::fromUtf8("\u201CData\u201D is more than 90% full"));
    // The server announced body-markup, so the characters that markup would interpret have to
    // arrive escaped.
    EXPECT_EQ(arguments[4].toString(), "1 &lt; 2 &amp; 3 &gt; 2");
    // Actions travel as pairs of key and label; the key "default" is what ActionInvoked sends back
    // on a click.
    EXPECT_EQ(arguments[5].toStringList(), (QStringList{"default", "Open"}));
    // Nested containers arrive still marshalled, so the map has to be unpacked with qdbus_cast
    // before it can be read.
    const auto hints = qdbus_cast<QVariantMap>(arguments[6]);
    EXPECT_EQ(hints.value("desktop-entry").toString(), "ferrowind");
    EXPECT_EQ(hints.value("urgency").toInt(), 1);
    EXPECT_EQ(hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_EQ(arguments[7].toInt(), -1);

    EXPECT_EQ(post("RULE-A"), true);
    ASSERT_EQ(server.notifies.size(), 2U);
    // The first call was answered with id 7, and the same identifier makes the second call name 7
    // as the notification to replace.
    EXPECT_EQ(server.notifies[1].arguments()[1].toUInt(), 7U);
}

TEST_F(SystemAlertNotifierTest, WithoutActionsOrMarkupTheServerGetsNeither) {
    server.capabilities = {"body"};
    ASSERT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), true);
    EXPECT_EQ(post("RULE-A", "a < b"), true);
    ASSERT_EQ(server.notifies.size(), 1U);
    EXPECT_TRUE(server.notifies[0].arguments()[5].toStringList().isEmpty());
    // Without body-markup the text is shown literally, and an escaped body would put "&lt;" in
    // front of the user.
    EXPECT_EQ(server.notifies[0].arguments()[4].toString(), "a < b");
    EXPECT_FALSE(qdbus_cast<QVariantMap>(server.notifies[0].arguments()[6]).contains("sound-name"));
}

TEST_F(SystemAlertNotifierTest, AClickOpensOnlyWhatThisServerShowed) {
    ASSERT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), true);
    ASSERT_EQ(post("RULE-A"), true);  // id 7
    auto stranger = bus.connect();
    // The id is right but the sender is not the owner of the server's name; the next signal has
    // the right sender and an id that was never handed out. The U suffix keeps the argument a
    // UINT32, as the real signal has it.
    emitFrom(stranger, "ActionInvoked", {7U, QStringLiteral("default")});
    emitFrom(serverConnection, "ActionInvoked", {99U, QStringLiteral("default")});
    EXPECT_TRUE(opened.empty());
    emitFrom(serverConnection, "ActionInvoked", {7U, QStringLiteral("default")});
    EXPECT_EQ(opened, std::vector<std::string>{"/media/ann/Data"});

    emitFrom(serverConnection, "NotificationClosed", {7U, 2U});
    emitFrom(serverConnection, "ActionInvoked", {7U, QStringLiteral("default")});
    // Still one: closing made the notifier forget id 7, so the second click finds no path to open.
    EXPECT_EQ(opened.size(), 1U);
    // Closed: the next posting shows a new notification instead of replacing one.
    ASSERT_EQ(post("RULE-A"), true);
    EXPECT_EQ(server.notifies.back().arguments()[1].toUInt(), 0U);
}

TEST_F(SystemAlertNotifierTest, ASilentServerAnswersFalseAfterTheTimeLimit) {
    server.silent = true;
    EXPECT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), false);
    EXPECT_TRUE(log.sink->contains("alerts: notifications not allowed: "));
    EXPECT_EQ(post("RULE-A"), false);
    EXPECT_TRUE(log.sink->contains("alerts: notification not delivered: "));
    // The same notifier is used on purpose: earlier timeouts must not keep it from delivering once
    // the server answers.
    server.silent = false;
    EXPECT_EQ(post("RULE-A"), true);
}

TEST_F(SystemAlertNotifierTest, NoServerMeansNotAllowed) {
    // Only the name goes; the object and its connection stay, so the calls fail for want of an
    // owner.
    ASSERT_TRUE(serverConnection.unregisterService(notificationsName));
    EXPECT_EQ(answer([&](auto c) { notifier->readPermission(c); }), false);
    EXPECT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), false);
}

TEST_F(SystemAlertNotifierTest, AServerThatStartsLaterIsAskedWhatItCanDo) {
    // A login start before the desktop's notification server: nothing to ask yet.
    ASSERT_TRUE(serverConnection.unregisterService(notificationsName));
    EXPECT_EQ(answer([&](auto c) { notifier->requestPermission(c); }), false);
    EXPECT_TRUE(notifier->capabilities().isEmpty());

    server.capabilities = {"actions", "body"};
    ASSERT_TRUE(serverConnection.registerService(notificationsName));
    // Nobody calls the notifier here: the appearance of the name alone has to make it ask for the
    // capabilities.
    ASSERT_TRUE(processEventsUntil([&] { return !notifier->capabilities().isEmpty(); }));
    EXPECT_EQ(notifier->capabilities(), (QStringList{"actions", "body"}));
    EXPECT_EQ(post("RULE-A"), true);
    ASSERT_EQ(server.notifies.size(), 1U);
    EXPECT_EQ(server.notifies[0].arguments()[5].toStringList(), (QStringList{"default", "Open"}));

    // Another server takes the name: its own capabilities count.
    ASSERT_TRUE(serverConnection.unregisterService(notificationsName));
    // Changed while the name is free, so the question that follows the new registration already
    // gets the shorter list.
    server.capabilities = {"body"};
    ASSERT_TRUE(serverConnection.registerService(notificationsName));
    ASSERT_TRUE(processEventsUntil([&] { return !notifier->capabilities().contains("actions"); }));
    EXPECT_EQ(notifier->capabilities(), QStringList{"body"});
}

TEST_F(SystemAlertNotifierTest, TheFirstNotificationAsksFirstWhenNothingWasAsked) {
    server.capabilities = {"actions"};
    // Neither permission call is made on this one. Its post has to learn the capabilities before
    // it composes Notify, or the action list checked below would be missing.
    SystemAlertNotifier fresh(bus.connect(), 500);
    EXPECT_EQ(answer([&](auto c) { fresh.post("RULE-A", "title", "body", "/media/ann/Data", c); }), true);
    ASSERT_EQ(server.notifies.size(), 1U);
    EXPECT_EQ(server.notifies[0].arguments()[5].toStringList(), (QStringList{"default", "Open"}));
    EXPECT_EQ(fresh.capabilities(), QStringList{"actions"});
}

// A notification server installed on the machine sits in the folders a session bus activates services
// from. The test's bus must never start it: it would answer in place of the test's own server.
class SystemAlertNotifierOnADesktop : public ModelTest {};

TEST_F(SystemAlertNotifierOnADesktop, AServerInstalledOnTheMachineIsNeitherListedNorStarted) {
    const sablemere::testing::TemporaryFolder machine{"ferrowind-installed"};
    const auto started = machine.path() / "started";
    for (const char* folder : {"home", "shared"}) {
        const auto services = machine.path() / folder / "dbus-1" / "services";
        std::filesystem::create_directories(services);
        // The temporary stream closes at the end of the statement, so the service file is complete
        // before the bus starts. Its Exec line leaves a marker file if the service is ever
        // activated.
        std::ofstream(services / "org.freedesktop.Notifications.service")
            << "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/touch " << started.string() << "\n";
    }
    // Both variables are set before PrivateBus is built, because a daemon takes its environment
    // when it starts.
    const sablemere::testing::ScopedEnvironment home("XDG_DATA_HOME", (machine.path() / "home").string());
    const sablemere::testing::ScopedEnvironment shared("XDG_DATA_DIRS", (machine.path() / "shared").string());
    PrivateBus bus;
    if (bus.isMissing()) GTEST_SKIP() << "no dbus-daemon is installed";
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    SystemAlertNotifier notifier(bus.connect(), 2000);
    std::vector<bool> answers;
    notifier.readPermission([&](bool value) { answers.push_back(value); });
    notifier.requestPermission([&](bool value) { answers.push_back(value); });
    processEventsUntil([&] { return answers.size() == 2; });
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_FALSE(std::filesystem::exists(started));
}

class SystemAlertNotifierWithoutBus : public ModelTest {};

TEST_F(SystemAlertNotifierWithoutBus, EveryOperationCompletesFalseAtOnce) {
    // No connection was opened under this name, so it is not connected. Events are processed just
    // once below, without waiting, so the long time limit must play no part.
    SystemAlertNotifier notifier(QDBusConnection(QStringLiteral("no such connection")), 25000);
    std::vector<bool> answers;
    notifier.requestPermission([&](bool value) { answers.push_back(value); });
    notifier.readPermission([&](bool value) { answers.push_back(value); });
    notifier.post("A", "t", "b", "/", [&](bool value) { answers.push_back(value); });
    // A completion must not run inside the call that takes it, even when failure is already
    // certain, so callers can finish their own work first.
    EXPECT_TRUE(answers.empty()) << "completions come later";
    processPendingEvents();
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
}

}  // namespace
}  // namespace ferrowind::testing
