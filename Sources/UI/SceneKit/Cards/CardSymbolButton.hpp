// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <functional>
#include <optional>
#include <string>

#include "UI/Controls/CardIconButton.hpp"

namespace fw {

/// A small plain button of a card that shows one symbol, on a disc when it has one (a group's chevron
/// and mute). A click calls `action`.
/// Thread: GUI thread.
class CardSymbolButton final : public CardIconButton {
public:
    struct Model {
        std::string symbol;
        QColor symbolColor;
        double symbolSide = 11;
        /// The disc behind the symbol; none: no disc, and the whole square takes clicks.
        std::optional<QColor> disc;
        std::string help;
    };

    CardSymbolButton(double side, Model model, std::function<void()> action, QWidget* parent = nullptr);
    void setModel(Model model);
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    const Model& model() const noexcept { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Model model_;
    std::function<void()> action_;
};

}  // namespace fw
