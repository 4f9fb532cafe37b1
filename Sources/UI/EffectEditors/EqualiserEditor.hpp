// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/RepeatingTimer.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/EffectEditors/EqualiserRules.hpp"

namespace fw {

class AudioUnitNode;
class AUViewController;
class EqualiserBandRow;
class EqualiserCanvas;
class EqualizerAU;
class RepeatingTimer;

/// The editor of the built-in parametric equaliser: its canvas over the live spectrum of the signal
/// entering the unit, and the band row of the selected band below. Every edit reaches the unit at once.
/// While it is on screen it follows the unit's bands as they change, from here or elsewhere (a preset, a
/// scene), and reads the spectrum at the meters' rate; leaving the screen ends a held solo and a held A/B.
/// It only watches the unit, so an editor kept in the view cache never keeps its unit alive.
/// Thread: GUI thread.
class EQEditorView final : public QWidget {
public:
    /// `fixedHeight` is the height a drawer offers (the editor takes at least 480 points); without
    /// `holdBypass` the row has no A/B button.
    EQEditorView(std::weak_ptr<EqualizerAU> eq, std::optional<double> fixedHeight = std::nullopt,
                 std::function<void(bool)> holdBypass = {}, QWidget* parent = nullptr);
    ~EQEditorView() override;

    /// The width the editor asks of its panel.
    static constexpr double desiredWidth() { return EqualiserRules::desiredCanvasWidth; }

    EqualiserRules::Editing& editing() noexcept { return editing_; }
    EqualiserCanvas* canvas() const { return canvas_; }
    EqualiserBandRow* bandRow() const { return row_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void refresh();

    std::weak_ptr<EqualizerAU> eq_;
    EqualiserRules::Editing editing_;
    std::vector<float> spectrum_;
    std::unique_ptr<RepeatingTimer> poll_;
    Subscription bandsFollowed_;
    EqualiserCanvas* canvas_;
    EqualiserBandRow* row_;
};

/// The program's own editor of a unit that is the built-in equaliser, none for any other unit: installed
/// in the view cache, so the drawer and the editor window both show it.
std::shared_ptr<AUViewController> equaliserEditorController(const std::shared_ptr<AudioUnitNode>& unit);

}  // namespace fw
