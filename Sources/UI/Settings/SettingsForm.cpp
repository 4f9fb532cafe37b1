// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/SettingsForm.hpp"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

constexpr int kRowPaddingH = 14;
constexpr int kRowPaddingV = 11;

// The rounded panel behind a section's rows, with a hairline between two rows.
class SectionPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Color::fwLine(), 1));
        painter.setBrush(Color::fwInk2());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        bool first = true;
        for (const QWidget* row : children) {
            if (row->isHidden()) continue;
            if (!first) painter.drawLine(kRowPaddingH, row->y(), width() - kRowPaddingH, row->y());
            first = false;
        }
    }
};

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(20, 16, 20, 20);
    column_->setSpacing(18);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // Rows come and go after construction, so the wheel is watched where it is delivered.
    qApp->installEventFilter(this);
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!isAncestorOf(widget)) return false;
    for (QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        // A scroll bar is how the page scrolls: the wheel reaches it through the viewport.
        const bool valueControl = (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w)) ||
                                  qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        if (!valueControl || w->hasFocus()) continue;
        // Scrolling past a slider must not move it: a stray turn could set a latency and save it.
        QCoreApplication::sendEvent(viewport(), event);
        return true;
    }
    return false;
}

SettingsSection* SettingsPage::addSection(const QString& header) {
    auto* section = new SettingsSection(header, widget());
    column_->addWidget(section);
    return section;
}

void SettingsPage::finish() { column_->addStretch(1); }

SettingsSection::SettingsSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header.toUpper(), this);
        title->setFont(FerrowaveBrand::mono(10.5, QFont::DemiBold));
        title->setContentsMargins(4, 0, 0, 0);
        setTextColor(*title, Color::fwMuted());
        column->addWidget(title);
    }
    panel_ = new SectionPanel(this);
    rows_ = new QVBoxLayout(panel_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(panel_);
}

QWidget* SettingsSection::addRow(QWidget* row) {
    row->setParent(panel_);
    if (QLayout* layout = row->layout()) layout->setContentsMargins(kRowPaddingH, kRowPaddingV, kRowPaddingH, kRowPaddingV);
    rows_->addWidget(row);
    return row;
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}

QLabel* settingsFootnote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(FerrowaveBrand::sans(11));
    label->setWordWrap(true);
    setTextColor(*label, Color::fwMuted());
    return label;
}

QLabel* settingsLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(FerrowaveBrand::sans(13));
    setTextColor(*label, Color::fwPaper());
    return label;
}

QWidget* settingsControlRow(const QString& title, QWidget* control, const QString& footnote) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(settingsLabel(title, row), 1);
    line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(line);
    if (!footnote.isEmpty()) column->addWidget(settingsFootnote(footnote, row));
    return row;
}

QWidget* settingsStackRow(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setSpacing(spacing);
    for (QWidget* widget : widgets) column->addWidget(widget);
    return row;
}

}  // namespace fw
