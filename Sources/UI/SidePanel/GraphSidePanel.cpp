// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/GraphSidePanel.hpp"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Controls/HardwareDSPCardBadge.hpp"
#include "UI/Controls/MarqueeText.hpp"
#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Icons/AppIconProvider.hpp"
#include "UI/Icons/DeviceIcon.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"
#include "UI/SceneKit/Cards/RenameField.hpp"
#include "UI/SidePanel/CardHotkeySection.hpp"
#include "UI/SidePanel/ChannelInspector.hpp"
#include "UI/SidePanel/GroupInspector.hpp"
#include "UI/SidePanel/InspectorContent.hpp"
#include "UI/SidePanel/InspectorContentRules.hpp"
#include "UI/SidePanel/OutputInspector.hpp"
#include "UI/SidePanel/RouteInspector.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"
#include "UI/SidePanel/SourceInspector.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using Kind = ElementRef::Kind;

// Builds the inspector panel: a painted header above a scroll area whose body widget is picked by
// the kind of the selected element. The feed's change signal drives it: a change that takes the
// element away closes the panel, and one that touches what it shows runs refresh(), which reads
// the snapshot into header and body and then refits the height. The close button, Escape, the
// removal of the element and the route and group bodies all close through requestClose(), which
// acts once and tells the owner later, from the main queue. While a title is renamed, a field
// stands in its place, and both commit and cancel take it away through endRename().
QColor white(double opacity) { return Color::withOpacity(QColor(255, 255, 255), opacity); }

// The header's 56-point tile: a source's or an output's card icon, else the kind's symbol on a dark
// ground (a link group's in its colour).
class IconTile final : public QWidget {
public:
    // Keeps the feed by reference and a copy of the selection. Icon and colour are looked up in
    // the snapshot at each paint, so the panel only has to call update() after a change.
    IconTile(const PatchViewFeed& feed, ElementRef selection, QWidget* parent)
        : QWidget(parent), feed_(feed), selection_(std::move(selection)) {
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 0, 56, 56);
        QPainterPath clip;
        clip.addRoundedRect(tile, 14, 14);
        // Both the icon and the dark ground are painted as full squares; the clip gives them the
        // round corners.
        painter.setClipPath(clip);
        if (const auto model = deviceIcon()) {
            DeviceIcon::paint(painter, tile, *model, AppIconProvider::shared());
        } else {
            painter.fillRect(tile, Color::withOpacity(Qt::black, 0.28));
            // The inset of 17 on each side leaves the symbol a square of 56 - 2 × 17 = 22 points.
            // A kind without a tile symbol passes an empty name.
            Symbols::paint(painter, tile.adjusted(17, 17, -17, -17), SidePanelRules::tileSymbol(selection_.kind).value_or(""),
                           symbolColor());
        }
        // The clip runs along the same curve as the outline and would eat into its edge, so it is
        // lifted first. The half-point inset then keeps the one-point pen wholly inside the tile.
        painter.setClipping(false);
        painter.setPen(QPen(white(0.14), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    // Gives a model for sources and outputs alone; the empty result sends the other kinds to the
    // symbol branch of paintEvent().
    std::optional<DeviceIcon::Model> deviceIcon() const {
        const PatchSnapshot& patch = feed_.snapshot();
        if (selection_.is(Kind::source)) {
            // The source can be missing from the snapshot while the panel is still up, so each
            // read of it below has a fallback.
            const PatchEndpoint* source = patch.source(selection_.uid);
            const std::string symbol = SidePanelRules::sourceSymbol(patch, selection_.uid);
            // The source's own tint wins; without one, a source shown as "mic.fill" is red and the
            // others are gray.
            QColor tint = CardTint::color(source ? source->tintKey : std::nullopt)
                              .value_or(symbol == "mic.fill" ? CardTint::micRed() : CardTint::neutralGray());
            // Only an app hands its uid to the icon model; other sources are drawn from symbol and
            // tint.
            const bool app = source && source->kind == PatchEndpoint::Kind::app;
            return DeviceIcon::Model{app ? std::optional(selection_.uid) : std::nullopt, symbol, tint, 56};
        }
        if (selection_.is(Kind::output)) {
            const PatchEndpoint* sink = patch.sink(selection_.uid);
            return DeviceIcon::Model{std::nullopt,
                                     sink && sink->iconKey ? *sink->iconKey : std::string("speaker.wave.2.fill"),
                                     CardTint::color(sink ? sink->tintKey : std::nullopt).value_or(CardTint::neutralGray()),
                                     56};
        }
        return std::nullopt;
    }

    // A group's colour is worked out from the whole list of groups, not from the group alone, so
    // it is asked for at each paint. A group no longer in the patch falls back to the accent
    // colour.
    QColor symbolColor() const {
        const PatchSnapshot& patch = feed_.snapshot();
        if (selection_.is(Kind::group))
            if (const LinkGroup* group = patch.linkGroup(selection_.id)) return LinkGroupCard::color(patch.linkGroups, *group);
        return Color::fwAccent();
    }

    // Not owned: the feed has to outlive the tile.
    const PatchViewFeed& feed_;
    ElementRef selection_;
};

// The round close button: "xmark" in a faint circle, the whole circle the hit area.
class CloseButton final : public QPushButton {
public:
    explicit CloseButton(QWidget* parent) : QPushButton(parent) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setToolTip(uiText("Inspector schließen"));
        setAccessibleName(uiText("Inspector schließen"));
        setFocusPolicy(Qt::NoFocus);
    }
    // Measures from the centre of the 40-point square: a press at (3, 3) is about 24 points away
    // and misses, one at (20, 1) is 19 away and hits.
    bool hitButton(const QPoint& pos) const override { return QLineF(QPointF(20, 20), pos).length() <= 20; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(white(0.13), 1));
        painter.setBrush(white(0.055));
        painter.drawEllipse(QRectF(0.5, 0.5, 39, 39));
        Symbols::paint(painter, QRectF(12, 12, 16, 16), "xmark", Color::withOpacity(Color::fwPaper(), 0.82));
    }
};

// The "ACTIVE" / "OFF" pill of a source; it shows the state and is no button.
QLabel* makePill(QWidget* parent) {
    // Sets only what stays the same; text and colours come from showPill() at each refresh.
    auto* pill = new QLabel(parent);
    pill->setFont(FerrowaveBrand::mono(8.5, QFont::Bold));
    pill->setContentsMargins(7, 3, 7, 3);
    return pill;
}

void showPill(QLabel& pill, bool enabled) {
    const QColor color = enabled ? Color::fwRun() : Color::fwMuted();
    pill.setText(enabled ? QStringLiteral("ACTIVE") : QStringLiteral("OFF"));
    const QColor fill = Color::withOpacity(color, 0.14);
    const QColor line = Color::withOpacity(color, 0.28);
    // Each arg() fills the lowest-numbered marker still left, in every place it occurs, so the
    // calls must keep this order. Red, green and blue serve both ground and border; only the
    // alphas %5 and %6 differ.
    pill.setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border: 1px solid rgba(%2,%3,%4,%6);"
                                      " border-radius: 8px; padding: 0px 7px; }")
                           .arg(color.name())
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue())
                           .arg(fill.alphaF())
                           .arg(line.alphaF()));
}

// A chain's body: its drawer.
class ChainContent final : public InspectorContent {
public:
    // The drawer is a child of this widget and goes with it; the host is moved in, since the
    // drawer is its only user.
    ChainContent(PatchViewFeed& feed, const UUID& chainID, ChainFlowDrawer::Host host, QWidget* parent)
        : InspectorContent(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        drawer_ = new ChainFlowDrawer(feed.store(), chainID, std::move(host), this);
        column->addWidget(drawer_);
    }
    ChainFlowDrawer* drawer() const { return drawer_; }
    void refresh() override { drawer_->refresh(); }

private:
    ChainFlowDrawer* drawer_;
};

// Which field of the selection counts depends on its kind: the id for routes, groups and chains,
// the uid for sources and outputs, the pair for lanes. Only routes and groups are given a way to
// close the panel from their body, and only a chain uses the drawer host.
InspectorContent* makeContent(PatchViewFeed& feed, const ElementRef& selection, std::function<void()> onClose,
                              ChainFlowDrawer::Host drawer, QWidget* parent) {
    switch (selection.kind) {
        case Kind::route: return new RouteInspector(feed, selection.id, std::move(onClose), parent);
        case Kind::group: return new GroupInspector(feed, selection.id, std::move(onClose), parent);
        case Kind::source: return new SourceInspector(feed, selection.uid, parent);
        case Kind::output: return new OutputInspector(feed, selection.uid, parent);
        case Kind::lane: return new ChannelInspector(feed, selection.pair, parent);
        case Kind::chain: return new ChainContent(feed, selection.id, std::move(drawer), parent);
    }
    // Reached only by a kind the switch doesn't name; a plain body keeps content_ from being null.
    return new InspectorContent(parent);
}

// A lane is gone once the own device has fewer pairs.
bool laneGone(const PatchSnapshot& patch, int pair) {
    const PatchEndpoint* own = patch.ownSink();
    // Pairs count from zero: with a pairCount of 2, pairs 0 and 1 stay and pair 2 is gone. Without
    // an own device every lane is gone.
    return !own || pair >= own->pairCount;
}

}  // namespace

// Builds the whole widget tree first, then subscribes, then calls refresh(), which writes to the
// tile, the title, the subtitle, the body and the scroll area without testing them for null.
// Members that exist only for some selections, such as the pill and the hotkey section, stay null
// for the rest.
GraphInspectorPanel::GraphInspectorPanel(PatchViewFeed& feed, ElementRef selection, std::function<void()> onClose,
                                         QWidget* parent, ChainFlowDrawer::Host drawer)
    : QWidget(parent), feed_(feed), store_(feed.store()), selection_(std::move(selection)), onClose_(std::move(onClose)) {
    setAttribute(Qt::WA_StyledBackground, false);
    // A click on the panel's bare ground gives it the focus, so that key presses reach
    // keyPressEvent().
    setFocusPolicy(Qt::ClickFocus);
    // Children inherit these text colours unless they set their own, as the subtitle does below.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, GraphUITheme::Drawer::primaryText());
    p.setColor(QPalette::Text, GraphUITheme::Drawer::primaryText());
    setPalette(p);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(static_cast<int>(SidePanelRules::headerHeight));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 0, 18, 0);
    headerRow->setSpacing(14);
    tile_ = new IconTile(feed_, selection_, header);
    headerRow->addWidget(tile_, 0, Qt::AlignVCenter);
    titleColumn_ = new QVBoxLayout;
    titleColumn_->setSpacing(5);
    titleColumn_->setContentsMargins(0, 0, 0, 0);
    titleColumn_->addStretch(1);
    title_ = new MarqueeText(title(), FerrowaveBrand::sans(21, QFont::Bold),
                             Color::fwPaper(), 24, header);
    // The title's width is ignored by the layout, so a long name can't push the panel wider.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (SidePanelRules::isRenamable(selection_.kind)) title_->setToolTip(uiText("Doppelklick: umbenennen"));
    // The label has no double-click signal here; eventFilter() watches it and starts the rename.
    title_->installEventFilter(this);
    titleColumn_->addWidget(title_);
    subtitle_ = new QLabel(header);
    QFont mono = FerrowaveBrand::mono(9.5, QFont::Bold);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 1.15);
    subtitle_->setFont(mono);
    QPalette secondary = subtitle_->palette();
    secondary.setColor(QPalette::WindowText, GraphUITheme::Drawer::secondaryText());
    subtitle_->setPalette(secondary);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleColumn_->addWidget(subtitle_);
    // Only sources get a pill, and refresh() takes a non-null pill_ to mean that the selection is
    // a source.
    if (selection_.is(Kind::source)) {
        pillRow_ = new QHBoxLayout;
        pillRow_->setSpacing(5);
        pill_ = makePill(header);
        pillRow_->addWidget(pill_, 0, Qt::AlignVCenter);
        // The stretch stays last in the row: showDSPBadge() inserts the badge at index 1, between
        // pill and stretch.
        pillRow_->addStretch(1);
        titleColumn_->addLayout(pillRow_);
    }
    titleColumn_->addStretch(1);
    headerRow->addLayout(titleColumn_, 1);
    headerRow->addSpacing(8);
    close_ = new CloseButton(header);
    connect(close_, &QPushButton::clicked, this, [this] { requestClose(); });
    headerRow->addWidget(close_, 0, Qt::AlignVCenter);
    column->addWidget(header);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Inside the panel's outline: clear of the trailing edge, and ending above the bottom corner's curve.
    SlimScrollBar::apply(*scroll_->verticalScrollBar(), QMargins(2, 8, 7, static_cast<int>(cornerRadius) - 6));
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    column_ = new QWidget;
    column_->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(24, 22, 24, 28);
    stack->setSpacing(20);
    // A body that wants to close goes through requestClose() like the close button, so the owner
    // is never called from inside the body's own handler.
    content_ = makeContent(feed_, selection_, [this] { requestClose(); }, std::move(drawer), column_);
    stack->addWidget(content_);
    // The section, with the thin line above it, is added only when the rules name a hotkey card
    // for this selection in this store.
    if (const auto card = InspectorContentRules::hotkeyCard(selection_, store_.id())) {
        auto* line = new QFrame(column_);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.08); border: none;"));
        stack->addWidget(line);
        hotkeys_ = new CardHotkeySection(GlobalHotkeys::shared(), *card, title(), column_);
        stack->addWidget(hotkeys_);
    }
    stack->addStretch(1);
    // Lets eventFilter() see when the body's layout changes, for instance when a section grows, so
    // that the height follows.
    column_->installEventFilter(this);
    scroll_->setWidget(column_);
    // The panel's own ground shows through the body; a scroll area fills its page unless told not to.
    column_->setAutoFillBackground(false);
    column->addWidget(scroll_);

    // Escape anywhere in the window closes the panel (or ends a rename in it).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // The local shortcut has the method's name, so this-> is needed to reach the method.
    connect(escape, &QShortcut::activated, this, [this] { this->escape(); });

    changes_ = feed_.changed.connect([this](const ViewChange& change) {
        // Between the request to close and the owner's answer the panel still exists, but it no
        // longer follows the patch.
        if (closing_) return;
        const PatchSnapshot& patch = feed_.snapshot();
        // A lane is also checked against the snapshot itself, because it disappears when the own
        // device shrinks, whether or not the change lists it as removed.
        const bool gone = change.removed.contains(selection_) || (selection_.is(Kind::lane) && laneGone(patch, selection_.pair));
        // Comes before the redraw, so an element that has just gone isn't read again.
        if (gone) return requestClose();
        if (SidePanelRules::redraws(selection_, change, patch)) refresh();
    });
    refresh();
}

// Child widgets are otherwise deleted by the QWidget destructor, which runs only after this
// class's members, dspModel_ among them, have been destroyed.
GraphInspectorPanel::~GraphInspectorPanel() {
    // The badge reads its model by reference: it goes before the model does.
    delete dspBadge_;
}

// Reads the patch, not the label, so it can be called while the header is still being built and
// while a rename hides the title.
std::string GraphInspectorPanel::title() const { return SidePanelRules::title(selection_, feed_.snapshot()); }

std::string GraphInspectorPanel::subtitle() const { return utf8(subtitle_->text()); }

QLineEdit* GraphInspectorPanel::renameField() const { return renameField_; }

QWidget* GraphInspectorPanel::titleView() const { return title_; }

// Order matters at the end: fitHeight() measures the body, so it runs after the content has taken
// over the new state.
void GraphInspectorPanel::refresh() {
    ++refreshCount_;
    const PatchSnapshot& patch = feed_.snapshot();
    title_->setText(SidePanelRules::title(selection_, patch));
    subtitle_->setText(qs(SidePanelRules::subtitle(selection_, patch)));
    if (pill_) {
        const PatchEndpoint* source = patch.source(selection_.uid);
        // A source that is missing from the snapshot hides its pill; showPill() needs the source
        // and is then skipped.
        pill_->setVisible(source != nullptr);
        if (source) showPill(*pill_, source->enabled);
        showDSPBadge();
    }
    tile_->update();
    content_->refresh();
    fitHeight();
}

// Models are compared by pointer: the same model keeps its badge, another one replaces it, and
// none, or a missing source, leaves the row with the pill alone.
void GraphInspectorPanel::showDSPBadge() {
    const PatchSnapshot& patch = feed_.snapshot();
    auto model = patch.source(selection_.uid) ? patch.hardwareDSPModel(selection_.uid) : nullptr;
    if (model == dspModel_) return;
    // The old badge is deleted before dspModel_ lets go of the model it refers to; the other way
    // round it could be left with a dangling reference.
    delete std::exchange(dspBadge_, nullptr);
    dspModel_ = std::move(model);
    if (!dspModel_) return;
    dspBadge_ = new HardwareDSPCardBadge(*dspModel_, pill_->parentWidget());
    pillRow_->insertWidget(1, dspBadge_, 0, Qt::AlignVCenter);
}

void GraphInspectorPanel::setMaxHeight(double maxHeight) {
    if (maxHeight == maxHeight_) return;
    maxHeight_ = maxHeight;
    fitHeight();
}

// Asks the body's layout how tall it wants to be at the present width, lets the rules limit that
// by maxHeight_, and fixes both the scroll area and the panel to the result. Wrapped text makes
// the height depend on the width, hence the first branch.
void GraphInspectorPanel::fitHeight() {
    QLayout* stack = column_->layout();
    // The viewport may have no width before the first layout; the layout is asked for at least one
    // point.
    const int width = std::max(scroll_->viewport()->width(), 1);
    const double content = stack->hasHeightForWidth() ? stack->totalHeightForWidth(width) : stack->totalSizeHint().height();
    // Rounded up, so a fraction of a point isn't cut from the body.
    const int body = static_cast<int>(std::ceil(SidePanelRules::bodyHeight(content, maxHeight_)));
    scroll_->setFixedHeight(body);
    setFixedHeight(static_cast<int>(SidePanelRules::headerHeight) + body);
}

bool GraphInspectorPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::MouseButtonDblClick) {
        beginRename();
        // The double click ends here; the title itself doesn't get it.
        return true;
    }
    // Fitting is put off to the main queue because the filter runs before the body has handled the
    // event, and resizing now would cut into a layout in progress. The event still goes on to the
    // body, and the guarded pointer covers a panel deleted in the meantime.
    if (watched == column_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        DispatchQueue::main().async([self = QPointer(this)] {
            if (self) self->fitHeight();
        });
    return QWidget::eventFilter(watched, event);
}

void GraphInspectorPanel::beginRename() {
    // A second double click during a rename changes nothing, so a draft isn't overwritten.
    if (!SidePanelRules::isRenamable(selection_.kind) || renameField_) return;
    renameField_ = new RenameField(uiText("Name"), FerrowaveBrand::sans(21, QFont::Bold), Color::fwPaper(),
                                   {.onReturn = [this] { commitRename(); },
                                    .onEscape = [this] { endRename(); },
                                    .onFocusLost = [this] { if (renameField_) commitRename(); }},
                                   title_->parentWidget());
    renameField_->setText(qs(title()));
    title_->hide();
    // The hidden title keeps its place in the layout and the field goes in at the same index, so
    // endRename() only has to show the title again.
    titleColumn_->insertWidget(titleColumn_->indexOf(title_), renameField_);
    renameField_->setFocus(Qt::MouseFocusReason);
    renameField_->selectAll();
}

void GraphInspectorPanel::commitRename() {
    if (!renameField_) return;
    // Read first: endRename() clears renameField_.
    const std::string draft = utf8(renameField_->text());
    // The field goes before the store is asked, so the focus leaving it commits nothing again.
    endRename();
    SidePanelRules::commitRename(selection_, feed_.snapshot(), store_, draft);
}

void GraphInspectorPanel::endRename() {
    if (!renameField_) return;
    // The member is cleared before the field is hidden, since hiding takes the focus away and can
    // call onFocusLost. On Return the draft is read, the member becomes null, the late focus
    // callback finds nothing to commit, and the store is asked once.
    RenameField* field = std::exchange(renameField_, nullptr);
    field->hide();
    // The call may come from one of the field's own callbacks, so the field has to outlive it.
    field->deleteLater();
    title_->show();
}

// Tries three things in order: cancel a rename in the header, pass Escape to a field being edited
// outside the panel, close the panel. The shortcut and keyPressEvent() both end up here.
void GraphInspectorPanel::escape() {
    if (renameField_) return endRename();
    // A field elsewhere that is being edited (a card's name) keeps its own Escape.
    QWidget* focus = QApplication::focusWidget();
    // True for a focused line edit, and for a graphics view whose focused scene item embeds a
    // widget with a line edit in focus. In the second case the focus widget is the view, so the
    // scene has to be asked.
    const auto editing = [](QWidget* widget) {
        if (qobject_cast<QLineEdit*>(widget)) return true;
        const auto* view = qobject_cast<QGraphicsView*>(widget);
        const auto* proxy = view && view->scene() ? dynamic_cast<QGraphicsProxyWidget*>(view->scene()->focusItem()) : nullptr;
        return proxy && proxy->widget() && qobject_cast<QLineEdit*>(proxy->widget()->focusWidget());
    };
    // Fields inside the panel are left out on purpose: Escape in one of them closes the panel.
    if (focus && !isAncestorOf(focus) && editing(focus)) {
        // The window shortcut has already used up the real key press, so the field is sent a new
        // one. sendEvent() returns only after delivery, which lets the event live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        return;
    }
    requestClose();
}

ChainFlowDrawer* GraphInspectorPanel::chainDrawer() const {
    // ChainContent declares no Q_OBJECT, so a dynamic_cast tells it from the other bodies.
    const auto* chain = dynamic_cast<const ChainContent*>(content_);
    return chain ? chain->drawer() : nullptr;
}

void GraphInspectorPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The drawer's wide layout starts at exactly wideFromWidth; other selections have no drawer to
    // tell.
    if (ChainFlowDrawer* drawer = chainDrawer()) drawer->setWide(width() >= ChainDrawerRules::wideFromWidth);
}

void GraphInspectorPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return escape();
    QWidget::keyPressEvent(event);
}

void GraphInspectorPanel::requestClose() {
    // closing_ is never reset, so however many triggers meet, such as a click and a removal, the
    // owner is called at most once.
    if (closing_) return;
    closing_ = true;
    // The owner may delete the panel: not while the change that asked is still being told.
    DispatchQueue::main().async([self = QPointer(this)] {
        if (self && self->onClose_) self->onClose_();
    });
}

void GraphInspectorPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.2-point outline drawn at the end: its outer edge then falls on the widget's
    // edge and isn't cut off.
    const QRectF bounds = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.save();
    painter.setClipPath(shape);
    // Lightest at the top left corner and fading to the drawer's background 760 points away;
    // beyond that the last colour goes on.
    QRadialGradient ground(QPointF(0, 0), 760);
    ground.setColorAt(0, QColor::fromRgbF(0.115f, 0.115f, 0.115f));
    ground.setColorAt(1, GraphUITheme::Drawer::background());
    painter.fillRect(rect(), ground);
    const double header = SidePanelRules::headerHeight;
    painter.fillRect(QRectF(0, 0, width(), header), white(0.018));
    painter.fillRect(QRectF(0, header - 1, width(), 1), white(0.09));
    // Ends the clip, which would otherwise cut away the outer half of the outline.
    painter.restore();
    painter.setPen(QPen(white(0.16), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

}  // namespace fw
