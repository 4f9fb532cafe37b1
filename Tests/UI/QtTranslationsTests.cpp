// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>

#include "UI/Shell/QtTranslations.hpp"
#include "UI/Support/UITest.hpp"

namespace fw {
namespace {

class QtTranslationsTest : public test::UITest {
protected:
    void TearDown() override {
        QtTranslations::install("en");
        test::UITest::TearDown();
    }
};

// The file dialogs of export and import are Qt's own: in a German program their labels are German too.
TEST_F(QtTranslationsTest, QtsOwnDialogsSpeakTheProgramsLanguage) {
    ASSERT_TRUE(QtTranslations::install("de"));
    QFileDialog dialog(nullptr, QStringLiteral("Konfiguration importieren …"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog.labelText(QFileDialog::Reject), QStringLiteral("Abbrechen"));
    EXPECT_EQ(dialog.labelText(QFileDialog::FileName), QStringLiteral("Datei&name:"));

    // English is Qt's own language: the catalogue goes.
    EXPECT_FALSE(QtTranslations::install("en"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
}

}  // namespace
}  // namespace fw
