// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "UI/EffectEditors/EffectEditorRules.hpp"
#include "UI/EffectEditors/EqualiserRules.hpp"
#include "UI/EffectEditors/HoldButton.hpp"

class QComboBox;
class QLabel;
class QSlider;

namespace fw {

class ABButton;
class EqualizerAU;

/// The solo button of a band: held, only the band's region is heard (as a band-pass at its frequency);
/// released, or gone while held, the whole equaliser again.
class EqualiserSoloButton final : public HoldButton {
public:
    EqualiserSoloButton(std::weak_ptr<EqualizerAU> eq, QWidget* parent = nullptr);
    /// A hold still down ends while the unit and band are still known.
    ~EqualiserSoloButton() override;

    /// The band a press solos, and its colour while held.
    void setBand(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<EqualizerAU> eq_;
    int band_ = -1;
};

/// The row below the equaliser's canvas: for the selected band its colour, kind, Q, frequency and gain,
/// solo, on/off and remove; the hint while no band is selected; and at its end the A/B hold when the
/// editor was given a hold-bypass action. Each control is an edit of `editing`, then `edited`.
/// Thread: GUI thread.
class EqualiserBandRow final : public QWidget {
public:
    EqualiserBandRow(EqualiserRules::Editing& editing, std::weak_ptr<EqualizerAU> eq,
                     std::function<void(bool)> holdBypass, std::function<void()> edited, QWidget* parent = nullptr);

    /// Shows the editing's selection and bands as they are now.
    void refresh();

    QLabel* hintLabel() const { return hint_; }
    QWidget* controls() const { return controls_; }
    QComboBox* kindPicker() const { return kind_; }
    QSlider* qSlider() const { return q_; }
    QLabel* frequencyLabel() const { return frequency_; }
    QLabel* gainLabel() const { return gain_; }
    EqualiserSoloButton* soloButton() const { return solo_; }
    QAbstractButton* enableSwitch() const { return enable_; }
    QAbstractButton* removeButton() const { return remove_; }
    /// Null without a hold-bypass action.
    ABButton* abButton() const { return ab_; }

private:
    void editSelected(const std::function<void(int)>& change);

    EqualiserRules::Editing& editing_;
    std::function<void()> edited_;
    QLabel* hint_;
    QWidget* controls_;
    QWidget* dot_;
    QComboBox* kind_;
    QSlider* q_;
    QLabel* frequency_;
    QLabel* gain_;
    EqualiserSoloButton* solo_;
    QAbstractButton* enable_;
    QAbstractButton* remove_;
    ABButton* ab_ = nullptr;
};

}  // namespace fw
