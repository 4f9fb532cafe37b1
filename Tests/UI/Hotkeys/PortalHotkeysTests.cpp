// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "Foundation/VirtualTime.hpp"
#include "UI/Hotkeys/PortalHotkeys.hpp"
#include "UI/Hotkeys/PortalShortcut.hpp"
#include "UI/Support/UITest.hpp"

// The portal back end against a portal of our own on a private bus: a D-Bus daemon the test starts,
// and a pretend desktop portal that answers the requests as the real one does, by Response signals.
// The portal runs on a thread of its own, as another process would.

namespace fw {
namespace {

// Runs PortalHotkeys and a GlobalHotkeys registry against FakePortal over a real D-Bus connection.
// Bindings travel from the registry through the back end to FakePortal::handleMessage, which notes
// and answers them; FakePortal::key sends presses the other way, and they end in `calls`. The
// fixture builds bus, portal and client in that order, and the tests then call connectPortal or
// makeRegistry. What the portal notes is shared between its thread and the test's, and is read
// under `lock`.
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    // Set before the portal answers; read by the test (under `lock`) while it runs.
    std::atomic<bool> offersShortcuts = true;
    /// Shortcut ids it will not bind.
    QSet<QString> refuse;
    // handleMessage holds this for its whole run, so a test that waits for the portal while
    // holding it would keep the portal from answering.
    std::mutex lock;
    // One entry per BindShortcuts call, holding everything that was asked for, refused ids
    // included.
    std::vector<QList<PortalShortcut>> binds;
    QStringList sessions;
    QStringList closed;

    QString introspect(const QString&) const override { return {}; }

    // Get and Close are settled by their reply alone. Everything else is treated as a portal
    // request: the reply carries only a request path, and the results follow in a Response signal
    // on that path. Returning true tells Qt that the message has been dealt with.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard guard(lock);
        const QString member = message.member();
        if (member == QStringLiteral("Get")) {
            // The first argument of a property Get is the interface asked about. The error reply
            // stands for a desktop whose portal lacks global shortcuts.
            if (!offersShortcuts || message.arguments().value(0).toString() != kShortcuts)
                connection.send(message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no")));
            else
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (member == QStringLiteral("Close")) {
            // Close is called on the session object itself, so the message's path names the
            // session.
            closed << message.path();
            connection.send(message.createReply());
            return true;
        }
        // The options map comes last in both request calls, whatever precedes it, so a message
        // that gets this far must have arguments.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().last());
        // Portal paths contain the caller's unique bus name without its colon and with dots as
        // underscores: ":1.5" with the token "t" gives a request path ending in "/request/1_5/t".
        // A client can therefore work out the path and listen on it before it calls.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = kPath + QStringLiteral("/request/") + sender + QStringLiteral("/") +
                                options.value(QStringLiteral("handle_token")).toString();
        QVariantMap results;
        if (member == QStringLiteral("CreateSession")) {
            const QString session = kPath + QStringLiteral("/session/") + sender + QStringLiteral("/") +
                                    options.value(QStringLiteral("session_handle_token")).toString();
            sessions << session;
            results.insert(QStringLiteral("session_handle"), session);
        } else if (member == QStringLiteral("BindShortcuts")) {
            const auto asked = qdbus_cast<QList<PortalShortcut>>(message.arguments().at(1));
            binds.push_back(asked);
            QList<PortalShortcut> bound;
            // Refused ids are merely left out while the response still reports success, so the
            // client has to compare this list with what it asked for.
            for (const PortalShortcut& shortcut : asked)
                if (!refuse.contains(shortcut.id)) bound << shortcut;
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // Sent from a later turn of the event loop, after the reply with the request path. The
        // values are captured by copy because the locals are gone by then.
        QTimer::singleShot(0, [bus = bus_, request, results] {
            QDBusMessage response =
                QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << 0u << results;
            bus.send(response);
        });
        return true;
    }

    // Called by the test directly, so it runs on the test's thread. The signal names no receiver,
    // which leaves it to the client to check whether the session is its own.
    void key(const QString& session, const QString& id, bool pressed) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kShortcuts, pressed ? QStringLiteral("Activated")
                                                                                     : QStringLiteral("Deactivated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << quint64(0) << QVariantMap();
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
};

class PortalHotkeysTest : public test::UITest {
protected:
    void SetUp() override {
        // --nofork keeps the daemon as the direct child that TearDown kills. The address it prints
        // is both what the connections need and the sign that it is listening.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForReadyRead(5000)) << "dbus-daemon did not start";
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        portalBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("portal")));
        ASSERT_TRUE(portalBus->isConnected());
        // Qt can only marshal a custom type over D-Bus once it is registered, so this precedes any
        // message that carries shortcuts.
        PortalShortcut::registerTypes();
        portal = std::make_unique<FakePortal>(*portalBus);
        portalThread.start();
        // Done before the object is registered on the bus, so that messages are handled on the
        // portal's thread from the first one on.
        portal->moveToThread(&portalThread);
        ASSERT_TRUE(portalBus->registerService(kPortal));
        // SubPath also routes calls on paths below kPath here, which the Close calls on session
        // objects need.
        ASSERT_TRUE(portalBus->registerVirtualObject(kPath, portal.get(), QDBusConnection::SubPath));
        clientBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("client")));
    }

    void TearDown() override {
        // Users go before what they use: the registry refers to the back end, and the back end was
        // given the client connection. The portal is deleted only after its thread has finished,
        // and the daemon ends last.
        registry.reset();
        backEnd.reset();
        clientBus.reset();
        portalThread.quit();
        portalThread.wait();
        portal.reset();
        portalBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        daemon.kill();
        daemon.waitForFinished();
    }

    /// The bus answers in real time: events and the main queue run until `done` holds.
    static bool eventually(const std::function<bool()>& done) {
        // Up to 300 rounds with 10 ms of sleep after each failed check, so it gives up after about
        // 3 s at the earliest.
        for (int i = 0; i < 300; ++i) {
            QCoreApplication::processEvents();
            VirtualTime::runPending();
            if (done()) return true;
            QThread::msleep(10);
        }
        return false;
    }

    /// Asks the portal; the answer comes through the event loop, never while connect() runs.
    void connectPortal() {
        // Shared with the callback, so an answer that arrives after the wait has timed out still
        // writes to a live flag.
        auto answered = std::make_shared<bool>(false);
        PortalHotkeys::connect(
            [this, answered](std::unique_ptr<PortalHotkeys> portal) {
                backEnd = std::move(portal);
                *answered = true;
            },
            *clientBus);
        EXPECT_FALSE(*answered) << "connect() waited for the bus";
        ASSERT_TRUE(eventually([&] { return *answered; }));
    }

    void makeRegistry() {
        connectPortal();
        // A failed ASSERT in connectPortal() leaves only that function, so the back end is checked
        // again before it is dereferenced.
        ASSERT_TRUE(backEnd);
        registry = std::make_unique<GlobalHotkeys>(*backEnd);
        registry->onAction = [this](HotkeyAction action, bool pressed) {
            calls.push_back(std::string(toRaw(action)) + (pressed ? " down" : " up"));
        };
    }

    QProcess daemon;
    QThread portalThread;
    std::unique_ptr<QDBusConnection> portalBus;
    std::unique_ptr<QDBusConnection> clientBus;
    std::unique_ptr<FakePortal> portal;
    std::unique_ptr<PortalHotkeys> backEnd;
    std::unique_ptr<GlobalHotkeys> registry;
    std::vector<std::string> calls;
};

TEST_F(PortalHotkeysTest, TheBindingsAreBoundInOneSessionAndWhatThePortalLeftOutFails) {
    // A portal id is the action's name, "#" and its registration number.
    portal->refuse.insert(QStringLiteral("masterMute#2"));
    makeRegistry();
    registry->syncFromDefaults();
    ASSERT_TRUE(eventually([&] { return !registry->failed().empty(); }));
    EXPECT_EQ(registry->failed(), std::set{HotkeyAction::masterMute});
    std::unique_lock guard(portal->lock);
    ASSERT_EQ(portal->binds.size(), 1u);
    // Refers into `binds`, which the portal's next BindShortcuts call may reallocate, so it is
    // read only while the lock is held.
    const QList<PortalShortcut>& bound = portal->binds.front();
    ASSERT_EQ(bound.size(), 7);
    EXPECT_EQ(bound.front().id, QStringLiteral("micMute#1"));
    EXPECT_EQ(bound.front().properties.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("CTRL+ALT+m"));
    EXPECT_EQ(bound.front().properties.value(QStringLiteral("description")).toString(), QStringLiteral("Mikrofone stumm"));

    // Presses and releases of our session reach the registry; another session's do not.
    guard.unlock();
    const QString session = backEnd->session();
    portal->key(session, QStringLiteral("pushToTalk#6"), true);
    // Sent between the two signals of our own session: if it were let through, "micMute down"
    // would appear in `calls` ahead of "pushToTalk up" and the comparison would fail.
    portal->key(kPath + QStringLiteral("/session/other/x"), QStringLiteral("micMute#1"), true);
    portal->key(session, QStringLiteral("pushToTalk#6"), false);
    ASSERT_TRUE(eventually([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"pushToTalk down", "pushToTalk up"}));

    // A new round closes the session and binds in a new one.
    registry->setStep(10, HotkeyAction::masterUp);
    // The condition takes the lock itself, which is why `guard` stays unlocked until the wait is
    // over.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(portal->lock);
        return portal->binds.size() == 2;
    }));
    guard.lock();
    EXPECT_EQ(portal->closed, QStringList{session});
    EXPECT_EQ(portal->sessions.size(), 2);
}

// The callback still has to come, but with a null pointer: connectPortal() fails if no answer
// arrives at all.
TEST_F(PortalHotkeysTest, APortalWithoutGlobalShortcutsIsNotTaken) {
    portal->offersShortcuts = false;
    connectPortal();
    EXPECT_FALSE(backEnd);
}

}  // namespace
}  // namespace fw
