// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>

namespace fw {

class PatchViewFeed;

/// The body of the inspector for one kind of element: it reads the patch's snapshot when made and again
/// at each refresh(), which the panel calls once for every change that names what it shows, and edits
/// only through the store's operations.
/// Thread: GUI thread.
class InspectorContent : public QWidget {
public:
    using QWidget::QWidget;
    virtual void refresh() {}

protected:
    /// Runs one edit of a control. The panel redraws for the change it makes; an edit the store refuses
    /// changes nothing, and the body shows the stored state again over what the control's click showed.
    void edit(const PatchViewFeed& feed, const std::function<void()>& operation);
};

}  // namespace fw
