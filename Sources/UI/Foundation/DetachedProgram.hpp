// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace fw {

/// Starts a program on its own (it outlives this one) with the descriptor limit the program found at
/// start, not the raised one (DescriptorLimit). `program` is looked up in PATH unless it is a path.
/// False, with the reason in `error`, when it is not there or does not start. Thread: GUI thread.
bool startDetachedProgram(const QString& program, const QStringList& arguments, QString* error = nullptr);

/// Opens `url` (a web page, a file, a folder) in the desktop's program for it, through xdg-open started
/// as above; Qt's own opener is left only for a desktop without xdg-open. Thread: GUI thread.
bool openInDesktop(const QUrl& url);

}  // namespace fw
