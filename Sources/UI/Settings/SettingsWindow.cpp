// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/SettingsWindow.hpp"

#include <QKeyEvent>
#include <QTabBar>
#include <array>
#include <string_view>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Settings/GeneralSettingsTab.hpp"
#include "UI/Settings/ShortcutsSettingsTab.hpp"
#include "UI/Settings/VisualsSettingsTab.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Builds the settings window around one tab widget and keeps its look in step with the selected
// tab and the accent. The constructor makes the tabs, hands the services to the two that need
// them, and styles everything once through styleTabs. Only then does it connect the triggers for
// restyling: a change of tab and a change of the stored accent. The explicit first call is needed
// because adding the first tab makes it current before anything is connected. styleTabs reads the
// palette anew each time, so it can run at any moment once tabs_ is set.
SettingsWindow::SettingsWindow(SettingsServices& services, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(uiText("Einstellungen"));
    setFixedSize(fixedSize);
    setFont(FerrowaveBrand::sans(13));
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->tabBar()->setExpanding(false);
    tabs_->tabBar()->setDrawBase(false);
    general_ = new GeneralSettingsTab(services);
    visuals_ = new VisualsSettingsTab;
    shortcuts_ = new ShortcutsSettingsTab(services);
    tabs_->addTab(general_, uiText("Allgemein"));
    tabs_->addTab(visuals_, uiText("Visuals"));
    tabs_->addTab(shortcuts_, uiText("Kurzbefehle"));
    tabs_->setIconSize(QSize(16, 16));
    column->addWidget(tabs_);
    styleTabs();
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { styleTabs(); });
    accent_ = UserDefaults::standard().observe(std::string(Color::accentKey), [this] { styleTabs(); });
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // Matches the platform's cancel keys, not just one key code. Other keys go to QWidget, which
    // leaves them unhandled for a parent.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::styleTabs() {
    static constexpr std::array<std::string_view, 3> symbols{"gearshape", "paintbrush", "keyboard"};
    // Symbols are paired with tabs by index, so their order must follow the addTab calls. With tab
    // 1 current, "paintbrush" gets the accent and the others the muted colour.
    for (int i = 0; i < tabs_->count() && i < int(symbols.size()); ++i)
        tabs_->setTabIcon(i, Symbols::icon(symbols[std::size_t(i)], i == tabs_->currentIndex() ? Color::fwAccent() : Color::fwMuted()));
    // The selected tab underlined in the accent, which follows the setting at once; buttons as the
    // palette's quiet panels.
    setStyleSheet(
        QStringLiteral("QTabWidget::tab-bar { alignment: center; }"
                       "QTabBar::tab { background: transparent; color: %1; padding: 6px 16px 8px 16px;"
                       " border: none; border-bottom: 2px solid transparent; margin: 0 4px; }"
                       "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %3; }"
                       "QTabBar::tab:hover:!selected { color: %2; }"
                       "QTabWidget::pane { border: none; border-top: 1px solid %4; }"
                       "QPushButton { background: %5; color: %2; border: 1px solid %4; border-radius: 6px;"
                       " padding: 5px 12px; }"
                       "QPushButton:hover { border-color: %3; }"
                       "QPushButton:pressed { background: %4; }"
                       "QPushButton:disabled { color: %1; background: transparent; }")
            .arg(Color::fwMuted().name(), Color::fwPaper().name(), Color::fwAccent().name(), Color::fwLine().name(),
                 Color::fwWine().name()));
}

}  // namespace fw
