// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "UI/Shell/Updater.hpp"

namespace fw {

/// The program's updater on Linux, where the program comes as a package file that no package source
/// offers: a check says which version is installed and that a new one is installed from its package
/// file as the first was, and downloads nothing. A check can start while none is showing.
/// Thread: GUI thread.
class PackageUpdater final : public Updater {
public:
    explicit PackageUpdater(QWidget* parent = nullptr);

    bool canCheckForUpdates() const override { return !box_; }
    void checkForUpdates() override;

    /// The message a check shows.
    static QString message();
    /// The box while a check shows it.
    QMessageBox* box() const { return box_; }

private:
    QPointer<QWidget> parent_;
    QPointer<QMessageBox> box_;
};

}  // namespace fw
