// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <vector>

#include "Support/UI/CableCallbackLog.hpp"
#include "UI/Graph/Cables/CableGestureController.hpp"
#include "UI/Graph/Cables/CableOverlayModel.hpp"

namespace fw::test {

/// A cuttable cable between two ports.
inline Cable cable(std::string from, std::string to, bool active = true) {
    Cable c;
    c.from = std::move(from);
    c.to = std::move(to);
    c.active = active;
    c.cuttable = true;
    return c;
}

/// A small vertical graph: sources in the top row, outputs in the bottom row, every card 100 × 60.
///   src0 (0,0)   src1 (200,0)   ch0 (400,0)   src2 (600,0)
///   out0 (0,300) out1 (200,300) out2 (400,300) out3 (600,300)
/// Port points sit 16 outside their card: src0.out (50, 76), out0.in (50, 284), out0.monitor (50, 376).
/// Cables: src0.out→out0.in (a route), src1.out→out1.in (no route), ch0.out→out2.in (a route); all
/// cuttable and straight down.
struct CableOverlayFixture {
    CableOverlayModel model;
    std::vector<std::string> log;
    CableGestureController gestures{model, callbacks()};

    static Cable makeCable(std::string from, std::string to, bool route = true) {
        Cable made = cable(std::move(from), std::move(to));
        if (route) made.routeID = UUID::random();
        return made;
    }

    static CableOverlayInputs standardInputs() {
        CableOverlayInputs inputs;
        auto card = [&](const std::string& id, double x, double y) {
            inputs.zones[id] = {x, y, 100, 60};
            inputs.anchors[id] = {x, y};
        };
        card("src0.out", 0, 0);
        card("src1.out", 200, 0);
        card("ch0.in", 400, 0);
        card("ch0.out", 400, 0);
        card("src2.out", 600, 0);
        card("out0.in", 0, 300);
        card("out1.in", 200, 300);
        card("out2.in", 400, 300);
        card("out3.in", 600, 300);
        inputs.cables = {makeCable("src0.out", "out0.in"), makeCable("src1.out", "out1.in", false),
                         makeCable("ch0.out", "out2.in")};
        return inputs;
    }

    explicit CableOverlayFixture(CableOverlayInputs inputs = standardInputs()) {
        model.setInputs(std::move(inputs));
        model.setSize({800, 400});
    }

    CableOverlayCallbacks callbacks() { return loggingCallbacks(log); }

    /// Press on `port`'s grip, move through `path`, release at the last point.
    void drag(const std::string& port, std::vector<GraphPoint> path) {
        gestures.pressGrip(port, model.portPoints().at(port));
        for (const auto& p : path) gestures.moveGrip(p);
        gestures.releaseGrip(path.empty() ? model.portPoints().at(port) : path.back());
    }
};

}  // namespace fw::test
