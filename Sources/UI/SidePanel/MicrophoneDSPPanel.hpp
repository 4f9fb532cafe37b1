// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "App/PatchModel/ElementRef.hpp"
#include "Foundation/Subscription.hpp"

class QLabel;
class QPushButton;

namespace fw {

class PatchViewFeed;
class HardwareDSPStatusModel;
class InspectorDial;
class InspectorSegments;
class InspectorSwitch;
class PatchViewFeed;

/// The "HARDWARE-DSP" section of a microphone with its own signal processor: while the link is being
/// made its progress, when it failed the reason and "Neu verbinden", and once the microphone is read
/// three dials (gain, monitor mix, headphones) and five rows (EQ, compressor, limiter, automatic level,
/// finding the device). Everything it shows comes from the source's hardware-DSP model, and every
/// control calls the model's controller, which confirms each value with the microphone. Shown while
/// the patch keeps a model for the source; the source's inspector redraws it with its own body.
/// Thread: GUI thread.
class MicrophoneDSPPanel final : public QWidget {
public:
    MicrophoneDSPPanel(const PatchViewFeed& feed, ElementRef source, QWidget* parent = nullptr);
    ~MicrophoneDSPPanel() override;

    /// Takes the patch's model for the source anew and shows what it holds.
    void refresh();

    HardwareDSPStatusModel* model() const noexcept { return model_.get(); }
    QWidget* progressRow() const noexcept { return progress_; }
    QLabel* progressText() const noexcept { return progressText_; }
    QWidget* failureRow() const noexcept { return failure_; }
    QLabel* failureText() const noexcept { return failureText_; }
    QPushButton* reconnectButton() const noexcept { return reconnect_; }
    /// The dials and rows, shown only while the link is ready.
    QWidget* controls() const noexcept { return controls_; }
    QLabel* writeError() const noexcept { return writeError_; }
    /// Gain, monitor mix, headphones.
    InspectorDial* dial(int index) const { return dials_.at(static_cast<std::size_t>(index)); }
    InspectorSegments* eqPicker() const noexcept { return eq_; }
    InspectorSegments* compressorPicker() const noexcept { return compressor_; }
    InspectorSwitch* limiterSwitch() const noexcept { return limiter_; }
    InspectorSwitch* autoLevelSwitch() const noexcept { return autoLevel_; }
    QPushButton* identifyButton() const noexcept { return identify_; }

private:
    void bind(std::shared_ptr<HardwareDSPStatusModel> model);
    void showModel();
    void buildControls(QWidget& parent);

    const PatchViewFeed& feed_;
    std::string uid_;
    std::shared_ptr<HardwareDSPStatusModel> model_;
    Subscription stateChanged_;
    Subscription statusChanged_;
    Subscription errorChanged_;

    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QWidget* failure_ = nullptr;
    QLabel* failureText_ = nullptr;
    QPushButton* reconnect_ = nullptr;
    QWidget* controls_ = nullptr;
    QLabel* writeError_ = nullptr;
    std::array<InspectorDial*, 3> dials_{};
    InspectorSegments* eq_ = nullptr;
    InspectorSegments* compressor_ = nullptr;
    InspectorSwitch* limiter_ = nullptr;
    InspectorSwitch* autoLevel_ = nullptr;
    QPushButton* identify_ = nullptr;
};

}  // namespace fw
