// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/TitlebarIconSwitch.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Builds a row of symbol buttons that mirrors a setting held elsewhere. The selection callback
// reads the setting and the select callback writes it; the switch keeps no selected value of its
// own. A click writes and then calls refresh, which lights the matching button. Nothing here
// watches the setting, so after a change from outside refresh has to be called.
class SwitchButton final : public QAbstractButton {
public:
    SwitchButton(std::string symbol, const QString& label, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol)) {
        setFixedSize(34, 24);
        // Being checkable, the button toggles itself on a click before clicked is emitted; the
        // refresh in the handler corrects that.
        setCheckable(true);
        setToolTip(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(GraphUITheme::ViewModeSwitch::selectedBackground());
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const double size = 13;
        // Centres the 13-unit symbol: in a 34 × 24 button it starts at 10.5, 5.5.
        Symbols::paint(painter, QRectF((width() - size) / 2, (height() - size) / 2, size, size), symbol_,
                       isChecked() ? GraphUITheme::ViewModeSwitch::selectedText() : GraphUITheme::ViewModeSwitch::idleText());
    }

private:
    std::string symbol_;
};

}  // namespace

TitlebarIconSwitch::TitlebarIconSwitch(std::vector<GraphWindow::SwitchOption> options,
                                       std::function<std::optional<std::string>()> selection,
                                       std::function<void(const std::string&)> select, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection)), select_(std::move(select)) {
    auto* row = new QHBoxLayout(this);
    // With these margins and no spacing, three buttons need 3 × 34 + 4 = 106 by 28.
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (const auto& option : options_) {
        auto* button = new SwitchButton(option.symbol, qs(option.label), this);
        const std::string value = option.value;
        // The button shows the setting, not its own toggling: a click writes, refresh() lights.
        connect(button, &QAbstractButton::clicked, this, [this, value] {
            // Writes before refresh reads. If the write does not change the setting, refresh puts
            // the old light back, also when the lit button was clicked.
            select_(value);
            refresh();
        });
        row->addWidget(button);
        // Added in option order, so an index from selectedIndex fits both vectors.
        buttons_.push_back(button);
    }
    // Already calls the selection callback, so it must be callable at construction; an empty
    // std::function would throw.
    refresh();
}

std::optional<std::size_t> TitlebarIconSwitch::selectedIndex() const {
    const auto selected = selection_();
    // With duplicate values the first option wins; an empty selection matches none.
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (selected == options_[i].value) return i;
    return std::nullopt;
}

void TitlebarIconSwitch::refresh() {
    const auto selected = selectedIndex();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // An empty index equals no i, so every button goes dark. setChecked does not emit clicked,
        // so nothing is written back.
        buttons_[i]->setChecked(selected == i);
        buttons_[i]->setAccessibleDescription(selected == i ? QStringLiteral("selected") : QString());
    }
}

void TitlebarIconSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(GraphUITheme::ViewModeSwitch::border(), 1));
    painter.setBrush(GraphUITheme::ViewModeSwitch::background());
    // The half-unit inset centres the 1-wide border within the edge pixels instead of letting it
    // be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace fw
