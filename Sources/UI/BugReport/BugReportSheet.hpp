// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace fw {

class DevicesStore;
class ModalAlerts;

/// "Fehlerbericht senden": the user describes the problem, may look at the diagnostics report that goes
/// with it, and copies it, saves it as a file or hands both to a mail program. What leaves the sheet is
/// always built anew with the note as typed at that moment. Escape or the window's close button close it
/// as every sheet closes, keeping the note for the next sheet of the run, so a slip of the key loses
/// none; "Abbrechen" drops it.
/// Thread: main queue.
class BugReportSheet final : public QDialog {
public:
    struct Services {
        /// Builds the diagnostics report with the user's note on top and hands it to `done`, on the main
        /// queue and without making it wait for the disk.
        std::function<void(std::string_view note, std::function<void(std::string)> done)> report;
        /// Asks where to save without waiting for the answer; `chosen` is called with the file, not at all
        /// when the user cancels.
        std::function<void(QWidget& parent, std::function<void(const std::filesystem::path&)> chosen)> chooseFile;
        /// Hands the mail to the desktop's mail program with the file attached; false when there is none.
        std::function<bool(const std::string& subject, const std::string& text, const std::filesystem::path& file)>
            composeMail;
        /// Shows the file in the file manager.
        std::function<void(const std::filesystem::path& file)> reveal;
        std::function<void(const std::string& url)> openURL;
        std::function<void(const std::string& title, const std::string& message)> alert;
        /// The user's own folder that the mail's file goes to; asked on the save queue, where it may be
        /// made. Throws FileError.
        std::function<std::filesystem::path()> attachmentFolder;
        std::string appVersion;
        /// The note of a sheet closed without "Abbrechen" or a mail, which the next sheet starts with;
        /// none keeps nothing.
        std::shared_ptr<std::string> keptNote;
    };
    /// The desktop's own: the save dialog, xdg-email, the file manager, the default mail handler.
    static Services standardServices(const DevicesStore& devices, ModalAlerts& alerts);

    explicit BugReportSheet(Services services, QWidget* parent = nullptr);

    QPlainTextEdit& note() const { return *note_; }
    QLabel& preview() const { return *preview_; }
    QPushButton& copyButton() const { return *copy_; }

    void copy();
    void saveFile();
    void sendMail();

    /// Escape, the window's close button: closed, the note kept.
    void reject() override;

private:
    /// Builds the report with the note as typed now and calls `use` with it while the sheet is open.
    void withReport(std::function<void(const std::string&)> use);
    /// What the next sheet starts with.
    void keepNote(std::string note);

    Services services_;
    QPlainTextEdit* note_;
    QLabel* preview_;
    QPushButton* copy_;
};

}  // namespace fw
