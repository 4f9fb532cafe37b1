// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QString>
#include <string_view>

class QFileDialog;
class QWidget;

namespace fw::FileDialogs {

/// User-defaults key of the folder the last file was chosen in, by any of the program's file dialogs.
inline constexpr std::string_view lastFolderKey = "fileDialogLastFolder";

/// The folder a file dialog opens in: the one last chosen while it still exists, else the user's home.
/// Never the process's working folder, which for a program started from a terminal can be a source tree.
QString startFolder();

/// A file dialog over `parent` that opens in startFolder(), suggests `fileName` (when given), deletes
/// itself when closed, and remembers the folder of the file the user chooses. Not yet open.
QFileDialog* make(QWidget* parent, const QString& title, const QString& fileName = {});

}  // namespace fw::FileDialogs
