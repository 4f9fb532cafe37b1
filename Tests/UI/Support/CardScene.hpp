// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <map>
#include <memory>
#include <string>

#include "App/Support/GraphStoreFixture.hpp"
#include "UI/Graph/GraphFlowDirection.hpp"
#include "UI/Graph/Grid/GraphGridDrop.hpp"
#include "UI/Graph/Grid/GraphGridDropArea.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/PatchEndpointCardItem.hpp"

namespace fw::test {

/// A patch "Stream" on the simulated hardware — a USB microphone with its own volume, mute and direct
/// monitoring, a music program, all system audio, an audio interface that was unplugged (a second
/// microphone could take its place); the built-in
/// speakers and Bluetooth headphones as outputs — shown as cards in a graph scene of its own: sources in
/// the first stage, outputs in the second, at the columns the card grid stores, following the store's
/// changes as the graph pane will. Offscreen, on virtual time.
class CardSceneTest : public GraphStoreTest {
protected:
    static constexpr const char* micUID = "USB-Mikrofon-1";
    static constexpr const char* goneUID = "USB-Interface-2";
    static constexpr const char* spareUID = "USB-Mikrofon-3";
    static constexpr const char* programUID = "org.example.player7";
    static constexpr const char* speakersUID = "BuiltInSpeakerDevice";
    static constexpr const char* headphonesUID = "A4-77-F3-1C-20-9B:output";

    CardSceneTest();
    ~CardSceneTest() override;

    /// Takes this scene's cards and drop area away and stops following the store, for a test that
    /// places cards of its own.
    void clearCards();
    /// Lays the cards out (again) for a flow and the density of the setting.
    void showCards(GraphFlowDirection flow);
    PatchEndpointCardItem* sourceCard(const std::string& uid) const;
    PatchEndpointCardItem* sinkCard(const std::string& uid) const;
    /// The scene as the view shows it, saved under the build folder's screenshots.
    QImage shoot(const std::string& name);
    /// A point of the scene in the view's viewport.
    QPoint viewPoint(QPointF scenePoint) const;
    /// The pointer as the view would get it from the desktop, at a point of the scene.
    void pointer(QEvent::Type type, QPointF scenePoint, Qt::MouseButtons buttons = Qt::NoButton);
    void click(QPointF scenePoint);
    /// The middle of a widget of a card, in the scene.
    static QPointF centre(const QWidget& widget);

    std::unique_ptr<GraphStore> store;
    std::unique_ptr<PatchViewFeed> feed;
    QGraphicsScene scene;
    QGraphicsView view;
    GraphGridDropDelegate drop;
    GraphGridDropArea* dropArea = nullptr;
    GraphFlowDirection flow = GraphFlowDirection::down;
    /// The endpoint whose settings are open (its card's gear shows it).
    std::string inspected;

private:
    void place();

    std::map<std::string, PatchEndpointCardItem*> sources_;
    std::map<std::string, PatchEndpointCardItem*> sinks_;
    Subscription changes_;
};

}  // namespace fw::test
