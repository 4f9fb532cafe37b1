// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fw {

/// A modal alert as the logic asks for it; the user interface decides its look.
struct ModalAlert {
    enum class Style { standard, warning };

    std::string title;
    /// Empty: the alert has only its title.
    std::string message;
    /// In order, the first being the default; empty: the platform's one default button.
    std::vector<std::string> buttons;
    Style style = Style::standard;

    friend bool operator==(const ModalAlert&, const ModalAlert&) = default;
};

/// Shows modal alerts and reports the user's choice. The user interface implements it; tests answer
/// it from a script. The logic never waits for an answer: what follows the choice runs in the answer.
class ModalAlerts {
public:
    /// The index of the chosen button: 0 for the first, and for the default button of an alert without
    /// buttons.
    using Answer = std::function<void(std::size_t button)>;

    virtual ~ModalAlerts() = default;

    /// Shows the alert and returns; `answer` (which may be empty) is called once the user has chosen,
    /// on the main queue, at the latest when the alert goes. Thread: main queue.
    virtual void show(const ModalAlert& alert, Answer answer) = 0;
};

/// A confirmation with the buttons `action` and "Abbrechen", in the standard style: `then` learns
/// whether the user chose `action`. The texts are shown as given (already localised).
/// Thread: main queue.
void confirm(ModalAlerts& alerts, std::string title, std::string message, std::string action,
             std::function<void(bool confirmed)> then);

}  // namespace fw
