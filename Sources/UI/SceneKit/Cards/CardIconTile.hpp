// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "UI/SceneKit/Cards/EndpointCardValues.hpp"

class QMenu;

namespace fw {

class AppIconProvider;

/// The icon tile at the head of a card: the picture of `CardTile` inside a rounded square outlined in
/// white. Its context menu offers the card's tint and symbol sections, those the card allows.
/// Thread: GUI thread.
class CardIconTile final : public QWidget {
public:
    struct Model {
        CardTile tile;
        /// 14 on full cards, 10 on minimal ones.
        double cornerRadius = 14;
        std::optional<std::string> tintKey;
        ChoiceHandler onTintChange;
        std::optional<std::string> customSymbol;
        ChoiceHandler onIconChange;
    };

    CardIconTile(Model model, double side, QWidget* parent = nullptr, AppIconProvider* icons = nullptr);
    void setModel(Model model);
    const Model& model() const noexcept { return model_; }

    /// The context menu as it opens now; empty without either section.
    std::unique_ptr<QMenu> makeMenu() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Model model_;
    AppIconProvider& icons_;
};

}  // namespace fw
