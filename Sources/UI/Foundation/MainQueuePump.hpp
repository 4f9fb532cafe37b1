// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

namespace fw {

class DispatchQueue;

/// Runs the main queue on Qt's event loop without polling: whenever work is added (from any thread)
/// one coalesced queued call runs what is due, a few milliseconds at a time with the loop's own
/// events (paints, input) between, then one precise timer is armed for the next deadline. Under
/// virtual time the main queue's work runs when a test advances the clock, and the pump has nothing
/// to do.
/// Thread: made and destroyed on the GUI thread, which then is the main queue's thread.
class MainQueuePump final : public QObject {
public:
    explicit MainQueuePump(DispatchQueue& queue);
    ~MainQueuePump() override;

private:
    struct Wake;
    void drain();

    DispatchQueue& queue_;
    QTimer timer_;
    std::shared_ptr<Wake> wake_;
};

}  // namespace fw
