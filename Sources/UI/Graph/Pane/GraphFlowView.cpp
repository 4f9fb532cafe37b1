// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphFlowView.hpp"

#include <QGraphicsPathItem>
#include <QGraphicsProxyWidget>
#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QPixmapCache>
#include <QMenu>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "App/PatchModel/CableSoundGate.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Graph/Cards/ChainCardItem.hpp"
#include "UI/Graph/Cards/DimEffect.hpp"
#include "UI/Graph/Cards/LinkGroupCard.hpp"
#include "UI/Graph/Cards/LinkGroupCardItem.hpp"
#include "UI/Graph/Cards/PatchEndpointCardItem.hpp"
#include "UI/Graph/GraphQt.hpp"
#include "UI/Graph/Grid/GraphGridColumns.hpp"
#include "UI/Graph/Grid/GraphGridDropArea.hpp"
#include "UI/Graph/Grid/GraphGridDropIndicator.hpp"
#include "UI/Graph/Grid/GraphHoverTracker.hpp"
#include "UI/Graph/Lanes/LaneNames.hpp"
#include "UI/Graph/Lanes/SpurLaneBackground.hpp"
#include "UI/Graph/Lanes/SpurLaneFootItem.hpp"
#include "UI/Graph/Menus/AddMenuButton.hpp"
#include "UI/Graph/Pane/CardFocusTreatment.hpp"
#include "UI/Graph/Pane/GraphCardGrid.hpp"
#include "UI/Graph/Pane/GraphCardMenus.hpp"
#include "UI/Graph/Pane/GraphLaneItems.hpp"
#include "UI/Graph/Pane/GraphPaneCables.hpp"
#include "UI/Graph/Pane/GraphZoomBar.hpp"
#include "UI/GraphWindow/GraphWindowRules.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/Settings/VisualsSettingsRules.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

constexpr double groupCardThickness = 81, groupSpacing = 10, groupPadding = 9, groupStrip = 99;
constexpr double outputGroupLength = 330;
constexpr double zoomBarInset = 12;
/// The cables step back while the pointer is over an add card.
constexpr double cablesBehindAddCard = 0.22;
/// The settings whose change lays the graph out again.
constexpr std::string_view layoutKeys[] = {GraphGridColumns::settingKey, VisualsSettings::gridGapKey,
                                           GraphWindow::densityKey,      GraphWindow::lockDensityKey,
                                           GraphWindow::viewLockedKey,   GraphZoom::uiZoomKey,
                                           GraphZoom::autoFitKey,        GraphZoom::lockZoomKey};

GraphCardDensity currentDensity() {
    const auto& d = UserDefaults::standard();
    return GraphWindow::isMinimalDensity(d.boolValue(GraphWindow::viewLockedKey).value_or(false),
                                         d.stringValue(GraphWindow::lockDensityKey), d.stringValue(GraphWindow::densityKey))
               ? GraphCardDensity::minimal
               : GraphCardDensity::full;
}

/// Takes an item out of the scene at the next turn: its widgets may be handling the click that removed it.
void retire(QGraphicsItem* item) {
    if (!item) return;
    item->hide();
    if (auto* object = dynamic_cast<QGraphicsObject*>(item)) {
        object->deleteLater();
    } else {
        DispatchQueue::main().async([item] { delete item; });
    }
}

/// Removes the entries whose key is not in `keep`, retiring their items.
template <typename Map, typename Keep, typename Retire>
void prune(Map& map, const Keep& keep, Retire retireEntry) {
    for (auto it = map.begin(); it != map.end();) {
        if (keep.contains(it->first)) {
            ++it;
        } else {
            retireEntry(it->second);
            it = map.erase(it);
        }
    }
}

}  // namespace

GraphFlowView::GraphFlowView(GraphStore& store, bool horizontal, Services services, QWidget* parent)
    : QWidget(parent), store_(store), horizontal_(horizontal), services_(std::move(services)) {
    feed_ = std::make_unique<PatchViewFeed>(store_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    view_ = new QGraphicsView(&scene_, this);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No smooth pixmap hint here: the cards' cached pictures are copied 1:1, and with the hint on the
    // raster engine copies them through its general (threaded) path. What scales a picture asks for it.
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view_->setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    view_->setTransformationAnchor(QGraphicsView::NoAnchor);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setAcceptDrops(true);
    view_->viewport()->setAcceptDrops(true);
    view_->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    view_->viewport()->setAutoFillBackground(false);
    view_->viewport()->installEventFilter(this);
    view_->viewport()->grabGesture(Qt::PinchGesture);
    column->addWidget(view_);

    // Cards keep their pictures in the shared pixmap cache, three per card; Qt's default of 10 MB holds
    // too few of them at a high zoom on a dense screen, and evicted pictures are drawn again every frame.
    QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), 96 * 1024));

    backdrop_ = new GraphGridBackdropItem(32);
    backdrop_->setZValue(-20);
    scene_.addItem(backdrop_);
    drop_.stageForKey = [](const std::string& key) { return GraphGridColumns::stageOf(key); };
    drop_.onMove = [this](const std::string& key, GraphGridDropTarget target) {
        const GraphCardGrid grid(store_.id(), layout_.density, !horizontal_, VisualsSettings::gridGap(UserDefaults::standard()));
        const bool moved = grid.moveGridCard(PatchSnapshot::of(store_), key, target);
        scheduleLayout();
        return moved;
    };
    drop_.onChange = [this] { showDropTarget(); };
    dropArea_ = new GraphGridDropArea(drop_);
    dropArea_->setDensity([this] { return layout_.density; });
    dropArea_->setZValue(-10);
    scene_.addItem(dropArea_);
    indicator_ = new GraphGridDropIndicator();
    indicator_->setZValue(5);
    scene_.addItem(indicator_);
    preview_ = new LanePreviewItem();
    preview_->setZValue(-15);
    preview_->hide();
    scene_.addItem(preview_);

    // The LEDs run while this patch has sound, whatever other patches do.
    cables_ = std::make_unique<GraphPaneCables>(*feed_, store_.levels().cableSound());
    scene_.addItem(cables_->overlay());
    cables_->overlay()->attachScrollHost(*view_->viewport());
    subscriptions_.push_back(cables_->highlightChanged.connect([this] { showFocus(); }));
    cablesFade_.setDuration(140);
    cablesFade_.setEasingCurve(QEasingCurve::OutCubic);
    cablesFade_.setStartValue(1.0);
    cablesFade_.setEndValue(1.0);
    QObject::connect(&cablesFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (cables_->overlay()) cables_->overlay()->setOpacity(value.toDouble());
    });
    subscriptions_.push_back(addHover_.changed.connect([this](bool hovered) {
        cables_->overlay()->setPassive(hovered);
        const double now = cablesFade_.currentValue().toDouble();
        cablesFade_.stop();
        cablesFade_.setStartValue(now);
        cablesFade_.setEndValue(hovered ? cablesBehindAddCard : 1.0);
        cablesFade_.start();
    }));

    zoomBar_ = new GraphZoomBar(
        {.step = [this](int delta) {
             applyZoom(GraphZoom::stepped(GraphZoom::Settings::read(UserDefaults::standard()), delta, naturalWidth_,
                                          viewportWidth_));
         },
         .fit = [this] {
             auto next = GraphZoom::Settings::read(UserDefaults::standard());
             next.autoFit = true;
             applyZoom(next);
         },
         .toggleLock = [this] { applyZoom(GraphZoom::toggledLock(GraphZoom::Settings::read(UserDefaults::standard()))); }},
        this);

    subscriptions_.push_back(feed_->changed.connect([this](const ViewChange& change) {
        using Kind = ElementRef::Kind;
        // The own device's sink holds the lanes.
        if (change.reordered(Kind::source) || change.reordered(Kind::output) || change.reordered(Kind::chain) ||
            change.names(Kind::group) || change.names(Kind::route) || change.everyOf.contains(Kind::output) ||
            change.everyOf.contains(Kind::source) || change.updated.contains(ElementRef::output(store_.ownDeviceUID())))
            scheduleLayout();
    }));
    const auto relayout = [this](const auto&) { scheduleLayout(); };
    subscriptions_.push_back(store_.collapsedLinkGroupsChanged.connect(relayout));
    subscriptions_.push_back(store_.inputsChanged.connect(relayout));
    subscriptions_.push_back(store_.micDeniedChanged.connect(relayout));
    subscriptions_.push_back(store_.runningChanged.connect(relayout));
    for (const auto key : layoutKeys)
        subscriptions_.push_back(UserDefaults::standard().observe(std::string(key), [this] { scheduleLayout(); }));
    layOut();
}

GraphFlowView::~GraphFlowView() {
    *alive_ = false;
    subscriptions_.clear();
    // The cards hold the feed; they go with the scene before it.
    cables_.reset();
    scene_.clear();
}

void GraphFlowView::scheduleLayout() {
    if (layoutPending_) return;
    layoutPending_ = true;
    DispatchQueue::main().async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto still = alive.lock(); still && *still && layoutPending_) layOut();
    });
}

void GraphFlowView::layOutNow() { layOut(); }

void GraphFlowView::layOut() {
    layoutPending_ = false;
    ++layoutCount_;
    const GraphZoom::Settings settings = GraphZoom::Settings::read(UserDefaults::standard());
    zoom_ = GraphZoom::fitted(settings, naturalWidth_, viewportWidth_);
    const double scale = GraphZoom::drawScale(zoom_);
    const QSize viewport = view_->viewport()->size();
    const GraphSize unscaled{viewport.width() / scale, viewport.height() / scale};
    const GraphCardDensity density = currentDensity();
    const double storedGap = VisualsSettings::gridGap(UserDefaults::standard());
    const GraphCardGrid grid(store_.id(), density, !horizontal_, storedGap);
    const PatchSnapshot patch = PatchSnapshot::of(store_);
    layout_ = GraphContentLayout::make(!horizontal_, density, grid.gap(), unscaled,
                                       [&](double length) { return grid.expandedCrossAxisLength(patch, length); });

    const QRectF content(QPointF(), toQt(layout_.contentSize()));
    scene_.setSceneRect(content);
    backdrop_->setRect(content);
    dropArea_->setRect(content);
    drop_.flowDirection = horizontal_ ? GraphFlowDirection::right : GraphFlowDirection::down;
    drop_.slotGap = layout_.slotGap;
    indicator_->setCardSize(toQt(layout_.card));

    std::vector<const PortPublisher*> publishers;
    placeLanes(publishers);
    std::vector<const PortPublisher*> lanes = std::move(publishers);
    publishers.clear();
    placeSources(publishers);
    placeChains(publishers);
    placeOutputs(publishers);
    publishers.insert(publishers.end(), lanes.begin(), lanes.end());

    cables_->overlay()->setSize(content.size());
    cables_->setLayout({horizontal_ ? GraphFlowDirection::right : GraphFlowDirection::down, layout_.slotGap,
                        layout_.stageGap});
    cables_->setPorts(collectPorts(publishers));
    showFocus();
    showDropTarget();

    // The lanes of sources and outputs follow their columns, the lane count and the list of sources.
    const auto laneInputs = std::make_tuple(UserDefaults::standard().stringValue(GraphGridColumns::settingKey).value_or(""),
                                            patch.ownPairCount(), patch.sources.size());
    if (laneInputs_ != laneInputs) {
        laneInputs_ = laneInputs;
        grid.syncSourceLanes(store_);
    }

    view_->setTransform(QTransform::fromScale(scale, scale));
    showZoom();
    // Fitting takes the graph's own width: the cards with one slot to add, not the spare slots nor the
    // viewport it was stretched to, which would shrink the graph a little more with every pass.
    const GraphContentLayout bare = GraphContentLayout::base(!horizontal_, density, grid.gap(), {});
    measure(naturalWidth_, horizontal_ ? bare.contentSize().width
                                       : grid.usedCrossAxisLength(patch) + 2 * GraphContentLayout::inset);
}

void GraphFlowView::placeLanes(std::vector<const PortPublisher*>& publishers) {
    const PatchSnapshot patch = PatchSnapshot::of(store_);
    const int pairs = patch.ownPairCount();
    const PatchEndpoint* own = patch.ownSink();
    const int rawPairs = own ? own->pairCount : 1;
    std::set<int> keep;
    for (int p = 0; p < pairs; ++p) keep.insert(p);
    prune(feet_, keep, [](Foot& foot) {
        retire(foot.item);
        retire(foot.ports);
        retire(foot.band);
    });
    const bool vertical = !horizontal_;
    const GraphSize footSize = vertical ? GraphSize{layout_.cardAcross(), layout_.footAlong()}
                                        : GraphSize{layout_.footAlong(), layout_.cardAcross()};
    for (int p = 0; p < pairs; ++p) {
        const bool live = patch.fedPairs.contains(p) && !patch.mutedPairs.contains(p);
        SpurLaneFootItem::Context context;
        context.horizontalMeter = horizontal_;
        context.onOpenSettings = [this, p] { select(ElementRef::lane(p)); };
        context.settingsSelected = isSelected(ElementRef::lane(p));
        context.density = layout_.density;
        Foot& foot = feet_[p];
        if (!foot.item) {
            foot.band = new SpurLaneBackground(p, LaneNames::displayName(store_, p), horizontal_, false);
            foot.band->setZValue(-18);
            scene_.addItem(foot.band);
            foot.item = new SpurLaneFootItem(*feed_, p, context);
            foot.dim = new DimEffect();
            foot.item->setGraphicsEffect(foot.dim);
            scene_.addItem(foot.item);
            foot.ports = new LaneFootPorts(*foot.item, p);
            foot.ports->setZValue(-1);
            scene_.addItem(foot.ports);
        } else {
            foot.item->setContext(context);
            foot.band->setName(LaneNames::displayName(store_, p));
        }
        foot.band->setHorizontal(horizontal_);
        foot.band->setFlowing(live && patch.running);
        foot.band->setRect(toQt(layout_.laneBand(p)));
        foot.band->setOpacity(live ? 1.0 : 0.5);
        foot.band->update();
        foot.item->setSize(toQt(footSize));
        foot.item->setPos(toQt(layout_.cellOrigin(3, p)));
        // A lane nothing audible reaches stands back, greyed.
        foot.dim->setDimming(live ? CardDimming{} : CardDimming{.saturation = 0.3, .opacity = 0.55});
        foot.ports->setFlow(vertical);
        foot.ports->setLive(live);
        foot.ports->setPos(0, 0);
        publishers.push_back(foot.ports);
    }

    if (!addLane_) {
        addLane_ = new AddLaneItem(
            [this] {
                const PatchSnapshot now = PatchSnapshot::of(store_);
                store_.setSinkPairCount(now.ownUID(), now.ownPairCount() + 1);
            },
            [this](bool hovered) { addLaneHovered(hovered); });
        scene_.addItem(addLane_);
    }
    addLane_->setSize(toQt(footSize));
    addLane_->setPos(toQt(layout_.cellOrigin(3, pairs)));
    addLane_->setPairCount(pairs);
    preview_->setRect(toQt(layout_.laneBand(pairs)));
    preview_->setVisible(rawPairs <= 7 && addLaneHovered_);
}

void GraphFlowView::addLaneHovered(bool hovered) {
    addLaneHovered_ = hovered;
    const PatchSnapshot patch = PatchSnapshot::of(store_);
    const PatchEndpoint* own = patch.ownSink();
    preview_->setVisible((own ? own->pairCount : 1) <= 7 && hovered);
}

void GraphFlowView::placeSources(std::vector<const PortPublisher*>& publishers) {
    const auto& sources = store_.sources();
    const bool vertical = !horizontal_;
    const double across = layout_.cardAcross();
    const auto items = SourceLane::items(sources, store_.linkGroups(), store_.collapsedLinkGroups(), across);
    const CardConnectorEdges edges = CardConnectorEdges{}
                                         .inserting(CardConnectorEdge::bottom, vertical)
                                         .inserting(CardConnectorEdge::trailing, !vertical);

    std::set<std::string> keepCards;
    std::set<UUID> keepGroups;
    for (const auto& item : items) {
        if (item.single) keepCards.insert(sources[static_cast<std::size_t>(*item.single)].uid);
        if (item.group) {
            keepGroups.insert(item.group->id);
            if (!store_.collapsedLinkGroups().contains(item.group->id))
                for (const int m : item.members) keepCards.insert(sources[static_cast<std::size_t>(m)].uid);
        }
    }
    prune(sources_, keepCards, [](PatchEndpointCardItem* card) { retire(card); });
    prune(sourceGroups_, keepGroups, [](SourceGroup& g) {
        retire(g.card);
        retire(g.strip);
        retire(g.container);
    });

    const auto card = [&](int index, bool member) {
        const PatchEndpoint& source = sources[static_cast<std::size_t>(index)];
        EndpointCardContext context;
        context.horizontalMeter = horizontal_;
        context.hasDragProvider = !member;
        context.density = layout_.density;
        context.onOpenSettings = [this, uid = source.uid] { select(ElementRef::source(uid)); };
        context.settingsSelected = isSelected(ElementRef::source(source.uid));
        auto*& item = sources_[source.uid];
        if (!item) {
            item = new PatchEndpointCardItem(*feed_, PatchEndpointCardItem::Side::source, source.uid, index, context);
            scene_.addItem(item);
        } else {
            item->setIndex(index);
            item->setContext(context);
        }
        item->setSize(toQt(layout_.card));
        item->setConnectorEdges(member ? CardConnectorEdges{} : edges);
        if (member) {
            item->setDragProvider({});
        } else {
            dragsAsGridCard(*item, GraphCardGrid::sourceKey(source.uid));
        }
        publishers.push_back(item);
        return item;
    };

    std::vector<const PortPublisher*> strips;
    for (const auto& item : items) {
        const GraphPoint origin = layout_.cellOrigin(0, item.slot);
        if (item.single) {
            card(*item.single, false)->setPos(toQt(origin));
            continue;
        }
        const LinkGroup& group = *item.group;
        const bool collapsed = store_.collapsedLinkGroups().contains(group.id);
        SourceGroup& g = sourceGroups_[group.id];
        const QColor colour = LinkGroupCard::color(store_.linkGroups(), group);
        LinkGroupCardItem::Context context;
        context.vertical = vertical;
        context.length = across;
        context.onOpenSettings = [this, id = group.id] { select(ElementRef::group(id)); };
        context.settingsSelected = isSelected(ElementRef::group(group.id));
        if (!g.card) {
            g.container = new QGraphicsPathItem();
            g.container->setZValue(-5);
            scene_.addItem(g.container);
            g.card = new LinkGroupCardItem(*feed_, group.id, context);
            scene_.addItem(g.card);
            g.strip = new GroupPortStrip();
            scene_.addItem(g.strip);
        } else {
            g.card->setContext(context);
        }
        const double pad = collapsed ? 0 : groupPadding;
        const int members = collapsed ? 0 : static_cast<int>(item.members.size());
        const double alongSlots = pad + groupCardThickness + members * (groupSpacing + across) + pad;
        const double alongFlow = pad + (vertical ? layout_.card.height : layout_.card.width) + pad;
        const QRectF box = vertical ? QRectF(origin.x, origin.y - pad, alongSlots, alongFlow)
                                    : QRectF(origin.x - pad, origin.y, alongFlow, alongSlots);
        QPainterPath shape;
        shape.addRoundedRect(box, 16, 16);
        g.container->setPath(shape);
        g.container->setBrush(Color::withOpacity(colour, collapsed ? 0.0 : 0.1));
        g.container->setPen(QPen(collapsed ? Qt::transparent : Color::withOpacity(colour, 0.45), 1));
        const QPointF inner = box.topLeft() + QPointF(pad, pad);
        g.card->setPos(inner);
        std::vector<std::string> ports;
        for (int k = 0; k < static_cast<int>(item.members.size()); ++k) {
            const int index = item.members[static_cast<std::size_t>(k)];
            ports.push_back(PortRef::key(ElementRef::Kind::source, index, PortRef::End::out));
            if (collapsed) continue;
            const double offset = groupCardThickness + groupSpacing + k * (across + groupSpacing);
            card(index, true)->setPos(vertical ? inner + QPointF(offset, 0) : inner + QPointF(0, offset));
        }
        const double thickness = collapsed ? groupCardThickness : groupStrip;
        g.strip->set(vertical ? QRectF(box.left(), box.top(), thickness, box.height())
                              : QRectF(box.left(), box.top(), box.width(), thickness),
                     ports, true);
        strips.push_back(g.strip);
    }
    // The strips come last: their anchors are the members' only ones.
    publishers.insert(publishers.end(), strips.begin(), strips.end());

    if (store_.inputs().empty()) {
        if (!emptyPanel_) {
            auto* panel = new QLabel();
            panel->setWordWrap(true);
            panel->setFixedWidth(220);
            panel->setMargin(12);
            panel->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; color: %2; }")
                                     .arg(Color::withOpacity(Color::fwWine(), 0.5).name(QColor::HexArgb),
                                          Color::fwPaper().name()));
            emptyPanel_ = scene_.addWidget(panel);
        }
        const QString first = store_.micDenied() ? uiText("Ohne Mikrofon-Freigabe bleibt alles stumm.")
                                                 : uiText("Keine Eingabegeräte gefunden.");
        QString text = QStringLiteral("<b>%1</b>").arg(first.toHtmlEscaped());
        if (store_.micDenied())
            text += QStringLiteral("<br><span style='font-size:11px; color:%1'>%2</span>")
                        .arg(Color::fwMuted().name(),
                             uiText("Das System gibt Ferrowave den Ton erst nach deiner Erlaubnis — bis dahin kommt von "
                                    "jedem Eingang nur Stille. In den Datenschutz-Einstellungen des Desktops das "
                                    "Mikrofon für Ferrowave erlauben, dann oben auf ↻.")
                                 .toHtmlEscaped());
        static_cast<QLabel*>(emptyPanel_->widget())->setText(text);
        emptyPanel_->setPos(toQt(layout_.cellOrigin(0, SourceLane::slotCount(items, store_.collapsedLinkGroups(), across) + 1)));
        emptyPanel_->show();
    } else if (emptyPanel_) {
        emptyPanel_->hide();
    }
    placeAddCards(0, {SourceLane::slotCount(items, store_.collapsedLinkGroups(), across)});
}

void GraphFlowView::placeChains(std::vector<const PortPublisher*>& publishers) {
    const auto& chains = store_.chains();
    const GraphCardGrid grid(store_.id(), layout_.density, !horizontal_, VisualsSettings::gridGap(UserDefaults::standard()));
    std::vector<std::string> keys;
    std::set<UUID> keep;
    for (const auto& chain : chains) {
        keys.push_back(GraphCardGrid::chainKey(chain.id));
        keep.insert(chain.id);
    }
    prune(chains_, keep, [](ChainCardItem* card) { retire(card); });
    const auto positions = grid.gridPositions(keys);
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const UUID id = chains[i].id;
        ChainCardItem::Context context;
        context.horizontalMeter = horizontal_;
        context.density = layout_.density;
        context.isSelected = isSelected(ElementRef::chain(id));
        context.onOpen = [this, id](std::optional<UUID> slot) {
            // The same chain again closes the inspector, whichever slot asked.
            if (isSelected(ElementRef::chain(id))) return select(ElementRef::chain(id));
            (void)slot;
            select(ElementRef::chain(id));
        };
        auto*& card = chains_[id];
        if (!card) {
            card = new ChainCardItem(*feed_, id, static_cast<int>(i), context);
            scene_.addItem(card);
        } else {
            card->setIndex(static_cast<int>(i));
            card->setContext(context);
        }
        const std::string key = keys[i];
        dragsAsGridCard(*card, key);
        card->setSize(toQt(layout_.card));
        card->setConnectorEdges(throughEdges());
        const auto found = positions.find(key);
        card->setPos(toQt(layout_.cellOrigin(1, found != positions.end() ? found->second : static_cast<int>(i))));
        publishers.push_back(card);
    }
    const double cross = horizontal_ ? layout_.interior.height : layout_.interior.width;
    std::vector<double> slots;
    for (const int free : grid.freeGridSlots(positions, cross)) slots.push_back(free);
    placeAddCards(1, slots);
}

void GraphFlowView::dragsAsGridCard(GraphCardShellItem& card, const std::string& key) {
    card.setDragProvider(
        [this, key]() -> std::optional<std::string> {
            drop_.begin(key);
            return key;
        },
        [this] { drop_.end(); });
}

CardConnectorEdges GraphFlowView::throughEdges() const {
    return CardConnectorEdges{}
        .inserting(CardConnectorEdge::top, !horizontal_)
        .inserting(CardConnectorEdge::bottom, !horizontal_)
        .inserting(CardConnectorEdge::leading, horizontal_)
        .inserting(CardConnectorEdge::trailing, horizontal_);
}

void GraphFlowView::placeOutputs(std::vector<const PortPublisher*>& publishers) {
    const PatchSnapshot patch = PatchSnapshot::of(store_);
    const auto visible = patch.visibleSinks();
    const GraphCardGrid grid(store_.id(), layout_.density, !horizontal_, VisualsSettings::gridGap(UserDefaults::standard()));
    const auto& collapsed = store_.collapsedLinkGroups();
    std::vector<std::string> keys;
    for (const PatchEndpoint* sink : visible) keys.push_back(GraphCardGrid::outputKey(sink->uid));
    const auto positions = grid.gridPositions(keys);

    std::set<std::string> keep;
    for (const PatchEndpoint* sink : visible) {
        const auto group = store_.document().linkGroup(sink->uid);
        if (!(group && group->kind == LinkGroup::Kind::sink && collapsed.contains(group->id))) keep.insert(sink->uid);
    }
    // The strips are the cards' children and go with them.
    prune(sinkStrips_, keep, [](QGraphicsPathItem*) {});
    prune(sinks_, keep, [](PatchEndpointCardItem* card) { retire(card); });
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const PatchEndpoint& sink = *visible[i];
        if (!keep.contains(sink.uid)) continue;
        EndpointCardContext context;
        context.horizontalMeter = horizontal_;
        context.hasDragProvider = true;
        context.density = layout_.density;
        context.onOpenSettings = [this, uid = sink.uid] { select(ElementRef::output(uid)); };
        context.settingsSelected = isSelected(ElementRef::output(sink.uid));
        auto*& card = sinks_[sink.uid];
        if (!card) {
            card = new PatchEndpointCardItem(*feed_, PatchEndpointCardItem::Side::sink, sink.uid,
                                             static_cast<int>(i), context);
            scene_.addItem(card);
        } else {
            card->setIndex(static_cast<int>(i));
            card->setContext(context);
        }
        const std::string key = keys[i];
        dragsAsGridCard(*card, key);
        card->setSize(toQt(layout_.card));
        card->setConnectorEdges(throughEdges());
        card->setPos(toQt(layout_.cellOrigin(2, positions.at(key))));
        // A member of an output group shows the group's colour on its leading edge.
        const auto group = store_.document().linkGroup(sink.uid);
        QGraphicsPathItem*& strip = sinkStrips_[sink.uid];
        if (group && group->kind == LinkGroup::Kind::sink) {
            if (!strip) {
                strip = new QGraphicsPathItem(card);
                strip->setPen(Qt::NoPen);
                strip->setZValue(3);
            }
            const double height = card->size().height();
            QPainterPath bar;
            bar.addRoundedRect(QRectF(0, 10, 6, height - 20), 3, 3);
            QPainterPath square;
            square.addRect(QRectF(3, 10, 3, height - 20));
            strip->setPath(bar.subtracted(square));
            strip->setBrush(LinkGroupCard::color(store_.linkGroups(), *group));
            strip->show();
        } else if (strip) {
            strip->hide();
        }
        publishers.push_back(card);
    }

    // The output groups after the outputs' columns; a collapsed one takes its members' zones.
    std::set<UUID> groupsShown;
    std::vector<int> groupColumns;
    int j = 0;
    for (const auto& group : store_.linkGroups()) {
        if (group.kind != LinkGroup::Kind::sink) continue;
        groupsShown.insert(group.id);
        OutputGroup& g = outputGroups_[group.id];
        LinkGroupCardItem::Context context;
        context.vertical = false;
        context.length = outputGroupLength;
        context.onOpenSettings = [this, id = group.id] { select(ElementRef::group(id)); };
        context.settingsSelected = isSelected(ElementRef::group(group.id));
        if (!g.card) {
            g.card = new LinkGroupCardItem(*feed_, group.id, context);
            scene_.addItem(g.card);
            g.strip = new GroupPortStrip();
            scene_.addItem(g.strip);
        } else {
            g.card->setContext(context);
        }
        const int column = static_cast<int>(visible.size()) + j++;
        groupColumns.push_back(column);
        g.card->setPos(toQt(layout_.cellOrigin(2, column)));
        std::vector<std::string> zones;
        if (collapsed.contains(group.id))
            for (const auto& uid : group.memberUIDs)
                if (const auto key = patch.key(PortRef::in(ElementRef::output(uid)))) zones.push_back(*key);
        g.strip->set(g.card->sceneBoundingRect(), zones, false);
        publishers.push_back(g.strip);
    }
    prune(outputGroups_, groupsShown, [](OutputGroup& g) {
        retire(g.card);
        retire(g.strip);
    });

    // Add cards in the free slots; the group cards' columns stay theirs.
    const double cross = horizontal_ ? layout_.interior.height : layout_.interior.width;
    std::vector<double> slots;
    for (const int free : grid.freeGridSlots(positions, cross))
        if (std::find(groupColumns.begin(), groupColumns.end(), free) == groupColumns.end()) slots.push_back(free);
    placeAddCards(2, slots);
}

QWidget* GraphFlowView::addMenu(int stage, double slot) {
    const int column = static_cast<int>(slot);
    const auto place = [this, column](const std::string& key) {
        const GraphCardGrid grid(store_.id(), layout_.density, !horizontal_, VisualsSettings::gridGap(UserDefaults::standard()));
        grid.placeGridCard(key, column);
    };
    switch (stage) {
        case 0:
            // A new source takes its place in the row; nothing is stored for it.
            return AddMenuButton::forSources(store_, {});
        case 1:
            return new AddMenuButton(
                [this, place, column] {
                    const auto added = [this, place, column] {
                        if (store_.chains().empty()) return;
                        const UUID id = store_.chains().back().id;
                        place(GraphCardGrid::chainKey(id));
                        // A chain made in a lane's slot is woven into that lane.
                        if (column < PatchSnapshot::of(store_).ownPairCount()) store_.weaveChain(id, column);
                    };
                    AddMenuSection section{localized("Filter"), {}};
                    section.items.push_back({.text = localized("Leerer Filter"), .action = [this, added] {
                                                 store_.addChain();
                                                 added();
                                             }});
                    section.items.push_back({.text = localized("Stimm-Filter (High-Pass + Voice Isolation)"),
                                             .action = [this, added] {
                                                 store_.addVoiceChain();
                                                 added();
                                             }});
                    return AddMenu{section};
                },
                uiText("Filter hinzufügen"));
        default:
            return AddMenuButton::forTargets(store_, services_.airPlay, place);
    }
}

void GraphFlowView::placeAddCards(int stage, const std::vector<double>& slots) {
    std::vector<AddSlot> kept;
    std::vector<AddSlot> mine;
    for (auto& slot : addSlots_) (slot.stage == stage ? mine : kept).push_back(slot);
    // Reused in slot order; an add card is bound to its slot through its menu, so a moved slot is a new card.
    std::vector<AddSlot> placed;
    for (const double slot : slots) {
        const auto same = std::find_if(mine.begin(), mine.end(), [&](const AddSlot& s) { return s.slot == slot && s.card; });
        if (same != mine.end()) {
            placed.push_back(*same);
            same->card = nullptr;
        } else {
            const std::string title = stage == 0 ? "Quellen / Eingang" : stage == 1 ? "Filter" : "Ausgang / Dado";
            auto* card = new GraphAddCard(addMenu(stage, slot), localized(title), addHover_);
            scene_.addItem(card);
            placed.push_back({card, stage, slot});
        }
        placed.back().card->updateSize();
        placed.back().card->setPos(toQt(layout_.cellOrigin(stage, slot)));
    }
    for (auto& old : mine) retire(old.card);
    for (auto& added : placed) added.card->setBeckoning(added.slot == slots.front());
    kept.insert(kept.end(), placed.begin(), placed.end());
    addSlots_ = std::move(kept);
}

void GraphFlowView::showFocus() {
    std::vector<FocusedCard> cards;
    for (const auto& [uid, card] : sources_)
        if (card->connectorEdges() != CardConnectorEdges{}) cards.push_back({card, ElementRef::source(uid), false});
    for (const auto& chain : store_.chains())
        if (const auto found = chains_.find(chain.id); found != chains_.end())
            cards.push_back({found->second, ElementRef::chain(chain.id), true});
    for (const auto& [uid, card] : sinks_) cards.push_back({card, ElementRef::output(uid), true});
    showCardFocus(cables_->highlight(), cards);
}

void GraphFlowView::showDropTarget() {
    const auto& target = drop_.target();
    indicator_->showAt(target ? std::optional<QPointF>(toQt(layout_.cellOrigin(target->stage, target->slot)))
                              : std::nullopt);
}

void GraphFlowView::showZoom() {
    const auto settings = GraphZoom::Settings::read(UserDefaults::standard());
    zoomBar_->show(zoom_, settings.autoFit, settings.viewLocked);
    zoomBar_->adjustSize();
    const QRect viewport = view_->viewport()->geometry();
    zoomBar_->move(viewport.right() - zoomBar_->width() - static_cast<int>(zoomBarInset) + 1,
                   viewport.bottom() - zoomBar_->height() - static_cast<int>(zoomBarInset) + 1);
    zoomBar_->raise();
}

void GraphFlowView::applyZoom(GraphZoom::Settings next) {
    next.write(UserDefaults::standard(), GraphZoom::Settings::read(UserDefaults::standard()));
    scheduleLayout();
}

void GraphFlowView::measure(double& stored, double width) {
    if (std::abs(width - stored) <= 1) return;
    // After this pass: the zoom that follows from it lays the graph out once more.
    DispatchQueue::main().async([this, &stored, width, alive = std::weak_ptr<bool>(alive_)] {
        const auto still = alive.lock();
        if (!still || !*still || std::abs(width - stored) <= 1) return;
        stored = width;
        scheduleLayout();
    });
}

void GraphFlowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    measure(viewportWidth_, view_->viewport()->width());
    scheduleLayout();
    showZoom();
}

bool GraphFlowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport()) return QWidget::eventFilter(watched, event);
    // The viewport takes its size after this widget's resize event: its width is measured here, or
    // the first fit would follow a viewport not laid out yet.
    if (event->type() == QEvent::Resize) {
        measure(viewportWidth_, view_->viewport()->width());
        scheduleLayout();
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Ctrl and the wheel zoom by steps; the cables' own scroll (a route's gain) comes first.
        if (wheel->modifiers().testFlag(Qt::ControlModifier) && wheel->angleDelta().y() != 0) {
            const int delta = wheel->angleDelta().y() > 0 ? 1 : -1;
            applyZoom(GraphZoom::stepped(GraphZoom::Settings::read(UserDefaults::standard()), delta, naturalWidth_,
                                         viewportWidth_));
            return true;
        }
        // While a touchpad scrolls the canvas, cards under the moving pointer neither hover nor take clicks.
        if (wheel->phase() != Qt::NoScrollPhase) setScrolling(wheel->phase() != Qt::ScrollEnd);
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        if (showCardMenu(view_->mapToScene(request->pos()), request->globalPos())) return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && std::abs(gesture->value()) > 0.05) {
            applyZoom(GraphZoom::stepped(GraphZoom::Settings::read(UserDefaults::standard()), gesture->value() > 0 ? 1 : -1,
                                         naturalWidth_, viewportWidth_));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GraphFlowView::setScrolling(bool scrolling) {
    if (scrolling == scrolling_) return;
    scrolling_ = scrolling;
    GraphHoverTracker::setSuspended(scrolling);
    view_->setInteractive(!scrolling);
}

bool GraphFlowView::showCardMenu(QPointF scenePoint, QPoint globalPoint) {
    for (QGraphicsItem* item : scene_.items(scenePoint)) {
        for (QGraphicsItem* up = item; up; up = up->parentItem()) {
            auto* card = dynamic_cast<PatchEndpointCardItem*>(up);
            if (!card) continue;
            const bool source = card->side() == PatchEndpointCardItem::Side::source;
            const auto& list = source ? store_.sources() : store_.sinks();
            const auto found = std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == card->uid(); });
            if (found == list.end()) return false;
            // Members of a source group have no drag grip and no "Filter" of their own.
            const bool member = source && card->connectorEdges() == CardConnectorEdges{};
            auto* menu = new QMenu(view_);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            GraphCardMenus::fill(*menu, source ? GraphCardMenus::sourceMenu(store_, *found, member)
                                               : GraphCardMenus::outputMenu(store_, *found));
            menu->popup(globalPoint);
            return true;
        }
    }
    return false;
}

bool GraphFlowView::isSelected(const ElementRef& selection) const {
    return services_.inspected && services_.inspected() == selection;
}

void GraphFlowView::select(const ElementRef& selection) {
    if (services_.selectInspector) services_.selectInspector(selection);
    scheduleLayout();
}

PatchEndpointCardItem* GraphFlowView::sourceCard(const std::string& uid) const {
    const auto found = sources_.find(uid);
    return found == sources_.end() ? nullptr : found->second;
}

PatchEndpointCardItem* GraphFlowView::sinkCard(const std::string& uid) const {
    const auto found = sinks_.find(uid);
    return found == sinks_.end() ? nullptr : found->second;
}

ChainCardItem* GraphFlowView::chainCard(const UUID& id) const {
    const auto found = chains_.find(id);
    return found == chains_.end() ? nullptr : found->second;
}

SpurLaneFootItem* GraphFlowView::foot(int pair) const {
    const auto found = feet_.find(pair);
    return found == feet_.end() ? nullptr : found->second.item;
}

std::vector<GraphAddCard*> GraphFlowView::addCards(int stage) const {
    std::vector<std::pair<double, GraphAddCard*>> found;
    for (const auto& slot : addSlots_)
        if (slot.stage == stage && slot.card) found.emplace_back(slot.slot, slot.card);
    std::sort(found.begin(), found.end());
    std::vector<GraphAddCard*> cards;
    for (const auto& [slot, card] : found) cards.push_back(card);
    return cards;
}

}  // namespace fw
