// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QDialog>
#include <optional>

#include "FerrowaveCore/ReleaseNotes/ReleaseNotes.hpp"

class QPushButton;

namespace fw {

/// The sheet "Was ist neu": the newest version's release notes (headings, bullets, paragraphs, with
/// inline emphasis, code and links), "Alle Versionen ansehen" and "Fertig" (Return). Each time it comes
/// on screen it records the newest version as shown.
/// Thread: main queue.
class WhatsNewView final : public QDialog {
public:
    /// The page that lists every version.
    static constexpr const char* allVersionsURL = "https://ferrowave.kelvane.design/versionen/";

    explicit WhatsNewView(std::optional<ReleaseNotes> notes, QWidget* parent = nullptr);

    QPushButton& doneButton() const { return *done_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<ReleaseNotes> notes_;
    QPushButton* done_;
};

}  // namespace fw
