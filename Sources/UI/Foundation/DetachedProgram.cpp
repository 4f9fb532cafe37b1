// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Foundation/DetachedProgram.hpp"

#include <QDesktopServices>
#include <QProcess>
#include <string>
#include <vector>

#include "Foundation/DescriptorLimit.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {

bool startDetachedProgram(const QString& program, const QStringList& arguments, QString* error) {
    std::vector<std::string> argv{utf8(program)};
    for (const QString& argument : arguments) argv.push_back(utf8(argument));
    const auto command = DescriptorLimit::commandWithFoundLimit(std::move(argv));
    if (!command) {
        if (error) *error = program + QStringLiteral(" nicht gefunden");
        return false;
    }
    // A detached QProcess runs no child modifier, so the limit is set by the command line itself.
    QProcess process;
    process.setProgram(qs(command->front()));
    QStringList rest;
    for (auto it = command->begin() + 1; it != command->end(); ++it) rest << qs(*it);
    process.setArguments(rest);
    if (process.startDetached()) return true;
    if (error) *error = process.errorString();
    return false;
}

bool openInDesktop(const QUrl& url) {
    // Qt starts xdg-open itself, with the raised descriptor limit, which the browser or file manager
    // it becomes would keep.
    if (startDetachedProgram(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)})) return true;
    return QDesktopServices::openUrl(url);
}

}  // namespace fw
