// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/MainWindow.hpp"

#include <algorithm>

#include <QGraphicsView>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Graph/Pane/GraphFlowView.hpp"
#include "UI/Matrix/MatrixView.hpp"
#include "UI/SceneKit/Menus/AddMenus.hpp"
#include "UI/Shell/CheckForUpdatesCommand.hpp"
#include "UI/Shell/ConfigTransferDialogs.hpp"
#include "UI/Shell/FerrowaveApp.hpp"
#include "UI/Shell/MainWindowGate.hpp"
#include "UI/Shell/MenuBarExtra.hpp"
#include "UI/Shell/NodeGraphView.hpp"
#include "UI/Tour/GuidedTour.hpp"
#include "UI/Tour/GuidedTourOverlay.hpp"
#include "UI/Tour/TourAnchors.hpp"
#include "UI/Windows/WindowVisibility.hpp"

namespace fw {
namespace {

/// The stage's content: the flow graph in both directions, or the matrix.
QWidget* graphContent(PatchViewFeed& feed, GraphWindow::GraphContent content, QWidget* parent) {
    // The nearest GraphPane among the ancestors wins. Without one, pane stays null and the view is
    // built with no inspector services and no close handler.
    GraphPane* pane = nullptr;
    for (QWidget* w = parent; w && !pane; w = w->parentWidget()) pane = dynamic_cast<GraphPane*>(w);
    if (content == GraphWindow::GraphContent::matrix) {
        MatrixView::Services services;
        services.airPlay = [] { return AddMenus::airPlayChoices(AirPlayTargetsModel::shared()); };
        if (pane) {
            services.selectInspector = [pane](const ElementRef& selection) { pane->selectInspector(selection); };
            services.inspected = [pane] { return pane->inspector().selection; };
        }
        auto* matrix = new MatrixView(feed, std::move(services), parent);
        // A pane can stay while its content is swapped, so the handler holds a QPointer, which
        // turns null once the view is deleted. Assigning it also replaces the handler of the
        // content built before, so a pane tells just the view built last.
        if (pane)
            pane->onInspectorClosed = [matrix = QPointer(matrix)](const ElementRef&) {
                if (matrix) matrix->inspectorClosed();
            };
        return matrix;
    }
    GraphFlowView::Services services;
    services.airPlay = [] { return AddMenus::airPlayChoices(AirPlayTargetsModel::shared()); };
    if (pane) {
        services.selectInspector = [pane](const ElementRef& selection) { pane->selectInspector(selection); };
        services.inspected = [pane] { return pane->inspector().selection; };
    }
    // The flag is true for horizontalFlow alone; any other content that gets this far is laid out
    // in the other direction.
    auto* flow = new GraphFlowView(feed, content == GraphWindow::GraphContent::horizontalFlow, std::move(services), parent);
    if (pane)
        pane->onInspectorClosed = [flow = QPointer(flow)](const ElementRef& shown) {
            if (flow) flow->showSelected(shown);
        };
    // The tour points at the first "+" card of each stage.
    TourAnchors::report(*flow->view().viewport(), [flow](TourTarget target) -> std::optional<QRectF> {
        // Stages are numbered as addCards expects them: sources 0, chains 1, outputs 2. Any other
        // tour target becomes -1 and has no rectangle in this view.
        const int stage = target == TourTarget::addSource ? 0 : target == TourTarget::addChain ? 1
                          : target == TourTarget::addOutput ? 2 : -1;
        if (stage < 0) return std::nullopt;
        const auto cards = flow->addCards(stage);
        if (cards.empty()) return std::nullopt;
        // Card bounds are scene coordinates, while the anchor was reported on the viewport, so
        // they are mapped at each call and follow scrolling and zoom. The mapping yields a
        // polygon, of which the tour gets the bounding box.
        return QRectF(flow->view().mapFromScene(cards.front()->sceneBoundingRect()).boundingRect());
    });
    return flow;
}

// Runs when the gate's factory is called, and app.devices() makes the store then if nothing has
// needed it yet. The app is captured by reference and so has to outlive the view.
NodeGraphView::Services graphViewServices(FerrowaveApp& app) {
    return {.devices = app.devices(),
            .openSettings = [&app] { app.openSettings(); },
            .driver = DriverStatusBadgeView::Services{DriverInstall::shared(), app.driverDevices(), app.alerts()},
            .graphContent = graphContent};
}

}  // namespace

MainWindow::MainWindow(FerrowaveApp& app) : app_(app) {
    setWindowTitle(QStringLiteral("Ferrowave"));
    gate_ = new MainWindowGate(
        WindowVisibility::shared(), [&app] { return std::make_unique<NodeGraphView>(graphViewServices(app)); }, this);
    setCentralWidget(gate_);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Set before the saved geometry is tried, so this size stands when none was saved or Qt
    // rejects it. With no primary screen the default size serves as its own limit.
    resize(initialSize(screen ? screen->availableGeometry() : QRect(QPoint(), defaultSize)));
    // Where the user left it last time; Qt moves a place on a screen that has gone back onto one.
    if (const auto kept = UserDefaults::standard().stringValue(geometryKey))
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*kept)));
    buildMenus();
    // Over everything of the window, the menu bar included; shown only while the tour runs.
    new GuidedTourOverlay(GuidedTour::shared(), *this);
}

// A window deleted while visible is hidden by the base destructor, when this class's hideEvent is
// no longer reached; the geometry is therefore saved here too.
MainWindow::~MainWindow() { keepGeometry(); }

void MainWindow::keepGeometry() const {
    // saveGeometry returns binary data; base64 lets it be kept as a string, and the constructor
    // decodes it again.
    const std::string geometry = saveGeometry().toBase64().toStdString();
    // Writes only on a change. A missing value compares unequal to any string, so the first save
    // always goes through.
    if (UserDefaults::standard().stringValue(geometryKey) != geometry) UserDefaults::standard().set(geometryKey, geometry);
}

QSize MainWindow::initialSize(const QRect& available) {
    // The lower bound comes last, so even an empty available area gives 1 × 1 and never a zero
    // size.
    return defaultSize.boundedTo(available.size()).expandedTo(QSize(1, 1));
}

QRect MainWindow::centredOver(const QRect& owner, QSize size, const QRect& area) {
    QRect placed(QPoint(), size);
    placed.moveCenter(owner.center());
    // QRect::right() is left + width - 1, hence the + 1. In an area 1920 wide from 0, a window 400
    // wide may start at 1520 at most; an owner centred at 1900 would put it at 1701, so it moves
    // to 1520. One 2000 wide would give an upper limit of -80, below the lower one, which
    // std::clamp does not allow; std::max raises it to 0, and the window overhangs on the right.
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
    return placed;
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(uiText("Datei"));
    QAction* exportAction = file->addAction(uiText("Konfiguration exportieren …"), this, [this] {
        ConfigTransferDialogs::runExport(this, app_.devices(), app_.alerts());
    });
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    file->addAction(uiText("Konfiguration importieren …"), this, [this] {
        ConfigTransferDialogs::runImport(this, app_.devices(), app_.alerts());
    });
    file->addSeparator();
    QAction* settings = file->addAction(uiText("Einstellungen …"), this, [this] { app_.openSettings(); });
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    file->addSeparator();
    // Ends the program through the app, so that the device store saves and stops; hiding this
    // window alone does not quit.
    QAction* quit = file->addAction(uiText("Beenden"), this, [this] { app_.terminate(); });
    quit->setShortcut(QKeySequence::Quit);

    // The desktop keeps no window menu of its own: the floating windows are opened here.
    QMenu* windows = menuBar()->addMenu(uiText("Fenster"));
    windows->addAction(uiText("Stream-Pult"), this, [this] { app_.router().open("streamerPult"); });
    windows->addAction(uiText("Systemleisten-Panel"), this, [this] { app_.menuBarExtra().togglePanel(); });

    QMenu* help = menuBar()->addMenu(uiText("Hilfe"));
    help->addAction(uiText("Erste Schritte …"), this, [this] { app_.openOnboarding(); });
    help->addAction(uiText("Geführte Tour starten"), this, [this] { app_.startTour(); });
    help->addAction(uiText("Was ist neu …"), this, [this] { app_.showWhatsNew(); });
    help->addSeparator();
    help->addAction(uiText("Fehlerbericht senden …"), this, [this] { app_.showBugReport(); });
    help->addSeparator();
    // Unlike the other entries, which reach for their service when triggered, this one makes the
    // updater while the menu is being built.
    new CheckForUpdatesCommand(*help->addAction(uiText("Nach Updates suchen …")), app_.updater());
    help->addSeparator();
    help->addAction(uiText("Ferrowave deinstallieren …"), this, [this] { app_.uninstall(); });
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and do
    // not count as the content appearing.
    if (!event->spontaneous()) app_.mainContentAppeared();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Minimising is spontaneous as well, so it neither saves nor turns the program into an
    // accessory. On a real hide the geometry is stored before the app reacts.
    if (!event->spontaneous()) keepGeometry();
    if (!event->spontaneous()) app_.mainContentDisappeared();
}

}  // namespace fw
