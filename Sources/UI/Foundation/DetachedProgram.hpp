// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QString>
#include <QStringList>

namespace fw {

/// Starts a program on its own (it outlives this one) with the descriptor limit the program found at
/// start, not the raised one (DescriptorLimit). `program` is looked up in PATH unless it is a path.
/// False, with the reason in `error`, when it is not there or does not start. Thread: GUI thread.
bool startDetachedProgram(const QString& program, const QStringList& arguments, QString* error = nullptr);

}  // namespace fw
