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
#include "UI/Foundation/QtText.hpp"
#include "UI/Graph/Cards/LinkGroupCard.hpp"
#include "UI/Graph/Cards/SourceCard.hpp"
#include "UI/Graph/Menus/AddMenuButton.hpp"
#include "UI/Graph/Pane/GraphZoomBar.hpp"
#include "UI/Matrix/LinkGroupMenu.hpp"
#include "UI/Matrix/MatrixGain.hpp"
#include "UI/Matrix/MatrixHeadItem.hpp"
#include "UI/Meters/LiveLevels.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

constexpr std::string_view settingKeys[] = {Matrix::uiZoomKey,      Matrix::densityKey,     Matrix::viewLockedKey,
                                            Matrix::lockZoomKey,    Matrix::lockDensityKey, Matrix::autoFitKey,
                                            Matrix::coachDismissedKey};

std::string endpointName(const PatchEndpoint& endpoint) { return endpoint.displayName.value_or(endpoint.uid); }

std::string sourceCount(int count) {
    return count == 1 ? localized("1 Quelle") : localizedFormat("%d Quellen", count);
}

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
    view_->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    view_->viewport()->setAutoFillBackground(false);
    view_->viewport()->installEventFilter(this);
    // The meters count as shown while the grid is; one tick repaints the modules whose levels moved.
    column->addWidget(new LiveLevels(store_.levels(), view_, [this](const LevelModel&) { scheduleMeters(); }, this));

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
    };
    host_.click = [this](const Matrix::Row& row, const Matrix::Column& col, bool alt) { click(row, col, alt); };
    host_.dragGain = [this](const UUID& route, float gain) {
        store_.updateRoute(route, std::nullopt, std::nullopt, gain, std::nullopt);
    };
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
    subscriptions_.clear();
    wheel_.reset();
    cells_.clear();
    heads_.clear();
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
    scene_.clear();
    host_.minimal = Matrix::isMinimal(settings_);
    const PatchSnapshot& patch = feed_->snapshot();
    grid_ = Matrix::grid(patch, Matrix::groupsOf(store_), host_.minimal);
    placeHeads();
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
    showSelection();
    showMeters();
    applyZoom();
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

    const auto groups = store_.linkGroups();
    for (std::size_t i = 0; i < grid_.columns.size(); ++i) {
        const PatchEndpoint& sink = grid_.columns[i].sink;
        auto* head = add(grid_.columns[i].id(),
                         Look{.kind = Kind::head, .title = qs(endpointName(sink)), .subtitle = uiText("AUSGANG"),
                              .symbol = QStringLiteral("speaker.wave.2.fill"), .tint = Color::fwAccent(),
                              .dimmed = !sink.enabled || !sink.connected || sink.muted},
                         card, {grid_.columnX(int(i) + 1), grid_.headsY});
        head->onMenu = [this, id = grid_.columns[i].id()](QPoint screen) { popup(headMenu(id), screen); };
    }
    auto* addTarget = add("add.target", Look{.kind = Kind::addHead, .title = uiText("Ziel")}, card,
                          {grid_.columnX(int(grid_.columns.size()) + 1), grid_.headsY});
    addTarget->onClick = [this](QPoint screen) { popup(addTarget_->makeMenu(), screen); };

    const auto& sources = store_.sources();
    for (const auto& line : grid_.lines) {
        const QPointF at(grid_.columnX(0), line.y);
        const Matrix::RowItem& item = line.item;
        if (item.kind == Matrix::RowItem::Kind::header || item.kind == Matrix::RowItem::Kind::collapsed) {
            const int count = int(item.kind == Matrix::RowItem::Kind::collapsed ? item.members.size() : item.group->memberUIDs.size());
            add(item.id(),
                Look{.kind = Kind::groupBar, .title = qs(item.group->name),
                     .subtitle = qs(sourceCount(count)),
                     .tint = LinkGroupCard::color(groups, *item.group)},
                {size.cardWidth, line.height}, at);
            continue;
        }
        const Matrix::Row& row = *item.row;
        Look look{.kind = Kind::head, .tint = Color::fwAccent()};
        if (row.kind == Matrix::Row::Kind::source) {
            const auto index = std::find_if(sources.begin(), sources.end(),
                                            [&](const auto& s) { return s.uid == row.source.uid; }) - sources.begin();
            const auto facts = SourceCard::gather(store_, row.source, int(index));
            look.title = qs(SourceCard::title(facts));
            look.subtitle = qs(SourceCard::subtitle(facts)).toUpper();
            look.symbol = qs(SourceCard::symbol(facts));
            look.tint = SourceCard::tint(facts);
            look.dimmed = !row.source.enabled || row.source.muted;
        } else {
            look.title = qs(row.chain.name);
            look.subtitle = qs("FILTER · " + sourceCount(int(row.members.size()))).toUpper();
            look.symbol = QStringLiteral("slider.horizontal.3");
        }
        if (item.kind == Matrix::RowItem::Kind::member) look.tint = LinkGroupCard::color(groups, *item.group);
        auto* head = add(row.id(), look, card, at);
        if (row.kind == Matrix::Row::Kind::source)
            head->onMenu = [this, id = row.id()](QPoint screen) { popup(headMenu(id), screen); };
    }
    auto* addSource = add("add.source", Look{.kind = Kind::addHead, .title = uiText("Quelle")}, card,
                          {grid_.columnX(0), grid_.addSourceY});
    addSource->onClick = [this](QPoint screen) { popup(addSource_->makeMenu(), screen); };
}

bool MatrixView::eventFilter(QObject* watched, QEvent* event) {
    // A new width refits the zoom at the next turn, never inside the layout pass that measured it.
    if (watched == view_->viewport() && event->type() == QEvent::Resize &&
        std::abs(view_->viewport()->width() - viewportWidth_) > 1)
        DispatchQueue::main().async([view = QPointer<MatrixView>(this)] {
            if (view) view->applyZoom();
        });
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
    hint_->move((width() - hint_->width()) / 2, height() - hint_->height() - 18);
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
    showSelection();
    showMeters();
}

void MatrixView::showSelection() {
    const auto shown = services_.inspected ? services_.inspected() : std::nullopt;
    for (auto* cell : cells_)
        cell->setSelected(shown && cell->route() && *shown == ElementRef::route(cell->route()->id));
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

std::unique_ptr<QMenu> MatrixView::headMenu(const std::string& id) {
    auto menu = std::make_unique<QMenu>();
    const bool sink = id.starts_with("sink.");
    const std::string uid = id.substr(sink ? 5 : 4);
    Matrix::addLinkGroupMenu(*menu, Matrix::linkGroupMenu(store_, sink ? LinkGroup::Kind::sink : LinkGroup::Kind::source,
                                                          uid, [this](const UUID& group, const std::string& name) {
                                                              askGroupName(group, name);
                                                          }));
    return menu;
}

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

MatrixHeadItem* MatrixView::head(const std::string& id) const {
    const auto found = heads_.find(id);
    return found == heads_.end() ? nullptr : found->second;
}

}  // namespace fw
