// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Hotkeys/HotkeyBackend.hpp"

namespace fw {

/// Global hot keys through the desktop portal's GlobalShortcuts interface over D-Bus: the combinations
/// of a round are bound together in one session (the desktop may ask the user, and may give a shortcut
/// another trigger); a shortcut the desktop did not bind is reported refused once it has answered. A
/// new round closes the session and binds anew. The portal tells presses and releases but not whether
/// a key is down now, so the held-key watchdog never ends a hold here; the release does.
/// Thread: GUI thread (Qt's D-Bus delivers there).
class PortalHotkeys final : public QObject, public HotkeyBackend {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.GlobalShortcuts";

    using Connected = std::function<void(std::unique_ptr<PortalHotkeys>)>;
    /// Asks whether the portal on `bus` offers global shortcuts (with a short time-out) and returns at
    /// once; `connected` runs later on the GUI thread with the portal, or nothing when it offers none.
    static void connect(Connected connected, QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalHotkeys() override;

    std::string name() const override { return "Desktop-Portal"; }
    bool installHandler(Events events) override;
    std::optional<Reference> registerHotkey(const Registration& registration) override;
    void unregisterHotkey(Reference reference) override;
    void commit() override;
    bool isKeyDown(std::uint32_t) override { return true; }

    /// The session the shortcuts are bound in, once the portal made one.
    const QString& session() const noexcept { return session_; }

private:
    struct Shortcut {
        std::uint32_t number;
        QString id;
        QString description;
        QString trigger;
        friend bool operator==(const Shortcut&, const Shortcut&) = default;
    };

    explicit PortalHotkeys(QDBusConnection bus);
    /// Brings the portal's session to the wanted shortcuts, one request at a time.
    void sync();
    void createSession();
    void bind();
    void closeSession();
    /// Calls `method` and hands its Response's results to `then`; the answer is awaited without waiting.
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                 std::function<void(uint response, const QVariantMap& results)> then);
    Q_SLOT void onActivated(const QDBusMessage& message);
    Q_SLOT void onDeactivated(const QDBusMessage& message);
    void report(const QDBusMessage& message, bool pressed);

    QDBusConnection bus_;
    std::shared_ptr<Events> events_;
    std::map<Reference, Shortcut> wanted_;
    Reference nextReference_ = 1;
    QString session_;
    /// What the session holds; bound once per session.
    std::vector<Shortcut> bound_;
    bool sessionBound_ = false;
    bool busy_ = false;
    int tokens_ = 0;
};

}  // namespace fw
