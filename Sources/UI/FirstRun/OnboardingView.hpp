// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <functional>

#include "UI/FirstRun/OnboardingRules.hpp"
#include "UI/FirstRun/SheetFrame.hpp"

class QLabel;
class QPushButton;

namespace fw {

class OnboardingCardStack;

/// The first-run pager "Erste Schritte": five cards in a stack (microphone, other programs' sound, local
/// network, audio driver, the closing card that starts the guided tour), a step counter, dots, "Zurück"
/// and "Überspringen". Each card says what the program found and offers the step that helps; every card
/// can be passed over. Return acts on the front card's forward button.
/// Thread: main queue.
class OnboardingView final : public SheetFrame {
public:
    /// What the cards do; each `done` runs on the main queue once the step has finished.
    struct Actions {
        /// The microphone, other programs' sound and the driver as they are now.
        std::function<Onboarding::Status()> readStatus;
        std::function<void(std::function<void()> done)> requestMicrophone;
        std::function<void(std::function<void()> done)> requestSystemAudio;
        std::function<void()> startDiscovery;
        std::function<void(std::function<void()> done)> installDriver;
        std::function<void(std::function<void()> done)> restartAudioService;
        /// Stores that the pager was seen and closes it; with `startTour`, the main window comes forward
        /// and the tour starts.
        std::function<void(bool startTour)> finish;
    };

    explicit OnboardingView(Actions actions, QWidget* parent = nullptr);

    int index() const { return index_; }
    const Onboarding::Status& status() const { return status_; }
    /// The front card's buttons, for tests: the action (null when the card has none) and the step forward.
    QPushButton* actionButton() const;
    QPushButton* forwardButton() const;
    QPushButton& skipButton() const { return *skip_; }
    QPushButton& backButton() const { return *back_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setIndex(int index);
    void run(Onboarding::Action action);
    void reread();
    void rebuild();

    Actions actions_;
    Onboarding::Status status_;
    int index_ = 0;
    OnboardingCardStack* stack_;
    QPushButton* skip_;
    QPushButton* back_;
    std::array<QLabel*, Onboarding::cardCount> dots_{};
};

}  // namespace fw
