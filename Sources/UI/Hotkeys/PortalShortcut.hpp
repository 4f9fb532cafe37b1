// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace fw {

/// One shortcut as the desktop portal's GlobalShortcuts interface passes it: its id and its properties
/// ("description", "preferred_trigger", "trigger_description"); D-Bus type (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;

    /// Makes the type and its list known to Qt's D-Bus, once.
    static void registerTypes();
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

}  // namespace fw

Q_DECLARE_METATYPE(fw::PortalShortcut)
