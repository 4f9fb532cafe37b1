// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>
#include <string>

namespace fw {

class CardIconButton;

/// The status tile of a card: a dark rounded tile (62 points tall) with a caption, one large value that
/// shrinks to 72 % before it is cut and a small second line; with `showsAction`, a column on its right
/// with one button — the settings gear when the symbol is "gearshape.fill" and there is an action, else
/// the symbol in its colour, grown to 1.08 while hovered, disabled without an action.
/// Thread: GUI thread.
class GraphCardStatusModule final : public QWidget {
public:
    struct Model {
        std::string label;
        std::string primary;
        std::string secondary;
        std::string activeSymbol;
        std::string inactiveSymbol;
        bool actionActive = false;
        QColor activeColor;
        QColor inactiveColor;
        std::string actionHelp;
        bool actionSelected = false;
        bool showsAction = false;
        bool fullyRounded = false;
        double surfaceOpacity = 0.5;
        std::function<void()> onAction;
    };

    static constexpr double height = 62;
    static constexpr double actionWidth = 40;

    explicit GraphCardStatusModule(Model model, QWidget* parent = nullptr);
    void setModel(Model model);
    const Model& model() const noexcept { return model_; }

    /// 112 points with the action column, 72 without.
    static double width(bool showsAction) { return showsAction ? 112 : 72; }
    /// The settings-gear form of the action button.
    static bool usesGear(const Model& model);
    /// The primary value's font: 22-point IBM Plex Mono bold, shrunk (to at least 72 %) until `text` fits
    /// `width`; what still does not fit is cut.
    static QFont primaryFont(const std::string& text, double width);

    /// The action column's button, when it shows one.
    QWidget* actionButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildAction();
    /// Runs the action of the model shown at the time of the click.
    std::function<void()> currentAction();

    Model model_;
    bool shown_ = false;
    QWidget* action_ = nullptr;
};

}  // namespace fw
