// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/FirstRun/SheetFrame.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "UI/Controls/SheetStyle.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/FerrowaveMark.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Builds a fixed-size page as one column: header row, hairline, body, hairline, footer. The
// constructor fills the header itself but leaves the body and footer empty, to be filled through
// the accessors. The note at the header's right also starts empty and is set the same way.
QFrame* hairline(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    SheetStyle::fill(*line, Color::fwLine());
    return line;
}

}  // namespace

SheetFrame::SheetFrame(const QString& title, QWidget* parent) : QWidget(parent) {
    setFixedSize(520, 470);
    SheetStyle::fill(*this, Color::fwStage());
    auto* column = new QVBoxLayout(this);
    // Without margins or spacing here the hairlines run from edge to edge; the header and footer
    // bring their own insets.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 14, 22, 14);
    header->setSpacing(10);
    auto* mark = new FerrowaveMark(22, this);
    QPalette accent = mark->palette();
    accent.setColor(QPalette::WindowText, Color::fwAccent());
    mark->setPalette(accent);
    header->addWidget(mark);
    header->addWidget(SheetStyle::text(title, FerrowaveBrand::sans(16, QFont::Bold), Color::fwPaper(), false, this));
    header->addStretch();
    headerNote_ = SheetStyle::text({}, FerrowaveBrand::mono(11), Color::fwMuted(), false, this);
    header->addWidget(headerNote_);
    column->addLayout(header);
    column->addWidget(hairline(this));

    body_ = new QVBoxLayout;
    // The stretch of 1 gives the body all the height the header, hairlines and footer leave, which
    // keeps the footer at the bottom.
    column->addLayout(body_, 1);
    column->addWidget(hairline(this));

    footer_ = new QHBoxLayout;
    footer_->setContentsMargins(22, 12, 22, 12);
    column->addLayout(footer_);
}

}  // namespace fw
