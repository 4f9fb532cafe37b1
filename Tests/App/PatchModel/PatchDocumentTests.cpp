// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <vector>

#include "App/PatchModel/PatchDocument.hpp"
#include "App/Support/PatchChangeDescription.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

PatchEndpoint endpoint(std::string uid, float gain = 1.0f) {
    return PatchEndpoint{.uid = std::move(uid), .gainL = gain, .gainR = gain};
}

class PatchDocumentTest : public ::testing::Test {
protected:
    PatchDocumentTest() {
        watching = document.changed.connect([this](const PatchChange& change) { changes.push_back(change); });
    }

    std::vector<std::string> described() const {
        std::vector<std::string> result;
        for (const auto& change : changes) result.push_back(test::describe(change));
        return result;
    }

    PatchDocument document{PatchConfig{.name = "P", .sources = {endpoint("a"), endpoint("b")}}};
    std::vector<PatchChange> changes;
    Subscription watching;
};

// Nested edits commit once, at the end of the outermost, with every item change folded together.
TEST_F(PatchDocumentTest, NestedEditsCommitOnceWithTheNetChangeOfEachItem) {
    {
        PatchDocument::Edit outer(document);
        outer.setSources({endpoint("a", 0.5f), endpoint("b"), endpoint("c")});
        {
            PatchDocument::Edit inner(document);
            // "c" came and goes again, "b" goes and comes back edited, "d" is new.
            inner.setSources({endpoint("a", 0.5f), endpoint("d")});
            inner.setSources({endpoint("a", 0.5f), endpoint("d"), endpoint("b", 2.0f)});
        }
        EXPECT_THAT(changes, IsEmpty()) << "committed while the outer edit is open";
        outer.setName("Q");
    }
    EXPECT_THAT(described(), ElementsAre("name sources{+d ~a ~b}"));
    EXPECT_EQ(changes[0].sources.added, std::set<std::string>{"d"});
}

TEST_F(PatchDocumentTest, AnEditThatChangesNothingTellsNothing) {
    {
        PatchDocument::Edit edit(document);
        edit.setSources(document.sources());
        edit.setName("P");
        edit.setOutputGain(1.0f);
        edit.setOutputMuted(true);
    }
    EXPECT_THAT(described(), ElementsAre("outputMuted"));
    changes.clear();
    { PatchDocument::Edit idle(document); }
    EXPECT_THAT(changes, IsEmpty());
}

// A reorder names the fewest items whose taking out and putting back gives the new order; items that
// only shift as others come and go are no move.
TEST_F(PatchDocumentTest, AReorderNamesTheFewestMovedItems) {
    const auto list = [](std::initializer_list<const char*> uids) {
        std::vector<PatchEndpoint> result;
        for (const char* uid : uids) result.push_back(endpoint(uid));
        return result;
    };
    struct Case {
        std::vector<PatchEndpoint> from, to;
        const char* told;
    };
    const Case cases[] = {
        {list({"a", "b", "c", "d"}), list({"b", "c", "d", "a"}), "sources{>a}"},
        {list({"a", "b", "c", "d"}), list({"d", "a", "b", "c"}), "sources{>d}"},
        {list({"a", "b", "c", "d"}), list({"a", "c", "b", "d"}), "sources{>c}"},
        {list({"a", "b", "c"}), list({"c", "b", "a"}), "sources{>b >c}"},
        {list({"a", "b", "c"}), list({"x", "b", "c"}), "sources{+x -a}"},
        {list({"a", "b", "c"}), list({"c", "x", "a"}), "sources{+x -b >c}"},
    };
    for (const Case& c : cases) {
        PatchDocument moving{PatchConfig{.name = "P", .sources = c.from}};
        std::vector<std::string> told;
        const auto watch = moving.changed.connect([&](const PatchChange& change) { told.push_back(test::describe(change)); });
        PatchDocument::Edit(moving).setSources(c.to);
        EXPECT_THAT(told, ElementsAre(c.told));
    }
    // Moved and then removed in one edit: only gone.
    {
        PatchDocument::Edit edit(document);
        edit.setSources({endpoint("b"), endpoint("a")});
        edit.setSources({endpoint("a")});
    }
    EXPECT_THAT(described(), ElementsAre("sources{-b}"));
}

// Slots count as edited on their own; a chain only when its own fields or its slot list change.
TEST_F(PatchDocumentTest, ChainsAndTheirSlotsAreToldApart) {
    auto chains = document.chains();
    chains.push_back(FilterChain{.name = "Stimme", .slots = {FilterSlot{}, FilterSlot{}}});
    PatchDocument::Edit(document).setChains(chains);
    chains[0].slots[1].enabled = false;
    PatchDocument::Edit(document).setChains(chains);
    chains[0].slots.pop_back();
    PatchDocument::Edit(document).setChains(chains);
    EXPECT_THAT(described(), ElementsAre("chains{+1} slots{+2}", "chains slots{~1}", "chains{~1} slots{-1}"));
}

// Whatever an edit does, it ends with the lane rule's cables in step with the cards' lanes, in the same
// change: a card taking a lane brings its cable, leaving it takes the cable away.
TEST_F(PatchDocumentTest, EveryEditEndsWithTheLanesCablesInStep) {
    auto sources = document.sources();
    sources[0].laneIndex = 0;
    PatchDocument::Edit(document).setSources(sources);
    ASSERT_EQ(document.routes().size(), 1u);
    EXPECT_EQ(document.routes()[0].fromSource, "a");
    EXPECT_EQ(document.routes()[0].toUID, document.ownDeviceUID());
    EXPECT_EQ(document.routes()[0].madeBy, RouteConfig::Maker::lane);
    sources[0].laneIndex.reset();
    PatchDocument::Edit(document).setSources(sources);
    EXPECT_TRUE(document.routes().empty());
    EXPECT_THAT(described(), ElementsAre("sources{~a} routes{+1}", "sources{~a} routes{-1}"));
}

}  // namespace
}  // namespace fw
