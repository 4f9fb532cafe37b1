// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/UnitViewHost.hpp"

#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <map>

namespace fw {

// Finds the widget that shows a unit's editor and lends it to a scroll area without giving up its
// ownership. editorWidget() answers with the controller's own widget or with a container kept per
// controller in a static map. UnitViewHost takes such a widget in reclaim() when it has no parent,
// sizes it in layoutView() and detaches it in its destructor, so that the next host can take it.
WidgetViewController::WidgetViewController(std::string className, QWidget* view)
    : AUViewController(std::move(className)), view_(view) {}

WidgetViewController::~WidgetViewController() {
    // Deleted from the event loop, since the view may still be handling an event when its
    // controller goes.
    if (view_) view_->deleteLater();
}

AUViewController::Size WidgetViewController::viewFrameSize() const {
    if (!view_) return {};
    return {static_cast<double>(view_->width()), static_cast<double>(view_->height())};
}

namespace {

// Containers of foreign native windows, one per controller while it lives.
struct NativeContainer {
    // Weak, so that the map does not keep a controller alive; an expired one tells editorWidget()
    // to drop the entry.
    std::weak_ptr<AUViewController> controller;
    QPointer<QWidget> container;
    Subscription closing;
};

std::map<const AUViewController*, NativeContainer>& nativeContainers() {
    static std::map<const AUViewController*, NativeContainer> containers;
    return containers;
}

}  // namespace

QWidget* editorWidget(const std::shared_ptr<AUViewController>& controller) {
    if (!controller) return nullptr;
    if (auto* own = dynamic_cast<WidgetViewController*>(controller.get())) return own->view();
    if (controller->nativeWindow() == 0 || controller->isClosed()) return nullptr;
    auto& containers = nativeContainers();
    // The keys are bare addresses, and a new controller can be allocated where a dead one was.
    // Expired entries have to go before the lookup, or the new controller would get the old
    // container.
    std::erase_if(containers, [](auto& entry) {
        if (!entry.second.controller.expired()) return false;
        if (entry.second.container) entry.second.container->deleteLater();
        return true;
    });
    auto& entry = containers[controller.get()];
    if (!entry.container) {
        QWindow* foreign = QWindow::fromWinId(static_cast<WId>(controller->nativeWindow()));
        // The container takes ownership of the foreign QWindow, so deleting the container removes
        // both.
        entry = {controller, QWidget::createWindowContainer(foreign), {}};
        // An interface that closed itself takes our window with it: the container goes first.
        entry.closing = controller->closed().connect([key = controller.get()] {
            if (auto it = nativeContainers().find(key); it != nativeContainers().end()) {
                delete it->second.container.data();
                nativeContainers().erase(it);
            }
        });
        const auto size = controller->viewFrameSize();
        if (size.width > 0 && size.height > 0)
            entry.container->resize(static_cast<int>(size.width), static_cast<int>(size.height));
    }
    return entry.container;
}

AUViewController::Size fittingSize(QWidget* view) {
    if (!view) return {};
    // A plain widget without a layout reports -1 × -1 for both hints; the clamp below turns that
    // into 0 × 0.
    const QSize hint = view->sizeHint().expandedTo(view->minimumSizeHint());
    return {static_cast<double>(std::max(0, hint.width())), static_cast<double>(std::max(0, hint.height()))};
}

UnitViewHost::UnitViewHost(QWidget* view, double contentHeight, QWidget* parent)
    : QScrollArea(parent), view_(view), contentHeight_(contentHeight) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    reclaim();
}

UnitViewHost::~UnitViewHost() {
    // The widget belongs to its controller: give it back instead of letting the scroll area delete it.
    if (showsView()) {
        takeWidget();
        view_->hide();
        // Having no parent marks the widget as free: reclaim() of another host takes it only in
        // this state.
        view_->setParent(nullptr);
    }
}

void UnitViewHost::reclaim() {
    if (!view_) return;
    if (widget() == view_) {
        layoutView();
        return;
    }
    if (view_->parentWidget()) return;  // another window shows it
    // setWidget() makes the scroll area parent and owner of the widget, which the destructor has
    // to undo.
    setWidget(view_);
    view_->show();
    layoutView();
}

void UnitViewHost::setContentHeight(double height) {
    contentHeight_ = height;
    layoutView();
}

void UnitViewHost::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutView();
}

void UnitViewHost::layoutView() {
    if (!showsView()) return;
    // This is the size without scroll bars, so the result does not change when a bar appears or
    // goes.
    const QSize visible = maximumViewportSize();
    if (visible.width() <= 0) return;
    // Taller than the visible area, the view scrolls; it never gets a scroll bar across.
    const int height = std::max(static_cast<int>(contentHeight_), visible.height());
    // With 400 × 300 visible and a bar 14 px wide, a content height of 500 gives 386 × 500, and
    // one of 250 gives 400 × 300.
    const int width = height > visible.height() ? visible.width() - verticalScrollBar()->sizeHint().width()
                                                : visible.width();
    const QSize target(width, height);
    if (view_->size() != target) view_->resize(target);
}

}  // namespace fw
