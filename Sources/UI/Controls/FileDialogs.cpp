// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/FileDialogs.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw::FileDialogs {

// Opens file dialogs where the user last chose a file, with the folder kept in the user defaults
// under lastFolderKey. The stored text counts only if it is an absolute path to an existing
// folder; otherwise the home folder is used.
QString startFolder() {
    if (const auto stored = UserDefaults::standard().stringValue(lastFolderKey)) {
        const QFileInfo folder(qs(*stored));
        if (folder.isAbsolute() && folder.isDir()) return folder.absoluteFilePath();
    }
    return QDir::homePath();
}

QFileDialog* make(QWidget* parent, const QString& title, const QString& fileName) {
    auto* dialog = new QFileDialog(parent, title, startFolder());
    // The dialog frees itself on closing, so callers must not use the pointer after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!fileName.isEmpty()) dialog->selectFile(fileName);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [](const QString& path) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!folder.isEmpty()) UserDefaults::standard().set(lastFolderKey, utf8(folder));
    });
    return dialog;
}

}  // namespace fw::FileDialogs
