// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/ChainDrawer/ChainFlowDrawer.hpp"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "App/PatchRuntime/GraphStore.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/ChainDrawer/AddFilterMenu.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/EffectEditors/DrawerControls.hpp"
#include "UI/EffectEditors/EqualiserEditor.hpp"
#include "UI/EffectEditors/FilterInlineEditor.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/SceneKit/Cards/ChainCard.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Draws a filter chain as a column of boxes on a signal wire and puts the selected slot's editor
// beside or below it. ChainFlowDrawer looks its chain up in the store on each refresh: arrange
// builds the outer layout, showColumn fills the rows and showEditor picks a notice or an editor.
// Boxes pass clicks and drags back to the drawer, which changes the store and refreshes. While the
// column folds, frame_ overrides the stored flag in the layout and in the rows, so it must be
// cleared once the motion ends or is cut short.
bool storedCollapsed() {
    return UserDefaults::standard().boolValue(ChainDrawerRules::flowCollapsedKey).value_or(false);
}

// A widget drawn at `opacity`; fully shown, it draws without an effect.
void fade(QWidget& widget, double opacity) {
    // The widget owns its effect: setting null deletes it, and a later fade makes a new one.
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (opacity >= 1) {
        if (effect) widget.setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// The body of the flow column: the signal wire behind its rows, from 14 points below its top to 14
// above its bottom, fading downwards.
class FlowBody final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // In a column 150 wide the wire runs from x 74.25 to 75.75. A body shorter than 28 gives
        // it no height instead of a negative one.
        const QRectF wire(width() / 2.0 - 0.75, 14, 1.5, std::max(0, height() - 28));
        QLinearGradient fade(wire.topLeft(), wire.bottomLeft());
        fade.setColorAt(0, Color::withOpacity(Color::fwAccent(), 0.45));
        fade.setColorAt(1, Color::withOpacity(Color::fwAccent(), 0.10));
        painter.fillRect(wire, fade);
    }
};

// The sources' and the output's band at the column's ends.
class EndpointBand final : public QWidget {
public:
    // The label is translated before it is put in capitals, because the lookup needs the text as
    // written. It also serves as the accessible name, which stays when the folded band draws no
    // text.
    EndpointBand(std::string symbol, std::string label, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), label_(qs(uppercased(localized(label)))) {
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(label_);
    }
    void setCollapsed(bool collapsed) {
        collapsed_ = collapsed;
        update();
    }
    void setLabelOpacity(double opacity) {
        labelOpacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF band = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Color::withOpacity(Qt::white, 0.06), 1));
        painter.setBrush(Color::fwBand());
        painter.drawRoundedRect(band, 7, 7);
        const QColor tint = Color::withOpacity(Color::fwAccent(), 0.85);
        // The folded band has room for the symbol alone, so it is centred and the label is
        // skipped.
        if (collapsed_) {
            Symbols::paint(painter, QRectF((width() - 12) / 2.0, 9, 12, 12), symbol_, tint);
            return;
        }
        Symbols::paint(painter, QRectF(11, 9, 12, 12), symbol_, tint);
        QFont font = FerrowaveBrand::mono(9, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        painter.setFont(font);
        painter.setPen(GraphUITheme::Drawer::secondaryText());
        // Set after the symbol is painted, so only the label fades during a fold.
        painter.setOpacity(labelOpacity_);
        // The text starts at 32 and leaves 11 free at the right: a band 150 wide has 107 for it,
        // and a longer label ends in an ellipsis.
        const QRectF text(11 + 14 + 7, 0, width() - 11 - 14 - 7 - 11, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(label_, Qt::ElideRight, static_cast<int>(text.width())));
    }

private:
    std::string symbol_;
    QString label_;
    bool collapsed_ = false;
    double labelOpacity_ = 1;
};

// The small arrow between the bubbles of a folded column.
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent) { setFixedSize(10, 8); }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        Symbols::paint(painter, QRectF(1, 0, 8, 8), "chevron.down", Color::withOpacity(Color::fwMuted(), 0.72));
    }

private:
    double opacity_ = 1;
};

// A plain symbol button: the collapse control and a box's remove button.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(std::string symbol, QSize size, double symbolSize, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), symbolSize_(symbolSize) {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        const QRectF glyph((width() - symbolSize_) / 2.0, (height() - symbolSize_) / 2.0, symbolSize_, symbolSize_);
        Symbols::paint(painter, glyph, symbol_, GraphUITheme::Drawer::secondaryText());
    }

private:
    std::string symbol_;
    double symbolSize_;
};

}  // namespace

// --- The effect box ---------------------------------------------------------------------------------------

FlowEffectBox::FlowEffectBox(ChainFlowDrawer& drawer, QWidget* parent)
    : QAbstractButton(parent), drawer_(drawer), metrics_(ChainDrawerRules::flowMetrics(false, false)) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    remove_ = new SymbolButton("xmark", QSize(14, 14), 9, this);
    remove_->setToolTip(uiText("Aus dem Filter entfernen"));
    remove_->hide();
    // The id is read at the click, since setSlot fills slot_ only after construction.
    connect(remove_, &QAbstractButton::clicked, this, [this] { drawer_.store().removeFilter(slot_.id); });
    power_ = new PowerButton(true, [this] { drawer_.store().toggleFilter(slot_.id); }, 18, this);
    connect(this, &QAbstractButton::clicked, this, [this] { drawer_.select(slot_.id); });
}

// Runs for each box on every redraw of the column, so each step must be repeatable: it sets the
// full state for either form and does not rely on what the box showed before.
void FlowEffectBox::setSlot(const FilterSlot& slot, std::size_t index, bool collapsed, bool selected, bool dragged) {
    slot_ = slot;
    index_ = index;
    // The form is passed for both arguments, so the box follows the form it is told, even in
    // mid-fold when the stored flag already names the other one.
    metrics_ = ChainDrawerRules::flowMetrics(collapsed, collapsed);
    selected_ = selected;
    setToolTip(qs(ChainDrawerRules::boxHelp(slot)));
    setAccessibleName(qs(ChainCard::slotName(slot)));
    power_->setOn(slot.enabled);
    if (collapsed) {
        // Room for the selected bubble: 30, plus 2 on each side for the ring's offset and 1 for
        // the outer half of its stroke, makes 36.
        setFixedSize(36, 36);
    } else {
        // setFixedSize pinned both limits at 36 in the folded form; they are lifted first, or the
        // unfolded box could not widen. Its height is then 2 · 9 + 22 = 40.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setFixedHeight(static_cast<int>(metrics_.padY * 2 + metrics_.bubble));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The dragged box stays in the column, dimmed, while it moves through the chain.
    if (dragged && !graphicsEffect()) {
        // Made only when the box has no effect yet, so redraws during the drag keep the one it
        // has.
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.35);
        setGraphicsEffect(dim);
    } else if (!dragged && graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    arrange();
    update();
}

// The power button is a widget of its own and fades through an effect; the name is painted by the
// box, which uses the stored opacity in paintEvent.
void FlowEffectBox::setFormOpacity(double opacity) {
    if (opacity == formOpacity_) return;
    formOpacity_ = opacity;
    fade(*power_, opacity);
    update();
}

// Fill, ring and symbol, in the order paintEvent reads them. An enabled box takes its colour from
// its place in the chain, so a move can recolour it; a switched-off one is grey wherever it
// stands.
std::vector<QColor> FlowEffectBox::bubbleColors() const {
    if (!slot_.enabled)
        return {Color::withOpacity(Qt::black, 0.32), Color::withOpacity(Color::fwMuted(), 0.55), Color::fwMuted()};
    const QColor base = ChainCard::slotColor(index_);
    return {Color::withOpacity(base, 0.15), base, base};
}

// Gives the same heights that setSlot fixes: 36 folded, 40 unfolded.
QSize FlowEffectBox::sizeHint() const {
    if (metrics_.collapsed) return {36, 36};
    return {150, static_cast<int>(metrics_.padY * 2 + metrics_.bubble)};
}

void FlowEffectBox::arrange() {
    // Folded, a box is only selected and dragged: no power and no remove button.
    power_->setVisible(!metrics_.collapsed);
    // The remove button shows only while the pointer is over the box; the name gets its room
    // otherwise.
    remove_->setVisible(!metrics_.collapsed && hovering_);
    if (metrics_.collapsed) return;
    const int right = width() - static_cast<int>(metrics_.padX);
    // The power button is placed first, because the remove button's position is measured from it.
    power_->move(right - power_->width(), (height() - power_->height()) / 2);
    remove_->move(power_->x() - 8 - remove_->width(), (height() - remove_->height()) / 2);
}

// The buttons are in no layout, so each new width has to place them again.
void FlowEffectBox::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    arrange();
}

void FlowEffectBox::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    arrange();
    QAbstractButton::enterEvent(event);
}

void FlowEffectBox::leaveEvent(QEvent* event) {
    // Cleared before arrange, which reads it to hide the remove button.
    hovering_ = false;
    arrange();
    QAbstractButton::leaveEvent(event);
}

// Paints from back to front: the selection mark or frame, then the bubble's fill, ring and symbol,
// and last the name, which the folded form leaves out.
void FlowEffectBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto colors = bubbleColors();
    const double r = metrics_.cornerRadius;
    QRectF bubble;
    if (metrics_.collapsed) {
        bubble = QRectF((width() - metrics_.bubble) / 2.0, (height() - metrics_.bubble) / 2.0, metrics_.bubble, metrics_.bubble);
        // Without a frame to colour, the folded box shows its selection as a ring 2 outside the
        // bubble.
        if (selected_) {
            painter.setPen(QPen(Color::fwAccent(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(bubble.adjusted(-2, -2, 2, 2), r + 2, r + 2);
        }
    } else {
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(selected_ ? QPen(Color::fwAccent(), 2) : QPen(GraphUITheme::Drawer::effectBorder(), 1));
        painter.setBrush(slot_.enabled ? GraphUITheme::Drawer::effectBackground()
                                       : GraphUITheme::Drawer::effectDisabledBackground());
        painter.drawRoundedRect(frame, r, r);
        bubble = QRectF(metrics_.padX, (height() - metrics_.bubble) / 2.0, metrics_.bubble, metrics_.bubble);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors[0]);
    painter.drawEllipse(bubble);
    painter.setPen(QPen(colors[1], metrics_.ringWidth));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its outline, so the ring is drawn half its width further in and stays
    // inside the bubble.
    painter.drawEllipse(bubble.adjusted(metrics_.ringWidth / 2, metrics_.ringWidth / 2, -metrics_.ringWidth / 2,
                                        -metrics_.ringWidth / 2));
    const double s = metrics_.symbolSize;
    Symbols::paint(painter, QRectF(bubble.center().x() - s / 2, bubble.center().y() - s / 2, s, s),
                   ChainCard::slotSymbol(slot_), colors[2]);
    if (metrics_.collapsed) return;

    const QFont font = FerrowaveBrand::systemFont(11.5, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(slot_.enabled ? GraphUITheme::Drawer::primaryText() : GraphUITheme::Drawer::secondaryText());
    // From here only the name is drawn; frame and bubble keep their full strength during a fold.
    painter.setOpacity(formOpacity_);
    const double left = bubble.right() + 8;
    // The name ends 2 before the leftmost button on show, so it is cut shorter while the remove
    // button is there.
    const double right = (remove_->isVisible() ? remove_->x() : power_->x()) - 2;
    // A very narrow box can put right before left; the text then gets no width rather than a
    // negative one.
    const QRectF text(left, 0, std::max(0.0, right - left), height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(qs(ChainCard::slotName(slot_)), Qt::ElideRight,
                                                   static_cast<int>(text.width())));
}

// Only notes where a possible drag began. The base class still sees the press, so a press without
// a drag remains a click.
void FlowEffectBox::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    pressAt_ = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

// The press turns into a drag once the pointer has gone the platform's start distance, counted as
// horizontal plus vertical way; smaller jitters still count as a click.
void FlowEffectBox::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressed_ = false;
        // The button is released by hand, so the press that became a drag does not also select the
        // slot.
        setDown(false);
        // Returns only when the drag is over. A redraw in the meantime may have discarded this
        // box, so nothing of it is used afterwards.
        drawer_.dragBox(*this);
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void FlowEffectBox::dragEnterEvent(QDragEnterEvent* event) {
    // Only this drawer's own drag is taken: text dragged in from elsewhere moves nothing.
    if (event->mimeData()->hasText() && drawer_.dragEntered(slot_.id)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void FlowEffectBox::dragMoveEvent(QDragMoveEvent* event) {
    // Without a drag begun in this drawer there is nothing to drop here.
    if (!drawer_.draggedSlotID()) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// The boxes have already moved while the pointer entered them, so the drop just closes the
// gesture. The endDrag that follows in dragBox then finds no active drag and does nothing.
void FlowEffectBox::dropEvent(QDropEvent* event) {
    drawer_.endDrag();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// --- The drawer ---------------------------------------------------------------------------------------------

ChainFlowDrawer::ChainFlowDrawer(GraphStore& store, const UUID& chainID, Host host, QWidget* parent)
    : QWidget(parent), store_(store), chainID_(chainID), host_(std::move(host)) {
    column_ = new QWidget(this);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    header_ = new QWidget(column_);
    auto* header = new QHBoxLayout(header_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    heading_ = drawerSectionHeading(uiText("Signalweg"), header_);
    // The heading takes the row's room; folded, the space before the control does.
    header->addWidget(heading_, 1);
    header->addStretch(0);
    collapse_ = new SymbolButton("sidebar.left", QSize(30, 16), 10, header_);
    connect(collapse_, &QAbstractButton::clicked, this, [this] { toggleCollapsed(); });
    header->addWidget(collapse_);
    column->addWidget(header_);
    auto* body = new FlowBody(column_);
    rows_ = new QVBoxLayout(body);
    rows_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body);
    column->addStretch(1);

    // The two bands and the add button are made once; showColumn takes them out of the rows and
    // puts them back on each redraw.
    sources_ = new EndpointBand("arrow.down.to.line.compact", "Quellen", body);
    output_ = new EndpointBand("arrow.down.to.line", "Ausgang", body);
    add_ = new AddFilterMenu(store_, chainID_, 30, body);

    divider_ = new QWidget(this);
    divider_->setFixedWidth(1);
    divider_->setAttribute(Qt::WA_StyledBackground);
    const QColor line = Color::withOpacity(Color::fwAccent(), 0.3);
    divider_->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4);")
                                .arg(line.red())
                                .arg(line.green())
                                .arg(line.blue())
                                .arg(line.alphaF()));

    editorArea_ = new QWidget(this);
    editorLayout_ = new QVBoxLayout(editorArea_);
    editorLayout_->setContentsMargins(0, 0, 0, 0);

    // The animation counts milliseconds; the frame at each is the fold rule's.
    fold_.setStartValue(0.0);
    fold_.setEndValue(ChainDrawerRules::foldSeconds * 1000);
    connect(&fold_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& elapsed) {
                // A value that arrives outside a fold is dropped, as showFoldFrame would set
                // frame_ again and leave the column in a passing state.
                if (isFolding()) showFoldFrame(elapsed.toDouble() / 1000);
            });
    connect(&fold_, &QVariantAnimation::finished, this, [this] {
        // The frame goes first: arrange and refresh prefer it to the stored numbers and would
        // otherwise keep the fold's last frame.
        frame_.reset();
        arrange();
        refresh();
    });

    arrange();
    refresh();
}

ChainFlowDrawer::~ChainFlowDrawer() = default;

// Searches anew on each call and returns null once the chain is gone. The pointer leads into the
// store's own list, so it must not be kept across a change to the store.
const FilterChain* ChainFlowDrawer::chain() const {
    const auto& chains = store_.chains();
    const auto it = std::find_if(chains.begin(), chains.end(), [this](const FilterChain& c) { return c.id == chainID_; });
    return it == chains.end() ? nullptr : &*it;
}

// Copies the ids, so the result can be compared after the store has changed. It is empty when the
// chain is gone.
std::vector<UUID> ChainFlowDrawer::order() const {
    std::vector<UUID> ids;
    if (const FilterChain* found = chain())
        for (const auto& slot : found->slots) ids.push_back(slot.id);
    return ids;
}

bool ChainFlowDrawer::isCollapsed() const { return ChainDrawerRules::flowMetrics(wide_, storedCollapsed()).collapsed; }

void ChainFlowDrawer::setWide(bool wide) {
    if (wide == wide_) return;
    wide_ = wide;
    // A stopped animation does not send finished, so the frame is cleared and the column laid out
    // here instead.
    fold_.stop();
    frame_.reset();
    arrange();
    refresh();
}

void ChainFlowDrawer::arrange() {
    // A widget takes a new layout only after the old one is deleted. The column, divider and
    // editor area survive as children of the drawer, but the old gap_ belongs to the layout and
    // goes with it, so both branches set it again.
    delete layout();
    const auto metrics = ChainDrawerRules::flowMetrics(wide_, storedCollapsed());
    if (wide_) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(column_, 0, Qt::AlignTop);
        gap_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        row->addSpacerItem(gap_);
        row->addWidget(divider_);
        row->addSpacing(12);
        row->addWidget(editorArea_, 1, Qt::AlignTop);
        // During a fold the frame's numbers win, so a layout rebuilt in mid-motion does not jump
        // to the end.
        const double width = frame_ ? frame_->columnWidth : metrics.columnWidth;
        const double gap = frame_ ? frame_->trailingGap : metrics.trailingGap;
        column_->setFixedWidth(static_cast<int>(std::lround(width)));
        gap_->changeSize(static_cast<int>(std::lround(gap)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        divider_->show();
    } else {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(14);
        // Undoes the fixed width of the wide layout, which would otherwise keep the stacked column
        // narrow.
        column_->setMinimumWidth(0);
        column_->setMaximumWidth(QWIDGETSIZE_MAX);
        stack->addWidget(column_);
        stack->addWidget(editorArea_);
        // Null tells showFoldFrame that there is no gap to move.
        gap_ = nullptr;
        divider_->hide();
    }
}

void ChainFlowDrawer::refresh() {
    const FilterChain* found = chain();
    // When the chain has left the store, the last view simply stays.
    if (!found) return;
    showColumn(*found);
    showEditor(*found);
}

// Rebuilds the order of the rows but reuses their widgets: emptying the layout deletes its items
// and not what they hold. Boxes are kept by slot id, so a moved slot keeps its box and its hover
// state.
void ChainFlowDrawer::showColumn(const FilterChain& chain) {
    const auto metrics = ChainDrawerRules::flowMetrics(wide_, storedCollapsed());
    // While the fold moves, the rows take the form its frame names.
    const bool c = frame_ ? frame_->collapsedForm : metrics.collapsed;
    heading_->setVisible(!c);
    collapse_->setVisible(metrics.collapseControl);
    // The tip follows the stored flag and not the passing form, as the next click acts on that
    // flag.
    collapse_->setToolTip(uiText(metrics.collapsed ? "Signalweg ausklappen" : "Signalweg einfahren"));
    static_cast<EndpointBand*>(sources_)->setCollapsed(c);
    static_cast<EndpointBand*>(output_)->setCollapsed(c);
    // Wide is passed as true so that the form alone decides: 8 folded, 10 unfolded, also in a
    // narrow drawer.
    rows_->setSpacing(static_cast<int>(ChainDrawerRules::flowMetrics(true, c).rowSpacing));

    while (QLayoutItem* item = rows_->takeAt(0)) delete item;
    for (auto it = boxes_.begin(); it != boxes_.end();) {
        const bool kept = std::any_of(chain.slots.begin(), chain.slots.end(), [&](const FilterSlot& s) { return s.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // Later: the box may be the one whose remove button was clicked just now.
        it->second->hide();
        it->second->deleteLater();
        // erase returns the next entry, so the loop steps forward itself only for boxes it keeps.
        it = boxes_.erase(it);
    }
    const FilterSlot* selected = ChainDrawerRules::selectedSlot(chain, host_.selectedSlotID ? host_.selectedSlotID() : std::nullopt);
    std::size_t chevron = 0;
    const auto addChevron = [&] {
        // Chevrons are taken from a pool that grows on demand: three folded slots need three, and
        // later redraws use the same ones.
        if (chevron == chevrons_.size()) chevrons_.push_back(new Chevron(rows_->parentWidget()));
        QWidget* made = chevrons_[chevron++];
        rows_->addWidget(made, 0, Qt::AlignHCenter);
        made->show();
    };
    std::size_t index = 0;
    for (const auto row : ChainDrawerRules::flowRows(chain.slots.size(), c)) {
        switch (row) {
            case ChainDrawerRules::FlowRow::sources: rows_->addWidget(sources_); break;
            case ChainDrawerRules::FlowRow::chevron: addChevron(); break;
            case ChainDrawerRules::FlowRow::slot: {
                const FilterSlot& slot = chain.slots[index];
                // An id seen for the first time makes an empty entry here, which the next line
                // fills through the reference.
                FlowEffectBox*& box = boxes_[slot.id];
                if (!box) box = new FlowEffectBox(*this, rows_->parentWidget());
                box->setSlot(slot, index, c, selected && selected->id == slot.id, drag_.dragged() == slot.id);
                // The folded box has a fixed width and is centred on the wire; the unfolded one
                // has no alignment, so it fills the column.
                rows_->addWidget(box, 0, c ? Qt::Alignment(Qt::AlignHCenter) : Qt::Alignment());
                box->show();
                // Only slot rows count, and flowRows gives exactly one per slot, so index stays
                // inside the chain.
                ++index;
                break;
            }
            case ChainDrawerRules::FlowRow::add: rows_->addWidget(add_, 0, Qt::AlignHCenter); break;
            case ChainDrawerRules::FlowRow::output: rows_->addWidget(output_); break;
        }
    }
    // The pool may hold more than this form needs; unfolded, all of them are hidden.
    for (std::size_t i = chevron; i < chevrons_.size(); ++i) chevrons_[i]->hide();
    // Boxes and chevrons made just now have not seen the current frame's opacity yet.
    fadeForm();
}

void ChainFlowDrawer::fadeForm() {
    // Without a fold everything is fully shown, which also makes fade remove the heading's effect.
    const double opacity = frame_ ? frame_->formOpacity : 1;
    fade(*heading_, opacity);
    static_cast<EndpointBand*>(sources_)->setLabelOpacity(opacity);
    static_cast<EndpointBand*>(output_)->setLabelOpacity(opacity);
    for (QWidget* chevron : chevrons_) static_cast<Chevron*>(chevron)->setOpacity(opacity);
    for (const auto& [id, box] : boxes_) box->setFormOpacity(opacity);
}

void ChainFlowDrawer::showFoldFrame(double elapsed) {
    const auto frame = ChainDrawerRules::foldFrame(folding_, elapsed);
    // The rows are rebuilt only for the first frame and when the form switches in the middle; the
    // other frames change widths and opacities.
    const bool formChanged = !frame_ || frame_->collapsedForm != frame.collapsedForm;
    // Stored before showColumn and fadeForm run, since both read the frame from here.
    frame_ = frame;
    column_->setFixedWidth(static_cast<int>(std::lround(frame.columnWidth)));
    if (gap_) {
        gap_->changeSize(static_cast<int>(std::lround(frame.trailingGap)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // A spacer's new size takes effect only after its layout is invalidated.
        layout()->invalidate();
    }
    const FilterChain* found = chain();
    if (formChanged && found) showColumn(*found);
    else fadeForm();
}

// Shows either the notice or one editor, never both, and tells the host which width it wants. The
// chain is read during the call; what the editor's callbacks need later is copied.
void ChainFlowDrawer::showEditor(const FilterChain& chain) {
    const auto choice = ChainDrawerRules::editorChoice(chain, host_.selectedSlotID ? host_.selectedSlotID() : std::nullopt);
    // The same slot with the same unit keeps its editor and the editor's state.
    if (choice.slot && editor_ && editorSlot_ == choice.slot->id && editorUnit_ == choice.slot->unit.get()) return;
    if (editor_) {
        // Hidden first: an A/B hold still down is released with it.
        editor_->hide();
        editor_->deleteLater();
        editor_ = nullptr;
    }
    // Forgotten together with the editor, so the next slot with a unit gets a new one. The unit's
    // address is kept only to compare, not to reach the unit.
    editorSlot_.reset();
    editorUnit_ = nullptr;
    double width = 0;
    if (choice.notice) {
        // Made when first needed and then hidden and shown again, keeping its place in the layout.
        if (!notice_) {
            notice_ = new QLabel(editorArea_);
            notice_->setAlignment(Qt::AlignCenter);
            notice_->setWordWrap(true);
            notice_->setFont(FerrowaveBrand::systemFont(11.5));
            QPalette palette = notice_->palette();
            palette.setColor(QPalette::WindowText, GraphUITheme::Drawer::secondaryText());
            notice_->setPalette(palette);
            editorLayout_->addWidget(notice_);
        }
        // The same height the editors are given, so the area does not shrink while an effect
        // loads.
        notice_->setFixedHeight(static_cast<int>(host_.editorHeight));
        notice_->setText(qs(*choice.notice));
        notice_->show();
    } else {
        if (notice_) notice_->hide();
        const UUID slotID = choice.slot->id;
        GraphStore& store = store_;
        // Holds the slot's id by value and the store by reference, so it does not depend on the
        // chain's slot staying in place; the store must outlive the editor.
        const auto hold = [&store, slotID](bool held) { store.holdBypass(slotID, held); };
        QWidget* editor = nullptr;
        if (choice.equaliser) {
            // Its full height in the drawer: the panel scrolls, not the canvas.
            editor = new EQEditorView(std::dynamic_pointer_cast<EqualizerAU>(choice.slot->unit->audioUnit()),
                                      host_.editorHeight, hold, editorArea_);
            width = EQEditorView::desiredWidth();
        } else {
            // The unit's editor as every editor of the program gets it: its own view, else the sliders.
            auto* inline_ = new FilterInlineEditor({.unit = choice.slot->unit,
                                                    .title = ChainCard::slotName(*choice.slot),
                                                    .holdBypass = hold,
                                                    .onClose = {},
                                                    .fixedHeight = host_.editorHeight,
                                                    .curated = choice.curated},
                                                   editorArea_);
            // Covers width wishes made later on; the first one is read from desiredWidth below and
            // reported at the end.
            connect(inline_, &FilterInlineEditor::desiredWidthChanged, this, [this](double wish) {
                editorWidth_ = wish;
                if (host_.editorWidthChanged) host_.editorWidthChanged(wish);
            });
            width = inline_->desiredWidth();
            editor = inline_;
        }
        editorLayout_->addWidget(editor);
        editor->show();
        editor_ = editor;
        editorSlot_ = slotID;
        editorUnit_ = choice.slot->unit.get();
    }
    // The host hears of the width only when it changes; a notice asks for 0.
    if (width != editorWidth_) {
        editorWidth_ = width;
        if (host_.editorWidthChanged) host_.editorWidthChanged(width);
    }
}

// Asks whether the label itself was hidden, so the text is given even while the drawer is not on
// screen.
QString ChainFlowDrawer::notice() const { return notice_ && !notice_->isHidden() ? notice_->text() : QString(); }

// The map has an order of its own, so the boxes are collected along the chain; a slot without a
// box yet is passed over.
std::vector<FlowEffectBox*> ChainFlowDrawer::boxes() const {
    std::vector<FlowEffectBox*> ordered;
    for (const UUID& id : order())
        if (const auto it = boxes_.find(id); it != boxes_.end()) ordered.push_back(it->second);
    return ordered;
}

void ChainFlowDrawer::select(const UUID& slotID) {
    // The host is told first, because refresh asks it back for the selection when it marks the box
    // and picks the editor.
    if (host_.selectSlot) host_.selectSlot(slotID);
    refresh();
}

void ChainFlowDrawer::toggleCollapsed() {
    if (!wide_) return;
    // The direction is the opposite of the stored state: true when the column was open and now
    // folds.
    folding_ = !ChainDrawerRules::flowMetrics(true, storedCollapsed()).collapsed;
    // Stored at once and not at the end, so a second click in mid-fold already sees the new
    // direction.
    UserDefaults::standard().set(ChainDrawerRules::flowCollapsedKey, folding_);
    // A fold turned back midway returns from where it stands: the curve is symmetric.
    const double total = ChainDrawerRules::foldSeconds * 1000;
    // Turned back after 100 ms, the new run starts at 250 - 100 = 150 and lasts the remaining 100
    // ms. The value must be read before the animation is stopped and given its new start.
    const double start = isFolding() ? total - fold_.currentValue().toDouble() : 0;
    fold_.stop();
    fold_.setStartValue(start);
    fold_.setDuration(static_cast<int>(std::lround(total - start)));
    // Sets the frame before the first tick, so the column does not show the new stored state for a
    // moment.
    showFoldFrame(start / 1000);
    fold_.start();
    if (host_.flowCollapsedChanged) host_.flowCollapsedChanged();
}

void ChainFlowDrawer::beginDrag(const UUID& slotID) {
    // The order is saved before any box moves; endDrag compares against it.
    drag_.begin(slotID, order());
    // Draws the box dimmed, now that drag_ names it.
    refresh();
}

bool ChainFlowDrawer::dragEntered(const UUID& target) {
    if (!drag_.active()) return false;
    // The store's change redraws the column through the inspector, with the dragged box in its new place.
    if (const auto move = drag_.over(order(), target)) store_.moveFilter(chainID_, move->from, move->to);
    // True also when no move was needed, as over the dragged box itself, so that a drop there is
    // accepted.
    return true;
}

void ChainFlowDrawer::endDrag() {
    // A drop ends the gesture before dragBox does, so the second call must do nothing.
    if (!drag_.active()) return;
    // Ends the drag before the redraw, which would otherwise still dim the box.
    const bool changed = drag_.end(order());
    refresh();
    // Once per gesture, and only for a new order.
    if (changed) store_.commitFilterOrder();
}

void ChainFlowDrawer::dragBox(FlowEffectBox& box) {
    // Copied, since the box may be gone before the drag is over.
    const UUID slotID = box.slotID();
    beginDrag(slotID);
    auto* drag = new QDrag(&box);
    auto* mime = new QMimeData;
    mime->setText(qs(slotID.uuidString()));
    // The drag takes over the mime data; its text is what dragEnterEvent looks for.
    drag->setMimeData(mime);
    drag->setPixmap(box.grab());
    // Keeps the picture under the pointer at the spot where it stands on the box.
    drag->setHotSpot(box.mapFromGlobal(QCursor::pos()));
    // exec handles events until the drag is over, and the drawer may be destroyed in that time;
    // the pointer then reads null.
    const QPointer<ChainFlowDrawer> self(this);
    drag->exec(Qt::MoveAction);
    // Dropped between the boxes, outside the drawer or cancelled, the order made so far is taken too.
    if (self) self->endDrag();
}

}  // namespace fw
