// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>
#include <QMenu>
#include <QMimeData>
#include <functional>
#include <set>

#include "App/Support/HardwareColumns.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "Foundation/Subscription.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/CardCloseButton.hpp"
#include "UI/Controls/GraphCardStatusModule.hpp"
#include "UI/Controls/GraphSettingsButton.hpp"
#include "UI/Controls/MarqueeText.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/SceneKit/Cards/CardIconTile.hpp"
#include "UI/SceneKit/Cards/CardPillButton.hpp"
#include "UI/SceneKit/Cards/DimEffect.hpp"
#include "UI/SceneKit/Cards/MissingDeviceWarning.hpp"
#include "UI/Support/CardScene.hpp"
#include "UI/Support/UITest.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

class GraphCardSceneTest : public test::CardSceneTest {
protected:
    const PatchEndpoint* source(const std::string& uid) const {
        for (const auto& e : store->sources())
            if (e.uid == uid) return &e;
        return nullptr;
    }
    const PatchEndpoint* sink(const std::string& uid) const {
        for (const auto& e : store->sinks())
            if (e.uid == uid) return &e;
        return nullptr;
    }
    QAction* action(QMenu& menu, const QString& text) {
        for (QAction* a : menu.findChildren<QAction*>())
            if (a->text().contains(text)) return a;
        return nullptr;
    }
};

TEST_F(GraphCardSceneTest, FixturePatchInBothFlows) {
    hardware.setInputSignal(micUID, SimulatedSignal::sine(220, 0.5f));
    start(*store);
    test::advanceUI(300ms);
    ASSERT_TRUE(store->isRunning());
    const QImage down = shoot("graph-cards-down");
    EXPECT_EQ(down.size(), view.size() * down.devicePixelRatio());
    showCards(GraphFlowDirection::right);
    shoot("graph-cards-right");
    UserDefaults::standard().set(GraphCardMetrics::densityKey, PlistValue(std::string("minimal")));
    showCards(GraphFlowDirection::down);
    shoot("graph-cards-minimal");
    EXPECT_EQ(sourceCard(micUID)->size(), QSizeF(260, 104));
    EXPECT_EQ(sourceCard(micUID)->closeButton(), nullptr);
}

TEST_F(GraphCardSceneTest, ControlsOfTheCardsCallTheStore) {
    PatchEndpointCardItem* mic = sourceCard(micUID);
    click(centre(*mic->powerButton()));
    EXPECT_FALSE(source(micUID)->enabled);
    EXPECT_EQ(mic->statusText(), "OFF");
    EXPECT_EQ(mic->dimming(), (CardDimming{0.15, 0.55}));

    click(centre(*mic->settingsButton()));
    EXPECT_EQ(inspected, micUID);
    test::settle();
    EXPECT_TRUE(mic->settingsButton()->isSelected());

    // The microphone's own mute, shown on the status tile.
    ASSERT_NE(mic->statusModule()->actionButton(), nullptr);
    click(centre(*mic->statusModule()->actionButton()));
    EXPECT_TRUE(test::inputHWMuted(*store).at(micUID));
    EXPECT_FALSE(mic->statusModule()->model().actionActive);
    EXPECT_FALSE(source(micUID)->muted);

    PatchEndpointCardItem* headphones = sinkCard(headphonesUID);
    ASSERT_EQ(headphones->pills().size(), 2u);
    click(centre(*headphones->pills()[0]));
    EXPECT_EQ(sink(headphonesUID)->holdSampleRate, 48000.0);
    EXPECT_EQ(headphones->pills()[0]->pill().text, "48 kHz ✓");
    click(centre(*headphones->pills()[0]));
    EXPECT_EQ(sink(headphonesUID)->holdSampleRate, std::nullopt);
    click(centre(*sinkCard(speakersUID)->pills()[0]));
    EXPECT_TRUE(sink(speakersUID)->exclusiveWhenConnected);

    // Tint and symbol from the icon's menu.
    auto menu = sourceCard(programUID)->iconTile()->makeMenu();
    action(*menu, QStringLiteral("Petrol"))->trigger();
    test::settle();
    EXPECT_EQ(source(programUID)->tintKey, "petrol");
    EXPECT_EQ(sourceCard(programUID)->iconTile()->model().tintKey, "petrol");
}

TEST_F(GraphCardSceneTest, DraggingTheMeterSetsTheDeviceVolumeThenTheMixGain) {
    MeterStripView* meter = sourceCard(micUID)->meter();
    const QPointF top = centre(*meter) - QPointF(0, meter->height() / 2.0);
    // Three quarters up the bar: the device at 0.75³, the mix at unity.
    const QPointF at = top + QPointF(0, meter->height() * 0.25);
    pointer(QEvent::MouseMove, at);
    pointer(QEvent::MouseButtonPress, at, Qt::LeftButton);
    pointer(QEvent::MouseButtonRelease, at);
    test::settle();
    EXPECT_NEAR(test::inputHWVolumes(*store).at(micUID), 0.421875, 0.01);
    EXPECT_EQ(source(micUID)->gainL, 1.0f);
    EXPECT_EQ(sourceCard(micUID)->statusModule()->model().primary, "75%");
}

// A card's fader is one gesture: heard (or set on the device) and shown where it is held as it moves,
// and stored and told once when it is let go.
TEST_F(GraphCardSceneTest, ACardsFaderIsHeardAsItMovesAndStoredOnceWhenLetGo) {
    const auto deviceVolume = [&](const char* uid, std::uint32_t scope) {
        return DeviceVolume::get(*hardware.deviceID(uid), scope).value_or(-1);
    };
    struct Case {
        const char* what;
        std::function<PatchEndpointCardItem*()> card;
        std::function<float()> stored;
        /// What the device is set to as the fader moves; nothing for a gain only the engine plays.
        std::function<float()> heard;
    };
    const Case cases[] = {
        {"a program's mix gain", [&] { return sourceCard(programUID); }, [&] { return source(programUID)->gainL; },
         nullptr},
        {"the microphone's own volume", [&] { return sourceCard(micUID); },
         [&] { return test::inputHWVolumes(*store).at(micUID); }, [&] { return deviceVolume(micUID, HALScope::input); }},
        {"the speakers' own volume", [&] { return sinkCard(speakersUID); },
         [&] { return store->hardware().outputControlsOf(speakersUID).volume.value_or(-1); },
         [&] { return deviceVolume(speakersUID, HALScope::output); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float before = c.stored();
        ASSERT_GT(before, 0.0f);
        int told = 0;
        const Subscription counting = store->changed.connect([&](const PatchChange&) { ++told; });
        MeterStripView* meter = c.card()->meter();
        const QPointF middle = centre(*meter);
        const QPointF bottom = middle + QPointF(0, meter->height() / 2.0 - 1);
        pointer(QEvent::MouseMove, middle);
        pointer(QEvent::MouseButtonPress, middle, Qt::LeftButton);
        pointer(QEvent::MouseMove, bottom, Qt::LeftButton);
        test::settle();
        if (c.heard) {
            EXPECT_LT(c.heard(), 0.01f) << "set on the device during the drag";
        }
        EXPECT_LT(c.card()->meter()->model().lineFracs.front(), 0.02) << "shown where it is held";
        EXPECT_EQ(c.stored(), before) << "not stored yet";
        EXPECT_EQ(told, 0);

        pointer(QEvent::MouseButtonRelease, bottom);
        test::settle();
        EXPECT_LT(c.stored(), 0.01f);
        EXPECT_EQ(told, 1);
    }
}

// One place of a microphone's fader is two gains, the device's volume up to unity and the mix gain above
// it: held, the device is set and nothing stored; let go, both are stored; a drag that ends where it
// began stores nothing, and one cut short gives the device back the volume it had.
TEST_F(GraphCardSceneTest, AMicrophonesFaderSetsTheDeviceWhileHeldAndStoresBothGainsWhenLetGo) {
    store->setSourceGain(micUID, 0.5f);
    test::settle();
    const auto device = [&] {
        return DeviceVolume::get(*hardware.deviceID(micUID), HALScope::input).value_or(-1);
    };
    const auto stored = [&] { return test::inputHWVolumes(*store).at(micUID); };
    const float before = stored();
    int told = 0;
    const Subscription counting = store->changed.connect([&](const PatchChange&) { ++told; });
    const auto meter = [&] { return sourceCard(micUID)->meter(); };
    const QPointF top = centre(*meter()) - QPointF(0, meter()->height() / 2.0);
    const QPointF threeQuarters = top + QPointF(0, meter()->height() * 0.25);  // the device at 0.75³
    const QPointF bottom = top + QPointF(0, meter()->height() - 1);
    const auto drag = [&](QPointF from, QPointF to) {
        pointer(QEvent::MouseMove, from);
        pointer(QEvent::MouseButtonPress, from, Qt::LeftButton);
        pointer(QEvent::MouseMove, to, Qt::LeftButton);
        test::settle();
    };

    drag(bottom, threeQuarters);
    EXPECT_NEAR(device(), 0.421875, 0.01) << "set on the device while held";
    EXPECT_NEAR(meter()->model().lineFracs.front(), 0.75, 0.01) << "shown where it is held";
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(source(micUID)->gainL, 0.5f);
    EXPECT_EQ(told, 0);
    pointer(QEvent::MouseButtonRelease, threeQuarters);
    test::settle();
    EXPECT_NEAR(stored(), 0.421875, 0.01);
    EXPECT_EQ(source(micUID)->gainL, 1.0f);
    EXPECT_EQ(told, 2) << "the device's volume and the mix gain";

    told = 0;
    const float held = stored();
    drag(threeQuarters, bottom);
    EXPECT_LT(device(), 0.01f);
    pointer(QEvent::MouseMove, threeQuarters, Qt::LeftButton);
    pointer(QEvent::MouseButtonRelease, threeQuarters);
    test::settle();
    EXPECT_EQ(told, 0) << "ended where it began";
    EXPECT_EQ(stored(), held);
    EXPECT_NEAR(device(), held, 1e-6);

    drag(threeQuarters, bottom);
    EXPECT_LT(device(), 0.01f);
    meter()->hide();  // cut short: it gets no release
    test::settle();
    EXPECT_EQ(told, 0);
    EXPECT_NEAR(device(), held, 1e-6);
    EXPECT_EQ(source(micUID)->gainL, 1.0f);
}

// An output card's fader turns its volume; in channel view the channel it is dragged on, and its double
// click puts both channels back to unity.
TEST_F(GraphCardSceneTest, AnOutputCardsFaderTurnsOneChannelInChannelView) {
    const auto model = [&] { return sinkCard(speakersUID)->meter()->model(); };
    store->setOutputVolume(speakersUID, 0.5f);
    test::settle();
    model().onResetVolume();
    test::settle();
    EXPECT_EQ(store->hardware().outputControlsOf(speakersUID).volume, 1.0f);

    store->toggleSinkSplit(speakersUID);
    test::settle();
    ASSERT_TRUE(model().split);
    model().onCommit(0.25, 1);
    test::settle();
    EXPECT_EQ(model().lineFracs, (std::vector<double>{1.0, 0.25}));
    EXPECT_EQ(store->hardware().outputControlsOf(speakersUID).volume, 1.0f) << "the volume stays";
    model().onResetVolume();
    test::settle();
    EXPECT_EQ(model().lineFracs, (std::vector<double>{1.0, 1.0}));
}

TEST_F(GraphCardSceneTest, CloseButtonShowsWhileTheHeaderIsHoveredAndRemovesTheSource) {
    PatchEndpointCardItem* card = sourceCard(programUID);
    const QPointF header = card->mapToScene(QPointF(200, 100));
    const QPointF body = card->mapToScene(QPointF(100, 150));
    pointer(QEvent::MouseMove, header);
    test::settle();
    EXPECT_TRUE(card->isHeaderHovered());
    EXPECT_TRUE(card->closeButton()->isVisibleTo(card->container()));
    pointer(QEvent::MouseMove, body);  // out of the header band, still on the card
    test::advanceUI(50ms);
    EXPECT_TRUE(card->isHeaderHovered());
    test::advanceUI(50ms);
    EXPECT_FALSE(card->isHeaderHovered());
    EXPECT_FALSE(card->closeButton()->isVisibleTo(card->container()));

    pointer(QEvent::MouseMove, header);
    test::settle();
    click(centre(*card->closeButton()));
    EXPECT_EQ(source(programUID), nullptr);
    test::settle();
    EXPECT_EQ(sourceCard(programUID), nullptr);
    EXPECT_EQ(sourceCard("fw.system-audio")->ports().out, "src1.out");  // moved up one place
}

// Nothing lies over a card's name: it ends before the close cross of a hovered header, and the grip's
// dots lie below it, for the long names of the simulated devices in both flows.
TEST_F(GraphCardSceneTest, ALongNameEndsBeforeTheCloseCrossAndTheGripLiesBelowIt) {
    for (const auto direction : {GraphFlowDirection::down, GraphFlowDirection::right}) {
        showCards(direction);
        for (PatchEndpointCardItem* card : {sourceCard(micUID), sourceCard(programUID), sinkCard(speakersUID),
                                            sinkCard(headphonesUID)}) {
            ASSERT_TRUE(card);
            card->setDragProvider([] { return std::optional<std::string>("card"); });
            const auto& l = card->layout();
            SCOPED_TRACE(card->uid());
            ASSERT_TRUE(l.grip);
            EXPECT_LE(l.title.maxY(), l.grip->y);
            EXPECT_LE(l.subtitle.maxY(), l.grip->y);
            if (card->closeButton()) {
                ASSERT_TRUE(l.close);
                EXPECT_FALSE(l.title.intersects(*l.close));
            }
        }
    }
    EXPECT_TRUE(sourceCard(programUID)->closeButton());
}

TEST_F(GraphCardSceneTest, MissingDeviceIsReplacedFromItsWarning) {
    MissingDeviceWarning* warning = sourceCard(goneUID)->missingWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(sourceCard(micUID)->missingWarning(), nullptr);
    auto menu = warning->makeMenu();
    QAction* spare = action(*menu, QStringLiteral("Zweites Mikro"));
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(action(*menu, QStringLiteral("Podcast-Mikro")), nullptr);  // already a source
    spare->trigger();
    test::settle();
    EXPECT_EQ(source(goneUID), nullptr);
    ASSERT_NE(sourceCard(spareUID), nullptr);
    EXPECT_EQ(sourceCard(spareUID)->missingWarning(), nullptr);
    EXPECT_EQ(sourceCard(spareUID)->values().title, "Zweites Mikro");
}

// A microphone pulled out while its card shows draws its dimmed parts where the zoomed card has them:
// the question-mark tile, the name, the warning and the status tile; plugged in again, it shows the
// microphone.
TEST_F(GraphCardSceneTest, AMicrophonePulledOutKeepsItsCardsPartsOnTheZoomedGraph) {
    start(*store);
    view.scale(0.85, 0.85);
    shoot("graph-cards-mic-plugged");
    PatchEndpointCardItem* mic = sourceCard(micUID);
    // The share of a part's square on the screen that differs from the card's fill.
    const auto ink = [&](const QImage& picture, const QWidget* part) {
        const QWidget* container = part->window();
        const QRectF inContainer(part->mapTo(container, QPointF()), QSizeF(part->size()));
        const QRect square = view.mapFromScene(container->graphicsProxyWidget()->mapToScene(inContainer))
                                 .boundingRect()
                                 .adjusted(2, 2, -2, -2);
        const double ratio = picture.devicePixelRatio();
        int inked = 0, all = 0;
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x, ++all) {
                const QColor c = picture.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
                if (std::max({std::abs(c.red() - 25), std::abs(c.green() - 25), std::abs(c.blue() - 25)}) > 20)
                    ++inked;
            }
        return all ? static_cast<double>(inked) / all : 0.0;
    };

    hardware.removeDevice(micUID);
    store->refresh();
    test::settle();
    const QImage pulled = shoot("graph-cards-mic-pulled");
    ASSERT_TRUE(mic->values().missing);
    ASSERT_NE(mic->missingWarning(), nullptr);
    EXPECT_EQ(mic->values().tile.symbol, "questionmark.circle");
    EXPECT_GT(ink(pulled, mic->iconTile()), 0.8) << "the tile fills its square";
    const std::vector<std::pair<const char*, const QWidget*>> parts{{"title", mic->titleText()},
                                                                    {"warning", mic->missingWarning()},
                                                                    {"status tile", mic->statusModule()}};
    for (const auto& [name, part] : parts) EXPECT_GT(ink(pulled, part), 0.05) << name;

    SimulatedDeviceSpec back = inputDevice(micUID);
    back.name = "Podcast-Mikro";
    addDevice(back);
    store->refresh();
    test::settle();
    const QImage plugged = shoot("graph-cards-mic-back");
    EXPECT_FALSE(mic->values().missing);
    EXPECT_EQ(mic->missingWarning(), nullptr);
    EXPECT_EQ(mic->values().title, "Podcast-Mikro");
    EXPECT_GT(ink(plugged, mic->iconTile()), 0.8);
    EXPECT_GT(ink(plugged, mic->titleText()), 0.05);
}

TEST_F(GraphCardSceneTest, DuckedCardsShowTheirPillRingAndBar) {
    PatchEndpointCardItem* speakers = sinkCard(speakersUID);
    PatchEndpointCardItem* mic = sourceCard(micUID);
    const double rowWidth = speakers->layout().statusAccessory.width;
    store->levels().setDuckBadges({{std::string("sink:") + speakersUID, DuckBadge{-15, "Podcast-Mikro"}},
                                   {micUID, DuckBadge{0, "Podcast-Mikro"}}});
    test::settle();  // animations start on the next turn
    test::advanceUI(200ms);
    EXPECT_DOUBLE_EQ(speakers->duckRingOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(speakers->duckBarFraction(), 0.5);
    EXPECT_GT(speakers->layout().statusAccessory.width, rowWidth);  // the pill came, the row grew
    EXPECT_DOUBLE_EQ(mic->duckRingOpacity(), 0.0);                  // targeted, not lowered
    store->levels().setDuckBadges({});
    test::settle();
    test::advanceUI(200ms);
    EXPECT_DOUBLE_EQ(speakers->duckRingOpacity(), 0.0);
    EXPECT_EQ(speakers->layout().statusAccessory.width, rowWidth);
}

TEST_F(GraphCardSceneTest, OnlyTheCardsAChangeNamesRedraw) {
    test::settle();
    store->setSourceGain(programUID, 0.5f);
    EXPECT_TRUE(sourceCard(programUID)->isRefreshPending());
    EXPECT_FALSE(sourceCard(micUID)->isRefreshPending());
    EXPECT_FALSE(sinkCard(speakersUID)->isRefreshPending());
    test::settle();
    EXPECT_EQ(sourceCard(programUID)->values().minimalValue, "79%");
    store->setSinkMixGain(speakersUID, 0.5f);
    EXPECT_TRUE(sinkCard(speakersUID)->isRefreshPending());
    EXPECT_FALSE(sinkCard(headphonesUID)->isRefreshPending());
    EXPECT_FALSE(sourceCard(programUID)->isRefreshPending());
}

TEST_F(GraphCardSceneTest, AFaderStepKeepsTheCardsWidgetsAndRedrawsNothingElse) {
    // Whose paint events a step causes: the card's value and meter, never the whole card anew.
    struct Paints : QObject {
        std::set<const QObject*> painted;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted.insert(watched);
            return false;
        }
    } paints;
    view.show();
    test::settle();
    view.viewport()->repaint();
    PatchEndpointCardItem* card = sourceCard(programUID);
    // The card's widgets declare no meta-object of their own, so findChild would take any widget; the
    // shown one, not one replaced and still held until the next turn.
    const auto shown = [&]<typename T>(T*) {
        T* found = nullptr;
        for (QWidget* widget : card->container()->findChildren<QWidget*>())
            if (auto* typed = dynamic_cast<T*>(widget); typed && widget->isVisible()) found = typed;
        return found;
    };
    auto* module = shown(static_cast<GraphCardStatusModule*>(nullptr));
    auto* power = shown(static_cast<PowerButton*>(nullptr));
    auto* icon = shown(static_cast<CardIconTile*>(nullptr));
    auto* meter = shown(static_cast<MeterStripView*>(nullptr));
    ASSERT_TRUE(module && power && icon && meter);
    const QWidget* action = module->actionButton();
    for (QWidget* widget : card->container()->findChildren<QWidget*>()) widget->installEventFilter(&paints);
    for (QWidget* widget : sinkCard(speakersUID)->container()->findChildren<QWidget*>()) widget->installEventFilter(&paints);

    store->setSourceGain(programUID, 0.5f);
    test::settle();
    view.viewport()->repaint();
    EXPECT_EQ(module->actionButton(), action) << "the action button is kept";
    EXPECT_EQ(shown(static_cast<PowerButton*>(nullptr)), power);
    EXPECT_TRUE(paints.painted.contains(module)) << "its value changed";
    EXPECT_TRUE(paints.painted.contains(meter)) << "the fader's line moved";
    for (const QWidget* kept : std::initializer_list<const QWidget*>{power, icon})
        EXPECT_FALSE(paints.painted.contains(kept)) << "the header and the buttons keep their picture";
    for (QWidget* widget : sinkCard(speakersUID)->container()->findChildren<QWidget*>())
        EXPECT_FALSE(paints.painted.contains(widget)) << "another card keeps its picture";
}

TEST_F(GraphCardSceneTest, CardsPublishTheirPortsInSceneCoordinates) {
    std::vector<const PortPublisher*> cards{sourceCard(micUID), sourceCard(programUID), sinkCard(speakersUID),
                                            sinkCard(headphonesUID)};
    PortPrefs prefs = collectPorts(cards);
    const QPointF mic = sourceCard(micUID)->scenePos();
    EXPECT_EQ(prefs.points.at("src0.out"), (GraphPoint{mic.x() + 19.5, mic.y() + 222.5}));
    const QPointF headphones = sinkCard(headphonesUID)->scenePos();
    EXPECT_EQ(prefs.points.at("out1.in"), (GraphPoint{headphones.x() + 19.5, headphones.y() - 2.5}));
    EXPECT_EQ(prefs.zones.at("out1.in"), (GraphRect{headphones.x(), headphones.y(), 360, 220}));
    EXPECT_FALSE(prefs.points.contains("src0.in"));

    showCards(GraphFlowDirection::right);
    prefs = collectPorts(cards);
    EXPECT_EQ(prefs.points.at("src1.out").x, sourceCard(programUID)->scenePos().x() + 22);
    EXPECT_EQ(prefs.forkGaps.at("src1.out"), 11.5);
}

TEST_F(GraphCardSceneTest, CardsMoveToAnotherSlotByDragAndDropAndTheOrderIsSaved) {
    // The grip started dragging the microphone's card (the drag itself is the desktop's).
    const auto systemAudioLane = source("fw.system-audio")->laneIndex;
    drop.begin(std::string("source|") + micUID);
    view.show();
    test::settle();
    QMimeData mime;
    mime.setText(QStringLiteral("source|") + QString::fromUtf8(micUID));
    const QPoint over = viewPoint(QPointF(28 + 2 * 396 + 100, 100));
    QDragEnterEvent enter(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(drop.target(), (GraphGridDropTarget{0, 2}));
    QDropEvent dropped(over, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &dropped);
    drop.end();
    test::settle();
    EXPECT_FALSE(drop.draggedKey());
    // The microphone took the column it was dropped on; system audio, standing there, keeps its lane rather
    // than being pushed into the microphone's.
    EXPECT_EQ(store->document().cardColumns(), (CardColumns{{std::string("source|") + micUID, 2}}));
    EXPECT_EQ(sourceCard(micUID)->scenePos().x(), 28 + 2 * 396);
    EXPECT_EQ(source("fw.system-audio")->laneIndex, systemAudioLane);
    EXPECT_NE(sourceCard("fw.system-audio")->scenePos().x(), 28);
}

// A widget of a card: its left half in one colour, its right half blue; counts its paints.
class Halves final : public QWidget {
public:
    using QWidget::QWidget;
    QColor left = Qt::red;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), left);
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::blue);
    }
};

// A card's container (200 × 100) in a scene, with a dimmed Halves at 20,20, 100 × 40.
struct DimmedCard {
    QGraphicsScene scene;
    QWidget* container = new QWidget();
    Halves* halves = new Halves(container);
    DimEffect* effect = new DimEffect(halves);

    DimmedCard() {
        container->setAttribute(Qt::WA_NoSystemBackground);
        container->setAttribute(Qt::WA_TranslucentBackground);
        container->resize(200, 100);
        halves->setGeometry(20, 20, 100, 40);
        halves->setGraphicsEffect(effect);
        effect->setDimming({.saturation = 1, .opacity = 0.5});
        scene.addWidget(container);
    }
    /// The scene drawn at half size.
    QImage shot() {
        QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 100, 50), QRectF(0, 0, 200, 100));
        return image;
    }
};

// A dimmed part of a card is drawn where, and as large as, the zoomed card shows it: not cut from a copy
// rendered at full size into the zoomed picture's smaller square.
TEST(DimEffectTest, ADimmedWidgetIsDrawnAtTheZoomedScale) {
    DimmedCard card;
    const QImage image = card.shot();
    // At half size the widget covers 10…60 × 10…30: red, then blue, each at half opacity.
    const auto at = [&](int x, int y) { return image.pixelColor(x, y); };
    EXPECT_GT(at(22, 20).red(), 100);
    EXPECT_EQ(at(22, 20).blue(), 0);
    EXPECT_GT(at(47, 20).blue(), 100);
    EXPECT_EQ(at(47, 20).red(), 0);
    EXPECT_NEAR(at(47, 20).alpha(), 128, 2);
    EXPECT_EQ(at(70, 20).alpha(), 0);
    EXPECT_EQ(at(40, 40).alpha(), 0);
}

// A dimmed widget is drawn once while the card only moves or is drawn again, and anew after it changes,
// at another scale or dimming.
TEST(DimEffectTest, ADimmedWidgetsPictureIsKeptUntilItChanges) {
    DimmedCard card;
    const auto leftHalf = [&] { return card.shot().pixelColor(22, 20); };
    EXPECT_GT(leftHalf().red(), 100);
    card.container->graphicsProxyWidget()->setPos(4, 0);
    EXPECT_GT(leftHalf().red(), 100);
    EXPECT_EQ(card.halves->paints, 1);

    card.halves->left = Qt::green;
    card.halves->update();
    test::settle();
    EXPECT_GT(leftHalf().green(), 100);
    EXPECT_EQ(leftHalf().red(), 0);
    EXPECT_EQ(card.halves->paints, 2);

    QImage full(200, 100, QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    {
        QPainter painter(&full);
        card.scene.render(&painter, QRectF(0, 0, 200, 100), QRectF(0, 0, 200, 100));
    }
    EXPECT_GT(full.pixelColor(45, 40).green(), 100);
    EXPECT_EQ(card.halves->paints, 3);
    card.effect->setDimming({.saturation = 1, .opacity = 0.25});
    test::settle();
    EXPECT_NEAR(leftHalf().alpha(), 64, 2);
    EXPECT_EQ(card.halves->paints, 4);
}

// A dimmed item (a lane's foot) keeps its recoloured picture while it stays as it is, and follows each
// change of its content and of the dimming.
TEST(DimEffectTest, ADimmedItemsPictureFollowsItsContentAndDimming) {
    QGraphicsScene scene;
    auto* item = scene.addRect(QRectF(0, 0, 40, 40), Qt::NoPen, Qt::red);
    auto* effect = new DimEffect();
    item->setGraphicsEffect(effect);
    effect->setDimming({.saturation = 1, .opacity = 0.5});
    const auto centre = [&] {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 40, 40), QRectF(0, 0, 40, 40));
        painter.end();
        return image.pixelColor(20, 20);
    };
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(centre().red(), 255);
        EXPECT_NEAR(centre().alpha(), 128, 1);
    }
    item->setBrush(Qt::blue);
    EXPECT_EQ(centre().blue(), 255);
    EXPECT_EQ(centre().red(), 0);
    effect->setDimming({.saturation = 1, .opacity = 0.25});
    EXPECT_NEAR(centre().alpha(), 64, 1);
}

}  // namespace
}  // namespace fw

