// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/BugReport/BugReportSheet.hpp"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "App/DeviceStore/BugReport.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "App/DeviceStore/DiagnosticsReport.hpp"
#include "App/DeviceStore/ModalAlerts.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Controls/FileDialogs.hpp"
#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/Foundation/DetachedProgram.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Builds the sheet that collects a note and sends it out with a diagnostics report, and supplies
// the desktop services it does this with. Copying and mailing go through `withReport`, which reads
// the note and calls back only while the sheet exists; saving asks for a file first and then no
// longer depends on the sheet. The services are plain functions, and those the sheet calls
// directly are tested before use, so an empty one drops its step. How the sheet closes decides the
// note's fate: `reject` keeps it, while cancelling and a mail handed over clear it.
QLabel* secondary(const QString& text, double size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(FerrowaveBrand::systemFont(size));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Color::fwMuted().name()));
    return label;
}

/// The placeholder lies over the editor and lets clicks through to it.
class NoteEditor final : public QPlainTextEdit {
public:
    explicit NoteEditor(QWidget* parent) : QPlainTextEdit(parent) {
        setFont(FerrowaveBrand::sans(12));
        setFixedHeight(90);
        setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(255,255,255,38); border-radius: 6px; }"));
        placeholder_ = new QLabel(uiText("Was ist passiert? Was hätte passieren sollen?"), viewport());
        placeholder_->setFont(FerrowaveBrand::sans(12));
        placeholder_->setStyleSheet(QStringLiteral("color: %1;").arg(Color::fwMuted().name()));
        placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeholder_->move(5, 8);
        placeholder_->adjustSize();
        // The signal also comes when the text is set by code, so a kept note put in by the sheet
        // hides the placeholder just as typing does.
        connect(this, &QPlainTextEdit::textChanged, this, [this] { placeholder_->setVisible(toPlainText().isEmpty()); });
    }

private:
    QLabel* placeholder_;
};

}  // namespace

// The services hold `devices` and `alerts` by reference, so both must outlive every sheet that
// uses them. `keptNote` stays null here: a caller that wants the note to survive the sheet sets it
// to a string that its sheets share.
BugReportSheet::Services BugReportSheet::standardServices(const DevicesStore& devices, ModalAlerts& alerts) {
    Services services;
    services.report = [&devices](std::string_view note, std::function<void(std::string)> done) {
        DiagnosticsReport::collectLater(devices, note, std::move(done));
    };
    services.chooseFile = [](QWidget& parent, std::function<void(const std::filesystem::path&)> chosen) {
        // Opened, not run: the main queue goes on while the dialog is up.
        auto* dialog = FileDialogs::make(&parent, uiText("Als Datei sichern …"), qs(BugReport::fileName));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(uiText("Text (*.txt)"));
        // A cancelled dialog emits no `fileSelected`, which is how `chosen` comes not to be called
        // at all.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [chosen = std::move(chosen)](const QString& path) { chosen(std::filesystem::path(utf8(path))); });
        dialog->open();
    };
    services.composeMail = [](const std::string& subject, const std::string& text, const std::filesystem::path& file) {
        // xdg-email hands the mail with its attachment to the user's mail program.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        // False sends the caller on to its other way, the mailto link.
        if (program.isEmpty()) return false;
        return startDetachedProgram(program, {QStringLiteral("--subject"), qs(subject),
                                              QStringLiteral("--body"), qs(text), QStringLiteral("--attach"),
                                              qs(file.string()), qs(std::string(BugReport::supportAddress))});
    };
    services.reveal = [](const std::filesystem::path& file) {
        // Opens the folder that holds the file, not the file itself, which would start a text
        // editor or the like.
        openInDesktop(QUrl::fromLocalFile(qs(file.parent_path().string())));
    };
    services.openURL = [](const std::string& url) { openInDesktop(QUrl(qs(url))); };
    services.alert = [&alerts](const std::string& title, const std::string& message) {
        alerts.show(ModalAlert{title, message, {}, ModalAlert::Style::warning}, {});
    };
    // The function itself is handed over, not its result, so the folder is not looked up or made
    // until a mail needs it.
    services.attachmentFolder = BugReport::privateFolder;
    services.appVersion = DiagnosticsReport::appVersion();
    return services;
}

BugReportSheet::BugReportSheet(Services services, QWidget* parent) : QDialog(parent), services_(std::move(services)) {
    setWindowTitle(uiText("Fehlerbericht senden"));
    setWindowModality(Qt::WindowModal);
    // With the width fixed, the `adjustSize` on unfolding the preview changes the height alone.
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* title = new QLabel(uiText("Fehlerbericht senden"), this);
    title->setFont(FerrowaveBrand::sans(15, QFont::Bold));
    column->addWidget(title);
    column->addWidget(secondary(
        uiText("Beschreibe kurz, was passiert ist. Das Diagnose-Protokoll unten wird automatisch angehängt."), 11.5, this));
    note_ = new NoteEditor(this);
    // Set after the editor has connected its placeholder, which therefore vanishes for a note that
    // is not empty.
    if (services_.keptNote) note_->setPlainText(qs(*services_.keptNote));
    column->addWidget(note_);

    auto* disclosure = new QToolButton(this);
    disclosure->setText(uiText("Was wird mitgeschickt?"));
    disclosure->setFont(FerrowaveBrand::systemFont(11.5));
    disclosure->setCheckable(true);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setAutoRaise(true);
    column->addWidget(disclosure);
    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(160);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SlimScrollBar::apply(*scroll->verticalScrollBar(), QMargins(2, 4, 2, 4));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: rgba(0,0,0,64); border: none; border-radius: 6px; }"));
    // The preview shows the report without the note; every action builds it anew with the note.
    preview_ = new QLabel;
    preview_->setFont(FerrowaveBrand::mono(9.5));
    preview_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Color::fwMuted().name()));
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    preview_->setContentsMargins(6, 6, 6, 6);
    // The scroll area takes ownership of the preview, which was made without a parent for that
    // reason.
    scroll->setWidget(preview_);
    scroll->setVisible(false);
    column->addWidget(scroll);
    // The arrow and the preview follow the button's checked state, which starts unchecked,
    // matching the right arrow and the hidden area set above.
    connect(disclosure, &QToolButton::toggled, this, [this, disclosure, scroll](bool open) {
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        scroll->setVisible(open);
        adjustSize();
    });
    column->addWidget(secondary(uiText("Enthält System, Patch-Konfiguration und die letzten Logs. Geräte-Kennungen darin "
                                       "können Seriennummern oder Bluetooth-Adressen tragen; Passwörter enthält er "
                                       "keine."),
                                10, this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* cancel = new QPushButton(uiText("Abbrechen"), this);
    // Push buttons in a dialog are auto-default, so one that has the focus would take Enter from
    // the mail button. The three others therefore switch it off.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The base class is called by name: this class's own `reject` would store the typed text
        // again right after it was cleared.
        keepNote({});
        QDialog::reject();
    });
    buttons->addWidget(cancel);
    buttons->addStretch();
    copy_ = new QPushButton(uiText("Kopieren"), this);
    copy_->setAutoDefault(false);
    connect(copy_, &QPushButton::clicked, this, [this] { copy(); });
    buttons->addWidget(copy_);
    auto* save = new QPushButton(uiText("Als Datei sichern …"), this);
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, [this] { saveFile(); });
    buttons->addWidget(save);
    auto* mail = new QPushButton(uiText("Mail mit Anhang"), this);
    mail->setDefault(true);
    connect(mail, &QPushButton::clicked, this, [this] { sendMail(); });
    buttons->addWidget(mail);
    column->addLayout(buttons);
    // The preview's note is empty: the note typed later goes into what the actions build.
    if (services_.report)
        services_.report("", [alive = QPointer<BugReportSheet>(this)](std::string report) {
            // The report may arrive after the sheet is gone; its text is then dropped.
            if (alive) alive->preview_->setText(qs(report));
        });
}

void BugReportSheet::withReport(std::function<void(const std::string&)> use) {
    // Without a report service `use` runs at once, inside this call, with an empty report.
    if (!services_.report) return use({});
    services_.report(note_->toPlainText().toStdString(),
                     [alive = QPointer<BugReportSheet>(this), use = std::move(use)](std::string report) {
                         // Thanks to this test the functions passed as `use` may capture a bare
                         // `this`. It covers only their own run: whatever they start that answers
                         // later needs a guard of its own.
                         if (alive) use(report);
                     });
}

void BugReportSheet::copy() {
    withReport([this](const std::string& report) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(qs(report));
        // Changed here and not at the click, so the label confirms only once the text has been put
        // on the clipboard.
        copy_->setText(uiText("Kopiert ✓"));
    });
}

void BugReportSheet::saveFile() {
    if (!services_.chooseFile) return;
    services_.chooseFile(*this, [this, alive = QPointer<BugReportSheet>(this)](const std::filesystem::path& target) {
        // The sheet may be gone by the time a file is chosen. The note can then no longer be read,
        // and nothing is saved.
        if (!alive) return;
        // Once a file is chosen the report goes there, even when the sheet closes before it is built;
        // a failure is told then too.
        auto save = [alert = services_.alert, target](std::string report) {
            // `alert` and `target` are copies and `this` is not captured, which lets the write and
            // its failure message outlive the sheet.
            BugReport::write(target, std::move(report), [alert](std::optional<std::string> failure) {
                if (failure && alert) alert(localized("Der Bericht ließ sich nicht sichern."), *failure);
            });
        };
        // Without a report service the chosen file is still written, with an empty text.
        if (!services_.report) return save({});
        services_.report(note_->toPlainText().toStdString(), std::move(save));
    });
}

void BugReportSheet::sendMail() {
    // The note as typed at the click goes into the message as into the report.
    withReport([this, note = note_->toPlainText().toStdString()](const std::string& report) {
        BugReport::writeAttachment(services_.attachmentFolder, report, [this, alive = QPointer<BugReportSheet>(this),
                                                                         note](std::optional<std::filesystem::path> file) {
            // The attachment is written asynchronously, so the sheet can disappear between the
            // finished report and this answer; `withReport` has tested only the step before.
            if (!alive) return;
            const std::string text = BugReport::messageText(note);
            const std::string subject = BugReport::subject(services_.appVersion);
            // Only a file that was written goes with the mail.
            if (file && services_.composeMail && services_.composeMail(subject, text, *file)) {
                // The note has been handed over, so the next sheet starts empty. `accept` does not
                // pass through `reject`, which would keep it.
                keepNote({});
                accept();
                return;
            }
            // A mailto link is opened when the file was not written or no mail program took it,
            // and the sheet stays open. If only xdg-email is missing, the file's folder is opened
            // as well and the link is built with true; if the write failed, no folder opens and
            // the link is built with false.
            if (file && services_.reveal) services_.reveal(*file);
            if (services_.openURL) services_.openURL(BugReport::mailtoURL(subject, text, file.has_value()));
        });
    });
}

void BugReportSheet::reject() {
    // Stored before the base class closes the dialog, while the editor is certain to exist.
    keepNote(note_->toPlainText().toStdString());
    QDialog::reject();
}

void BugReportSheet::keepNote(std::string note) {
    // Writes into the shared string, not into this sheet's copy of the services, so another sheet
    // given the same pointer sees it.
    if (services_.keptNote) *services_.keptNote = std::move(note);
}

}  // namespace fw
