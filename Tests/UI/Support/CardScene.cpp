// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Support/CardScene.hpp"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QMouseEvent>

#include "UI/Graph/Grid/GraphGridLayout.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::test {
namespace {

// Builds a simulated audio setup with a patch store on top, and shows the patch's endpoints as
// cards in a graphics scene that tests can click and capture. The constructor fills the hardware
// and the store first, then subscribes to the feed and lays out the cards. From then on a
// rearranged source or output, a drop, or an opened card's settings leads back to place(), which
// matches the two card maps with the store and fits drop area, scene and view to the result. The
// pointer helpers take scene coordinates and send their events to the view's viewport.
constexpr double gap = 36;
constexpr double gutter = 96;
constexpr double inset = GraphGridDropDelegate::contentInset;

}  // namespace

CardSceneTest::CardSceneTest() {
    SimulatedDeviceSpec mic = inputDevice(micUID);
    mic.name = "Podcast-Mikro";
    mic.transport = HALTransport::usb;
    mic.inputVolume = SimulatedDeviceSpec::masterVolume(0.8f);
    mic.inputMute = SimulatedControl{0.0f, true};
    mic.playThru = {{0, SimulatedControl{0.0f, true}}};
    addDevice(mic);
    SimulatedDeviceSpec interface = inputDevice(goneUID, 2);
    interface.name = "Audio-Interface";
    addDevice(interface);
    SimulatedDeviceSpec spare = inputDevice(spareUID);
    spare.name = "Zweites Mikro";
    addDevice(spare);
    SimulatedDeviceSpec speakers = outputDevice(speakersUID);
    speakers.name = "Eingebaute Lautsprecher";
    speakers.outputVolume = SimulatedDeviceSpec::masterVolume(0.5f);
    speakers.outputMute = SimulatedControl{0.0f, true};
    addDevice(speakers);
    SimulatedDeviceSpec headphones = outputDevice(headphonesUID);
    headphones.name = "Bluetooth-Kopfhörer";
    headphones.transport = HALTransport::bluetooth;
    addDevice(headphones);
    startPlayingProgram(7, SimulatedSignal::silence());

    store = makeStore("Stream");
    publishOwnDevice(*store);
    store->refresh();
    store->addSource(micUID);
    store->addAppSource(programUID, "Musik");
    store->addSystemAudioSource();
    store->addSource(goneUID);
    store->addSink(speakersUID);
    store->addSink(headphonesUID);
    // The interface goes only after it became a source, so the patch keeps an entry whose device
    // is missing; the refresh lets the store see the removal.
    hardware.removeDevice(goneUID);
    store->refresh();
    // Work posted by the setup runs here, before anything listens: place() writes to dropArea,
    // which is created further down.
    settle();

    feed = std::make_unique<PatchViewFeed>(*store);
    changes_ = feed->changed.connect([this](const ViewChange& change) {
        if (change.rearranged(ElementRef::Kind::source) || change.rearranged(ElementRef::Kind::output)) place();
    });
    drop.stageForKey = [](const std::string& key) { return CardGrid::stageOf(key); };
    // A key that names no element never reaches the store and counts as not moved. place() runs
    // either way, so a card whose move was refused returns to its stored column.
    drop.onMove = [this](const std::string& key, GraphGridDropTarget target) {
        const auto card = CardGrid::element(key);
        const bool moved = card && store->placeCard(*card, target.slot);
        place();
        return moved;
    };
    dropArea = new GraphGridDropArea(drop);
    scene.addItem(dropArea);
    scene.setBackgroundBrush(Color::fwStage());
    view.setScene(&scene);
    view.setAcceptDrops(true);
    view.viewport()->setAcceptDrops(true);
    view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view.setFrameShape(QFrame::NoFrame);
    // place() makes the view exactly as large as the scene; a scroll bar would take part of that
    // area.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    showCards(GraphFlowDirection::down);
}

// Members are destroyed in reverse order, so drop would go before scene; clearing here removes the
// drop area and the cards while the delegate and the feed they were built with still exist.
CardSceneTest::~CardSceneTest() { clearCards(); }

// The subscription ends first, so no store change can call place() during the removal or after it,
// when dropArea is null. Deleting an item also takes it out of the scene, and a second call finds
// nothing left to delete.
void CardSceneTest::clearCards() {
    changes_ = {};
    for (auto* cards : {&sources_, &sinks_}) {
        for (auto& [uid, card] : *cards) delete card;
        cards->clear();
    }
    delete dropArea;
    dropArea = nullptr;
}

// The drop delegate gets the same flow and gap that place() gives its grid, so drop targets and
// cards agree on where a slot lies.
void CardSceneTest::showCards(GraphFlowDirection newFlow) {
    flow = newFlow;
    drop.flowDirection = flow;
    drop.slotGap = gap;
    place();
    settle();
}

// Can run any number of times: cards of endpoints that remain are updated in place, not rebuilt,
// so a card can trigger it from its own handler.
void CardSceneTest::place() {
    const GraphCardDensity density = GraphCardMetrics::density();
    const GraphSize cardSize = GraphCardMetrics::cardSize(density);
    const bool down = flow == GraphFlowDirection::down;
    const GraphGridLayout grid{flow, gap};
    const CardColumns& map = store->document().cardColumns();
    // Flowing down, a source connects at the bottom and an output at top and bottom; otherwise a
    // source connects at the trailing edge and an output at both leading and trailing.
    const auto edges = [&](PatchEndpointCardItem::Side side) {
        CardConnectorEdges e;
        if (side == PatchEndpointCardItem::Side::source)
            return e.inserting(CardConnectorEdge::bottom, down).inserting(CardConnectorEdge::trailing, !down);
        return e.inserting(CardConnectorEdge::top, down)
            .inserting(CardConnectorEdge::bottom, down)
            .inserting(CardConnectorEdge::leading, !down)
            .inserting(CardConnectorEdge::trailing, !down);
    };
    // Starts at 0, so the scene keeps room for one slot even without cards.
    double maxSlot = 0;
    const auto row = [&](PatchEndpointCardItem::Side side,
                         std::map<std::string, PatchEndpointCardItem*>& cards,
                         const std::vector<std::string>& uids, int stage) {
        // The card maps use the bare UID, the grid a prefixed key such as "source|USB-Mikrofon-1",
        // which keeps a source and an output with the same UID apart.
        const std::string prefix = side == PatchEndpointCardItem::Side::source ? "source|" : "output|";
        std::vector<std::string> keys;
        for (const auto& uid : uids) keys.push_back(prefix + uid);
        const auto columns = CardGrid::positions(keys, map);
        // Cards whose endpoint left go; their widgets may still be handling the click that removed them.
        for (auto it = cards.begin(); it != cards.end();) {
            if (std::find(uids.begin(), uids.end(), it->first) == uids.end()) {
                // Hidden at once because deleteLater() leaves the card in the scene until deferred
                // deletions run; erasing the entry makes sourceCard() and sinkCard() return null
                // right away.
                it->second->hide();
                it->second->deleteLater();
                it = cards.erase(it);
            } else {
                ++it;
            }
        }
        const GraphPoint origin = down ? GraphPoint{inset, inset + stage * (cardSize.height + gutter)}
                                       : GraphPoint{inset + stage * (cardSize.width + gutter), inset};
        for (std::size_t i = 0; i < uids.size(); ++i) {
            EndpointCardContext context;
            context.horizontalMeter = !down;
            context.hasDragProvider = true;
            context.density = density;
            // Settings open "the inspector": here they only mark the card as shown there.
            context.onOpenSettings = [this, uid = uids[i]] {
                // Opening the same card's settings again clears the mark. place() hands every card
                // a fresh context, so going from one card to another also unmarks the first.
                inspected = inspected == uid ? "" : uid;
                place();
            };
            context.settingsSelected = inspected == uids[i];
            // For a new endpoint the lookup inserts a null pointer, and the reference then stores
            // the created card in the map.
            auto& card = cards[uids[i]];
            if (!card) {
                card = new PatchEndpointCardItem(*feed, side, uids[i], static_cast<int>(i), context);
                scene.addItem(card);
            } else {
                card->setIndex(static_cast<int>(i));
                card->setContext(context);
            }
            const std::string cardKey = keys[i];
            card->setDragProvider(
                [this, cardKey]() -> std::optional<std::string> {
                    drop.begin(cardKey);
                    return cardKey;
                },
                [this] { drop.end(); });
            card->setSize(toQt(cardSize));
            card->setConnectorEdges(edges(side));
            const double slot = columns.at(keys[i]);
            maxSlot = std::max(maxSlot, slot);
            card->setPos(toQt(grid.place(origin, slot, density)));
        }
    };
    std::vector<std::string> sourceUIDs, sinkUIDs;
    for (const auto& e : store->sources()) sourceUIDs.push_back(e.uid);
    // The store's own device can be among the sinks but gets no card.
    for (const auto& e : store->sinks())
        if (e.uid != store->ownDeviceUID()) sinkUIDs.push_back(e.uid);
    row(PatchEndpointCardItem::Side::source, sources_, sourceUIDs, 0);
    row(PatchEndpointCardItem::Side::sink, sinks_, sinkUIDs, 1);

    // Room for slots 0 to maxSlot, without the gap after the last, plus an inset at both ends:
    // with maxSlot 2 that is three pitches less 36 plus two insets.
    const double along = (maxSlot + 1) * grid.pitch(density) - gap + 2 * inset;
    const double across = 2 * (down ? cardSize.height : cardSize.width) + gutter + 2 * inset;
    const QRectF content(0, 0, down ? along : across, down ? across : along);
    dropArea->setRect(content);
    scene.setSceneRect(content);
    view.resize(content.size().toSize());
}

PatchEndpointCardItem* CardSceneTest::sourceCard(const std::string& uid) const {
    const auto found = sources_.find(uid);
    return found == sources_.end() ? nullptr : found->second;
}

PatchEndpointCardItem* CardSceneTest::sinkCard(const std::string& uid) const {
    const auto found = sinks_.find(uid);
    return found == sinks_.end() ? nullptr : found->second;
}

QImage CardSceneTest::shoot(const std::string& name) {
    view.show();
    settle();
    return saveScreenshot(view, name);
}

QPoint CardSceneTest::viewPoint(QPointF scenePoint) const {
    return view.mapFromScene(scenePoint);
}

// A move names no causing button, while press and release name the left one; buttons is the state
// after the event, so a release passes none.
void CardSceneTest::pointer(QEvent::Type type, QPointF scenePoint, Qt::MouseButtons buttons) {
    const QPointF local = viewPoint(scenePoint);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, view.viewport()->mapToGlobal(local), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

// The move comes first so that the scene sees the pointer arrive before the press, as with a real
// mouse. Settling afterwards also completes deletions the click caused.
void CardSceneTest::click(QPointF scenePoint) {
    pointer(QEvent::MouseMove, scenePoint);
    pointer(QEvent::MouseButtonPress, scenePoint, Qt::LeftButton);
    pointer(QEvent::MouseButtonRelease, scenePoint);
    settle();
}

QPointF CardSceneTest::centre(const QWidget& widget) {
    // The card's widgets live in one container at the card's own coordinates.
    const QWidget* container = widget.window();
    // Halved as floating point, so a widget 25 wide gives 12.5 and not 12.
    const QPointF inContainer = widget.mapTo(container, QPointF(widget.width(), widget.height()) / 2);
    return container->graphicsProxyWidget()->mapToScene(inContainer);
}

}  // namespace fw::test
