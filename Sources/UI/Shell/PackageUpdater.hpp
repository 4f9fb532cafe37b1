// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "UI/Shell/Updater.hpp"

namespace fw {

/// The program's updater on Linux, where the program is updated with its package by the system's
/// package management: a check says which version is installed and how to update, and downloads
/// nothing. A check can start while none is showing.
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
