// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include "UI/Hotkeys/HotkeyRecorderButton.hpp"
#include "UI/Hotkeys/RecorderKeys.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using Outcome = HotkeyRecorderModel::Outcome;
// Checks hotkey recording in three layers: HotkeyRecorderModel as a state machine without widgets,
// RecorderKeys turning Qt keys into stored codes, and HotkeyRecorderButton in a shown window with
// a competing menu shortcut. A click starts recording, and the next key press is then recorded,
// refused, ignored or taken as a cancel. In the stored modifiers, cmdKey stands for Ctrl and
// optionKey for Alt, as the expected labels show.
constexpr std::uint32_t kCmd = HotkeyBinding::cmdKey;
constexpr std::uint32_t kShift = HotkeyBinding::shiftKey;
constexpr std::uint32_t kOption = HotkeyBinding::optionKey;

// Each row feeds one key press to a recording model. Only a cancel or a recorded combination ends
// recording; after a refused or ignored key the user can try again.
TEST(HotkeyRecorderModel, KeysWhileRecordingCancelAreRefusedOrRecord) {
    struct Case {
        const char* what;
        HotkeyRecorderModel::KeyPress key;
        Outcome outcome;
        std::optional<std::uint32_t> modifiers;
        bool stillRecording;
    };
    // Key code 0 is a real letter key, so a key without a stored code is nullopt rather than 0.
    // For example, {0, kShift} is recorded, {0, 0} is refused for want of a modifier, and
    // {nullopt, kCmd} is ignored.
    const Case cases[] = {
        {"Escape", {53, 0, true}, Outcome::cancelled, std::nullopt, false},
        {"Escape with modifiers", {53, kCmd | kOption, true}, Outcome::cancelled, std::nullopt, false},
        {"a plain letter", {0, 0}, Outcome::refused, std::nullopt, true},
        {"F5 alone", {0x60, 0}, Outcome::refused, std::nullopt, true},
        {"an arrow alone", {126, 0}, Outcome::refused, std::nullopt, true},
        {"Caps Lock's bit is no modifier", {0, 0x0400}, Outcome::refused, std::nullopt, true},
        {"Ctrl held down alone", {std::nullopt, kCmd, false, true}, Outcome::ignored, std::nullopt, true},
        {"Shift+letter", {0, kShift}, Outcome::recorded, kShift, false},
        {"Ctrl+Alt+M", {46, kCmd | kOption}, Outcome::recorded, kCmd | kOption, false},
        {"a key the program cannot store", {std::nullopt, kCmd}, Outcome::ignored, std::nullopt, true},
    };
    for (const Case& c : cases) {
        // Every row needs a fresh model, since a cancelled or recorded key leaves the previous one
        // idle.
        HotkeyRecorderModel model;
        model.click();
        const auto result = model.keyDown(c.key);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(model.isRecording(), c.stillRecording) << c.what;
        // A result without a binding is compared as nullopt, so rows that record nothing also
        // prove that no binding came back.
        EXPECT_EQ(result.binding ? std::optional(result.binding->modifiers) : std::nullopt, c.modifiers) << c.what;
        if (result.binding) {
            EXPECT_EQ(result.binding->target, HotkeyTarget::activeDevice()) << "a placeholder";
            EXPECT_EQ(result.binding->stepPercent, 5);
        }
    }
    // Never clicked, so it is not recording and must leave even a valid combination to others.
    HotkeyRecorderModel idle;
    EXPECT_EQ(idle.keyDown({46, kCmd}).outcome, Outcome::passedOn);
}

// The click in the middle divides the test: the checks above it see the idle state, those below it
// the recording state, in which the label no longer shows the binding passed in.
TEST(HotkeyRecorderModel, LabelsAndColoursFollowTheState) {
    HotkeyRecorderModel model;
    const HotkeyBinding binding{.keyCode = 46, .modifiers = kCmd | kOption};
    EXPECT_EQ(model.label(binding), "Strg+Alt+M");
    EXPECT_EQ(model.label(std::nullopt), "Nicht belegt");
    EXPECT_EQ(model.colors(HotkeyFieldStyle::settings, false, false).text, Color::withOpacity(Color::fwPaper(), 0.45));
    EXPECT_EQ(model.colors(HotkeyFieldStyle::drawer, true, true).border, Color::withOpacity(Qt::white, 0.16));
    EXPECT_EQ(model.toolTip(), "Klicken und neue Tastenkombination drücken");
    model.click();
    EXPECT_EQ(model.label(binding), "Taste drücken …");
    EXPECT_EQ(model.colors(HotkeyFieldStyle::drawer, true, false).border, Color::fwAccent());
    EXPECT_EQ(model.colors(HotkeyFieldStyle::settings, true, false).borderWidth, 1.5);
    EXPECT_EQ(model.toolTip(), "Neue Kombination drücken — Esc bricht ab");
}

TEST(RecorderKeys, ToolkitKeysBecomeStoredKeyCodesAndModifiers) {
    struct Case {
        int key;
        bool keypad;
        std::optional<std::uint32_t> keyCode;
    };
    // The keypad flag tells apart keys that share a meaning: Return gives 36, the keypad's Enter
    // 0x4C. Shifted keys give the code of the physical key, so Backtab, which Qt reports for
    // Shift+Tab, gives 48 like Tab. Launch0 has no code to store and gives nullopt.
    const Case cases[] = {
        {Qt::Key_M, false, 46},       {Qt::Key_0, false, 29},         {Qt::Key_Exclam, false, 18},
        {Qt::Key_Space, false, 49},   {Qt::Key_Return, false, 36},    {Qt::Key_Up, false, 126},
        {Qt::Key_F5, false, 0x60},    {Qt::Key_5, true, 0x57},        {Qt::Key_Enter, true, 0x4C},
        {Qt::Key_Backtab, false, 48}, {Qt::Key_Period, false, 47},    {Qt::Key_Launch0, false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RecorderKeys::keyCode(c.key, c.keypad), c.keyCode) << c.key;
    EXPECT_EQ(RecorderKeys::modifiers(Qt::ControlModifier | Qt::AltModifier), kCmd | kOption);
    // KeypadModifier only says where a key sits, so it adds no bit to the result.
    EXPECT_EQ(RecorderKeys::modifiers(Qt::MetaModifier | Qt::ShiftModifier | Qt::KeypadModifier),
              HotkeyBinding::controlKey | kShift);
}

class HotkeyRecorderButtonTest : public test::UITest {
protected:
    HotkeyRecorderButtonTest() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // Loops over the addresses of the two members, so that the assignment fills `first` and
        // `second` themselves. Both start with Ctrl+Alt+M and report to the same `recorded` list.
        for (auto* recorder : {&first, &second}) {
            *recorder = new HotkeyRecorderButton(HotkeyBinding{.keyCode = 46, .modifiers = kCmd | kOption},
                                                 HotkeyFieldStyle::settings,
                                                 [this](const HotkeyBinding& b) { recorded.push_back(b); });
            (*recorder)->setFixedSize(124, 24);
            column->addWidget(*recorder);
        }
        window.setCentralWidget(content);
        exportAction = window.menuBar()->addMenu(QStringLiteral("Datei"))->addAction(QStringLiteral("Export"));
        // The same combination the first test records, so a shortcut firing during recording would
        // show in `exports`.
        exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
        QObject::connect(exportAction, &QAction::triggered, [this] { ++exports; });
        window.show();
        // Window shortcuts and keyboard focus depend on an active window, so this comes before any
        // test sends keys.
        window.activateWindow();
        test::settle();
    }

    // Owns the recorders and the menu action through Qt's parent tree, which is why the pointers
    // below are never deleted here.
    QMainWindow window;
    HotkeyRecorderButton* first = nullptr;
    HotkeyRecorderButton* second = nullptr;
    QAction* exportAction = nullptr;
    std::vector<HotkeyBinding> recorded;
    int exports = 0;
};

TEST_F(HotkeyRecorderButtonTest, AClickRecordsTheNextCombinationEvenOneTheWindowUsesAsAShortcut) {
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(first->isRecording());
    EXPECT_EQ(first->label(), QStringLiteral("Taste drücken …"));
    QTest::keyClick(first, Qt::Key_A);  // no modifier: refused, recording goes on
    EXPECT_TRUE(first->isRecording());
    QTest::keyClick(first, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    test::settle();
    EXPECT_FALSE(first->isRecording());
    // One entry, so the refused A never reached the callback. The assertion also guards the
    // element reads that follow.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].keyCode, 14u);
    EXPECT_EQ(recorded[0].modifiers, kCmd | kShift);
    EXPECT_EQ(exports, 0) << "the window's shortcut did not fire";

    // Idle again: the shortcut belongs to the window once more.
    QTest::keyClick(first, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(exports, 1);
}

// Starts `first` three times and ends it a different way each time; the size check at the end
// covers all three.
TEST_F(HotkeyRecorderButtonTest, EscapeASecondClickOrAnotherRecorderCancelWithoutRecording) {
    QTest::mouseClick(first, Qt::LeftButton);
    QTest::keyClick(first, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(first->isRecording());
    EXPECT_EQ(first->label(), QStringLiteral("Strg+Alt+M"));

    QTest::mouseClick(first, Qt::LeftButton);
    // A click on a recorder that is already recording ends the recording instead of restarting it.
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_FALSE(first->isRecording());

    QTest::mouseClick(first, Qt::LeftButton);
    // Clicking the other recorder moves the keyboard focus there, and losing it cancels `first`.
    QTest::mouseClick(second, Qt::LeftButton);
    test::settle();
    EXPECT_FALSE(first->isRecording()) << "it lost the keyboard";
    EXPECT_TRUE(second->isRecording());
    QTest::keyClick(second, Qt::Key_Tab, Qt::AltModifier);
    // The only entry is the one from `second`, so none of the three cancelled recordings called
    // back.
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].keyCode, 48u) << "Tab is a key like any other while recording";
    EXPECT_FALSE(second->isRecording());
}

}  // namespace
}  // namespace fw
