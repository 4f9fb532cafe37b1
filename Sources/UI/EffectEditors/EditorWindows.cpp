// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/EditorWindows.hpp"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "App/EffectEditors/AUViewCache.hpp"
#include "App/Shell/AppLifecycle.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "UI/EffectEditors/EffectEditorRules.hpp"
#include "UI/EffectEditors/EqualiserEditor.hpp"
#include "UI/EffectEditors/GenericParametersView.hpp"
#include "UI/EffectEditors/UnitViewHost.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {

namespace {

// The window takes the editor's preferred size, else the size it takes from the editor.
void fitWindow(QWidget& window, QWidget& view, AUViewController::Size preferred) {
    // The fitting width counts only when the preferred size is under 40 on a side: a width of 150
    // then gives 380 × 300, while 400 leaves the size to the window's own hint. The size is fixed,
    // so the user cannot drag it; a later request from the plug-in runs through here again.
    const auto fitting = fittingSize(&view);
    if (auto size = EffectEditorRules::editorWindowSize(preferred, fitting.width))
        window.setFixedSize(static_cast<int>(size->width), static_cast<int>(size->height));
    else
        window.setFixedSize(window.sizeHint());
}

}  // namespace

EditorWindow::EditorWindow(std::shared_ptr<AudioUnitNode> unit, QWidget* view, bool ownsView)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      unit_(std::move(unit)), view_(view), ownsView_(ownsView) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view->setParent(this);
    layout->addWidget(view);
    // setParent hides a widget, so the view has to be shown again.
    view->show();
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A borrowed editor is freed for the drawer; the generic sliders made for this window go with it.
    if (view_ && !ownsView_) {
        // A widget deletes its children, so a borrowed view must leave before the closed window is
        // destroyed.
        layout()->removeWidget(view_);
        view_->hide();
        view_->setParent(nullptr);
    }
    // With view_ cleared, a late resize request finds no view, and a second close event cannot
    // pull the editor out of its next host.
    view_.clear();
    // Sent after the view is detached, so listeners find a borrowed editor without a parent.
    Q_EMIT closed();
}

EditorWindows::EditorWindows() {
    // The destructor takes this registration back, so AUEditor does not keep a pointer to a
    // destroyed object.
    AUEditor::install(this);
}

EditorWindows::~EditorWindows() {
    AUEditor::install(nullptr);
    // deleteLater leaves the deletion to the event loop; entries whose window is already gone read
    // null.
    for (auto& entry : entries_)
        if (entry.window) entry.window->deleteLater();
}

EditorWindows& EditorWindows::shared() {
    // Kept to the end of the process: the stores hold it as their AUEditor.
    static EditorWindows* windows = [] {
        auto* made = new EditorWindows;
        // Every editor of a unit is asked for through the view cache: the program's own editors join it here.
        AUViewCache::setOwnEditors(&equaliserEditorController);
        // Static, because the subscription has to outlast this lambda, which runs only once.
        static Subscription reload = AUViewCache::needsOutOfProcessReload().connect(
            [](AudioUnitNode* unit) { AppLifecycle::shared().needsOutOfProcessReload(unit); });
        return made;
    }();
    return *windows;
}

void EditorWindows::open(const std::shared_ptr<AudioUnitNode>& unit, const std::string& title) {
    for (const auto& entry : entries_) {
        // An expired unit locks to null and so does not match a living one. A matching entry whose
        // window is gone does not return either, and a new editor is asked for.
        if (entry.unit.lock() != unit) continue;
        if (entry.ownWindow) {
            entry.ownWindow->show();
            return;
        }
        if (entry.window) {
            entry.window->show();
            entry.window->raise();
            entry.window->activateWindow();
            return;
        }
    }
    // The unit is captured by shared pointer and so lives until the callback has run.
    AUViewCache::viewController(unit, title, [this, unit, title](std::shared_ptr<AUViewController> controller) {
        if (controller && controller->showsOwnWindow()) {
            FWLog::info(FWLog::Category::engine, "Plugin-Fenster " + title + ": " + controller->className());
            presentOwnWindow(unit, std::move(controller));
            return;
        }
        QWidget* view = editorWidget(controller);
        FWLog::info(FWLog::Category::engine,
                    "Plugin-Fenster " + title + ": " + (view ? controller->className() : "keine — generischer Editor"));
        if (view) {
            present(unit, title, view, false, controller);
        } else {
            // The sliders are made for this window alone and are deleted with it; the plug-in's
            // view above is passed as borrowed.
            present(unit, title, new GenericParametersView(unit->audioUnit()), true, nullptr);
        }
    });
}

void EditorWindows::presentOwnWindow(const std::shared_ptr<AudioUnitNode>& unit,
                                     std::shared_ptr<AUViewController> controller) {
    // A controller that is already listed is only shown again, so its close is not followed twice.
    const bool known = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const Entry& entry) { return entry.ownWindow == controller; });
    if (!known) {
        Entry entry{nullptr, unit, controller, {}};
        // The raw pointer serves only for comparison. A shared pointer held by the controller's
        // own signal would keep the controller alive in a cycle.
        entry.follows.push_back(controller->closed().connect([this, raw = controller.get()] { ownWindowClosed(raw); }));
        entries_.push_back(std::move(entry));
    }
    controller->show();
}

void EditorWindows::ownWindowClosed(const AUViewController* controller) {
    std::shared_ptr<AudioUnitNode> unit;
    std::erase_if(entries_, [&](const Entry& entry) {
        if (entry.ownWindow.get() != controller) return false;
        // The unit is taken out before the entry goes, and the signal follows the erase, so a
        // listener that opens the unit again does not meet the old entry. A unit that no longer
        // exists is not announced.
        unit = entry.unit.lock();
        return true;
    });
    if (unit) Q_EMIT windowDidClose(unit.get());
}

void EditorWindows::present(const std::shared_ptr<AudioUnitNode>& unit, const std::string& title, QWidget* view,
                            bool ownsView, const std::shared_ptr<AUViewController>& controller) {
    // The drawer may show the editor right now; the window then waits until the drawer lets it go.
    if (view->parentWidget()) {
        view->hide();
        // A widget inside a scroll area has the viewport as parent and the area as grandparent.
        // takeWidget makes the area give up the view, which it would otherwise still manage and
        // delete.
        if (auto* host = qobject_cast<QScrollArea*>(view->parentWidget()->parentWidget()); host && host->widget() == view)
            host->takeWidget();
        view->setParent(nullptr);
    }
    auto* window = new EditorWindow(unit, view, ownsView);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(qs(title));
    fitWindow(*window, *view, controller ? controller->preferredContentSize() : AUViewController::Size{});
    // Centred only after fitWindow, since the offset depends on the final size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    Entry entry{window, unit, nullptr, {}};
    // A plug-in's interface that closes itself closes its window; one that asks for another size gets it.
    if (controller) {
        // The controller can outlive the window, so both handlers hold a QPointer and do nothing
        // once the window is deleted.
        entry.follows.push_back(controller->closed().connect([window = QPointer<EditorWindow>(window)] {
            if (window) window->close();
        }));
        entry.follows.push_back(controller->resized().connect(
            [window = QPointer<EditorWindow>(window)](AUViewController::Size size) {
                if (window && window->view()) fitWindow(*window, *window->view(), size);
            }));
    }
    entries_.push_back(std::move(entry));
    // Also sweeps out entries left with neither kind of window. When close() has already removed
    // the entry, this handler still announces the close.
    connect(window, &EditorWindow::closed, this, [this, window] {
        std::erase_if(entries_, [window](const Entry& entry) {
            return entry.window == window || (!entry.window && !entry.ownWindow);
        });
        Q_EMIT windowDidClose(window->unit().get());
    });
    window->show();
    window->raise();
    window->activateWindow();
}

void EditorWindows::close(const std::vector<std::shared_ptr<AudioUnitNode>>& units) {
    // Windows are collected first and closed after the loop: closing one runs the closed handler,
    // which erases from entries_ and would disturb the erase_if in progress.
    std::vector<QPointer<EditorWindow>> closing;
    std::vector<std::shared_ptr<AudioUnitNode>> hidden;
    std::erase_if(entries_, [&](const Entry& entry) {
        const auto unit = entry.unit.lock();
        if (!unit || std::find(units.begin(), units.end(), unit) == units.end()) return false;
        if (entry.ownWindow) {
            // A plug-in's own window is hidden rather than closed, so its unit is remembered and
            // announced below. The other windows announce themselves through their closed signal.
            entry.ownWindow->hide();
            hidden.push_back(unit);
        }
        // Null for a plug-in's own window, and passed over when closing.
        closing.push_back(entry.window);
        return true;
    });
    for (auto& window : closing)
        if (window) window->close();
    for (const auto& unit : hidden) Q_EMIT windowDidClose(unit.get());
    std::vector<QPointer<QWidget>> companions;
    std::erase_if(companions_, [&](const Companion& companion) {
        const auto unit = companion.unit.lock();
        // A companion stays only while its window and unit both live and the unit is not in the
        // list, so any call also closes companions of units that have expired.
        if (companion.window && unit && std::find(units.begin(), units.end(), unit) == units.end()) return false;
        companions.push_back(companion.window);
        return true;
    });
    for (auto& window : companions)
        if (window) window->close();
}

void EditorWindows::closeWithUnit(QWidget* window, const std::shared_ptr<AudioUnitNode>& unit) {
    // Both are held weakly: the entry keeps neither window nor unit alive and is swept out by a
    // later close().
    companions_.push_back({window, unit});
}

std::vector<EditorWindow*> EditorWindows::windows() const {
    std::vector<EditorWindow*> open;
    // Entries for a plug-in's own window have no EditorWindow and are left out.
    for (const auto& entry : entries_)
        if (entry.window) open.push_back(entry.window);
    return open;
}

}  // namespace fw
