// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Hotkeys/PortalHotkeys.hpp"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <unistd.h>

#include "Foundation/DispatchQueue.hpp"
#include "Hotkeys/HotkeyKeyMap.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Hotkeys/PortalShortcut.hpp"

namespace fw {
namespace {

// Offers global hot keys through the desktop portal on D-Bus. connect() asks the portal for the
// interface's version, waiting at most this many milliseconds, and hands over a back end or null.
// Registering and unregistering only edit wanted_; commit() calls sync(), which compares that with
// bound_ and creates a session, binds, or closes an outdated session first. One request runs at a
// time, guarded by busy_, and sync() runs again after a session is created or a bind is answered,
// so changes made meanwhile are caught up. Key signals go to the handler through the main queue.
constexpr int kAskTimeoutMs = 1000;
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Waits for one Response of a portal request and hands it on; goes with it.
class ResponseWaiter final : public QObject {
    Q_OBJECT

public:
    ResponseWaiter(std::function<void(uint, const QVariantMap&)> then, QObject* parent)
        : QObject(parent), then_(std::move(then)) {}

    Q_SLOT void response(uint code, const QVariantMap& results) {
        // The answer can come on the expected path, on the path the portal returned, or from
        // request()'s error branch; only the first counts.
        if (done_) return;
        done_ = true;
        auto then = std::move(then_);
        // Deletion waits for the event loop, so this object is still there while the callback
        // starts the next request.
        deleteLater();
        then(code, results);
    }

private:
    std::function<void(uint, const QVariantMap&)> then_;
    bool done_ = false;
};

// A shortcut's id as the portal knows it, and back to the number we report.
QString shortcutID(const QString& id, std::uint32_t number) { return id + QStringLiteral("#") + QString::number(number); }
// Takes what follows the last '#', so an id may itself contain one: "a#b#7" gives 7. Anything but
// an unsigned number there gives nothing.
std::optional<std::uint32_t> numberOf(const QString& shortcut) {
    bool ok = false;
    const uint number = shortcut.section(QLatin1Char('#'), -1).toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(number) : std::nullopt;
}

}  // namespace

void PortalShortcut::registerTypes() {
    // The static's initializer runs once however many back ends are made. Without the registration
    // Qt could not marshal the shortcut list that bind() sends.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)registered;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    // Id first, then properties: operator>> reads the fields in the same order, so the two must
    // change together.
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void PortalHotkeys::connect(Connected connected, QDBusConnection bus) {
    if (!bus.isConnected()) {
        // Here the callback runs before connect() returns; otherwise it runs later, from the event
        // loop.
        connected(nullptr);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << QString::fromLatin1(interface) << QStringLiteral("version");
    // Answered on the GUI thread's event loop: the program starts meanwhile instead of waiting for the bus.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kAskTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, connected = std::move(connected)](QDBusPendingCallWatcher* answer) {
                         answer->deleteLater();
                         // The version number itself is not looked at: any answer without an error
                         // shows that the portal has the interface.
                         if (answer->isError())
                             connected(nullptr);
                         else
                             connected(std::unique_ptr<PortalHotkeys>(new PortalHotkeys(bus)));
                     });
}

PortalHotkeys::PortalHotkeys(QDBusConnection bus) : bus_(std::move(bus)) {
    PortalShortcut::registerTypes();
    // The subscriptions do not depend on a session, so they outlast each change of session;
    // report() sorts out signals that belong to another one.
    bus_.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
                 QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    bus_.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
                 QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
}

PortalHotkeys::~PortalHotkeys() { closeSession(); }

bool PortalHotkeys::installHandler(Events events) {
    // A fresh shared object for each handler: key events still queued for the previous one hold
    // only a weak pointer and are dropped.
    events_ = std::make_shared<Events>(std::move(events));
    return true;
}

std::optional<HotkeyBackend::Reference> PortalHotkeys::registerHotkey(const Registration& registration) {
    const auto trigger = HotkeyKeyMap::portalTrigger(registration.keyCode, registration.modifiers);
    // A combination the portal's notation cannot express is refused at once; a refusal by the
    // portal comes only after commit(), through `refused`.
    if (!trigger) return std::nullopt;
    const Reference reference = nextReference_++;
    wanted_[reference] = {registration.number, shortcutID(qs(registration.id), registration.number),
                          qs(registration.description), qs(*trigger)};
    return reference;
}

void PortalHotkeys::unregisterHotkey(Reference reference) { wanted_.erase(reference); }

void PortalHotkeys::commit() { sync(); }

void PortalHotkeys::sync() {
    if (busy_) return;  // the request in flight syncs again when answered
    std::vector<Shortcut> wanted;
    for (const auto& [reference, shortcut] : wanted_) wanted.push_back(shortcut);
    // This also ends the round after bind()'s answer: with nothing changed meanwhile, the sets are
    // equal and no further request goes out.
    if (sessionBound_ && wanted == bound_) return;
    // A session binds its shortcuts once: another set takes a new session.
    if (sessionBound_) closeSession();
    if (wanted.empty()) return;
    if (session_.isEmpty())
        createSession();
    else
        bind();
}

void PortalHotkeys::createSession() {
    // Session and request tokens share one counter: if it stands at 4, this session gets
    // "ferrowave5" and the request's own token ends in "_6".
    QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("ferrowave%1").arg(++tokens_)}};
    request(QStringLiteral("CreateSession"), {}, options, [this](uint code, const QVariantMap& results) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // The handle is accepted both as an object path and as a plain string.
        session_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        if (code != 0 || session_.isEmpty()) {
            // No session: every combination of this round is refused.
            session_.clear();
            for (const auto& [reference, shortcut] : wanted_)
                if (events_ && events_->refused) events_->refused(shortcut.number);
            return;
        }
        // Goes through sync() rather than straight to bind(), as wanted_ may have become empty
        // while the session was being created.
        sync();
    });
}

void PortalHotkeys::bind() {
    // A snapshot for the answer: wanted_ may change while the request is out, and refusals must
    // concern only what was asked.
    std::vector<Shortcut> asked;
    QList<PortalShortcut> shortcuts;
    for (const auto& [reference, shortcut] : wanted_) {
        asked.push_back(shortcut);
        shortcuts.push_back({shortcut.id,
                             {{QStringLiteral("description"), shortcut.description},
                              {QStringLiteral("preferred_trigger"), shortcut.trigger}}});
    }
    sessionBound_ = true;
    // Holds what was asked, not what was granted. Otherwise one refused shortcut would make sync()
    // see a difference after each answer and open new sessions without end.
    bound_ = asked;
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {},
            [this, asked](uint code, const QVariantMap& results) {
                // Stays empty if the request failed, so each shortcut asked for is refused. If
                // "a#1" and "b#2" were asked and only "a#1" comes back, 2 is reported.
                QSet<QString> given;
                if (code == 0) {
                    const auto boundShortcuts =
                        qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
                    for (const PortalShortcut& shortcut : boundShortcuts) given.insert(shortcut.id);
                }
                for (const Shortcut& shortcut : asked)
                    if (!given.contains(shortcut.id) && events_ && events_->refused) events_->refused(shortcut.number);
                sync();
            });
}

void PortalHotkeys::closeSession() {
    // Close is sent without waiting for a reply. With session_ cleared, report() drops signals
    // that still arrive for the old session.
    if (!session_.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(service), session_,
                                                      QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close")));
    session_.clear();
    bound_.clear();
    sessionBound_ = false;
}

void PortalHotkeys::request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                            std::function<void(uint, const QVariantMap&)> then) {
    // The answer comes as a signal on a path made from our name and a token; listen there first.
    const QString token = QStringLiteral("ferrowave_%1_%2").arg(::getpid()).arg(++tokens_);
    options.insert(QStringLiteral("handle_token"), token);
    // The portal builds the path from the unique bus name without its colon and with dots as
    // underscores: ":1.42" becomes "1_42".
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    busy_ = true;
    // The waiter is a child of this object and goes with it, so the callback's `this` cannot
    // dangle when an answer comes late.
    auto* waiter = new ResponseWaiter(
        [this, then = std::move(then)](uint code, const QVariantMap& results) {
            // Cleared before the callback, whose sync() would otherwise return at once and leave
            // the next step undone.
            busy_ = false;
            then(code, results);
        },
        this);
    bus_.connect(QString::fromLatin1(service), expected, kRequestInterface, QStringLiteral("Response"), waiter,
                 SLOT(response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), method);
    for (const QVariant& argument : arguments) call << argument;
    call << options;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), waiter);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, waiter, [this, waiter, expected](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            // A failed call brings no Response signal, so the waiter is answered here; any code
            // but 0 counts as failure. Without this busy_ would stay set and block each later
            // sync().
            waiter->response(2, {});
            return;
        }
        // An older portal may answer on a path of its own making.
        if (reply.value().path() != expected)
            bus_.connect(QString::fromLatin1(service), reply.value().path(), kRequestInterface, QStringLiteral("Response"),
                         waiter, SLOT(response(uint, QVariantMap)));
    });
}

void PortalHotkeys::onActivated(const QDBusMessage& message) { report(message, true); }
void PortalHotkeys::onDeactivated(const QDBusMessage& message) { report(message, false); }

void PortalHotkeys::report(const QDBusMessage& message, bool pressed) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || session_.isEmpty()) return;
    // The first argument names the session, the second the shortcut.
    if (arguments.at(0).value<QDBusObjectPath>().path() != session_) return;
    const auto number = numberOf(arguments.at(1).toString());
    if (!number) return;
    // Runs the handler from the main queue instead of inside the D-Bus slot; number and state are
    // copied, so `message` need not outlive this call.
    DispatchQueue::main().async([weak = std::weak_ptr(events_), number = *number, pressed] {
        if (const auto events = weak.lock(); events && events->key) events->key(number, pressed);
    });
}

}  // namespace fw

#include "PortalHotkeys.moc"
