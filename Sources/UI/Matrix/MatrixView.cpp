// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixView.hpp"

#include <QEvent>
#include <QFrame>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Matrix/MatrixGain.hpp"
#include "UI/Matrix/MatrixHeadRules.hpp"
#include "UI/Matrix/MatrixMasterBar.hpp"
#include "UI/Meters/LiveLevels.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Menus/AddMenuButton.hpp"
#include "UI/SceneKit/Viewport/GraphViewport.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Binds the matrix grid to the patch store, the stored settings and the inspector. Patch changes
// arrive through the feed and either queue a new grid or update the pieces in place, while
// gestures leave through callbacks that call the store. Settings take a loop: the controls write
// UserDefaults, and the observers on these keys read the result back into settings_ and choose
// between a layout and a zoom. Layout, zoom and meter work each wait behind a flag of their own,
// so that repeated requests before the next turn share one pass.
constexpr std::string_view settingKeys[] = {Matrix::uiZoomKey,      Matrix::densityKey,     Matrix::viewLockedKey,
                                            Matrix::lockZoomKey,    Matrix::lockDensityKey, Matrix::autoFitKey,
                                            Matrix::coachDismissedKey};

Matrix::Settings stored() { return Matrix::Settings::read(UserDefaults::standard()); }

}  // namespace

// The order of construction matters: the viewport comes before everything that takes its view, the
// cell host's callbacks are filled before the scene pieces are made, and the subscriptions come
// after the pieces because the feed handler calls them directly.
MatrixView::MatrixView(PatchViewFeed& feed, Services services, QWidget* parent)
    : QWidget(parent), feed_(feed), store_(feed.store()), services_(std::move(services)) {
    // Read first, since the zoom functions, the hint band's visibility and the first layout all
    // use it.
    settings_ = stored();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The matrix's own zoom: fitted to its columns and the lane mixes, drawn at the zoom itself, stepped
    // by the bar only; a new zoom applies at the next turn without laying the grid out.
    const auto columns = [this] { return int(grid_.columns.size()); };
    // Both counts are taken at each call, so a zoom step uses the current patch; the column count
    // is 0 until the first layout has filled grid_.
    const auto pairs = [this] { return Matrix::pairCount(feed_.snapshot()); };
    GraphViewport::Zoom zoom{
        .shown = [this, columns, pairs](double,
                                        double width) { return std::max(Matrix::effectiveZoom(settings_, columns(), pairs(), width), 0.1); },
        .drawScale = [](double zoom) { return zoom; },
        .step = [this, columns, pairs](int delta, double,
                                       double width) { changeSettings(Matrix::stepZoom(stored(), delta, columns(), pairs(), width)); },
        .fit =
            [this] {
                // Starting from the stored settings keeps the other fields as they are and
                // switches only the automatic fit on.
                auto next = stored();
                next.autoFit = true;
                changeSettings(next);
            },
        .toggleLock = [this] { changeSettings(Matrix::toggledLock(stored())); },
        .autoFit = [this] { return settings_.autoFit; },
        .locked = [this] { return settings_.viewLocked; },
        .gestures = false};
    viewport_ = std::make_unique<GraphViewport>(scene_, *this, [this] { scheduleZoom(); }, std::move(zoom));
    QGraphicsView& view = viewport_->view();
    // The meters count as shown while the grid is; one tick repaints the modules whose levels moved.
    column->setSpacing(0);
    column->addWidget(new LiveLevels(store_.levels(), &view, [this](const LevelModel&) { scheduleMeters(); }, this));
    // The hint has a band of its own below the grid, so that it never covers a crosspoint; closed, the
    // band goes and the grid takes its height.
    hintBand_ = new QWidget(this);
    // The ignored width lets the view become narrower than the hint's long text; the fixed height
    // keeps the band from taking room from the grid.
    hintBand_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* band = new QHBoxLayout(hintBand_);
    band->setContentsMargins(0, 8, 0, 18);
    hint_ = makeHint();
    band->addWidget(hint_, 0, Qt::AlignHCenter);
    column->addWidget(hintBand_);
    hintBand_->setVisible(!settings_.coachDismissed);
    masterBar_ = new MatrixMasterBar(feed_, {services_.selectInspector, services_.inspected}, this);
    column->addWidget(masterBar_);
    // The heads redraw their insertion bars.
    headDrag_.changed = [this] {
        for (auto* item : scene_.items())
            if (auto* head = dynamic_cast<MatrixHeadItem*>(item)) head->update();
    };

    // The add heads open the flow graph's menus; their buttons only build the menus and never show.
    addSource_ = AddMenuButton::forSources(feed_, {}, this);
    // Without an AirPlay service the button gets a function that returns empty choices, so it is
    // never handed an unset one.
    addTarget_ = AddMenuButton::forTargets(feed_, services_.airPlay ? services_.airPlay : [] { return AirPlayMenuChoices{}; },
                                           {}, this);
    addSource_->hide();
    addTarget_->hide();

    // The wheel acts only while scrollRoute names a route, and each layout clears that. An amount
    // of 2 changes the route's gain by two wheel steps.
    wheel_ = std::make_unique<ScrollWheelCatcher>(
        *view.viewport(),
        [this](double amount, QPointF) {
            if (host_.scrollRoute) store_.adjustRouteGain(*host_.scrollRoute, Matrix::wheelStep * float(amount));
        },
        [this] { return host_.scrollRoute.has_value(); });

    // pieces_ is still null here; the callback reads it only when it fires, after the pieces below
    // have been made.
    host_.hoverChanged = [this] { pieces_->showHover(); };
    host_.click = [this](const Matrix::Row& row, const Matrix::Column& col, bool alt) { click(row, col, alt); };
    // A drag goes to the store as a preview for as long as it lasts. Its end sets the gain for
    // good through dragEnd, and a cancelled drag only ends the preview.
    host_.dragGain = [this](const UUID& route, float gain) {
        store_.preview({.of = GraphStore::Preview::Of::route, .id = route, .gain = gain});
    };
    host_.dragEnd = [this](const UUID& route, float gain) { store_.setRouteGain(route, gain); };
    host_.dragCancel = [this] { store_.endGainPreview(); };
    host_.cut = [this](const RouteConfig& route) { Matrix::disconnect(store_, route, inspectorLink()); };
    host_.menu = [this](const Matrix::Row& row, const Matrix::Column& col, QPoint screen) {
        popup(cellMenu(row, col), screen);
    };
    // The scene keeps references to host_ and headDrag_, so both must outlive pieces_, and later
    // changes to their fields reach it without another call.
    pieces_ = std::make_unique<MatrixScene>(scene_, feed_, host_, headDrag_, sceneHost());

    subscriptions_.push_back(feed_.changed.connect([this](const ViewChange& change) {
        using Kind = ElementRef::Kind;
        // The tests run from the widest effect to the narrowest and the first match ends the
        // handler. A change that rearranges outputs and also revalues sources is only laid out,
        // because placing the grid starts from the whole snapshot.
        if (change.rearranged(Kind::source) || change.rearranged(Kind::output) || change.rearranged(Kind::chain) ||
            change.rearranged(Kind::group) || change.rearranged(Kind::lane))
            return scheduleLayout();
        // showValues covers the crosspoints' routes too, so a change that revalues a source and
        // names a route needs no separate showRoutes.
        if (change.revalued(Kind::source) || change.revalued(Kind::output) || change.revalued(Kind::chain) ||
            change.revalued(Kind::group))
            return pieces_->showValues();
        if (change.names(Kind::route)) pieces_->showRoutes();
    }));
    for (const auto key : settingKeys)
        subscriptions_.push_back(UserDefaults::standard().observe(std::string(key), [this] {
            // All keys share this handler, and each call reads the whole set. When one write
            // touches several keys, a call that finds nothing new stops at the comparison.
            const auto next = stored();
            if (next == settings_) return;
            // Compared before settings_ is overwritten, as both densities are needed. Only a
            // switch between minimal and full changes the grid itself; a new zoom or lock just
            // needs the zoom applied.
            const bool relayout = Matrix::isMinimal(next) != Matrix::isMinimal(settings_);
            settings_ = next;
            relayout ? scheduleLayout() : scheduleZoom();
            hintBand_->setVisible(!settings_.coachDismissed);
        }));
    // The first layout runs at once, so the grid and its pieces exist when the constructor
    // returns.
    layOut();
}

MatrixView::~MatrixView() {
    // The bar binds to the feed and the pieces to the scene: both go before the widget's children do.
    delete masterBar_;
    masterBar_ = nullptr;
    // The feed handler calls pieces_ without a null test, so the subscriptions must end before the
    // pieces do.
    subscriptions_.clear();
    wheel_.reset();
    pieces_.reset();
    scene_.clear();
}

QGraphicsView& MatrixView::view() const { return viewport_->view(); }

GraphZoomBar& MatrixView::zoomBar() const { return viewport_->zoomBar(); }

double MatrixView::zoom() const { return viewport_->zoom(); }

// The services are looked up when a callback runs. Without them, opening an element does nothing
// and the inspector counts as showing nothing.
MatrixScene::Host MatrixView::sceneHost() {
    const auto rename = [this](const UUID& group, const std::string& name) { askGroupName(group, name); };
    return {.open = [this](const ElementRef& element) {
                if (services_.selectInspector) services_.selectInspector(element);
            },
            .inspected = [this] { return services_.inspected ? services_.inspected() : std::nullopt; },
            .headMenu = [this](const ElementRef& element, QPoint screen) { popup(headMenu(element), screen); },
            .drop = [this](const ElementRef& dropped, const Matrix::Row* row, const Matrix::Column* column) {
                // A row target takes precedence; a drop with neither a row nor a column returns
                // false, so the order counts as unchanged.
                if (row) return Matrix::reorderRow(store_, feed_.snapshot(), dropped, *row);
                return column && Matrix::reorderColumn(store_, dropped, *column);
            },
            .addSource = [this](QPoint screen) { popup(addSource_->makeMenu(), screen); },
            .addTarget = [this](QPoint screen) { popup(addTarget_->makeMenu(), screen); },
            .groupActions = [this](const LinkGroup& group) { return groupActions(group); },
            .groupBarMenu = [this, rename](const LinkGroup& group,
                                           QPoint screen) { popup(Matrix::makeQMenu(Matrix::groupBarMenu(store_, group, rename)), screen); },
            .groupCardMenu = [this, rename](const Matrix::GroupCard& card,
                                            QPoint screen) { popup(Matrix::makeQMenu(Matrix::groupCardMenu(store_, card, rename)), screen); },
            .toggleAggregate = [this](const std::vector<Matrix::Row>& members, const Matrix::Column& col) {
                Matrix::toggleAggregate(store_, feed_.snapshot(), members, col, inspectorLink());
            }};
}

void MatrixView::scheduleLayout() {
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    // Laid out at the next turn: the item whose gesture made the change may still be on the stack.
    DispatchQueue::main().async([view = QPointer<MatrixView>(this)] {
        // The guarded pointer covers a view destroyed before the turn comes. The flag covers a
        // layout that already ran: after scheduleLayout and then layOutNow it is false, and the
        // queued call does nothing.
        if (view && view->layoutScheduled_) view->layOut();
    });
}

// Runs the layout inside the call, so it must not be used from a piece's own event handler, whose
// item the layout may retire.
void MatrixView::layOutNow() { layOut(); }

// Rebuilds the grid from the current snapshot and places it. The zoom comes last because it
// depends on the new grid's column count and width.
void MatrixView::layOut() {
    layoutScheduled_ = false;
    ++layoutCount_;
    // The hover, wheel and drop targets belong to the old grid, whose lines may be gone, so they
    // are forgotten before the new one is placed.
    host_.hoveredRow.reset();
    host_.hoveredCol.reset();
    host_.scrollRoute.reset();
    headDrag_.target.reset();
    host_.minimal = Matrix::isMinimal(settings_);
    masterBar_->setMinimal(host_.minimal);
    grid_ = Matrix::grid(feed_.snapshot(), host_.minimal);
    // Taking foldFrom_ out leaves it empty, so only the first layout after a fold eases the lines;
    // the next one places them directly.
    pieces_->place(grid_, std::exchange(foldFrom_, std::nullopt));
    applyZoom();
}

void MatrixView::scheduleZoom() {
    if (zoomScheduled_) return;
    zoomScheduled_ = true;
    // A new width refits the zoom at the next turn, never inside the layout pass that measured it.
    DispatchQueue::main().async([view = QPointer<MatrixView>(this)] {
        // If a layout ran earlier in the same turn, its own applyZoom has cleared the flag and
        // this pass is dropped.
        if (view && view->zoomScheduled_) view->applyZoom();
    });
}

void MatrixView::applyZoom() {
    zoomScheduled_ = false;
    viewport_->fit();
    viewport_->show(grid_.width);
}

QWidget* MatrixView::makeHint() {
    auto* hint = new QFrame(this);
    hint->setObjectName(QStringLiteral("matrixHint"));
    const QColor ink = Color::withOpacity(Color::fwInk2(), 0.96);
    const QColor edge = Color::withOpacity(Color::fwAccent(), 0.45);
    // The selector names the frame, so the border does not spread to the labels inside it. HexArgb
    // keeps the two opacities in the text, which the default colour name would leave out.
    hint->setStyleSheet(QStringLiteral("#matrixHint { background: %1; border: 1px solid %2; border-radius: 9px; }")
                            .arg(ink.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(10);
    auto* bulb = new QLabel(hint);
    bulb->setObjectName(QStringLiteral("matrixHintBulb"));
    bulb->setPixmap(Symbols::icon("lightbulb.fill", Color::fwAccent(), 12).pixmap(12, 12));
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
    // Closing only stores the flag; the observer on its key then hides the band, as it would for a
    // change made elsewhere.
    QObject::connect(close, &QToolButton::clicked, this, [] {
        UserDefaults::standard().set(Matrix::coachDismissedKey, true);
    });
    row->addWidget(close);
    return hint;
}

// Leaves settings_ untouched: the key observers compare it with the stored values to find out what
// changed, and setting it here would make them skip the update.
void MatrixView::changeSettings(const Matrix::Settings& next) { next.write(UserDefaults::standard(), stored()); }

void MatrixView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    viewport_->hostResized();
}

// Level ticks that arrive before the next turn share one repaint. The flag is cleared before the
// meters are drawn, so a tick during the drawing queues a pass of its own.
void MatrixView::scheduleMeters() {
    if (metersScheduled_) return;
    metersScheduled_ = true;
    DispatchQueue::main().async([view = QPointer<MatrixView>(this)] {
        if (!view || !view->metersScheduled_) return;
        view->metersScheduled_ = false;
        view->pieces_->showMeters();
    });
}

// Holds what the inspector shows at the moment of the call, so it is made anew for each action
// instead of being kept.
Matrix::InspectorLink MatrixView::inspectorLink() const {
    return {services_.inspected ? services_.inspected() : std::nullopt, services_.selectInspector};
}

// Without Alt, an empty crosspoint is connected and a connected one opens its route in the
// inspector, so a plain click never disconnects. With Alt, an existing route moves to its next
// channel choice and an empty crosspoint stays as it is.
void MatrixView::click(const Matrix::Row& row, const Matrix::Column& col, bool alt) {
    const auto route = Matrix::route(feed_.snapshot(), row, col);
    if (alt) {
        if (route) store_.cycleRouteChannels(route->id);
        return;
    }
    if (!route) {
        Matrix::toggle(store_, feed_.snapshot(), row, col, inspectorLink());
        return;
    }
    if (services_.selectInspector) services_.selectInspector(ElementRef::route(route->id));
    pieces_->showSelection();
}

// Offers only connecting on an empty crosspoint, and the route's actions otherwise. The menu is
// shown without waiting, so its actions run after this method has returned and must capture copies
// of the row, column and route.
std::unique_ptr<QMenu> MatrixView::cellMenu(const Matrix::Row& row, const Matrix::Column& col) {
    auto menu = std::make_unique<QMenu>();
    const auto route = Matrix::route(feed_.snapshot(), row, col);
    // The menu is the context of each connection, so the actions go with it; the submenu's entries
    // are tied to the same top menu.
    const auto on = [&menu](QMenu* into, const std::string& text, std::function<void()> action) {
        QObject::connect(into->addAction(qs(text)), &QAction::triggered, menu.get(), std::move(action));
    };
    if (!route) {
        on(menu.get(), localized("Verbinden"), [this, row, col] {
            Matrix::toggle(store_, feed_.snapshot(), row, col, inspectorLink());
        });
        return menu;
    }
    const UUID id = route->id;
    on(menu.get(), localized("Route trennen"), [this, r = *route] { Matrix::disconnect(store_, r, inspectorLink()); });
    // Only the gain is passed, 1.0 for 100 %; the empty arguments name no other change.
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

// Outputs are looked up among the columns last laid out, other elements among rows built afresh
// from the snapshot. An element found in neither gives an empty menu.
Matrix::Menu MatrixView::headMenuModel(const ElementRef& element) {
    const auto rename = [this](const UUID& group, const std::string& name) { askGroupName(group, name); };
    const PatchSnapshot& patch = feed_.snapshot();
    if (element.is(ElementRef::Kind::output)) {
        for (const auto& col : grid_.columns)
            if (col.element() == element) return Matrix::columnMenu(store_, patch, col.sink, rename);
        return {};
    }
    for (const auto& row : Matrix::rows(patch))
        if (row.element() == element) return Matrix::rowMenu(store_, patch, row, inspectorLink(), rename);
    return {};
}

std::unique_ptr<QMenu> MatrixView::headMenu(const ElementRef& element) {
    return Matrix::makeQMenu(headMenuModel(element));
}

// Ownership passes to Qt here: popup returns while the menu is still open, so the menu deletes
// itself on closing instead of at the end of this scope.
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
    // Emitted only when the dialog is accepted, so cancelling leaves the name alone. The id is
    // captured by value because the caller's reference may be gone by then.
    QObject::connect(dialog, &QInputDialog::textValueSelected, this,
                     [this, group](const QString& text) { store_.renameLinkGroup(group, utf8(text)); });
    rename_ = dialog;
    dialog->open();
}

// Null before the first rename and again once a closed dialog has been deleted.
QWidget* MatrixView::renameDialog() const { return rename_.data(); }

// The actions keep only the group's id, so they stay usable after the LinkGroup passed in is gone.
// The menu stays empty because the scene's host opens it through groupBarMenu.
MatrixGroupActions MatrixView::groupActions(const LinkGroup& group) {
    const UUID id = group.id;
    return {.toggleCollapsed =
                [this, id] {
                    // The grid is copied before the store changes, since the layout that follows
                    // replaces grid_ and needs the old positions to ease from.
                    foldFrom_ = grid_;
                    Matrix::toggleCollapsed(store_, feed_.snapshot(), id);
                },
            .toggleMute = [this, id] { store_.toggleLinkGroupMuted(id); },
            .previewGain =
                [this, id](float gain) {
                    store_.preview({.of = GraphStore::Preview::Of::linkGroup, .id = id, .gain = gain});
                },
            .commitGain = [this, id](float gain) { store_.setLinkGroupGain(id, gain); },
            .menu = {}};
}

}  // namespace fw
