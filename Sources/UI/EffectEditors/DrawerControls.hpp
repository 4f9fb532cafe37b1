// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace fw {

/// One line of text cut with an ellipsis at its end when it does not fit; the tooltip keeps the whole text.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A labelled control of the effect drawer with an optional value text: label, control and value on one
/// line when the row is wide enough, else the label and value above the control.
class DrawerParameterRow : public QWidget {
public:
    DrawerParameterRow(const QString& label, std::optional<QString> value, QWidget* control, QWidget* parent = nullptr);

    void setValueText(const QString& value);
    bool isOneLine() const noexcept { return oneLine_; }
    QLabel* valueLabel() const { return value_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool oneLine);

    ElidedLabel* label_;
    QLabel* value_ = nullptr;
    QWidget* control_;
    bool oneLine_ = true;
};

/// A small accent-coloured symbol on a dark rounded plate: 30 × 26 points, or as wide as offered when it
/// expands.
class DrawerIconButton : public QAbstractButton {
public:
    DrawerIconButton(std::string symbol, bool expands, const QString& help, std::function<void()> action,
                     QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
};

/// A section heading of the drawer: the text in upper case, small mono, accent-coloured, cut at its end.
QLabel* drawerSectionHeading(const QString& text, QWidget* parent = nullptr);

/// Gives a panel of the drawer its look: a rounded row-coloured plate with a hairline border.
void drawerPanel(QWidget& panel);

}  // namespace fw
