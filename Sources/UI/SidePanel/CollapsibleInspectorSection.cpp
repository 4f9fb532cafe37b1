// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/CollapsibleInspectorSection.hpp"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// The heading row: the chevron, turned down while unfolded, and the title, all in the accent; the whole
// row is the button.
class Header final : public QPushButton {
public:
    Header(const std::string& title, QWidget* parent) : QPushButton(parent) {
        setText(qs(title));
        QFont font = FerrowaveBrand::mono(10.5, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        setFont(font);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool expanded = false;
    QSize sizeHint() const override {
        return {15 + QFontMetrics(font()).horizontalAdvance(text()), QFontMetrics(font()).height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Color::fwAccent();
        painter.save();
        painter.translate(4.5, height() / 2.0);
        if (expanded) painter.rotate(90);
        Symbols::paint(painter, QRectF(-4.5, -4.5, 9, 9), "chevron.right", accent);
        painter.restore();
        painter.setFont(font());
        painter.setPen(accent);
        painter.drawText(QRectF(15, 0, width() - 15, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

}  // namespace

CollapsibleInspectorSection::CollapsibleInspectorSection(std::string title, Content content, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), makeContent_(std::move(content)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    header_ = new Header(title_, this);
    column_->addWidget(header_);
    connect(header_, &QPushButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    paintHeader();
}

std::string CollapsibleInspectorSection::headerHelp(bool expanded) {
    return localized(expanded ? "Liste einklappen" : "Liste ausklappen");
}

void CollapsibleInspectorSection::setTitle(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    header_->setText(qs(title_));
    header_->updateGeometry();
}

void CollapsibleInspectorSection::setExpanded(bool expanded) {
    if (expanded == isExpanded()) return;
    if (expanded) {
        content_ = makeContent_ ? makeContent_(this) : new QWidget(this);
        column_->addWidget(content_);
    } else {
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    paintHeader();
}

void CollapsibleInspectorSection::paintHeader() {
    static_cast<Header*>(header_)->expanded = isExpanded();
    header_->setToolTip(qs(headerHelp(isExpanded())));
    header_->update();
}

}  // namespace fw
