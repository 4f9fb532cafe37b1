// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FerrowaveCore/Devices/AudioDevice.hpp"

class QMenu;

namespace fw {

/// The red triangle of an endpoint whose device, program or speaker is not there now. Its menu says why
/// the endpoint is silent and how it comes back, and offers the devices that can take its place when
/// the card allows replacing; choosing one calls `onReplace` with that device's uid, once.
/// Thread: GUI thread.
class MissingDeviceWarning final : public QToolButton {
public:
    using OnReplace = std::function<void(const std::string& uid)>;

    struct Model {
        std::vector<AudioDevice> replacements;
        /// None: the endpoint cannot be replaced.
        OnReplace onReplace;
        bool isApp = false;
        bool isAirPlay = false;
    };

    /// What the menu holds, top to bottom.
    struct MenuText {
        std::string tooltip;
        std::string problem;
        std::string recovery;
        /// Shown under "Oder ersetzen durch" (only with `onReplace`), by device id.
        std::vector<AudioDevice> replacements;
    };
    /// A speaker wins over a program for the two lines; the tooltip names the program when `isApp`.
    static MenuText menuText(const Model& model);

    explicit MissingDeviceWarning(Model model, QWidget* parent = nullptr);
    ~MissingDeviceWarning() override;
    void setModel(Model model);

    /// The menu as it opens now (its own window, not a child of the card).
    std::unique_ptr<QMenu> makeMenu() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Model model_;
};

}  // namespace fw
