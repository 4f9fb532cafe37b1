// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/FirstRun/WhatsNewView.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QScrollArea>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "App/Shell/WhatsNew.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/SheetStyle.hpp"
#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/FirstRun/SheetCard.hpp"
#include "UI/FirstRun/SheetFrame.hpp"
#include "UI/Foundation/DetachedProgram.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

/// The block's inline Markdown (emphasis, code, links) as rich text in the label's own font: Qt's
/// converter gives every paragraph margins and the document a font, which the block must not have.
QString inlineMarkdown(const std::string& markdown) {
    // The document is only a converter: it parses the Markdown, writes it out as a complete HTML
    // page, and the two replacements below strip that page's own layout.
    QTextDocument document;
    document.setMarkdown(qs(markdown));
    QString html = document.toHtml();
    // Matches whole, non-negative pixel margins such as "margin-top:12px;" and leaves the rest of
    // each style attribute alone.
    html.replace(QRegularExpression(QStringLiteral("margin-(top|bottom|left|right):\\d+px;")), QString());
    // The body's style carries the document's default font; left in, it would override the font
    // set on the label.
    html.replace(QRegularExpression(QStringLiteral("<body style=\"[^\"]*\">")), QStringLiteral("<body>"));
    return html;
}

QLabel* blockText(const std::string& markdown, const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = SheetStyle::text(inlineMarkdown(markdown), font, color, true, parent);
    // Set explicitly, so that Qt does not have to guess from the text whether it is HTML.
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return label;
}

/// Paints the bullet's accent dot, 5 across, its centre 2 above the first line's baseline.
class BulletDot final : public QObject {
public:
    // The label is also the parent, so the filter is deleted with it and label_ stays valid for as
    // long as events arrive.
    explicit BulletDot(QLabel* label) : QObject(label), label_(label) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint) {
            // The filter comes off while the label paints its own text, or the event sent again
            // would land here without end. The dot is then painted on top, and returning true
            // keeps the label from painting a second time over it.
            label_->removeEventFilter(this);
            QCoreApplication::sendEvent(label_, event);
            label_->installEventFilter(this);
            QPainter painter(label_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Color::fwAccent());
            // With no top margin and an ascent of 12 the baseline is at 12, so the dot's centre is
            // at 10 and it spans 7.5 to 12.5. Horizontally it spans 0 to 5, inside the bullet's
            // left margin of 13, which leaves a gap of 8 before the text.
            const double baseline = label_->contentsRect().top() + QFontMetricsF(label_->font()).ascent();
            painter.drawEllipse(QPointF(2.5, baseline - 2), 2.5, 2.5);
            return true;
        }
        return false;
    }

private:
    QLabel* label_;
};

QWidget* blockView(const ReleaseNotes::Block& block, QWidget* parent) {
    switch (block.kind) {
        case ReleaseNotes::Block::Kind::heading: {
            QLabel* label = blockText(block.text, FerrowaveBrand::sans(13, QFont::Bold), Color::fwAccent(), parent);
            // Adds to the layout's spacing of 10, so a heading stands 16 below the block before
            // it.
            label->setContentsMargins(0, 6, 0, 0);
            return label;
        }
        case ReleaseNotes::Block::Kind::bullet: {
            QLabel* label = blockText(block.text, FerrowaveBrand::sans(12.5), Color::fwPaper(), parent);
            label->setContentsMargins(13, 0, 0, 0);
            // The dot is drawn beside the first line, so a bullet that wraps stays one label.
            label->installEventFilter(new BulletDot(label));
            return label;
        }
        // Paragraphs leave the switch and get the plain muted label below.
        case ReleaseNotes::Block::Kind::paragraph: break;
    }
    return blockText(block.text, FerrowaveBrand::sans(12.5), Color::fwMuted(), parent);
}

}  // namespace

// The notes are moved into the member because showEvent needs them again, so the body must read
// notes_ and not the emptied parameter. Without notes the sheet still opens, with one line of text
// in place of the blocks and an empty header note.
WhatsNewView::WhatsNewView(std::optional<ReleaseNotes> notes, QWidget* parent)
    : QDialog(parent), notes_(std::move(notes)) {
    setWindowTitle(uiText("Was ist neu"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new SheetFrame(uiText("Was ist neu"), this);
    layout->addWidget(frame);
    setFixedSize(frame->size());
    if (notes_) frame->headerNote().setText(qs(notes_->version));

    auto* card = new SheetCard(frame);
    auto* cardLayout = new QVBoxLayout(card);
    // Keeps the scroll area off the one-pixel outline that the card paints.
    cardLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(card);
    // The content follows the viewport's width, so long blocks wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    SlimScrollBar::apply(*scroll, 4);
    // Both the viewport and the content widget must be see-through for the card's painted colour
    // to show.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget;
    auto* blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(24, 24, 24, 24);
    blocks->setSpacing(10);
    if (!notes_) {
        blocks->addWidget(SheetStyle::text(uiText("Für diese Version liegen keine Hinweise bei."),
                                           FerrowaveBrand::sans(12.5), Color::fwMuted(), true, content));
    } else {
        for (const ReleaseNotes::Block& block : notes_->blocks) blocks->addWidget(blockView(block, content));
    }
    // Takes up the spare height, so short notes stay together at the top.
    blocks->addStretch();
    // The scroll area takes ownership of the content here; its layout has to be in place before
    // this call for the content to show.
    scroll->setWidget(content);
    cardLayout->addWidget(scroll);
    frame->body().setContentsMargins(26, 22, 26, 18);
    frame->body().addWidget(card);

    auto* all = SheetStyle::plainButton(uiText("Alle Versionen ansehen"), 11.5, Color::fwMuted(), frame);
    connect(all, &QPushButton::clicked, this, [] { openInDesktop(QUrl(QString::fromLatin1(allVersionsURL))); });
    frame->footer().addWidget(all);
    frame->footer().addStretch();
    done_ = SheetStyle::prominentButton(uiText("Fertig"), 12.5, QFont::Normal, frame);
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    frame->footer().addWidget(done_);
}

void WhatsNewView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and are not recorded. A show from the program is, even when there are no notes.
    if (!event->spontaneous()) WhatsNew::recordShown(notes_, WhatsNew::noteURLs(), UserDefaults::standard());
}

}  // namespace fw
