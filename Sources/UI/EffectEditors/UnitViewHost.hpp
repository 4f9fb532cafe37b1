// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <memory>

#include "AudioUnits/AUViewController.hpp"

namespace fw {

/// An editor the program draws itself, as a unit (or the program for it) delivers it: a widget that the
/// drawer and the editor window borrow in turn. The controller owns the widget.
class WidgetViewController : public AUViewController {
public:
    WidgetViewController(std::string className, QWidget* view);
    ~WidgetViewController() override;

    QWidget* view() const { return view_; }
    Size viewFrameSize() const override;

private:
    QPointer<QWidget> view_;
};

/// The widget that shows a unit's editor: the controller's own widget, a container around a foreign
/// plug-in's native window (made once per controller, deleted when the plug-in's interface closes), or
/// null for a controller that offers neither.
QWidget* editorWidget(const std::shared_ptr<AUViewController>& controller);
/// The size the editor's widget asks for, 0 × 0 while it has none.
AUViewController::Size fittingSize(QWidget* view);

/// Shows a borrowed editor widget in a scroll view that gives it the full visible width and scrolls it
/// vertically when it is taller than the visible area. A widget shown elsewhere (in an editor window) is
/// not taken; reclaim() takes it once it is free again. The host never deletes the widget it borrowed.
class UnitViewHost : public QScrollArea {
public:
    UnitViewHost(QWidget* view, double contentHeight, QWidget* parent = nullptr);
    ~UnitViewHost() override;

    /// Shows the widget when it is free; does nothing while another window has it.
    void reclaim();
    /// The height the widget asks for changed (an interface that resized itself).
    void setContentHeight(double height);
    double contentHeight() const noexcept { return contentHeight_; }
    bool showsView() const { return view_ && widget() == view_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutView();

    QPointer<QWidget> view_;
    double contentHeight_;
};

}  // namespace fw
