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
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "App/PatchModel/CableSoundGate.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Graph/Grid/GraphGridBackdropItem.hpp"
#include "UI/Graph/Grid/GraphGridDropArea.hpp"
#include "UI/Graph/Grid/GraphGridDropIndicator.hpp"
#include "UI/Graph/Layout/GraphFlowLayout.hpp"
#include "UI/Graph/Pane/AddLaneItem.hpp"
#include "UI/Graph/Pane/CardFocusTreatment.hpp"
#include "UI/Graph/Pane/GraphCardGrid.hpp"
#include "UI/Graph/Pane/GraphCardMenus.hpp"
#include "UI/Graph/Pane/GraphPaneCables.hpp"
#include "UI/Graph/Pane/GroupPortStrip.hpp"
#include "UI/Graph/Pane/LaneFootPorts.hpp"
#include "UI/Graph/Pane/LanePreviewItem.hpp"
#include "UI/GraphWindow/GraphWindowRules.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/ChainCardItem.hpp"
#include "UI/SceneKit/Cards/DimEffect.hpp"
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"
#include "UI/SceneKit/Cards/LinkGroupCardItem.hpp"
#include "UI/SceneKit/Cards/PatchEndpointCardItem.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/SceneKit/Lanes/LaneNames.hpp"
#include "UI/SceneKit/Lanes/SpurLaneBackground.hpp"
#include "UI/SceneKit/Lanes/SpurLaneFootItem.hpp"
#include "UI/SceneKit/Menus/AddMenuButton.hpp"
#include "UI/SceneKit/RetireItem.hpp"
#include "UI/SceneKit/Viewport/GraphViewport.hpp"
#include "UI/Settings/VisualsSettingsRules.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

/// The cables step back while the pointer is over an add card.
constexpr double cablesBehindAddCard = 0.22;
/// The settings whose change lays the graph out again.
constexpr std::string_view layoutKeys[] = {VisualsSettings::gridGapKey,   GraphWindow::densityKey,
                                           GraphWindow::lockDensityKey, GraphWindow::viewLockedKey,
                                           GraphZoom::uiZoomKey,        GraphZoom::autoFitKey,
                                           GraphZoom::lockZoomKey};

// Read from the settings anew at each call, so a layout pass sees the current values; an unset
// view lock counts as unlocked.
GraphCardDensity currentDensity() {
    const auto& d = UserDefaults::standard();
    return GraphWindow::isMinimalDensity(d.boolValue(GraphWindow::viewLockedKey).value_or(false),
                                         d.stringValue(GraphWindow::lockDensityKey), d.stringValue(GraphWindow::densityKey))
               ? GraphCardDensity::minimal
               : GraphCardDensity::full;
}

// The maker handed to obtain: a new key starts with an empty entry (a null pointer for the plain
// card maps), and the caller fills it in through the reference it gets back.
template <typename Item>
constexpr auto none = [](const auto&) { return Item{}; };

// A link group's card and port strip: made on the group's first showing, else the card given its context
// anew.
void keepGroupCard(QGraphicsScene& scene, PatchViewFeed& feed, LinkGroupCardItem*& card, GroupPortStrip*& strip,
                   const UUID& groupID, const LinkGroupCardItem::Context& context) {
    // Card and strip are made together, so the card's null test speaks for both. They are
    // references into the caller's kept entry, which is how the new items are remembered for the
    // next pass.
    if (card) return card->setContext(context);
    card = new LinkGroupCardItem(feed, groupID, context);
    scene.addItem(card);
    strip = new GroupPortStrip();
    scene.addItem(strip);
}

}  // namespace

// Each keyed collection gets the callback that disposes of an entry whose key is gone. Cards and
// bands are retired from the scene, while add cards are only parked in their stage's spare list.
// The body then sets up the scene's permanent items, hooks up the signals and ends with a first
// layout, so the view has its cards before the constructor returns.
GraphFlowView::GraphFlowView(PatchViewFeed& feed, bool horizontal, Services services, QWidget* parent)
    : QWidget(parent),
      feed_(feed),
      store_(feed.store()),
      horizontal_(horizontal),
      services_(std::move(services)),
      sources_([](PatchEndpointCardItem*& card) { retireItem(card); }),
      sinks_([](PatchEndpointCardItem*& card) { retireItem(card); }),
      // The strips are the cards' children and go with them.
      sinkStrips_([](QGraphicsPathItem*&) {}),
      chains_([](ChainCardItem*& card) { retireItem(card); }),
      sourceGroups_([](SourceGroup& g) {
          retireItem(g.card);
          retireItem(g.strip);
          retireItem(g.container);
      }),
      outputGroups_([](OutputGroup& g) {
          retireItem(g.card);
          retireItem(g.strip);
      }),
      feet_([](Foot& foot) {
          retireItem(foot.item);
          retireItem(foot.ports);
          retireItem(foot.band);
      }),
      addCards_{AddCards([this](AddCard& card) { keepSpare(0, card); }),
                AddCards([this](AddCard& card) { keepSpare(1, card); }),
                AddCards([this](AddCard& card) { keepSpare(2, card); })} {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    viewport_ = std::make_unique<GraphViewport>(scene_, *this, [this] { scheduleLayout(); });
    // Context menu events arrive at the view's viewport widget, not at this widget, so they are
    // caught there in eventFilter.
    view().viewport()->installEventFilter(this);
    column->addWidget(&view());

    // Cards keep their pictures in the shared pixmap cache, three per card; Qt's default of 10 MB holds
    // too few of them at a high zoom on a dense screen, and evicted pictures are drawn again every frame.
    QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), 96 * 1024));

    backdrop_ = new GraphGridBackdropItem(32);
    // The stacking from back to front: backdrop -20, lane bands -18, lane preview -15, drop area
    // -10, source group boxes -5, then the cards, and the drop indicator at 5 above them.
    backdrop_->setZValue(-20);
    scene_.addItem(backdrop_);
    drop_.stageForKey = [](const std::string& key) { return CardGrid::stageOf(key); };
    // Runs when a dragged card is dropped on a slot. A key that names no card moves nothing and
    // yields false. The layout is only scheduled, so the cards are not rearranged while the drop
    // is still being handled.
    drop_.onMove = [this](const std::string& key, GraphGridDropTarget target) {
        const auto card = CardGrid::element(key);
        const bool moved = card && store_.placeCard(*card, target.slot);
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
    cables_ = std::make_unique<GraphPaneCables>(feed_, store_.levels().cableSound());
    scene_.addItem(cables_->overlay());
    cables_->overlay()->attachScrollHost(*view().viewport());
    subscriptions_.push_back(cables_->highlightChanged.connect([this] { showFocus(); }));
    cablesFade_.setDuration(140);
    cablesFade_.setEasingCurve(QEasingCurve::OutCubic);
    // Both ends are set to 1.0 so that the animation has a current value before its first run: the
    // hover handler below reads it as its starting point.
    cablesFade_.setStartValue(1.0);
    cablesFade_.setEndValue(1.0);
    QObject::connect(&cablesFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (cables_->overlay()) cables_->overlay()->setOpacity(value.toDouble());
    });
    subscriptions_.push_back(addHover_.changed.connect([this](bool hovered) {
        cables_->overlay()->setPassive(hovered);
        // The fade starts from the opacity reached so far. If the pointer leaves while the cables
        // are at 0.5, they go from 0.5 back to 1.0 instead of jumping to 0.22 first.
        const double now = cablesFade_.currentValue().toDouble();
        cablesFade_.stop();
        cablesFade_.setStartValue(now);
        cablesFade_.setEndValue(hovered ? cablesBehindAddCard : 1.0);
        cablesFade_.start();
    }));

    subscriptions_.push_back(feed_.changed.connect([this](const ViewChange& change) {
        using Kind = ElementRef::Kind;
        // A change in what stands where needs a full pass. So does a change in whether there are
        // inputs or in the microphone permission: placeSources stores that pair in emptyShown_
        // because the panel for an empty row depends on it.
        const PatchSnapshot& patch = feed_.snapshot();
        if (change.rearranged(Kind::source) || change.rearranged(Kind::output) || change.rearranged(Kind::chain) ||
            change.rearranged(Kind::group) || change.rearranged(Kind::lane) ||
            emptyShown_ != std::pair(patch.hardware.inputs().empty(), patch.micDenied))
            return scheduleLayout();
        // Values lay out nothing: the cards follow the feed themselves, the lanes take theirs here.
        if (change.revalued(Kind::lane)) showLanes();
    }));
    // Several settings changed in one turn still lead to one pass, since scheduleLayout merges the
    // requests.
    for (const auto key : layoutKeys)
        subscriptions_.push_back(UserDefaults::standard().observe(std::string(key), [this] { scheduleLayout(); }));
    layOut();
}

GraphFlowView::~GraphFlowView() {
    *alive_ = false;
    // The subscriptions go first, so that no feed, settings or hover signal can call into the view
    // while its cables and cards are being taken down.
    subscriptions_.clear();
    // The cards hold the feed; they go with the scene before it.
    cables_.reset();
    scene_.clear();
}

// Merges all requests up to the next main queue turn into one layout. The closure holds only a
// weak reference to the alive flag, so a turn that comes after the view's destruction does
// nothing.
void GraphFlowView::scheduleLayout() {
    if (layoutPending_) return;
    layoutPending_ = true;
    DispatchQueue::main().async([this, alive = std::weak_ptr<bool>(alive_)] {
        // layOut clears the pending flag, so a queued turn that was overtaken by layOutNow finds
        // it false and skips. If another request came in between, two turns are queued: the first
        // lays out, the second skips.
        if (const auto still = alive.lock(); still && *still && layoutPending_) layOut();
    });
}

// Lays out at once instead of at the next turn; a layout already queued then finds nothing
// pending.
void GraphFlowView::layOutNow() { layOut(); }

void GraphFlowView::addCard(GraphCardShellItem& card) { scene_.addItem(&card); }

// The reference points into a keyed collection, so a card made here is stored under its key. A new
// card takes index and context from make; a kept one is given both again, because its position in
// the patch and its callbacks may have changed since the last pass.
template <typename Card, typename Context, typename Make>
Card& GraphFlowView::keptCard(Card*& card, int index, const Context& context, Make make) {
    if (!card) {
        card = make();
        addCard(*card);
    } else {
        card->setIndex(index);
        card->setContext(context);
    }
    return *card;
}

// One full pass: fit the viewport, compute the geometry, place the four stages, then hand the
// cables their ports and areas. The stages read layout_, so it has to be set before any of them is
// placed. Items are kept across passes by key and only moved or updated.
void GraphFlowView::layOut() {
    // Cleared before any work, so that a request made during the pass queues another one instead
    // of being swallowed.
    layoutPending_ = false;
    ++layoutCount_;
    viewport_->fit();
    // Read after fit, so the layout uses the size the scene has once the view is fitted.
    const GraphSize unscaled = viewport_->sceneViewportSize();
    const GraphCardDensity density = currentDensity();
    const double storedGap = VisualsSettings::gridGap(UserDefaults::standard());
    const PatchSnapshot& patch = feed_.snapshot();
    const GraphCardGrid grid(patch.cardColumns, density, !horizontal_, storedGap);
    // The grid decides both the gap in use and how far the length across the flow must grow for
    // its columns. The widened length stays in layout_.interior, where the stages later look for
    // free slots.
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
    // The lanes are placed first but their ports go to the end of the list: sources, chains,
    // outputs, lanes. The clear puts the moved-from vector into a known empty state before it is
    // filled again.
    std::vector<const PortPublisher*> lanes = std::move(publishers);
    publishers.clear();
    placeSources(publishers);
    placeChains(publishers);
    placeOutputs(publishers);
    publishers.insert(publishers.end(), lanes.begin(), lanes.end());

    cables_->overlay()->setSize(content.size());
    cables_->setLayout({horizontal_ ? GraphFlowDirection::right : GraphFlowDirection::down, layout_.slotGap,
                        layout_.stageGap});
    // Ports are collected once every card, strip and foot has its place for this pass; collected
    // earlier, the cables would end at old positions.
    cables_->setPorts(collectPorts(publishers));
    // A "+" standing over a cable takes the click: the cable beneath is cut elsewhere.
    std::vector<QRectF> controls;
    for (const auto& stage : addCards_)
        for (const auto& [rank, card] : stage)
            if (card.card->isVisible()) controls.push_back(card.card->menuSceneRect());
    cables_->overlay()->setControlAreas(std::move(controls));
    showFocus();
    showDropTarget();

    // Fitting takes the graph's own width: the cards with one slot to add, not the spare slots nor the
    // viewport it was stretched to, which would shrink the graph a little more with every pass.
    const GraphContentLayout bare = GraphContentLayout::base(!horizontal_, density, grid.gap(), {});
    viewport_->show(horizontal_ ? bare.contentSize().width
                                : grid.usedCrossAxisLength(patch) + 2 * GraphContentLayout::inset);
}

// Keeps one band, foot and set of ports per channel pair of the patch's own output, and puts the
// add card one column past the last of them. With two pairs the lanes stand in columns 0 and 1 and
// the add card in 2.
void GraphFlowView::placeLanes(std::vector<const PortPublisher*>& publishers) {
    const PatchSnapshot& patch = feed_.snapshot();
    const int pairs = patch.ownPairCount();
    const PatchEndpoint* own = patch.ownSink();
    const int rawPairs = own ? own->pairCount : 1;
    std::set<int> keep;
    for (int p = 0; p < pairs; ++p) keep.insert(p);
    // Feet of pairs that no longer exist are retired before the rest is placed.
    feet_.retain(keep);
    const bool vertical = !horizontal_;
    // The foot's length follows the flow while its other side matches a card, so width and height
    // swap with the direction.
    const GraphSize footSize = vertical ? GraphSize{layout_.cardAcross(), layout_.footAlong()}
                                        : GraphSize{layout_.footAlong(), layout_.cardAcross()};
    for (int p = 0; p < pairs; ++p) {
        SpurLaneFootItem::Context context;
        context.horizontalMeter = horizontal_;
        context.onOpenSettings = [this, p] { select(ElementRef::lane(p)); };
        context.settingsSelected = isSelected(ElementRef::lane(p));
        context.density = layout_.density;
        Foot& foot = feet_.obtain(p, none<Foot>);
        // The item's null test stands for the whole entry: band, foot, dim effect and ports are
        // made together on a pair's first showing. The foot takes ownership of the effect, so
        // foot.dim is only a borrowed pointer that is valid as long as the foot.
        if (!foot.item) {
            foot.band = new SpurLaneBackground(p, LaneNames::displayName(patch, p), horizontal_, false);
            foot.band->setZValue(-18);
            scene_.addItem(foot.band);
            foot.item = new SpurLaneFootItem(feed_, p, context);
            foot.dim = new DimEffect();
            foot.item->setGraphicsEffect(foot.dim);
            scene_.addItem(foot.item);
            foot.ports = new LaneFootPorts(*foot.item, p);
            foot.ports->setZValue(-1);
            scene_.addItem(foot.ports);
        } else {
            foot.item->setContext(context);
        }
        foot.band->setHorizontal(horizontal_);
        foot.band->setRect(toQt(layout_.laneBand(p)));
        foot.item->setSize(toQt(footSize));
        foot.item->setPos(toQt(layout_.cellOrigin(3, p)));
        foot.ports->setFlow(vertical);
        foot.ports->setPos(0, 0);
        publishers.push_back(foot.ports);
    }
    // New bands and feet don't have their live state yet; this brings them and the kept ones up to
    // date.
    showLanes();

    if (!addLane_) {
        addLane_ = new AddLaneItem(
            [this] {
                // The snapshot is read at the click, not when the card was made: this closure
                // lives as long as the add card, while the number of pairs goes on changing.
                const PatchSnapshot& now = feed_.snapshot();
                store_.setSinkPairCount(now.ownUID(), now.ownPairCount() + 1);
            },
            [this](bool hovered) { addLaneHovered(hovered); });
        scene_.addItem(addLane_);
    }
    addLane_->setSize(toQt(footSize));
    addLane_->setPos(toQt(layout_.cellOrigin(3, pairs)));
    addLane_->setPairCount(pairs);
    preview_->setRect(toQt(layout_.laneBand(pairs)));
    // The hover is remembered in addLaneHovered_, so after a lane was added the preview moves on
    // to the next column while the pointer stays. It no longer shows once the output has eight
    // pairs.
    preview_->setVisible(rawPairs <= 7 && addLaneHovered_);
}

// Applies the values of the lanes without moving anything, so the feed handler can call it alone
// when only values changed. It goes by the feet kept from the last pass.
void GraphFlowView::showLanes() {
    const PatchSnapshot& patch = feed_.snapshot();
    for (const auto& [p, foot] : feet_) {
        // Live means fed by something and not muted; the flow also needs the patch to be running.
        // A fed lane in a stopped patch is therefore drawn at full strength but without flow.
        const bool live = patch.fedPairs.contains(p) && !patch.mutedPairs.contains(p);
        foot.band->setName(LaneNames::displayName(patch, p));
        foot.band->setFlowing(live && patch.running);
        foot.band->setOpacity(live ? 1.0 : 0.5);
        // A lane nothing audible reaches stands back, greyed.
        foot.dim->setDimming(live ? CardDimming{} : CardDimming{.saturation = 0.3, .opacity = 0.55});
        foot.ports->setLive(live);
    }
}

// Keeps the state for the next layout pass and shows or hides the preview at once; its place was
// set by the last placeLanes.
void GraphFlowView::addLaneHovered(bool hovered) {
    addLaneHovered_ = hovered;
    const PatchSnapshot& patch = feed_.snapshot();
    const PatchEndpoint* own = patch.ownSink();
    preview_->setVisible((own ? own->pairCount : 1) <= 7 && hovered);
}

// Places single sources and source groups in the slots SourceLane::items gave them, then the panel
// for an empty row and the one add card behind the last item.
void GraphFlowView::placeSources(std::vector<const PortPublisher*>& publishers) {
    const PatchSnapshot& patch = feed_.snapshot();
    const auto& sources = patch.sources;
    const auto& collapsedGroups = patch.collapsedLinkGroups;
    const bool vertical = !horizontal_;
    const auto items = SourceLane::items(sources, patch.linkGroups, collapsedGroups);
    // Sources only send, so they have a single connector edge on the side the flow leaves by: the
    // bottom when it runs down, the trailing edge when it runs right.
    const CardConnectorEdges edges = CardConnectorEdges{}
                                         .inserting(CardConnectorEdge::bottom, vertical)
                                         .inserting(CardConnectorEdge::trailing, !vertical);

    std::set<std::string> keepCards;
    std::set<UUID> keepGroups;
    for (const auto& item : items) {
        if (item.single) keepCards.insert(sources[static_cast<std::size_t>(*item.single)].uid);
        if (item.group) {
            keepGroups.insert(item.group->id);
            // Members of a collapsed group are left out of the kept keys, so their cards are
            // retired. Their ports live on through the group's strip.
            if (!collapsedGroups.contains(item.group->id))
                for (const int m : item.members) keepCards.insert(sources[static_cast<std::size_t>(m)].uid);
        }
    }
    sources_.retain(keepCards);
    sourceGroups_.retain(keepGroups);

    const auto card = [&](int index, bool member) {
        const PatchEndpoint& source = sources[static_cast<std::size_t>(index)];
        EndpointCardContext context;
        context.horizontalMeter = horizontal_;
        context.hasDragProvider = !member;
        context.density = layout_.density;
        context.onOpenSettings = [this, uid = source.uid] { select(ElementRef::source(uid)); };
        context.settingsSelected = isSelected(ElementRef::source(source.uid));
        auto* item = &keptCard(sources_.obtain(source.uid, none<PatchEndpointCardItem*>), index, context, [&] {
            return new PatchEndpointCardItem(feed_, PatchEndpointCardItem::Side::source, source.uid, index, context);
        });
        item->setSize(toQt(layout_.card));
        // The empty edge set marks a card as a group member. showFocus and showCardMenu recognise
        // members by it, so it must not be used for a single source.
        item->setConnectorEdges(member ? CardConnectorEdges{} : edges);
        if (member) {
            // Cleared explicitly, because a kept card may have been a draggable single source
            // before it joined the group.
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
        const bool collapsed = collapsedGroups.contains(group.id);
        SourceGroup& g = sourceGroups_.obtain(group.id, none<SourceGroup>);
        const QColor colour = LinkGroupCard::color(patch.linkGroups, group);
        LinkGroupCardItem::Context context;
        context.vertical = vertical;
        // Lying above its members, it is as wide as their cards: a slot's extent across the flow (a card's
        // height) is too short for its header.
        context.length = layout_.card.width;
        context.onOpenSettings = [this, id = group.id] { select(ElementRef::group(id)); };
        context.settingsSelected = isSelected(ElementRef::group(group.id));
        // The group's box is made apart from its card and strip, since output groups have none.
        if (!g.container) {
            g.container = new QGraphicsPathItem();
            g.container->setZValue(-5);
            scene_.addItem(g.container);
        }
        keepGroupCard(scene_, feed_, g.card, g.strip, group.id, context);
        const auto rects = GraphFlowLayout::sourceGroup(origin, static_cast<int>(item.members.size()), collapsed,
                                                        vertical, layout_.card, layout_.slotGap);
        const QRectF box = toQt(rects.box);
        QPainterPath shape;
        shape.addRoundedRect(box, GraphFlowLayout::groupCorner, GraphFlowLayout::groupCorner);
        g.container->setPath(shape);
        // A collapsed group keeps its box but shows neither fill nor outline, so expanding it
        // again only needs new colours and a new shape.
        g.container->setBrush(Color::withOpacity(colour, collapsed ? 0.0 : 0.1));
        g.container->setPen(QPen(collapsed ? Qt::transparent : Color::withOpacity(colour, 0.45), 1));
        g.card->setPos(toQt(rects.card));
        std::vector<std::string> ports;
        for (std::size_t k = 0; k < item.members.size(); ++k) {
            const int index = item.members[k];
            // The port key is built from the member's index in the patch's sources, not from its
            // place in the group. It is listed for collapsed groups too, whose members have no
            // card of their own to carry a cable.
            ports.push_back(PortRef::key(ElementRef::Kind::source, index, PortRef::End::out));
            if (!collapsed) card(index, true)->setPos(toQt(rects.members[k]));
        }
        g.strip->set(toQt(rects.strip), ports, true);
        strips.push_back(g.strip);
    }
    // The strips come last: their anchors are the members' only ones.
    publishers.insert(publishers.end(), strips.begin(), strips.end());

    // What this pass shows is recorded here, so that the feed handler can tell when the panel has
    // to appear, go or change its text.
    emptyShown_ = {patch.hardware.inputs().empty(), patch.micDenied};
    if (patch.hardware.inputs().empty()) {
        if (!emptyPanel_) {
            auto* panel = new QLabel();
            panel->setWordWrap(true);
            panel->setFixedWidth(220);
            panel->setMargin(12);
            panel->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; color: %2; }")
                                     .arg(Color::withOpacity(Color::fwWine(), 0.5).name(QColor::HexArgb),
                                          Color::fwPaper().name()));
            // The scene wraps the label in a proxy and owns it from here on; it is made once and
            // afterwards only hidden or shown.
            emptyPanel_ = scene_.addWidget(panel);
        }
        const QString first = patch.micDenied ? uiText("Ohne Mikrofon-Freigabe bleibt alles stumm.")
                                                 : uiText("Keine Eingabegeräte gefunden.");
        // The label shows rich text, so the translated sentences are escaped before they are put
        // between tags.
        QString text = QStringLiteral("<b>%1</b>").arg(first.toHtmlEscaped());
        if (patch.micDenied)
            text += QStringLiteral("<br><span style='font-size:11px; color:%1'>%2</span>")
                        .arg(Color::fwMuted().name(),
                             uiText("Das System gibt Ferrowave den Ton erst nach deiner Erlaubnis — bis dahin kommt von "
                                    "jedem Eingang nur Stille. In den Datenschutz-Einstellungen des Desktops das "
                                    "Mikrofon für Ferrowave erlauben, dann oben auf ↻.")
                                 .toHtmlEscaped());
        static_cast<QLabel*>(emptyPanel_->widget())->setText(text);
        // One slot further than the add card. With no sources the add card stands in slot 0 and
        // the panel in slot 1.
        emptyPanel_->setPos(toQt(layout_.cellOrigin(0, SourceLane::slotCount(items, collapsedGroups) + 1)));
        emptyPanel_->show();
    } else if (emptyPanel_) {
        emptyPanel_->hide();
    }
    placeAddCards(0, {static_cast<double>(SourceLane::slotCount(items, collapsedGroups))});
}

// Places the chain cards in their stored columns and add cards in the free ones. The grid is built
// from the same columns, density, direction and gap setting as in layOut, so its slots agree with
// the layout's.
void GraphFlowView::placeChains(std::vector<const PortPublisher*>& publishers) {
    const auto& chains = feed_.snapshot().chains;
    const GraphCardGrid grid(feed_.snapshot().cardColumns, layout_.density, !horizontal_,
                             VisualsSettings::gridGap(UserDefaults::standard()));
    std::vector<std::string> keys;
    std::set<UUID> keep;
    for (const auto& chain : chains) {
        keys.push_back(GraphCardGrid::chainKey(chain.id));
        keep.insert(chain.id);
    }
    chains_.retain(keep);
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
        const int index = static_cast<int>(i);
        ChainCardItem* card = &keptCard(chains_.obtain(id, none<ChainCardItem*>), index, context,
                                        [&] { return new ChainCardItem(feed_, id, index, context); });
        const std::string& key = keys[i];
        standAsThroughCard(*card, key);
        const auto found = positions.find(key);
        // A chain for which the grid has no column stands at its place in the patch's order.
        card->setPos(toQt(layout_.cellOrigin(1, found != positions.end() ? found->second : static_cast<int>(i))));
        publishers.push_back(card);
    }
    const double cross = horizontal_ ? layout_.interior.height : layout_.interior.width;
    std::vector<double> slots;
    // Free slots are sought within the widened length across the flow that layOut stored, so the
    // add cards fill the row as far as the viewport or the grid reaches.
    for (const int free : grid.freeGridSlots(positions, cross)) slots.push_back(free);
    placeAddCards(1, slots);
}

// Ties a card's drag to the drop area: starting the drag tells drop_ which card is under way and
// gives out the same key, and the second callback ends it. The key is what onMove later turns back
// into a card.
void GraphFlowView::dragsAsGridCard(GraphCardShellItem& card, const std::string& key) {
    card.setDragProvider(
        [this, key]() -> std::optional<std::string> {
            drop_.begin(key);
            return key;
        },
        [this] { drop_.end(); });
}

// Chains and outputs are passed through, so they get an edge where the flow comes in and one where
// it leaves: top and bottom when vertical, leading and trailing when horizontal. Inserting with
// the direction as condition leaves out the other pair.
void GraphFlowView::standAsThroughCard(GraphCardShellItem& card, const std::string& key) {
    dragsAsGridCard(card, key);
    card.setSize(toQt(layout_.card));
    card.setConnectorEdges(CardConnectorEdges{}
                               .inserting(CardConnectorEdge::top, !horizontal_)
                               .inserting(CardConnectorEdge::bottom, !horizontal_)
                               .inserting(CardConnectorEdge::leading, horizontal_)
                               .inserting(CardConnectorEdge::trailing, horizontal_));
}

// Places the output cards, then the output group cards in columns behind them, then add cards in
// what is left. All visible outputs take part in the grid, even those whose card is hidden by a
// collapsed group, so the others keep their columns.
void GraphFlowView::placeOutputs(std::vector<const PortPublisher*>& publishers) {
    const PatchSnapshot& patch = feed_.snapshot();
    const auto visible = patch.visibleSinks();
    const GraphCardGrid grid(patch.cardColumns, layout_.density, !horizontal_,
                             VisualsSettings::gridGap(UserDefaults::standard()));
    const auto& collapsed = patch.collapsedLinkGroups;
    std::vector<std::string> keys;
    for (const PatchEndpoint* sink : visible) keys.push_back(GraphCardGrid::outputKey(sink->uid));
    const auto positions = grid.gridPositions(keys);

    std::set<std::string> keep;
    for (const PatchEndpoint* sink : visible) {
        const LinkGroup* group = patch.groupOf(sink->uid);
        if (!(group && group->kind == LinkGroup::Kind::sink && collapsed.contains(group->id))) keep.insert(sink->uid);
    }
    // The strips are dropped before the cards, with the same keys. A strip is deleted along with
    // its parent card, so its pointer must not outlive the card's entry.
    sinkStrips_.retain(keep);
    sinks_.retain(keep);
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const PatchEndpoint& sink = *visible[i];
        // The index goes on counting over hidden members, because keys and cards share the order
        // of the visible outputs: with the second of three outputs hidden, the third still has
        // index 2.
        if (!keep.contains(sink.uid)) continue;
        EndpointCardContext context;
        context.horizontalMeter = horizontal_;
        context.hasDragProvider = true;
        context.density = layout_.density;
        context.onOpenSettings = [this, uid = sink.uid] { select(ElementRef::output(uid)); };
        context.settingsSelected = isSelected(ElementRef::output(sink.uid));
        const int index = static_cast<int>(i);
        PatchEndpointCardItem* card =
            &keptCard(sinks_.obtain(sink.uid, none<PatchEndpointCardItem*>), index, context, [&] {
                return new PatchEndpointCardItem(feed_, PatchEndpointCardItem::Side::sink, sink.uid, index, context);
            });
        const std::string& key = keys[i];
        standAsThroughCard(*card, key);
        card->setPos(toQt(layout_.cellOrigin(2, positions.at(key))));
        // A member of an output group shows the group's colour on its leading edge.
        const LinkGroup* group = patch.groupOf(sink.uid);
        // Each shown output has an entry here, which stays null until the output first belongs to
        // a group.
        QGraphicsPathItem*& strip = sinkStrips_.obtain(sink.uid, none<QGraphicsPathItem*>);
        if (group && group->kind == LinkGroup::Kind::sink) {
            if (!strip) {
                strip = new QGraphicsPathItem(card);
                strip->setPen(Qt::NoPen);
                strip->setZValue(3);
            }
            const double height = card->size().height();
            QPainterPath bar;
            // A bar 6 wide with corner radius 3, less its right half, leaves a strip 3 wide that
            // is rounded on the outer side and straight towards the card.
            bar.addRoundedRect(QRectF(0, 10, 6, height - 20), 3, 3);
            QPainterPath square;
            square.addRect(QRectF(3, 10, 3, height - 20));
            strip->setPath(bar.subtracted(square));
            strip->setBrush(LinkGroupCard::color(patch.linkGroups, *group));
            strip->show();
        } else if (strip) {
            // Hidden instead of deleted, so the strip is there again if the output joins another
            // group.
            strip->hide();
        }
        publishers.push_back(card);
    }

    // The output groups after the outputs' columns; a collapsed one takes its members' zones. An output
    // placed further along than the count of outputs keeps its column: the groups start past it.
    std::set<UUID> groupsShown;
    std::vector<int> groupColumns;
    // With three outputs in columns 0, 1 and 5 this starts at 3 and rises to 6, so two groups
    // stand in columns 6 and 7.
    int firstGroupColumn = static_cast<int>(visible.size());
    for (const auto& [key, column] : positions) firstGroupColumn = std::max(firstGroupColumn, column + 1);
    int j = 0;
    for (const auto& group : patch.linkGroups) {
        if (group.kind != LinkGroup::Kind::sink) continue;
        groupsShown.insert(group.id);
        OutputGroup& g = outputGroups_.obtain(group.id, none<OutputGroup>);
        LinkGroupCardItem::Context context;
        context.vertical = false;
        // Within its column, so that the next column's add card stays clear: minimal cards are narrower.
        context.length = std::min(GraphFlowLayout::outputGroupLength, layout_.card.width);
        context.onOpenSettings = [this, id = group.id] { select(ElementRef::group(id)); };
        context.settingsSelected = isSelected(ElementRef::group(group.id));
        keepGroupCard(scene_, feed_, g.card, g.strip, group.id, context);
        const int column = firstGroupColumn + j++;
        groupColumns.push_back(column);
        g.card->setPos(toQt(layout_.cellOrigin(2, column)));
        std::vector<std::string> zones;
        // An expanded group lists no zones, as its members' own cards take the cables. For a
        // collapsed one, members without a port key in the patch are left out.
        if (collapsed.contains(group.id))
            for (const auto& uid : group.memberUIDs)
                if (const auto key = patch.key(PortRef::in(ElementRef::output(uid)))) zones.push_back(*key);
        g.strip->set(g.card->sceneBoundingRect(), zones, false);
        publishers.push_back(g.strip);
    }
    // Runs after the loop, because the loop is what gathers the groups still present.
    outputGroups_.retain(groupsShown);

    // Add cards in the free slots; the group cards' columns stay theirs.
    const double cross = horizontal_ ? layout_.interior.height : layout_.interior.width;
    std::vector<double> slots;
    // The grid knows only the outputs' columns and would offer those of the group cards as free,
    // hence the filter.
    for (const int free : grid.freeGridSlots(positions, cross))
        if (std::find(groupColumns.begin(), groupColumns.end(), free) == groupColumns.end()) slots.push_back(free);
    placeAddCards(2, slots);
}

// The menu shares the column with its add card instead of copying the number. placeAddCards
// changes it when the card moves, and the menu's callbacks read it when an entry is chosen, so the
// new card lands where the add card stands then.
QWidget* GraphFlowView::addMenu(int stage, std::shared_ptr<const int> column) {
    const auto place = [this, column](const ElementRef& card) { store_.placeCard(card, *column); };
    switch (stage) {
        case 0:
            // A new source takes its place in the row; nothing is stored for it.
            return AddMenuButton::forSources(feed_, {});
        case 1:
            return AddMenuButton::forChains(
                feed_, [this, column](const ElementRef& chain) { AddMenus::placeChain(feed_, chain.id, *column); });
        default:
            return AddMenuButton::forTargets(feed_, services_.airPlay, place);
    }
}

// The add cards are keyed by rank, not by slot. If the free slots change from 3 and 5 to 4 and 5,
// the first card moves to 4 and the second stays as it is; if only one slot is left, the second
// card goes to the spares.
void GraphFlowView::placeAddCards(int stage, const std::vector<double>& slots) {
    std::vector<std::size_t> ranks(slots.size());
    std::iota(ranks.begin(), ranks.end(), std::size_t{0});
    // A card whose slot moves stays the same card, its menu told the new column; one whose slot goes waits
    // hidden for the next slot of its stage.
    auto& spares = spareAddCards_.at(static_cast<std::size_t>(stage));
    addCards_.at(static_cast<std::size_t>(stage))
        .reconcile(
            ranks,
            [&](std::size_t rank) {
                if (!spares.empty()) {
                    // A spare comes back with the column it had when it was parked; the update
                    // below compares it with the new slot and corrects it.
                    AddCard kept = spares.back();
                    spares.pop_back();
                    kept.card->show();
                    return kept;
                }
                const std::string title = stage == 0 ? "Quellen / Eingang" : stage == 1 ? "Filter" : "Ausgang / Dado";
                // This shared number goes into both the entry and the menu, so later changes
                // through the entry reach the menu.
                AddCard made{nullptr, std::make_shared<int>(static_cast<int>(slots[rank]))};
                made.card = new GraphAddCard(addMenu(stage, made.column), localized(title), addHover_);
                scene_.addItem(made.card);
                return made;
            },
            [&](std::size_t rank, AddCard& card) {
                // Only a real change of column is reported to the card; a pass that leaves the
                // slots alone does not disturb it.
                if (const int column = static_cast<int>(slots[rank]); column != *card.column) {
                    *card.column = column;
                    card.card->movedToAnotherSlot();
                }
                card.card->updateSize();
                card.card->setPos(toQt(layout_.cellOrigin(stage, slots[rank])));
                // Only the first add card of a stage beckons, which moves on by itself when the
                // ranks are reassigned.
                card.card->setBeckoning(rank == 0);
            });
}

// The disposal callback of addCards_. The item stays in the scene, hidden, and the scene deletes
// it in the end.
void GraphFlowView::keepSpare(std::size_t stage, const AddCard& card) {
    card.card->hide();
    spareAddCards_.at(stage).push_back(card);
}

// Passes the cards that can take part in a cable highlight to showCardFocus. Members of a source
// group, known by their empty edge set, are left out.
void GraphFlowView::showFocus() {
    std::vector<FocusedCard> cards;
    for (const auto& [uid, card] : sources_)
        if (card->connectorEdges() != CardConnectorEdges{}) cards.push_back({card, ElementRef::source(uid), false});
    for (const auto& chain : feed_.snapshot().chains)
        if (const auto* found = chains_.find(chain.id)) cards.push_back({*found, ElementRef::chain(chain.id), true});
    for (const auto& [uid, card] : sinks_) cards.push_back({card, ElementRef::output(uid), true});
    showCardFocus(cables_->highlight(), cards);
}

// The target's stage and slot are turned into a scene position with the current layout, which is
// why layOut calls this again after the geometry changed. Without a target the indicator gets no
// position.
void GraphFlowView::showDropTarget() {
    const auto& target = drop_.target();
    indicator_->showAt(target ? std::optional<QPointF>(toQt(layout_.cellOrigin(target->stage, target->slot)))
                              : std::nullopt);
}

void GraphFlowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The viewport was given scheduleLayout in the constructor, so it can ask for a new layout
    // from here.
    viewport_->hostResized();
}

// Cards come before cables: only if no card menu opened is the cable under the pointer considered.
// A handled event is consumed; others go on to the base class.
bool GraphFlowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view().viewport() && event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        if (showCardMenu(view().mapToScene(request->pos()), request->globalPos())) return true;
        // A context click on a cable opens its route in the inspector.
        if (const auto route = cables_->hoveredRoute()) {
            select(ElementRef::route(*route));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Finds the endpoint card under the point and opens its menu; returns false if there is none, so
// that eventFilter can go on to the cables.
bool GraphFlowView::showCardMenu(QPointF scenePoint, QPoint globalPoint) {
    for (QGraphicsItem* item : scene_.items(scenePoint)) {
        // The scene lists the topmost items first, and the hit may be a child such as a group's
        // colour strip, so the parents are searched for the card it belongs to.
        for (QGraphicsItem* up = item; up; up = up->parentItem()) {
            auto* card = dynamic_cast<PatchEndpointCardItem*>(up);
            if (!card) continue;
            const bool source = card->side() == PatchEndpointCardItem::Side::source;
            const auto& list = source ? feed_.snapshot().sources : feed_.snapshot().sinks;
            const auto found = std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == card->uid(); });
            // The card can be older than the snapshot: until the next layout it may stand for an
            // endpoint that has already left the patch. No menu is opened for it.
            if (found == list.end()) return false;
            // Members of a source group have no drag grip and no "Filter" of their own.
            const bool member = source && card->connectorEdges() == CardConnectorEdges{};
            // popup returns at once, so the menu has to outlive this call. It is made on the heap
            // and deletes itself on closing, with the view as its parent in case that goes first.
            auto* menu = new QMenu(&view());
            menu->setAttribute(Qt::WA_DeleteOnClose);
            const std::string& title = card->values().title;
            GraphCardMenus::fill(*menu, source ? GraphCardMenus::sourceMenu(feed_, *found, member, title)
                                               : GraphCardMenus::outputMenu(feed_, *found, title));
            menu->popup(globalPoint);
            return true;
        }
    }
    return false;
}

// Without an inspector service, or with nothing inspected, no element counts as selected.
bool GraphFlowView::isSelected(const ElementRef& selection) const {
    return services_.inspected && services_.inspected() == selection;
}

void GraphFlowView::select(const ElementRef& selection) {
    // Taken before the service is called, since afterwards the previous selection could no longer
    // be found out and its card would keep the mark.
    const auto before = services_.inspected ? services_.inspected() : std::nullopt;
    if (services_.selectInspector) services_.selectInspector(selection);
    // Only the cards that gain or lose the mark show it, at the next turn: the card that asked is still
    // running the callback its context holds.
    DispatchQueue::main().async([this, before, selection, alive = std::weak_ptr<bool>(alive_)] {
        const auto still = alive.lock();
        if (!still || !*still) return;
        // Each call asks isSelected again, so the marks follow what the service made of the
        // request, including a selection that was closed. If both elements are the same, the
        // second call finds the mark already right and does nothing.
        if (before) showSelected(*before);
        showSelected(selection);
    });
}

void GraphFlowView::showSelected(const ElementRef& selection) {
    const bool on = isSelected(selection);
    // Works for every card type through a pointer to the flag in its context. The context is
    // copied and handed back with that one flag changed, so callbacks and density stay as the last
    // layout set them. An element without a card is skipped.
    const auto mark = [on](auto* card, auto flag) {
        if (!card || card->context().*flag == on) return;
        auto context = card->context();
        context.*flag = on;
        card->setContext(std::move(context));
    };
    // Source and output groups are kept apart, but an ElementRef doesn't say which one is meant,
    // so both are searched.
    const auto group = [&](const UUID& id) -> LinkGroupCardItem* {
        if (const auto* g = sourceGroups_.find(id)) return g->card;
        if (const auto* g = outputGroups_.find(id)) return g->card;
        return nullptr;
    };
    using Kind = ElementRef::Kind;
    switch (selection.kind) {
        case Kind::source:
            return mark(sourceCard(selection.uid), &EndpointCardContext::settingsSelected);
        case Kind::output:
            return mark(sinkCard(selection.uid), &EndpointCardContext::settingsSelected);
        case Kind::chain:
            return mark(chainCard(selection.id), &ChainCardItem::Context::isSelected);
        case Kind::lane:
            return mark(foot(selection.pair), &SpurLaneFootItem::Context::settingsSelected);
        case Kind::group:
            return mark(group(selection.id), &LinkGroupCardItem::Context::settingsSelected);
        // A route is a cable and has no card to mark.
        case Kind::route:
            return;
    }
}

// Null if the source has no card, which includes the members of a collapsed group.
PatchEndpointCardItem* GraphFlowView::sourceCard(const std::string& uid) const {
    const auto* found = sources_.find(uid);
    return found ? *found : nullptr;
}

// Null for outputs whose card is not shown, such as those folded into a collapsed group.
PatchEndpointCardItem* GraphFlowView::sinkCard(const std::string& uid) const {
    const auto* found = sinks_.find(uid);
    return found ? *found : nullptr;
}

ChainCardItem* GraphFlowView::chainCard(const UUID& id) const {
    const auto* found = chains_.find(id);
    return found ? *found : nullptr;
}

// Null for a pair beyond the lanes of the last layout.
SpurLaneFootItem* GraphFlowView::foot(int pair) const {
    const auto* found = feet_.find(pair);
    return found ? found->item : nullptr;
}

// Lists the placed add cards of a stage; the hidden spares are not among them. The stage has to be
// 0, 1 or 2, since at throws for any other.
std::vector<GraphAddCard*> GraphFlowView::addCards(int stage) const {
    std::vector<GraphAddCard*> cards;
    for (const auto& [rank, card] : addCards_.at(static_cast<std::size_t>(stage))) cards.push_back(card.card);
    return cards;
}

}  // namespace fw
