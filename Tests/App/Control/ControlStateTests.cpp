// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <set>

#include "App/Control/Support/ControlServerTestSupport.hpp"
#include "App/Control/Support/Golden.hpp"
#include "App/Support/GraphStoreInternals.hpp"
#include "App/Meters/MeterDemand.hpp"
#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Draws every icon as the bytes of its request, and none for the symbol "nonexistent".
class FakeIcons final : public ControlIconRenderer {
public:
    // The answer joins kind, key, tint and size with "|", so a test can read from the body what
    // the server asked for. A missing tint is written as "-" and an empty one as nothing, which
    // keeps the two apart.
    std::optional<std::vector<std::uint8_t>> pngData(const std::string& kind, const std::string& key,
                                                     const std::optional<std::string>& tint, int size) override {
        if (key == "nonexistent") return std::nullopt;
        const std::string text = kind + "|" + key + "|" + tint.value_or("-") + "|" + std::to_string(size);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
};

class ControlState_ : public test::ControlServerTest {
protected:
    ControlState_() { options.icons = &icons; }

    // Both level maps come first because most calls need no more. Lists left out reach the level
    // model as empty ones, not as the values published before.
    void publishLevels(const LevelModel::Levels& sources, const LevelModel::Levels& sinks,
                       std::vector<float> output = {}, std::vector<float> pre = {}) {
        patch->levels().update(sources, output, 0, sinks, pre);
    }
    // Searches the first patch only. The row is a reference into the given state, so the state has
    // to be kept in a variable for as long as the row is used. A missing id throws, which fails
    // the test at once instead of letting it read a wrong row.
    const ControlSourceState& sourceRow(const ControlState& state, std::string_view id) {
        for (const auto& row : state.patches.at(0).sources)
            if (row.id == id) return row;
        throw std::out_of_range("no source row");
    }
    // The same lookup for outputs, with the same condition that the state outlives the returned
    // row.
    const ControlSinkState& sinkRow(const ControlState& state, std::string_view id) {
        for (const auto& row : state.patches.at(0).sinks)
            if (row.id == id) return row;
        throw std::out_of_range("no sink row");
    }

    FakeIcons icons;
};

TEST_F(ControlState_, TheSnapshotOfAFixturePatchIsWrittenExactlyAsStored) {
    // Gains of 0.25/0.5 report the cube root of the louder; the own device carries the patch's name.
    patch->setSourceChannelGain("mic", 0, 0.25f);
    patch->setSourceChannelGain("mic", 1, 0.5f);
    // This is the symbol for which the fake renderer returns no picture.
    patch->setSourceIcon("mv7", "nonexistent");
    publishOwnDevice(*patch);
    patch->addSink(patch->ownDeviceUID());
    // The scripted microphone's DSP, synchronised, with a gain being written.
    options.dspControl = HardwareDSPControl::of;
    // The second passes before the gain is set. No virtual time runs between setting it and taking
    // the snapshot, so the write is still pending in the stored text.
    VirtualTime::advance(1s);
    patch->hardwareDSPModel("mv7")->controller()->setInputGain(20);
    const std::string written = ControlProtocol::encode(server().state());

    // The whole encoded text is compared, so a change to any field of this patch's snapshot also
    // needs a change to state.json.
    test::expectMatchesGolden("state.json", written);
}

TEST_F(ControlState_, FieldsComeFromThePatchByTheirRules) {
    patch->setSourceChannelGain("mic", 0, 0.25f);
    patch->setSourceChannelGain("mic", 1, 0.5f);
    const ControlState state = server().state();
    EXPECT_EQ(state.accentHex, "#9D7BFF");
    // The louder channel has a gain of 0.5, and its cube root is 0.7937. With the linear taper set
    // further down, the same gains report 0.5.
    EXPECT_NEAR(sourceRow(state, "mic").gain, 0.7937f, 1e-4f);
    EXPECT_EQ(sourceRow(state, "mic").echoCancel, false);
    // No value differs from false here: "mic" has echo cancelling that is off, while this row
    // reports no such setting.
    EXPECT_EQ(sourceRow(state, kProgram).echoCancel, std::nullopt);
    EXPECT_EQ(sourceRow(state, kProgram).icon.kind, "application");
    EXPECT_EQ(sourceRow(state, "mv7").icon.key, "mic.fill");
    EXPECT_TRUE(sourceRow(state, "mv7").hardwareDSP);
    EXPECT_FALSE(sourceRow(state, "mic").hardwareDSP);
    const auto& group = sourceRow(state, "group:" + kSourceGroup.uuidString());
    EXPECT_EQ(group.kind, "group");
    EXPECT_EQ(group.icon.key, "link");
    EXPECT_EQ(sinkRow(state, "multi").pairs.size(), 3u);
    EXPECT_EQ(sinkRow(state, "spk").pairs.size(), 1u);
    // A pair's id is its output's id, a colon and the pair's index counted from zero.
    EXPECT_EQ(sinkRow(state, "spk").pairs[0].id, "spk:0");
    EXPECT_TRUE(sinkRow(state, "spk").hardwareGainSupported);
    EXPECT_FALSE(sinkRow(state, "multi").hardwareGain);

    UserDefaults::standard().set("gainTaperLinear", true);
    UserDefaults::standard().set("brandAccentHex", std::string("#abcdef"));
    // Changing a setting does not rebuild the snapshot, and no virtual time passes here. The
    // raised revision makes the next read pick up both settings.
    devices->bumpControlRevision();
    const ControlState linear = server().state();
    EXPECT_NEAR(sourceRow(linear, "mic").gain, 0.5f, 1e-6f);
    EXPECT_EQ(linear.accentHex, "#abcdef");
    // The settings are removed again so that they cannot reach later tests. The checks above are
    // EXPECTs, which carry on after a failure, so these lines still run.
    UserDefaults::standard().remove("gainTaperLinear");
    UserDefaults::standard().remove("brandAccentHex");
}

// A plug-in whose out-of-process host died keeps its unit in the slot, passing its input through, and is
// marked as failed: a controller reads it as not loaded, as the window shows it.
TEST_F(ControlState_, AFilterWhoseHostDiedIsNotLoaded) {
    patch->addChain();
    patch->addFilter(AudioUnitDescriptor::highPass(), patch->chains().back().id);
    VirtualTime::advance(400ms);
    // Takes a new snapshot at each call, so the same check works before and after the chains are
    // changed.
    const auto loaded = [&] { return server().state().patches.at(0).chains.back().filters.at(0).loaded; };
    EXPECT_TRUE(loaded());

    // This is a copy: the change below takes effect only when the chains are set back into the
    // patch.
    auto chains = patch->chains();
    // The unit has to be there, otherwise the filter could read as not loaded for that reason and
    // the test would not show that loadFailed alone decides it.
    ASSERT_TRUE(chains.back().slots.at(0).unit);
    chains.back().slots.at(0).loadFailed = true;
    test::internals(*patch).setChains(std::move(chains));
    devices->bumpControlRevision();
    EXPECT_FALSE(loaded());
}

TEST_F(ControlState_, LevelsFollowGainsMutesDeviceVolumesAndGroups) {
    // The level model publishes its values on its 32 steps.
    const auto s = [](float level) { return LevelModel::snap(level); };
    patch->setSourceChannelGain("mic", 0, 0.5f);
    patch->setSourceChannelGain("mic", 1, 1.0f);
    publishLevels({{"mic", {0.8f, 0.8f}}, {"mv7", {0.3f, 0.6f}}},
                  {{"spk", {0.5f, 0.25f}}, {"multi", {0.1f, 0.2f, 0.3f, 0.4f}}}, {0.9f, 0.9f}, {1.0f, 1.0f});
    // The mute and the volume are set after the levels were published and still show in the
    // snapshot, so they are applied when the rows are read, not when levels arrive.
    patch->setSourceMuted("mv7", true);
    patch->setOutputVolume("spk", 0.5f);
    const ControlState state = server().state();

    const auto& mic = sourceRow(state, "mic");
    EXPECT_THAT(mic.preLevels, ElementsAre(s(0.8f), s(0.8f)));
    // The gains of 0.5 and 1.0 apply per channel, giving half of the first value and all of the
    // second. The row's single level below is the louder of the two results.
    EXPECT_THAT(mic.levels, ElementsAre(s(0.8f) * 0.5f, s(0.8f)));
    EXPECT_FLOAT_EQ(mic.level, s(0.8f));
    // A muted source keeps one zero per channel, whereas a source with no published levels has an
    // empty list and a level of 0.
    EXPECT_THAT(sourceRow(state, "mv7").levels, ElementsAre(0.0f, 0.0f));
    EXPECT_THAT(sourceRow(state, kProgram).levels, IsEmpty());
    EXPECT_EQ(sourceRow(state, kProgram).level, 0.0f);
    EXPECT_THAT(sinkRow(state, "spk").levels, ElementsAre(s(0.5f) * 0.5f, s(0.25f) * 0.5f));
    EXPECT_THAT(sinkRow(state, "spk").preLevels, ElementsAre(s(0.5f), s(0.25f)));
    // Pair 2 of four values is empty, pair 1 has values 2 and 3.
    const auto& multi = sinkRow(state, "multi");
    EXPECT_THAT(multi.pairs[1].levels, ElementsAre(s(0.3f), s(0.4f)));
    EXPECT_THAT(multi.pairs[2].levels, IsEmpty());
    // The master shows the output list of 0.9, not the list of 1.0 published as the levels before
    // it.
    EXPECT_THAT(state.patches[0].master.levels, ElementsAre(s(0.9f), s(0.9f)));
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and infinity cannot be written as JSON numbers, so they become 0 while ordinary values
    // pass unchanged.
    EXPECT_THAT(ControlServer::finite({std::nanf(""), -inf, 0.5f}), ElementsAre(0.0f, 0.0f, 0.5f));

    // Groups merge their members' channels by the louder value.
    const LinkGroup both{.id = UUID::random(), .memberUIDs = {"mic", "mv7"}};
    publishLevels({{"mic", {0.2f, 0.9f}}, {"mv7", {0.5f}}}, {});
    // Channel 0 is the louder of 0.2 and 0.5; channel 1 exists only in "mic", so its 0.9 stands.
    // "mv7" is still muted and "mic" still has a gain of 0.5 on channel 0, so groups merge the
    // levels before gains and mutes.
    EXPECT_THAT(ControlServer::groupLevels(both, *patch), ElementsAre(s(0.5f), s(0.9f)));
    // A group without members falls back to full gain.
    EXPECT_EQ(ControlServer::groupGainMax(LinkGroup{}, *patch), 1.0f);
    // A volume just under full lets everything through; an output without its own entry shows the
    // patch's output.
    patch->setOutputVolume("spk", 0.9995f);
    publishLevels({}, {{"spk", {0.5f, 0.25f}}}, {0.125f});
    EXPECT_THAT(ControlServer::sinkMeter(sink("spk"), *patch).levels, ElementsAre(s(0.5f), s(0.25f)));
    EXPECT_THAT(ControlServer::sinkMeter(sink("multi"), *patch).levels, ElementsAre(s(0.125f)));
}

TEST_F(ControlState_, TheSnapshotIsReusedWithFreshLevelsUntilTheRevisionChangesOrItAges) {
    const ControlState first = server().state();
    // Reading the state counts as a client access, which is recorded with the current virtual
    // time.
    EXPECT_EQ(MeterDemand::shared().lastClientAccess(), Clock::now());
    publishLevels({{"mic", {0.5f, 0.5f}}}, {});
    VirtualTime::advance(50ms);
    const ControlState reused = server().state();
    EXPECT_EQ(reused.revision, first.revision);
    EXPECT_THAT(sourceRow(reused, "mic").levels, ElementsAre(LevelModel::snap(0.5f), LevelModel::snap(0.5f)));
    // A setting alone shows only once the snapshot is rebuilt, at the latest 200 ms after the build.
    UserDefaults::standard().set("brandAccentHex", std::string("#123456"));
    // The snapshot is 50 ms old here, so the old accent is still served. The next step brings it
    // to exactly 200 ms, which is enough for a rebuild.
    EXPECT_EQ(server().state().accentHex, "#9D7BFF");
    VirtualTime::advance(150ms);
    EXPECT_EQ(server().state().accentHex, "#123456");

    // With the interval off only a new revision rebuilds; an interval stored as text is the default.
    UserDefaults::standard().set("controlStateRebuildMs", std::int64_t{0});
    UserDefaults::standard().set("brandAccentHex", std::string("#654321"));
    VirtualTime::advance(10s);
    EXPECT_EQ(server().state().accentHex, "#123456");
    // Muting raises the revision, so the rebuild also brings in the accent that ten seconds of
    // waiting did not.
    patch->setSourceMuted("mic", true);
    EXPECT_EQ(server().state().accentHex, "#654321");
    UserDefaults::standard().set("controlStateRebuildMs", std::string("50"));
    EXPECT_EQ(ControlServer::stateRebuildInterval(), std::chrono::milliseconds(200));
    UserDefaults::standard().remove("controlStateRebuildMs");
    UserDefaults::standard().remove("brandAccentHex");
}

TEST_F(ControlState_, IconAssetsAreServedWhileTheNewestBuildNamesThem) {
    const std::string link = ControlServer::iconAssetID("standard", "link", "accent");
    EXPECT_EQ(link, "c3RhbmRhcmQAbGluawBhY2NlbnQ");
    // No tint and an empty tint give the same id.
    EXPECT_EQ(ControlServer::iconAssetID("standard", "x", std::nullopt), ControlServer::iconAssetID("standard", "x", ""));

    const ControlState state = server().state();
    const auto& program = sourceRow(state, kProgram).icon;
    // Cuts the first 10 and the last 4 characters off the path, 14 in all, which leaves the bare
    // id that iconResponse takes.
    const std::string programID = program.assetPath.substr(10, program.assetPath.size() - 14);
    const auto served = server().iconResponse(programID);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.headers.at("Content-Type"), "image/png");
    EXPECT_EQ(served.body, std::string("application|") + kProgram + "|-|144");
    EXPECT_EQ(server().iconResponse("unknown").status, 404);
    EXPECT_EQ(server().iconResponse("unknown").body,
              R"({"error":{"code":"icon_not_found","message":"The selected icon asset no longer exists."},"ok":false})");

    // The asset stays until a build no longer names it.
    patch->removeSource(kProgram);
    EXPECT_EQ(server().iconResponse(programID).status, 200);
    // Called for its effect: removing the source raised the revision, so this read rebuilds the
    // snapshot and drops the icon that no row names any more. Asking for an icon does not rebuild.
    server().state();
    EXPECT_EQ(server().iconResponse(programID).status, 404);
}

TEST_F(ControlState_, EveryStandardIconOfASnapshotIsAmongTheListedSymbols) {
    patch->addChain();
    // Adding every curated filter brings all of their icons into the snapshot, so a new filter
    // with an unlisted symbol fails here.
    for (const auto& curated : CuratedFilters::all()) patch->addCuratedFilter(curated, patch->chains().back().id);
    const ControlState state = server().state();
    // The pointers refer into the state above, which stays unchanged until the end of the test.
    std::vector<const ControlIconDescriptor*> icons;
    for (const auto& p : state.patches) {
        icons.push_back(&p.icon);
        for (const auto& row : p.sources) icons.push_back(&row.icon);
        for (const auto& row : p.sinks) {
            icons.push_back(&row.icon);
            for (const auto& pair : row.pairs) icons.push_back(&pair.icon);
        }
        for (const auto& chain : p.chains)
            for (const auto& filter : chain.filters) icons.push_back(&filter.icon);
    }
    const std::vector<std::string> listed = ControlServer::standardIconKeys();
    std::set<std::string> named;
    for (const ControlIconDescriptor* icon : icons)
        if (icon->kind == "standard") {
            named.insert(icon->key);
            EXPECT_THAT(listed, ::testing::Contains(icon->key));
        }
    // The check in the loop would also pass if no standard icon were found, so this makes sure
    // that rows of groups and pairs were really reached.
    EXPECT_TRUE(named.contains("link") && named.contains("rectangle.split.2x1")) << "groups and pairs are shown";
}

}  // namespace
}  // namespace fw
