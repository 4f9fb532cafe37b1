// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixView.hpp"

#include <QEvent>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Matrix/LinkGroupMenu.hpp"
#include "UI/Matrix/MatrixBusHeadItems.hpp"
#include "UI/Matrix/MatrixGain.hpp"
#include "UI/Matrix/MatrixHeadItem.hpp"
#include "UI/Matrix/MatrixHeadRules.hpp"
#include "UI/Matrix/MatrixMasterBar.hpp"
#include "UI/Meters/LiveLevels.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/ChainCardItem.hpp"
#include "UI/SceneKit/Cards/DimEffect.hpp"
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"
#include "UI/SceneKit/Cards/PatchEndpointCardItem.hpp"
#include "UI/SceneKit/Cards/SourceCard.hpp"
#include "UI/SceneKit/Menus/AddMenuButton.hpp"
#include "UI/SceneKit/Viewport/GraphZoomBar.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

constexpr std::string_view settingKeys[] = {Matrix::uiZoomKey,      Matrix::densityKey,     Matrix::viewLockedKey,
                                            Matrix::lockZoomKey,    Matrix::lockDensityKey, Matrix::autoFitKey,
                                            Matrix::coachDismissedKey};

}  // namespace

MatrixView::MatrixView(GraphStore& store, Services services, QWidget* parent)
    : QWidget(parent), store_(store), services_(std::move(services)) {
    feed_ = std::make_unique<PatchViewFeed>(store_);
    settings_ = Matrix::Settings::read(UserDefaults::standard());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    view_ = new QGraphicsView(&scene_);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view_->setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    view_->setTransformationAnchor(QGraphicsView::NoAnchor);
    SlimScrollBar::apply(*view_);
    view_->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    view_->viewport()->setAutoFillBackground(false);
    view_->viewport()->installEventFilter(this);
    // The meters count as shown while the grid is; one tick repaints the modules whose levels moved.
    column->setSpacing(0);
    column->addWidget(new LiveLevels(store_.levels(), view_, [this](const LevelModel&) { scheduleMeters(); }, this));
    masterBar_ = new MatrixMasterBar(store_, *feed_, {services_.selectInspector, services_.inspected}, this);
    column->addWidget(masterBar_);
    headDrag_.changed = [this] {
        for (auto& [id, head] : heads_) head->update();
    };

    zoomBar_ = new GraphZoomBar({.step = [this](int delta) {
                                     const auto now = Matrix::Settings::read(UserDefaults::standard());
                                     changeSettings(Matrix::stepZoom(now, delta, int(grid_.columns.size()),
                                                                     Matrix::pairCount(feed_->snapshot()),
                                                                     view_->viewport()->width()));
                                 },
                                 .fit = [this] {
                                     auto next = Matrix::Settings::read(UserDefaults::standard());
                                     next.autoFit = true;
                                     changeSettings(next);
                                 },
                                 .toggleLock = [this] {
                                     changeSettings(Matrix::toggledLock(Matrix::Settings::read(UserDefaults::standard())));
                                 }},
                                this);

    hint_ = makeHint();

    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    fold_.setEasingCurve(easeOut);
    fold_.setDuration(Matrix::groupFoldMilliseconds);
    fold_.setStartValue(0.0);
    fold_.setEndValue(1.0);
    QObject::connect(&fold_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double progress = value.toDouble();
        for (auto& [layer, motion] : foldLayers_) {
            layer->setTransform(QTransform::fromTranslate(0, motion.fromDY * (1 - progress)));
            if (motion.fadesIn) layer->setOpacity(progress);
        }
    });

    // The add heads open the flow graph's menus; their buttons only build the menus and never show.
    addSource_ = AddMenuButton::forSources(store_, {}, this);
    addTarget_ = AddMenuButton::forTargets(store_, services_.airPlay ? services_.airPlay : [] { return AirPlayMenuChoices{}; },
                                           {}, this);
    addSource_->hide();
    addTarget_->hide();

    wheel_ = std::make_unique<ScrollWheelCatcher>(
        *view_->viewport(),
        [this](double amount, QPointF) {
            if (host_.scrollRoute) store_.adjustRouteGain(*host_.scrollRoute, Matrix::wheelStep * float(amount));
        },
        [this] { return host_.scrollRoute.has_value(); });

    host_.hoverChanged = [this] {
        for (auto* cell : cells_) cell->hoverMoved();
        dimHeads();
    };
    host_.click = [this](const Matrix::Row& row, const Matrix::Column& col, bool alt) { click(row, col, alt); };
    host_.dragGain = [this](const UUID& route, float gain) { store_.previewRouteGain(route, gain); };
    host_.dragEnd = [this](const UUID& route, float gain) { store_.setRouteGain(route, gain); };
    host_.dragCancel = [this] { store_.endGainPreview(); };
    host_.cut = [this](const RouteConfig& route) { Matrix::disconnect(store_, route, inspectorLink()); };
    host_.menu = [this](const Matrix::Row& row, const Matrix::Column& col, QPoint screen) {
        popup(cellMenu(row, col), screen);
    };

    subscriptions_.push_back(feed_->changed.connect([this](const ViewChange& change) {
        using Kind = ElementRef::Kind;
        if (change.names(Kind::source) || change.names(Kind::output) || change.names(Kind::chain) ||
            change.names(Kind::group) || !change.everyOf.empty())
            scheduleLayout();
        else if (change.names(Kind::route))
            showRoutes();
    }));
    subscriptions_.push_back(store_.collapsedLinkGroupsChanged.connect([this](const auto&) { scheduleLayout(); }));
    for (const auto key : settingKeys)
        subscriptions_.push_back(UserDefaults::standard().observe(std::string(key), [this] {
            const auto next = Matrix::Settings::read(UserDefaults::standard());
            if (next == settings_) return;
            const bool relayout = Matrix::isMinimal(next) != Matrix::isMinimal(settings_);
            settings_ = next;
            relayout ? scheduleLayout() : applyZoom();
        }));
    layOut();
}

MatrixView::~MatrixView() {
    fold_.stop();
    foldLayers_.clear();
    // The bar binds to the feed, which goes before the widget's children do.
    delete masterBar_;
    masterBar_ = nullptr;
    subscriptions_.clear();
    wheel_.reset();
    cells_.clear();
    heads_.clear();
    cards_.clear();
    busHeads_.clear();
    groupBars_.clear();
    aggregates_.clear();
    groupCards_.clear();
    scene_.clear();
}

void MatrixView::scheduleLayout() {
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    // Laid out at the next turn: the item whose gesture made the change may still be on the stack.
    DispatchQueue::main().async([view = QPointer<MatrixView>(this)] {
        if (view && view->layoutScheduled_) view->layOut();
    });
}

void MatrixView::layOutNow() { layOut(); }

void MatrixView::layOut() {
    layoutScheduled_ = false;
    ++layoutCount_;
    host_.hoveredRow.reset();
    host_.hoveredCol.reset();
    host_.scrollRoute.reset();
    cells_.clear();
    heads_.clear();
    cards_.clear();
    busHeads_.clear();
    groupBars_.clear();
    aggregates_.clear();
    groupCards_.clear();
    headDrag_.target.reset();
    fold_.stop();
    foldLayers_.clear();
    scene_.clear();
    host_.minimal = Matrix::isMinimal(settings_);
    masterBar_->setMinimal(host_.minimal);
    const PatchSnapshot& patch = feed_->snapshot();
    grid_ = Matrix::grid(patch, Matrix::groupsOf(store_), host_.minimal);
    placeHeads();
    placeCards();
    placeGroups();
    for (std::size_t line = 0; line < grid_.lines.size(); ++line)
        for (std::size_t col = 0; col < grid_.columns.size(); ++col) {
            const auto origin = grid_.cellOrigin(line, col);
            if (!origin) continue;
            auto* cell = new MatrixCellItem(host_, *grid_.lines[line].item.row, grid_.columns[col]);
            cell->setPos(origin->first, origin->second);
            cell->setRoute(Matrix::route(patch, cell->row(), cell->column()));
            scene_.addItem(cell);
            cells_.push_back(cell);
        }
    scene_.setSceneRect(0, 0, grid_.width, grid_.height);
    if (foldFrom_) animateFold(*std::exchange(foldFrom_, std::nullopt));
    showSelection();
    showMeters();
    applyZoom();
}

void MatrixView::animateFold(const Matrix::Grid& before) {
    // The pieces of a line go into one layer that moves (or fades) for all of them; they keep their
    // places in it, so everything that asks where a piece stands gets its place at rest.
    std::map<std::pair<double, bool>, MatrixLayerItem*> layers;
    for (QGraphicsItem* item : scene_.items()) {
        if (item->parentItem()) continue;
        const auto motion = Matrix::foldMotion(before, grid_, item->pos().y());
        if (motion == Matrix::FoldMotion{}) continue;
        auto& layer = layers[{motion.fromDY, motion.fadesIn}];
        if (!layer) {
            layer = new MatrixLayerItem();
            scene_.addItem(layer);
            foldLayers_.emplace_back(layer, motion);
        }
        item->setParentItem(layer);
    }
    if (foldLayers_.empty()) return;
    fold_.setCurrentTime(0);
    fold_.start();
    for (auto& [layer, motion] : foldLayers_) {
        layer->setTransform(QTransform::fromTranslate(0, motion.fromDY));
        if (motion.fadesIn) layer->setOpacity(0);
    }
}

void MatrixView::placeHeads() {
    using Look = MatrixHeadItem::Look;
    using Kind = MatrixHeadItem::Kind;
    const auto& size = grid_.size;
    const QSizeF card(size.cardWidth, size.cardHeight);
    const auto add = [this](const std::string& id, Look look, QSizeF itemSize, QPointF at) {
        auto* item = new MatrixHeadItem(std::move(look), itemSize);
        item->setPos(at);
        scene_.addItem(item);
        if (!id.empty()) heads_[id] = item;
        return item;
    };
    add({}, Look{.kind = Kind::label, .title = uiText("QUELLEN"), .symbol = QStringLiteral("waveform")},
        {size.cardWidth, Matrix::labelHeight}, {grid_.columnX(0), grid_.labelY});
    if (!grid_.columns.empty())
        add({}, Look{.kind = Kind::label, .title = uiText("AUSGÄNGE"), .symbol = QStringLiteral("speaker.wave.2.fill")},
            {grid_.columnX(int(grid_.columns.size()) + 1) - grid_.columnX(1) - Matrix::gap, Matrix::labelHeight},
            {grid_.columnX(1), grid_.labelY});
    add({}, Look{.kind = Kind::corner, .title = QStringLiteral("ROUTING"),
                 .subtitle = uiText("Eine Buchse entspricht einer Route")},
        card, {grid_.columnX(0), grid_.headsY});

    auto* addTarget = add("add.target", Look{.kind = Kind::addHead, .title = uiText("Ziel")}, card,
                          {grid_.columnX(int(grid_.columns.size()) + 1), grid_.headsY});
    addTarget->onClick = [this](QPoint screen) { popup(addTarget_->makeMenu(), screen); };

    auto* addSource = add("add.source", Look{.kind = Kind::addHead, .title = uiText("Quelle")}, card,
                          {grid_.columnX(0), grid_.addSourceY});
    addSource->onClick = [this](QPoint screen) { popup(addSource_->makeMenu(), screen); };
}

bool MatrixView::eventFilter(QObject* watched, QEvent* event) {
    // A new width refits the zoom at the next turn, never inside the layout pass that measured it.
    // A new height (the master bar folding or opening) only moves the overlays along the grid's edge.
    if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        const bool refit = std::abs(view_->viewport()->width() - viewportWidth_) > 1;
        DispatchQueue::main().async([view = QPointer<MatrixView>(this), refit] {
            if (view) refit ? view->applyZoom() : view->placeOverlays();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void MatrixView::applyZoom() {
    const PatchSnapshot& patch = feed_->snapshot();
    const double width = view_->viewport()->width();
    viewportWidth_ = width;
    zoom_ = std::max(Matrix::effectiveZoom(settings_, int(grid_.columns.size()), Matrix::pairCount(patch), width), 0.1);
    view_->setTransform(QTransform::fromScale(zoom_, zoom_));
    zoomBar_->show(zoom_, settings_.autoFit, settings_.viewLocked);
    placeOverlays();
}

void MatrixView::placeOverlays() {
    zoomBar_->adjustSize();
    zoomBar_->move(view_->viewport()->width() - zoomBar_->width() - 12, view_->height() - zoomBar_->height() - 12);
    zoomBar_->raise();
    hint_->setVisible(!settings_.coachDismissed);
    hint_->adjustSize();
    // Over the grid's bottom edge, clear of the master bar below it.
    hint_->move((width() - hint_->width()) / 2, view_->height() - hint_->height() - 18);
    hint_->raise();
}

QWidget* MatrixView::makeHint() {
    auto* hint = new QFrame(this);
    hint->setObjectName(QStringLiteral("matrixHint"));
    const QColor ink = Color::withOpacity(Color::fwInk2(), 0.96);
    const QColor edge = Color::withOpacity(Color::fwAccent(), 0.45);
    hint->setStyleSheet(QStringLiteral("#matrixHint { background: %1; border: 1px solid %2; border-radius: 9px; }")
                            .arg(ink.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(10);
    auto* bulb = new QLabel(hint);
    // The icon set has no light bulb; its sparkle stands for the hint.
    bulb->setPixmap(Symbols::icon("sparkles", Color::fwAccent(), 12).pixmap(12, 12));
    row->addWidget(bulb);
    auto* text = new QLabel(uiText("Zeile = Quelle · Spalte = Ziel. Klick auf eine Kreuzung verbindet — Ziehen oder "
                                   "Mausrad regelt dort die Lautstärke."),
                            hint);
    text->setFont(FerrowaveBrand::mono(11, QFont::Medium));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(Color::fwPaper().name()));
    row->addWidget(text);
    auto* close = new QToolButton(hint);
    close->setAutoRaise(true);
    close->setIcon(Symbols::icon("xmark", Color::fwMuted(), 10));
    close->setFixedSize(22, 22);
    close->setToolTip(uiText("Hinweis ausblenden"));
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    QObject::connect(close, &QToolButton::clicked, this, [] {
        UserDefaults::standard().set(Matrix::coachDismissedKey, true);
    });
    row->addWidget(close);
    return hint;
}

void MatrixView::changeSettings(const Matrix::Settings& next) {
    const auto before = Matrix::Settings::read(UserDefaults::standard());
    next.write(UserDefaults::standard(), before);
}

void MatrixView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void MatrixView::showRoutes() {
    const PatchSnapshot& patch = feed_->snapshot();
    for (auto* cell : cells_) cell->setRoute(Matrix::route(patch, cell->row(), cell->column()));
    for (auto* cell : aggregates_) cell->setAggregate(Matrix::aggregate(patch, cell->members(), cell->column()));
    showSelection();
    showMeters();
}

void MatrixView::showSelection() {
    const auto shown = services_.inspected ? services_.inspected() : std::nullopt;
    for (auto* cell : cells_)
        cell->setSelected(shown && cell->route() && *shown == ElementRef::route(cell->route()->id));
    for (auto& [id, head] : busHeads_)
        if (head.tag) head.tag->setSelected(shown && *shown == ElementRef::chain(head.tag->head().chainID));
}

void MatrixView::scheduleMeters() {
    if (metersScheduled_) return;
    metersScheduled_ = true;
    DispatchQueue::main().async([view = QPointer<MatrixView>(this)] {
        if (view && view->metersScheduled_) view->showMeters();
    });
}

void MatrixView::showMeters() {
    metersScheduled_ = false;
    const auto& levels = store_.levels().sourceLevels();
    const bool running = store_.isRunning();
    for (auto* cell : cells_) {
        if (!cell->route()) continue;
        float chainGain = 1;
        if (cell->row().kind == Matrix::Row::Kind::chain)
            for (const auto& chain : store_.chains())
                if (chain.id == cell->row().chain.id) chainGain = chain.gain;
        const auto rowLevels = Matrix::rowSignalLevels(cell->row(), chainGain, levels);
        const auto& route = *cell->route();
        cell->setMeter(Matrix::routeMeterLevels(rowLevels, route, running),
                       Matrix::carrying(rowLevels, route, running, cell->column().sink,
                                        store_.sinkMixGain(cell->column().sink.uid)));
    }
}

Matrix::InspectorLink MatrixView::inspectorLink() const {
    return {services_.inspected ? services_.inspected() : std::nullopt, services_.selectInspector};
}

void MatrixView::click(const Matrix::Row& row, const Matrix::Column& col, bool alt) {
    const auto route = Matrix::route(feed_->snapshot(), row, col);
    if (alt) {
        if (route) store_.cycleRouteChannels(route->id);
        return;
    }
    if (!route) {
        Matrix::toggle(store_, feed_->snapshot(), row, col, inspectorLink());
        return;
    }
    if (services_.selectInspector) services_.selectInspector(ElementRef::route(route->id));
    showSelection();
}

std::unique_ptr<QMenu> MatrixView::cellMenu(const Matrix::Row& row, const Matrix::Column& col) {
    auto menu = std::make_unique<QMenu>();
    const auto route = Matrix::route(feed_->snapshot(), row, col);
    const auto on = [&menu](QMenu* into, const std::string& text, std::function<void()> action) {
        QObject::connect(into->addAction(qs(text)), &QAction::triggered, menu.get(), std::move(action));
    };
    if (!route) {
        on(menu.get(), localized("Verbinden"), [this, row, col] {
            Matrix::toggle(store_, feed_->snapshot(), row, col, inspectorLink());
        });
        return menu;
    }
    const UUID id = route->id;
    on(menu.get(), localized("Route trennen"), [this, r = *route] { Matrix::disconnect(store_, r, inspectorLink()); });
    on(menu.get(), localized("Lautstärke auf 100 %"),
       [this, id] { store_.updateRoute(id, std::nullopt, std::nullopt, 1.0f, std::nullopt); });
    QMenu* channels = menu->addMenu(uiText("Kanäle"));
    const std::pair<const char*, const char*> choices[] = {{RouteConfig::both, "Beide (L→L, R→R)"},
                                                           {RouteConfig::left, "Nur links"},
                                                           {RouteConfig::right, "Nur rechts"}};
    for (const auto& [key, text] : choices)
        on(channels, (route->fromChannel == key ? "✓ " : "") + localized(text), [this, id, key = std::string(key)] {
            store_.updateRoute(id, key, std::nullopt, std::nullopt, std::nullopt);
        });
    return menu;
}

Matrix::Menu MatrixView::headMenuModel(const std::string& id) {
    const auto rename = [this](const UUID& group, const std::string& name) { askGroupName(group, name); };
    if (id.starts_with("sink.")) {
        for (const auto& col : grid_.columns)
            if (col.id() == id) return Matrix::columnMenu(store_, col.sink, rename);
        return {};
    }
    for (const auto& row : Matrix::rows(feed_->snapshot()))
        if (row.id() == id) return Matrix::rowMenu(store_, row, inspectorLink(), rename);
    return {};
}

std::unique_ptr<QMenu> MatrixView::headMenu(const std::string& id) { return Matrix::makeQMenu(headMenuModel(id)); }

void MatrixView::popup(std::unique_ptr<QMenu> menu, QPoint screen) {
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(screen);
}

void MatrixView::askGroupName(const UUID& group, const std::string& name) {
    // Asked without waiting: the dialog answers later, and the store looks the group up by id then.
    auto* dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(uiText("Gruppe umbenennen"));
    dialog->setLabelText(uiText("Name der Link-Gruppe — ihr Regler wirkt auf alle Mitglieder gleichzeitig."));
    dialog->setTextValue(qs(name));
    dialog->setOkButtonText(uiText("Speichern"));
    dialog->setCancelButtonText(uiText("Abbrechen"));
    if (auto* field = dialog->findChild<QLineEdit*>()) field->setPlaceholderText(uiText("Name"));
    QObject::connect(dialog, &QInputDialog::textValueSelected, this,
                     [this, group](const QString& text) { store_.renameLinkGroup(group, utf8(text)); });
    rename_ = dialog;
    dialog->open();
}

QWidget* MatrixView::renameDialog() const { return rename_.data(); }

MatrixCellItem* MatrixView::cell(const std::string& rowID, const std::string& colID) const {
    for (auto* c : cells_)
        if (c->row().id() == rowID && c->column().id() == colID) return c;
    return nullptr;
}

GraphCardShellItem* MatrixView::headCard(const std::string& id) const {
    const auto found = cards_.find(id);
    return found == cards_.end() ? nullptr : found->second;
}

MatrixGroupBarItem* MatrixView::groupBar(const UUID& group) const {
    const auto found = groupBars_.find(group);
    return found == groupBars_.end() ? nullptr : found->second;
}

void MatrixView::placeCards() {
    const PatchSnapshot& patch = feed_->snapshot();
    const auto shown = services_.inspected ? services_.inspected() : std::nullopt;
    const QSizeF size(grid_.size.cardWidth, grid_.size.cardHeight);
    const auto density = host_.minimal ? GraphCardDensity::minimal : GraphCardDensity::full;
    // One card with its frame above it: the frame takes the head's menu and drops, the card the rest.
    const auto place = [&](const std::string& id, PatchEndpointCardItem::Side side, const std::string& uid, int index,
                           const ElementRef& element, QPointF at, bool horizontal,
                           std::function<bool(const std::string&)> onDrop) {
        EndpointCardContext context;
        context.horizontalMeter = side == PatchEndpointCardItem::Side::source;
        context.hasDragProvider = true;
        context.density = density;
        context.onOpenSettings = [this, element] {
            if (services_.selectInspector) services_.selectInspector(element);
        };
        context.settingsSelected = shown == element;
        auto* card = new PatchEndpointCardItem(*feed_, side, uid, index, context);
        card->setSize(size);
        card->setPos(at);
        card->setDragProvider([this, id]() -> std::optional<std::string> {
            headDrag_.dragged = id;
            return id;
        });
        scene_.addItem(card);
        cards_[id] = card;
        auto* frame = new MatrixHeadItem(MatrixHeadItem::Look{.kind = MatrixHeadItem::Kind::cardHost}, size);
        frame->setPos(at);
        frame->setZValue(1);
        frame->setReorder(&headDrag_, id, horizontal, std::move(onDrop));
        frame->onMenu = [this, id](QPoint screen) { popup(headMenu(id), screen); };
        scene_.addItem(frame);
        heads_[id] = frame;
    };
    for (std::size_t i = 0; i < grid_.columns.size(); ++i) {
        const Matrix::Column col = grid_.columns[i];
        place(col.id(), PatchEndpointCardItem::Side::sink, col.sink.uid, int(i), ElementRef::output(col.sink.uid),
              {grid_.columnX(int(i) + 1), grid_.headsY}, false,
              [this, col](const std::string& dropped) { return Matrix::reorderColumn(store_, dropped, col); });
    }
    for (const auto& line : grid_.lines) {
        const auto& item = line.item;
        if (item.row && item.row->kind == Matrix::Row::Kind::chain) placeBusHead(*item.row, {grid_.columnX(0), line.y});
        if (!item.row || item.row->kind != Matrix::Row::Kind::source) continue;
        const Matrix::Row row = *item.row;
        place(row.id(), PatchEndpointCardItem::Side::source, row.source.uid, patch.sourceIndex(row.source.uid).value_or(0),
              ElementRef::source(row.source.uid), {grid_.columnX(0), line.y}, true,
              [this, row](const std::string& dropped) { return Matrix::reorderRow(store_, feed_->snapshot(), dropped, row); });
    }
}

void MatrixView::placeBusHead(const Matrix::Row& row, QPointF at) {
    const PatchSnapshot& patch = feed_->snapshot();
    const auto shown = services_.inspected ? services_.inspected() : std::nullopt;
    const auto density = host_.minimal ? GraphCardDensity::minimal : GraphCardDensity::full;
    const double height = grid_.size.cardHeight;
    const auto head = Matrix::busHead(store_, row, host_.minimal);
    const auto open = [this](const ElementRef& element) {
        return [this, element] {
            if (services_.selectInspector) services_.selectInspector(element);
            showSelection();
        };
    };
    BusHeadItems items;
    // One layer for the head's pieces: hovering another line's crosspoint dims them together.
    auto* group = new MatrixLayerItem();
    group->setPos(at);
    scene_.addItem(group);
    items.group = group;
    const ElementRef chain = ElementRef::chain(row.chain.id);
    if (head.member) {
        const ElementRef member = ElementRef::source(head.member->uid);
        EndpointCardContext context;
        context.horizontalMeter = true;
        context.density = density;
        context.onOpenSettings = open(member);
        context.settingsSelected = shown == member;
        auto* card = new PatchEndpointCardItem(*feed_, PatchEndpointCardItem::Side::source, head.member->uid,
                                               patch.sourceIndex(head.member->uid).value_or(0), context, group);
        card->setSize(QSizeF(head.memberWidth, height));
        items.card = card;
        if (!head.badge.empty()) {
            auto* badge = new MatrixHeadCapsuleItem(
                {.text = qs(head.badge), .font = FerrowaveBrand::mono(9, QFont::Bold), .ink = Color::fwMuted()}, group);
            badge->setPos(head.memberWidth - 6 - badge->boundingRect().width(), 6);
            badge->setZValue(1);
            items.capsule = badge;
        }
        auto* tag = new MatrixFilterTagItem(head, height, open(chain), group);
        tag->setPos(head.memberWidth + Matrix::busHeadGap, 0);
        tag->setSelected(shown == chain);
        items.tag = tag;
    } else {
        ChainCardItem::Context context;
        context.horizontalMeter = true;
        context.density = density;
        context.isSelected = shown == chain;
        context.onOpen = [select = open(chain)](std::optional<UUID>) { select(); };
        auto* card = new ChainCardItem(*feed_, row.chain.id, patch.chainIndex(row.chain.id).value_or(0), context, group);
        card->setSize(QSizeF(grid_.size.cardWidth, height));
        // A chain no source feeds: its card faded, with the reason over its corner.
        auto* dim = new DimEffect();
        dim->setDimming({.saturation = 0.2, .opacity = 0.55});
        card->setGraphicsEffect(dim);
        items.card = card;
        auto* note = new MatrixHeadCapsuleItem({.text = qs(head.note),
                                                .font = FerrowaveBrand::mono(8.5, QFont::Medium),
                                                .ink = Color::fwWarn(),
                                                .fillOpacity = 0.72,
                                                .symbol = "exclamationmark.triangle.fill",
                                                .padX = 7},
                                               group);
        note->setPos(6, height - 6 - note->boundingRect().height());
        note->setZValue(1);
        items.capsule = note;
    }
    // Above the pieces, as over a source's card: it takes the line's menu and lets clicks through.
    auto* frame = new MatrixHeadItem(MatrixHeadItem::Look{.kind = MatrixHeadItem::Kind::cardHost},
                                     QSizeF(grid_.size.cardWidth, height));
    frame->setPos(at);
    frame->setZValue(1);
    frame->onMenu = [this, id = row.id()](QPoint screen) { popup(headMenu(id), screen); };
    scene_.addItem(frame);
    heads_[row.id()] = frame;
    busHeads_[row.id()] = items;
}

const MatrixView::BusHeadItems* MatrixView::busHead(const std::string& id) const {
    const auto found = busHeads_.find(id);
    return found == busHeads_.end() ? nullptr : &found->second;
}

MatrixGroupActions MatrixView::groupActions(const LinkGroup& group) {
    const UUID id = group.id;
    return {.toggleCollapsed =
                [this, id] {
                    foldFrom_ = grid_;
                    Matrix::toggleCollapsed(store_, id);
                },
            .toggleMute = [this, id] { store_.toggleLinkGroupMuted(id); },
            .previewGain = [this, id](float gain) { store_.previewLinkGroupGain(id, gain); },
            .commitGain = [this, id](float gain) { store_.setLinkGroupGain(id, gain); },
            .menu = {}};
}

void MatrixView::placeGroups() {
    const PatchSnapshot& patch = feed_->snapshot();
    const auto groups = store_.linkGroups();
    const auto rename = [this](const UUID& group, const std::string& name) { askGroupName(group, name); };
    for (std::size_t l = 0; l < grid_.lines.size(); ++l) {
        const auto& line = grid_.lines[l];
        const auto& item = line.item;
        if (item.kind != Matrix::RowItem::Kind::header && item.kind != Matrix::RowItem::Kind::collapsed) continue;
        const LinkGroup group = *item.group;
        const QColor tint = LinkGroupCard::color(groups, group);
        auto actions = groupActions(group);
        actions.menu = [this, group, rename](QPoint screen) { popup(Matrix::makeQMenu(Matrix::groupBarMenu(store_, group, rename)), screen); };
        const bool collapsed = item.kind == Matrix::RowItem::Kind::collapsed;
        auto* bar = new MatrixGroupBarItem(group, tint, collapsed, host_.minimal, std::move(actions));
        bar->setPos(grid_.columnX(0), line.y + (line.height - Matrix::groupBarHeight) / 2);
        scene_.addItem(bar);
        groupBars_[group.id] = bar;
        if (!collapsed) continue;
        for (std::size_t c = 0; c < grid_.columns.size(); ++c) {
            const auto origin = grid_.aggregateOrigin(l, c);
            if (!origin) continue;
            const Matrix::Column col = grid_.columns[c];
            auto* cell = new MatrixAggregateItem(item.members, col, tint, QSizeF(grid_.size.cardWidth, line.height),
                                                 [this, members = item.members, col] {
                                                     Matrix::toggleAggregate(store_, feed_->snapshot(), members, col,
                                                                             inspectorLink());
                                                 });
            cell->setAggregate(Matrix::aggregate(patch, item.members, col));
            cell->setPos(origin->first, origin->second);
            scene_.addItem(cell);
            aggregates_.push_back(cell);
        }
    }
    if (!grid_.stripY) return;
    auto* label = new MatrixHeadItem(MatrixHeadItem::Look{.kind = MatrixHeadItem::Kind::label,
                                                          .title = uiText("AUSGANGS-GRUPPEN"),
                                                          .symbol = QStringLiteral("link")},
                                     QSizeF(grid_.size.cardWidth, Matrix::labelHeight));
    label->setPos(Matrix::padLeft, *grid_.stripY);
    scene_.addItem(label);
    for (std::size_t i = 0; i < grid_.outputGroups.size(); ++i) {
        const auto card = Matrix::groupCard(store_, grid_.outputGroups[i]);
        auto actions = groupActions(card.group);
        actions.menu = [this, card, rename](QPoint screen) { popup(Matrix::makeQMenu(Matrix::groupCardMenu(store_, card, rename)), screen); };
        auto* item = new MatrixGroupCardItem(card, grid_.size.cardWidth, std::move(actions));
        const auto origin = grid_.stripCardOrigin(i);
        item->setPos(origin->first, origin->second);
        scene_.addItem(item);
        groupCards_.push_back(item);
    }
}

void MatrixView::dimHeads() {
    for (auto& [id, card] : cards_) {
        const auto& hovered = id.starts_with("sink.") ? host_.hoveredCol : host_.hoveredRow;
        card->setOpacity(!hovered || *hovered == id ? 1 : 0.46);
    }
    for (auto& [id, head] : busHeads_) head.group->setOpacity(!host_.hoveredRow || *host_.hoveredRow == id ? 1 : 0.46);
}

MatrixHeadItem* MatrixView::head(const std::string& id) const {
    const auto found = heads_.find(id);
    return found == heads_.end() ? nullptr : found->second;
}

}  // namespace fw
