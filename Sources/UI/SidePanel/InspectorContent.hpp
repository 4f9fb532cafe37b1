// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>

namespace fw {

/// The body of the inspector for one kind of element: it reads the store when made and again at each
/// refresh(), which the panel calls for every change that names what it shows, and edits only through
/// the store's operations.
/// Thread: GUI thread.
class InspectorContent : public QWidget {
public:
    using QWidget::QWidget;
    virtual void refresh() {}
};

}  // namespace fw
