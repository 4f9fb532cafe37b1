// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/EffectEditors/AUViewCache.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AUViewController.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AudioUnits/EditableUnit.hpp"

namespace fw {
namespace {

using test::EditableUnit;

class SizedController final : public AUViewController {
public:
    SizedController(Size preferred, Size frame) : AUViewController("PlugInView", preferred), frame_(frame) {}
    Size viewFrameSize() const override { return frame_; }

private:
    Size frame_;
};

struct Fixture {
    explicit Fixture(AudioComponentDescription codes = {fourCC("aufx"), fourCC("edit"), fourCC("Test")})
        : unit(std::make_shared<EditableUnit>(codes)), node(std::make_shared<AudioUnitNode>(unit)) {}

    // The unit must stay declared above the node: members are built in declaration order, and the
    // node is constructed from this pointer.
    std::shared_ptr<EditableUnit> unit;
    std::shared_ptr<AudioUnitNode> node;
};

TEST(AUViewCache, JoinsRequestsAndServesLaterOnesFromTheCache) {
    Fixture f;
    std::vector<std::pair<int, AUViewController*>> answers;
    // Both requests go out before any answer, and only one reaches the unit. The index is captured
    // by value because the callbacks run after the loop has ended.
    for (int i = 0; i < 2; ++i)
        AUViewCache::viewController(f.node, "Hall", [&, i](auto controller) { answers.emplace_back(i, controller.get()); });
    EXPECT_EQ(f.unit->viewRequests, 1);
    auto controller = std::make_shared<AUViewController>("HallView");
    f.unit->deliverView(controller);
    EXPECT_TRUE(answers.empty());  // the answer is handled on the main queue
    VirtualTime::runPending();
    EXPECT_EQ(answers, (std::vector<std::pair<int, AUViewController*>>{{0, controller.get()}, {1, controller.get()}}));

    // A cached controller is handed over inside the call itself; the next check reads the answer
    // without running the queue first.
    AUViewCache::viewController(f.node, "Hall", [&](auto c) { answers.emplace_back(2, c.get()); });
    EXPECT_EQ(answers.back(), std::make_pair(2, controller.get()));
    EXPECT_EQ(f.unit->viewRequests, 1);
    EXPECT_EQ(FWLog::recent(1).back().message, "Plugin-Oberfläche Hall: HallView");
}

// A null answer still reaches the callback but is not kept, so the second request raises the
// unit's count from 1 to 2.
TEST(AUViewCache, AsksAgainAfterNoEditorAndForgetsUnitsThatAreGone) {
    Fixture f;
    int none = 0;
    AUViewCache::viewController(f.node, "Gate", [&](auto c) { none += c == nullptr; });
    f.unit->deliverView(nullptr);
    VirtualTime::runPending();
    EXPECT_EQ(none, 1);
    EXPECT_EQ(FWLog::recent(1).back().message, "Plugin-Oberfläche Gate: keine — generischer Editor");
    AUViewCache::viewController(f.node, "Gate", [](auto) {});
    EXPECT_EQ(f.unit->viewRequests, 2);

    // A new unit never gets the editor of one that went before it.
    f.unit->deliverView(std::make_shared<AUViewController>("GateView"));
    VirtualTime::runPending();
    // The replacement unit has a count of its own, so the 1 below shows that it was asked itself
    // instead of being served GateView.
    f = Fixture();
    AUViewCache::viewController(f.node, "Gate", [](auto) {});
    EXPECT_EQ(f.unit->viewRequests, 1);
}

TEST(AUViewCache, GivesAViewThatSizedItselfAPreferredSize) {
    using Size = AUViewController::Size;
    // Each row holds the preferred size, the frame and the expected preferred size. Without a
    // preferred size, a 500×300 frame is adopted, while a frame only 20 high is not and the size
    // stays 0×0. A preferred size already set, 600×200, wins over the frame.
    const std::vector<std::tuple<Size, Size, Size>> cases{
        {{0, 0}, {500, 300}, {500, 300}},
        {{0, 0}, {500, 20}, {0, 0}},
        {{600, 200}, {500, 300}, {600, 200}},
    };
    for (const auto& [preferred, frame, expected] : cases) {
        Fixture f;
        auto controller = std::make_shared<SizedController>(preferred, frame);
        AUViewCache::viewController(f.node, "X", [](auto) {});
        f.unit->deliverView(controller);
        VirtualTime::runPending();
        EXPECT_EQ(controller->preferredContentSize(), expected) << frame.width << "×" << frame.height;
    }
}

TEST(AUViewCache, ForcesAForeignInProcessPlugInWithoutItsPromisedEditorOutOfProcessOnce) {
    std::vector<AudioUnitNode*> announced;
    auto subscription = AUViewCache::needsOutOfProcessReload().connect([&](AudioUnitNode* n) { announced.push_back(n); });
    struct Case {
        std::uint32_t manufacturer;
        bool promises;
        bool announced;
    };
    // The order of the rows matters: the first Acme row records its kind as forced, and the second
    // depends on that record to stay silent.
    const std::vector<Case> cases{
        {fourCC("Acme"), true, true},   // foreign, promised, delivered none
        {fourCC("Acme"), true, false},  // the same kind again: already forced
        {fourCC("Bcme"), false, false}, // promised nothing
        {fourCC("appl"), true, false},  // the platform's own
        {fourCC("Fwtc"), true, false},  // the program's own
    };
    for (const auto& c : cases) {
        // Emptied for each row, so that the list holds just the nodes announced for the current
        // unit.
        announced.clear();
        Fixture f({fourCC("aufx"), fourCC("verb"), c.manufacturer});
        f.unit->promisesView = c.promises;
        AUViewCache::viewController(f.node, "Verb", [](auto) {});
        f.unit->deliverView(nullptr);
        VirtualTime::runPending();
        EXPECT_EQ(announced, c.announced ? std::vector{f.node.get()} : std::vector<AudioUnitNode*>{})
            << fourCCString(c.manufacturer);
    }
    // Forced kinds are stored as decimal type, subtype and manufacturer joined by hyphens. Five
    // units were tried, yet one entry is expected: the repeated Acme kind is not added twice, and
    // the other three makers leave no trace.
    const std::string id = std::to_string(fourCC("aufx")) + "-" + std::to_string(fourCC("verb")) + "-" +
                           std::to_string(fourCC("Acme"));
    EXPECT_EQ(UserDefaults::standard().stringArrayValue(AudioUnitDescriptor::forcedOutOfProcessDefaultsKey),
              std::vector{id});
}

}  // namespace
}  // namespace fw
