// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "App/DeviceStore/BugReport.hpp"
#include "App/Shell/WhatsNew.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/TestEnvironment.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/BugReport/BugReportSheet.hpp"
#include "UI/FirstRun/WhatsNewView.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {
namespace {

// Checks the sheet of release notes and the bug report sheet, along with the rules for the report
// mail. The bug report tests replace what reaches outside the sheet with recording callbacks, and
// fields of the fixture choose the outcome, such as a cancelled file dialog or no mail program. A
// report is delivered through the main queue, so a test calls copy(), saveFile() or sendMail() and
// then settle() before it looks at the result. What happens between those two calls shows which
// note a report carries and whether it survives its sheet.
class WhatsNewViewTest : public test::UITest {};

TEST_F(WhatsNewViewTest, TheNotesAreShownAndTheirVersionRecordedEachTimeTheSheetComesOnScreen) {
    // An earlier run may have left a version behind; with the key removed, the value read below
    // must come from this showing.
    UserDefaults::standard().remove(WhatsNew::shownVersionKey);
    auto notes = ReleaseNotes::parse("# Titel\n## Neu in *dieser* Version\n- Ein `Punkt` mit [Link](https://example.org)\n"
                                     "Ein Absatz,\nüber zwei Zeilen.\n",
                                     "0.1.0");
    WhatsNewView sheet(notes);
    sheet.show();
    test::settle();
    EXPECT_EQ(UserDefaults::standard().stringValue(WhatsNew::shownVersionKey), WhatsNew::newestVersion(WhatsNew::noteURLs()))
        << "the program's own newest notes are recorded";
    test::saveScreenshot(sheet, "whats-new");
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible()) << "Return closes the sheet";

    // Without notes the sheet still opens and has to say so in one of its labels.
    WhatsNewView empty(std::nullopt);
    empty.show();
    test::settle();
    bool saysSo = false;
    for (const QLabel* label : empty.findChildren<QLabel*>())
        saysSo |= label->text() == uiText("Für diese Version liegen keine Hinweise bei.");
    EXPECT_TRUE(saysSo);
}

TEST(BugReportRules, TheMailCarriesTheNoteAsTypedOrTheStandardText) {
    // A note of nothing but white space is replaced by the standard text. Any other note passes
    // unchanged, with its leading and trailing line breaks.
    EXPECT_EQ(BugReport::messageText(" \n\t "), "Fehlerbericht — Details siehe Anhang.");
    EXPECT_EQ(BugReport::messageText("\n\nKnackt.\n\n"), "\n\nKnackt.\n\n");
    EXPECT_EQ(BugReport::subject("1.2 (7)"), "Ferrowave Fehlerbericht — 1.2 (7)");
    // The ampersand must be encoded, since a bare one would end the body and start another field
    // of the address.
    EXPECT_EQ(BugReport::mailtoURL("a b", "x&y", false), "mailto:support@kelvane.design?subject=a%20b&body=x%26y");
    EXPECT_NE(BugReport::mailtoURL("s", "t", true).find("body=Bitte%20die%20Diagnose-Datei"), std::string::npos);
}

class BugReportSheetTest : public test::UITest {
protected:
    BugReportSheet::Services services() {
        BugReportSheet::Services s;
        // As the program's: the report comes back in a later turn of the main queue.
        s.report = [](std::string_view note, std::function<void(std::string)> done) {
            // The text is put together at the call and moved into the task, so it holds the note
            // as it was then, and the string_view is not used after the call returns.
            DispatchQueue::main().async([report = "Bericht\n" + std::string(note), done = std::move(done)] { done(report); });
        };
        s.chooseFile = [this](QWidget&, std::function<void(const std::filesystem::path&)> done) {
            // An empty choice stands for a cancelled dialog: done is then not called at all.
            if (chosen) done(*chosen);
        };
        s.composeMail = [this](const std::string& subject, const std::string& text, const std::filesystem::path& file) {
            mails.push_back({subject, text, file});
            // False tells the sheet that no mail program took the message, although the attempt is
            // recorded either way.
            return mailProgram;
        };
        s.reveal = [this](const std::filesystem::path& file) { revealed.push_back(file); };
        s.openURL = [this](const std::string& url) { opened.push_back(url); };
        s.alert = [this](const std::string& title, const std::string&) { alerts.push_back(title); };
        s.attachmentFolder = [this] { return folder; };
        s.appVersion = "0.1.0 (1)";
        return s;
    }

    struct Mail {
        std::string subject, text;
        std::filesystem::path file;
    };
    const std::filesystem::path folder = test::testHome() / "bug-report";
    std::optional<std::filesystem::path> chosen;
    bool mailProgram = true;
    std::vector<Mail> mails;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::string> opened, alerts;
};

TEST_F(BugReportSheetTest, CopySaveAndMailCarryTheNoteAsTypedAndTellWhatFailed) {
    std::filesystem::create_directories(folder);
    BugReportSheet sheet(services());
    sheet.show();
    test::settle();
    test::saveScreenshot(sheet, "bug-report");
    EXPECT_EQ(sheet.preview().text(), QStringLiteral("Bericht\n"));
    sheet.note().setPlainText(QStringLiteral("Es knackt."));
    EXPECT_EQ(sheet.preview().text(), QStringLiteral("Bericht\n")) << "typing leaves the preview";

    // Two clicks in a row, both before the queue has run; the second must neither disturb the
    // first nor report success early.
    sheet.copy();
    sheet.copy();
    EXPECT_NE(sheet.copyButton().text(), uiText("Kopiert ✓")) << "the report is still being built";
    // Changes the note while the reports are still queued. The clipboard must get the text from
    // the moment of the click, so this sentence must not turn up in it.
    sheet.note().setPlainText(QStringLiteral("Es knackt nicht mehr."));
    test::settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Bericht\nEs knackt.")) << "the note at the click";
    EXPECT_EQ(sheet.copyButton().text(), uiText("Kopiert ✓"));
    sheet.note().setPlainText(QStringLiteral("Es knackt."));

    sheet.saveFile();  // cancelled
    EXPECT_TRUE(alerts.empty());
    chosen = folder / "gesichert.txt";
    sheet.saveFile();
    test::settle();
    std::ifstream saved(*chosen);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "Bericht\nEs knackt.");
    // This path leads through a regular file as if it were a folder, so writing fails whatever
    // rights the user has.
    chosen = folder / "gesichert.txt" / "unter-einer-datei.txt";
    sheet.saveFile();
    test::settle();
    EXPECT_EQ(alerts.size(), 1u) << "a file that cannot be written is told";

    // No mail program: the file is shown and the mail handler gets the address, subject and body.
    mailProgram = false;
    sheet.sendMail();
    test::settle();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].file, folder / "Ferrowave-Diagnose.txt");
    // The mail's text is the note alone; the report itself travels in the attached file.
    EXPECT_EQ(mails[0].text, "Es knackt.");
    EXPECT_EQ(mails[0].subject, "Ferrowave Fehlerbericht — 0.1.0 (1)");
    EXPECT_EQ(revealed, std::vector<std::filesystem::path>{folder / "Ferrowave-Diagnose.txt"});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Bitte%20die%20Diagnose-Datei"), std::string::npos);
    EXPECT_TRUE(sheet.isVisible());

    // A temporary file that cannot be written is neither attached nor asked for.
    std::filesystem::remove_all(folder);
    // A regular file now takes the folder's place, so the attachment cannot be written there.
    std::ofstream(folder) << "a file where the folder was";
    sheet.sendMail();
    test::settle();
    // Still one mail and one revealed file, both from the attempt before: with no attachment the
    // sheet goes straight to the address, whose body then does not ask for the file.
    EXPECT_EQ(mails.size(), 1u);
    EXPECT_EQ(revealed.size(), 1u);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].find("Diagnose-Datei"), std::string::npos);
    // The file has to go first, because the folder cannot be created while it holds the name.
    std::filesystem::remove(folder);

    // With a mail program that takes it, the sheet closes.
    std::filesystem::create_directories(folder);
    mailProgram = true;
    sheet.sendMail();
    test::settle();
    EXPECT_EQ(mails.size(), 2u);
    EXPECT_FALSE(sheet.isVisible());
}

// Escape closes the sheet as it closes every sheet, and the next one starts with the note typed, so a slip
// of the key loses none; "Abbrechen" and a mail handed over drop it. A file chosen for the report gets it
// even when the sheet closes before the report is built.
TEST_F(BugReportSheetTest, EscapeClosesTheSheetKeepingTheNoteAndAChosenFileIsWrittenAfterItCloses) {
    std::filesystem::create_directories(folder);
    BugReportSheet::Services kept = services();
    // Sheets opened from these services share this one string, which is how a note passes from a
    // closed sheet to the next.
    kept.keptNote = std::make_shared<std::string>();
    const auto open = [&] {
        auto sheet = std::make_unique<BugReportSheet>(kept);
        sheet->show();
        test::settle();
        return sheet;
    };
    auto sheet = open();
    sheet->note().setFocus();
    sheet->note().setPlainText(QStringLiteral("Es knackt."));
    QTest::keyClick(&sheet->note(), Qt::Key_Escape);
    test::settle();
    EXPECT_FALSE(sheet->isVisible()) << "Escape closed it";
    // The new sheet is built before the assignment destroys the old one, so the note has to be
    // stored when a sheet closes, not when it is destroyed.
    sheet = open();
    EXPECT_EQ(sheet->note().toPlainText(), QStringLiteral("Es knackt.")) << "the next sheet starts with the note";
    sheet->close();
    sheet = open();
    EXPECT_EQ(sheet->note().toPlainText(), QStringLiteral("Es knackt.")) << "the window's close button keeps it too";
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == uiText("Abbrechen")) button->click();
    EXPECT_FALSE(sheet->isVisible());
    sheet = open();
    EXPECT_EQ(sheet->note().toPlainText(), QString()) << "\"Abbrechen\" drops it";

    sheet->note().setPlainText(QStringLiteral("Es knackt."));
    // mailProgram is true by default, so the mail is taken, the sheet closes and the note is
    // dropped.
    sheet->sendMail();
    test::settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(open()->note().toPlainText(), QString()) << "sent, it is dropped";

    sheet = open();
    sheet->note().setPlainText(QStringLiteral("Es knackt."));
    chosen = folder / "gesichert.txt";
    sheet->saveFile();
    // Destroys the sheet while its report is still queued. The write must therefore depend on
    // nothing that belongs to the sheet; settle() then delivers the report and the file gets it.
    sheet.reset();
    test::settle();
    EXPECT_EQ(FileIO::readText(*chosen), "Bericht\nEs knackt.");
}

}  // namespace
}  // namespace fw
