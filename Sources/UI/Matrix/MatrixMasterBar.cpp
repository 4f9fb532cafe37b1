// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixMasterBar.hpp"

#include <QFrame>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Matrix/MatrixInk.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Lanes/SpurLaneFootItem.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using Color::withOpacity;

using MatrixInk::spaced;
using MatrixInk::white;

// Shows the lane mixes as a foldable bar of painted scene items: a title, and for each laid-out
// module a foot, a row of chips and a monitor button, plus a tile for adding a mix. Feed changes
// and the saved fold flag go through schedule(), which merges them into one rebuild() on a later
// turn of the main queue. A light rebuild replaces only chips and monitor buttons; a full one also
// replaces the title, feet and tile. Clicks and menus act on the store, the inspector or the fold
// flag, not on the items' own state. The scene owns the items, and the maps and lists here only
// point to them.
constexpr double chipHeight = 22;
constexpr double monitorHeight = 39;

/// A painted button of the bar: a click and a context menu, both optional.
class BarButton : public QGraphicsObject {
public:
    BarButton(QSizeF size, std::function<void(QPoint)> click, std::function<void(QPoint)> menu)
        : size_(size), click_(std::move(click)), menu_(std::move(menu)) {
        // This limits presses only; the scene delivers context menu events regardless of the
        // accepted buttons.
        setAcceptedMouseButtons(Qt::LeftButton);
    }
    QRectF boundingRect() const override { return {QPointF(), size_}; }

protected:
    // Accepting the press makes the item the scene's mouse grabber, without which the release
    // would not arrive. An item without a click action lets the press fall through to what lies
    // beneath.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !click_) return event->ignore();
        event->accept();
    }
    // The click fires on release and only inside the bounds, so dragging off the button cancels
    // it.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        if (click_ && boundingRect().contains(event->pos())) click_(event->screenPos());
    }
    // Ignoring the event lets the scene offer it to the next item below, which is how the pair
    // menu behind a module can still open.
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override {
        if (!menu_) return event->ignore();
        menu_(event->screenPos());
        event->accept();
    }

    QSizeF size_;
    std::function<void(QPoint)> click_;
    std::function<void(QPoint)> menu_;
};

/// The title line: "MASTER — MIXE", the chevron, and the count while folded.
class TitleItem final : public BarButton {
public:
    // `turn` is held by reference to the bar's chevronTurn_, so a fold tick only has to repaint
    // the title. The referenced value must outlive the item.
    TitleItem(QSizeF size, bool collapsed, int pairs, const double& turn, std::function<void(QPoint)> click)
        : BarButton(size, std::move(click), {}), collapsed_(collapsed), pairs_(pairs), turn_(turn) {
        setToolTip(uiText(collapsed ? "Mixe ausklappen" : "Mixe einklappen"));
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        QPainter& p = *painter;
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = boundingRect();
        Symbols::paint(p, QRectF(0, r.center().y() - 7, 14, 14), "slider.vertical.3", Color::fwAccent());
        p.setFont(spaced(FerrowaveBrand::mono(11.5, QFont::Bold), 1.8));
        p.setPen(withOpacity(Color::fwAccent(), 0.9));
        const QString title = uiText("MASTER — MIXE");
        p.drawText(QRectF(21, 0, r.width() - 21, r.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        double x = 21 + p.fontMetrics().horizontalAdvance(title) + 8;
        p.save();
        // The origin moves to the chevron's centre first so that it turns in place; 0 degrees
        // points down and -90 points right.
        p.translate(x + 5, r.center().y());
        p.rotate(turn_);
        Symbols::paint(p, QRectF(-5, -5, 10, 10), "chevron.down", Color::fwMuted());
        p.restore();
        if (!collapsed_) return;
        x += 18;
        p.setFont(FerrowaveBrand::mono(9.5, QFont::Medium));
        p.setPen(Color::fwMuted());
        p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   qs(Matrix::mixCountText(pairs_)));
    }

private:
    bool collapsed_;
    int pairs_;
    const double& turn_;
};

// Shows one chip's state as it was at construction. It never updates itself; each rebuild replaces
// it.
class ChipItem final : public BarButton {
public:
    ChipItem(const Matrix::Chip& chip, std::function<void(QPoint)> click, std::function<void(QPoint)> menu)
        : BarButton(QSizeF(widthOf(chip), chipHeight), std::move(click), std::move(menu)), on_(chip.on()),
          name_(qs(chip.name)) {
        setToolTip(qs(chip.help()));
    }
    static double widthOf(const Matrix::Chip& chip) {
        // The sum is the 9-wide symbol, the 4 between it and the name, and 8 at either end, so a
        // name 40 wide gives a chip of 69. paint() places its pieces by the same numbers.
        return QFontMetricsF(font()).horizontalAdvance(qs(chip.name)) + 9 + 4 + 16;
    }
    static QFont font() { return FerrowaveBrand::mono(9, QFont::DemiBold); }
    bool isOn() const noexcept { return on_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        QPainter& p = *painter;
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1-wide outline inside the bounding rectangle, where it
        // would otherwise be cut or leave traces.
        const QRectF r = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(on_ ? withOpacity(Color::fwRun(), 0.2) : white(0.05));
        p.setPen(QPen(on_ ? withOpacity(Color::fwRun(), 0.85) : white(0.22), 1));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor ink = on_ ? Color::fwPaper() : Color::fwMuted();
        Symbols::paint(p, QRectF(8, r.center().y() - 4.5, 9, 9), on_ ? "checkmark.circle.fill" : "plus.circle", ink);
        p.setFont(font());
        p.setPen(ink);
        p.drawText(QRectF(8 + 9 + 4, 0, r.width() - 21, r.height()), Qt::AlignLeft | Qt::AlignVCenter, name_);
    }

private:
    bool on_;
    QString name_;
};

class MonitorItem final : public BarButton {
public:
    // The same action serves click and context menu, so either button opens the targets.
    MonitorItem(QSizeF size, Matrix::Monitor monitor, std::function<void(QPoint)> open)
        : BarButton(size, open, open), monitor_(std::move(monitor)) {
        setToolTip(qs(monitor_.help()));
    }
    const Matrix::Monitor& monitor() const noexcept { return monitor_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        QPainter& p = *painter;
        p.setRenderHint(QPainter::Antialiasing);
        const bool any = !monitor_.targets.empty();
        const QColor color = any ? Color::fwRun() : Color::fwAccent();
        const QRectF r = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(withOpacity(color, any ? 0.2 : 0.14));
        p.setPen(QPen(withOpacity(color, any ? 0.9 : 0.65), 1));
        p.drawRoundedRect(r, 10, 10);
        Symbols::paint(p, QRectF(12, r.center().y() - 7, 14, 14), monitor_.symbol(), color);
        p.setFont(FerrowaveBrand::mono(10, QFont::Bold));
        p.setPen(color);
        // The room for the text leaves out 34 on the left for the symbol and 26 on the right for
        // the chevron. A button 300 wide has an outline 299 wide and gives the label 239 before it
        // is elided.
        const QRectF text(12 + 14 + 8, 0, r.width() - 12 - 14 - 8 - 12 - 8 - 6, r.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(qs(monitor_.label()), Qt::ElideRight, int(text.width())));
        Symbols::paint(p, QRectF(r.right() - 12 - 8, r.center().y() - 4, 8, 8), "chevron.down", color);
    }

private:
    Matrix::Monitor monitor_;
};

class AddTileItem final : public BarButton {
public:
    AddTileItem(QSizeF size, bool enabled, const std::string& help, std::function<void(QPoint)> click)
        : BarButton(size, std::move(click), {}) {
        // A disabled graphics item receives no mouse events, so the click needs no check of its
        // own; paint() dims the tile by the same flag.
        setEnabled(enabled);
        setToolTip(qs(help));
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        QPainter& p = *painter;
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1 : 0.4);
        const QRectF r = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
        QPen dashed(white(0.25), 1);
        // Dash lengths count in pen widths, so they are 4 pixels only while the pen is 1 wide.
        dashed.setDashPattern({4, 4});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 14, 14);
        Symbols::paint(p, QRectF(r.center().x() - 8, r.center().y() - 8 - 10, 16, 16), "plus", Color::fwMuted());
        p.setFont(FerrowaveBrand::mono(10, QFont::Bold));
        p.setPen(Color::fwMuted());
        p.drawText(QRectF(0, r.center().y() + 4, r.width(), 14), Qt::AlignHCenter | Qt::AlignTop, uiText("Dado"));
    }
};

/// Behind a mix module: its context menu, the pair menu.
class ModuleBackItem final : public BarButton {
public:
    ModuleBackItem(QSizeF size, std::function<void(QPoint)> menu) : BarButton(size, {}, std::move(menu)) {
        // Presses pass through, while context menu events still arrive.
        setAcceptedMouseButtons(Qt::NoButton);
    }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

}  // namespace

MatrixMasterBar::MatrixMasterBar(PatchViewFeed& feed, Services services, QWidget* parent)
    : QWidget(parent), feed_(feed), store_(feed.store()), services_(std::move(services)) {
    setObjectName(QStringLiteral("matrixMasterBar"));
    // As high as its content: the grid above takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The fold state and the chevron's angle are set before the first rebuild, so a bar saved as
    // folded appears folded without moving.
    collapsed_ = UserDefaults::standard().boolValue(Matrix::masterCollapsedKey).value_or(false);
    chevronTurn_ = collapsed_ ? -90 : 0;
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    fold_.setEasingCurve(easeOut);
    fold_.setDuration(Matrix::masterFoldMilliseconds);
    fold_.setStartValue(0.0);
    fold_.setEndValue(1.0);
    // The animation runs from 0 to 1 only, and height and angle are interpolated from their own
    // ranges. This lets rebuild() change the end height during a fold without restarting it. The
    // height is rounded up so that a fraction does not cut off the last row of pixels.
    QObject::connect(&fold_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        const auto between = [t](std::pair<double, double> range) { return range.first + (range.second - range.first) * t; };
        view_->setFixedHeight(int(std::ceil(between(foldHeights_))));
        chevronTurn_ = between(foldTurns_);
        if (title_) title_->update();
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* hairline = new QFrame(this);
    hairline->setFixedHeight(1);
    // The name must carry the alpha channel; the default form drops it and would give a solid
    // white line.
    hairline->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(white(0.08).name(QColor::HexArgb)));
    column->addWidget(hairline);
    view_ = new QGraphicsView(&scene_, this);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // During a fold the view is often lower than its scene, which would otherwise bring up a
    // scroll bar.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setStyleSheet(QStringLiteral("QGraphicsView { background: %1; }").arg(withOpacity(Qt::black, 0.22).name(QColor::HexArgb)));
    column->addWidget(view_);

    // Rearranged sources, outputs, chains or lanes need a full rebuild. Changed routes or values
    // affect just the chips and monitor buttons here, so the feet stay in place.
    subscriptions_.push_back(feed_.changed.connect([this](const ViewChange& change) {
        using Kind = ElementRef::Kind;
        if (change.rearranged(Kind::source) || change.rearranged(Kind::output) || change.rearranged(Kind::chain) ||
            change.rearranged(Kind::lane))
            schedule(true);
        else if (change.names(Kind::route) || change.revalued(Kind::source) || change.revalued(Kind::output) ||
                 change.revalued(Kind::chain))
            schedule(false);
    }));
    // Folding follows the saved flag, whoever writes it. The comparison drops notifications that
    // do not change the state.
    subscriptions_.push_back(UserDefaults::standard().observe(std::string(Matrix::masterCollapsedKey), [this] {
        const bool next = UserDefaults::standard().boolValue(Matrix::masterCollapsedKey).value_or(false);
        if (next == collapsed_) return;
        collapsed_ = next;
        schedule(true);
    }));
    rebuild(true);
}

// The fold and the subscriptions stop first so that neither calls into a bar being taken apart.
// The lists are emptied without deleting, since clearing the scene deletes the items, and this
// happens while the members they refer to still exist.
MatrixMasterBar::~MatrixMasterBar() {
    fold_.stop();
    subscriptions_.clear();
    parts_.clear();
    feet_.clear();
    scene_.clear();
}

void MatrixMasterBar::setMinimal(bool minimal) {
    if (minimal == minimal_) return;
    minimal_ = minimal;
    // A full rebuild is needed because each foot is given its density when it is made. It runs at
    // once, not through schedule().
    rebuild(true);
}

void MatrixMasterBar::toggleCollapsed() {
    // The flag is set before the write, because the write leads through the observer to the
    // rebuild that consumes it. A fold written from elsewhere leaves it unset and takes effect
    // without animation.
    foldAnimated_ = true;
    UserDefaults::standard().set(Matrix::masterCollapsedKey, !collapsed_);
}

void MatrixMasterBar::schedule(bool all) {
    // Requests add up until the rebuild runs: a light one followed by a full one ends in a single
    // full rebuild.
    scheduledAll_ = scheduledAll_ || all;
    if (scheduled_) return;
    scheduled_ = true;
    // At the next turn: the chip or menu whose action made the change may still be on the stack.
    DispatchQueue::main().async([bar = QPointer<MatrixMasterBar>(this)] {
        // The bar may be gone by then, or a direct rebuild may already have cleared the request;
        // in both cases nothing is left to do.
        if (bar && bar->scheduled_) bar->rebuild(bar->scheduledAll_);
    });
}

// Runs synchronously and deletes items, so it must not be called from within a handler of one of
// them.
void MatrixMasterBar::rebuildNow() { rebuild(true); }

// Light and full passes share this path: the chips and monitor buttons are always remade, the rest
// only if `all` is set or the number of modules has changed. Feet are created and placed only in a
// full pass, so a new count could not be served by a light one.
void MatrixMasterBar::rebuild(bool all) {
    scheduled_ = false;
    scheduledAll_ = false;
    const PatchSnapshot& patch = feed_.snapshot();
    const int pairs = Matrix::pairCount(patch);
    const auto layout = Matrix::barLayout(pairs, minimal_, collapsed_);
    all = all || layout.modules.size() != layout_.modules.size();
    layout_ = layout;
    // These items must be deleted before the scene is cleared below; the other way round, the
    // scene would delete them first and this loop a second time.
    for (auto* part : parts_) delete part;
    parts_.clear();
    chips_.clear();
    monitors_.clear();
    if (all) {
        feet_.clear();
        // The fold's tick uses title_, so it must not be left pointing at an item the scene is
        // about to delete.
        title_ = nullptr;
        addTile_ = nullptr;
        scene_.clear();
        // The title line keeps 26 free on both sides and is at least 548 wide, so it still has
        // room when the layout itself is narrow.
        auto* title = new TitleItem(QSizeF(std::max(layout_.width, 600.0) - 52, layout_.titleHeight), collapsed_, pairs,
                                    chevronTurn_, [this](QPoint) { toggleCollapsed(); });
        title->setPos(26, 12);
        scene_.addItem(title);
        title_ = title;
        for (std::size_t n = 0; n < layout_.modules.size(); ++n) {
            const auto& m = layout_.modules[n];
            const int pair = int(n);
            auto* back = new ModuleBackItem(QSizeF(layout_.moduleWidth, m.monitorY + monitorHeight - m.footY),
                                            [this, pair](QPoint screen) { popup(pairMenu(pair), screen); });
            back->setPos(m.x, m.footY);
            // Lying behind the foot, chips and monitor button, this item gets the context menu
            // events that those leave unhandled.
            back->setZValue(-1);
            scene_.addItem(back);
            SpurLaneFootItem::Context context;
            context.trailingMeter = true;
            context.density = minimal_ ? GraphCardDensity::minimal : GraphCardDensity::full;
            context.onOpenSettings = [this, pair] {
                if (services_.selectInspector) services_.selectInspector(ElementRef::lane(pair));
            };
            // The selection is read once, when the foot is made. With nothing inspected the
            // optional is empty and equals no lane.
            const auto shown = services_.inspected ? services_.inspected() : std::nullopt;
            context.settingsSelected = shown == ElementRef::lane(pair);
            auto* foot = new SpurLaneFootItem(feed_, pair, context);
            foot->setSize(QSizeF(layout_.moduleWidth, layout_.footHeight));
            foot->setPos(m.x, m.footY);
            scene_.addItem(foot);
            feet_[pair] = foot;
        }
        if (layout_.addX) {
            auto* tile = new AddTileItem(QSizeF(72, layout_.footHeight), Matrix::canAddMix(pairs), Matrix::addMixHelp(pairs),
                                         [this](QPoint) { Matrix::addMix(store_, feed_.snapshot()); });
            tile->setPos(*layout_.addX, layout_.modules.empty() ? 0 : layout_.modules.front().footY);
            scene_.addItem(tile);
            addTile_ = tile;
        }
    }
    for (std::size_t n = 0; n < layout_.modules.size(); ++n) {
        const auto& m = layout_.modules[n];
        const int pair = int(n);
        double x = m.x + 2;
        for (const auto& chip : Matrix::chips(patch, pair)) {
            // The handlers keep the row's identity instead of the chip, whose state may be out of
            // date by the time of the click.
            const ElementRef id = chip.row.element();
            auto* item = new ChipItem(
                chip,
                [this, pair, id](QPoint) {
                    // The chip is looked up afresh so that the toggle starts from the current
                    // state; if its row has gone, the click does nothing.
                    for (const auto& now : Matrix::chips(feed_.snapshot(), pair))
                        if (now.row.element() == id) Matrix::toggleChip(store_, feed_.snapshot(), now, pair, inspectorLink());
                },
                [this, pair, id](QPoint screen) { popup(chipMenu(pair, id), screen); });
            item->setPos(x, m.chipsY);
            // The line does not wrap: chips past the module's edge are cut off.
            item->setVisible(x + item->boundingRect().width() <= m.x + layout_.moduleWidth);
            // x also advances past a hidden chip, so every later chip is hidden too and none slips
            // into the remaining room. With the module's edge at 290, a chip ending at 300 moves x
            // to 305.
            x += item->boundingRect().width() + 5;
            scene_.addItem(item);
            parts_.push_back(item);
            // Hidden chips are entered as well, so chip() can return an item that is not visible.
            chips_[{pair, id}] = item;
        }
        auto* button = new MonitorItem(QSizeF(layout_.moduleWidth, monitorHeight), Matrix::monitor(patch, pair),
                                       [this, pair](QPoint screen) { popup(monitorMenu(pair), screen); });
        button->setPos(m.x, m.monitorY);
        scene_.addItem(button);
        parts_.push_back(button);
        monitors_[pair] = button;
    }
    scene_.setSceneRect(0, 0, layout_.width, layout_.height);
    const double turn = collapsed_ ? -90 : 0;
    // The exchange comes first so that the request is used up even when the chevron already stands
    // at its target, where nothing is animated.
    if (std::exchange(foldAnimated_, false) && turn != chevronTurn_) {
        // From wherever a fold under way has got to.
        fold_.stop();
        // Reversing a fold halfway, with the chevron at -45, carries on from that angle and the
        // current height instead of jumping to an end.
        foldHeights_ = {view_->height(), layout_.height};
        foldTurns_ = {chevronTurn_, turn};
        fold_.start();
        return;
    }
    // A rebuild during a fold only moves the height it is heading for; setting the view's height
    // here would make it jump.
    if (fold_.state() == QAbstractAnimation::Running) {
        foldHeights_.second = layout_.height;
        return;
    }
    chevronTurn_ = turn;
    view_->setFixedHeight(int(std::ceil(layout_.height)));
}

// Null if the pair has no such row. The pointer holds only until the next rebuild, light or full.
QGraphicsItem* MatrixMasterBar::chip(int pair, const ElementRef& row) const {
    const auto found = chips_.find({pair, row});
    return found == chips_.end() ? nullptr : found->second;
}

QGraphicsItem* MatrixMasterBar::monitorButton(int pair) const {
    const auto found = monitors_.find(pair);
    return found == monitors_.end() ? nullptr : found->second;
}

// Feet survive light rebuilds, so this pointer holds until the next full one.
SpurLaneFootItem* MatrixMasterBar::foot(int pair) const {
    const auto found = feet_.find(pair);
    return found == feet_.end() ? nullptr : found->second;
}

// Built from the current snapshot each time. A row that has gone gives an empty menu, which
// popup() does not show.
Matrix::Menu MatrixMasterBar::chipMenu(int pair, const ElementRef& row) {
    for (const auto& chip : Matrix::chips(feed_.snapshot(), pair))
        if (chip.row.element() == row) return Matrix::chipMenu(store_, feed_.snapshot(), chip, pair, inspectorLink());
    return {};
}

Matrix::Menu MatrixMasterBar::pairMenu(int pair) {
    return Matrix::pairMenu(store_, feed_.snapshot(), pair,
                            [this](int n, const std::string& draft) { askPairName(n, draft); });
}

Matrix::Menu MatrixMasterBar::monitorMenu(int pair) { return Matrix::monitorTargetsMenu(store_, feed_.snapshot(), pair); }

// Takes the inspected element as it is at this moment, so it is made anew for each action and not
// stored.
Matrix::InspectorLink MatrixMasterBar::inspectorLink() const {
    return {services_.inspected ? services_.inspected() : std::nullopt, services_.selectInspector};
}

void MatrixMasterBar::popup(const Matrix::Menu& menu, QPoint screen) {
    if (menu.empty()) return;
    // Ownership passes from the smart pointer to the menu itself, which deletes itself on closing.
    // It has to outlive this function because popup() returns at once.
    QMenu* shown = Matrix::makeQMenu(menu).release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(screen);
}

void MatrixMasterBar::askPairName(int pair, const std::string& draft) {
    // Asked without waiting; the store finds the own device by the patch's id when the answer comes.
    auto* dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(uiText("Mix umbenennen"));
    dialog->setLabelText(uiText("Eigener Name für diesen Mix — leer lassen stellt den Standardnamen wieder her."));
    dialog->setTextValue(qs(draft));
    dialog->setOkButtonText(uiText("Speichern"));
    dialog->setCancelButtonText(uiText("Abbrechen"));
    // QInputDialog has no setter for a placeholder, so it is set on the line edit inside.
    if (auto* field = dialog->findChild<QLineEdit*>()) field->setPlaceholderText(uiText("Name"));
    // Emitted only when the dialog is accepted, so cancelling changes nothing. With the bar as
    // context object, the connection ends if the bar is destroyed first.
    QObject::connect(dialog, &QInputDialog::textValueSelected, this, [this, pair](const QString& text) {
        store_.setPairName(feed_.snapshot().ownUID(), pair, utf8(text));
    });
    rename_ = dialog;
    dialog->open();
}

}  // namespace fw
