// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>

#include "AudioUnits/AUAudioUnitBus.hpp"
#include "AudioUnits/AUError.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/SimulatedPlugIn.hpp"
#include "CoreAudio/PCMBuffer.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/ErrorOf.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;

// Exercises hosted audio units from the catalogue down to the rendered samples. Tests that need
// the host's path install a SimulatedPlugIn, keep the returned token in scope, call
// AudioUnit::instantiate and then run VirtualTime, which is when a Delivery receives the unit or
// the error. Other tests construct GainUnit directly and need neither catalogue nor virtual time.
// Audio is pulled: render is given a block from ConstantInput, the unit calls it to fill the
// output buffers and then changes the samples in place. Parameter values reach the rendering
// through the tree's hooks and the shared atomic gain, so setting a value needs no access to the
// block.
constexpr std::uint32_t kMaker = fourCC("Tst1");

// A unit the way the program's own units are written: render state shared with the block, one
// parameter reaching it through the tree's hooks, and a key of its own in the full state.
class GainUnit : public AudioUnit {
public:
    // Held by shared_ptr, so the hooks and render blocks that copy the pointer keep it alive even
    // if the unit is gone.
    struct State {
        // Atomic because a render block may read it on another thread while the observer stores.
        // It starts at 1, so an untouched unit passes its input unchanged.
        std::atomic<float> gain{1};
    };

    // The hooks capture the state pointer and not the unit itself, since parameterTree() hands out
    // shared ownership and a caller may keep the tree longer than the unit.
    GainUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : AudioUnit(description, options), state_(std::make_shared<State>()) {
        // The address is what identifies the parameter later: tests look it up as 7, and the saved
        // state stores its value under the text "7".
        auto gain = AUParameterTree::createParameter(
            {.identifier = "gain", .name = "Gain", .address = 7, .minValue = 0, .maxValue = 2});
        tree_ = AUParameterTree::createTree({gain});
        tree_->setImplementorValueObserver(
            [state = state_](AUParameter&, AUValue v) { state->gain.store(v); });
        // With a provider in place, value() answers from the atomic, so a reader sees the gain
        // that rendering uses and not a second copy kept by the parameter.
        tree_->setImplementorValueProvider(
            [state = state_](const AUParameter&) { return state->gain.load(); });
    }

    std::shared_ptr<AUParameterTree> parameterTree() const override { return tree_; }

    std::optional<PlistDictionary> fullState() const override {
        // Extends the base dictionary, which holds the parameter values, and does not start a new
        // one. The next line dereferences the optional unchecked, so it relies on the base
        // returning a dictionary.
        auto state = AudioUnit::fullState();
        state->insert_or_assign("note", PlistValue(note));
        return state;
    }
    bool setFullState(const std::optional<PlistDictionary>& state) override {
        const bool taken = AudioUnit::setFullState(state);
        // Done whatever the base reported, because the note does not depend on the parameters
        // being taken. A state without the key leaves the note alone; a value that is no string
        // empties it.
        if (state && state->contains("note")) note = state->at("note").string().value_or("");
        return taken;
    }

    // The block copies the state pointer, so gain changes made after it was fetched still reach
    // it.
    AUInternalRenderBlock internalRenderBlock() override {
        return [state = state_](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                                AUAudioFrameCount frames, std::int64_t, AudioBufferList* out,
                                const AURenderEvent*, const AURenderPullInputBlock* pull) -> OSStatus {
            if (!pull) return AUStatus::noConnection;
            // The input is pulled straight into the output buffers, so no scratch memory is
            // needed. A nonzero status goes back to the caller unchanged and the gain is not
            // applied.
            if (const OSStatus status = (*pull)(flags, ts, frames, 0, out)) return status;
            // Each buffer is treated as one channel of 32-bit floats, which means non-interleaved
            // audio. The gain is loaded per sample, so a change during a render takes effect
            // partway through the buffer.
            for (std::uint32_t b = 0; b < out->numberBuffers; ++b)
                for (std::uint32_t i = 0; i < frames; ++i)
                    static_cast<float*>(out->buffers[b].data)[i] *= state->gain.load();
            return AUStatus::noErr;
        };
    }

    std::string note;

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<AUParameterTree> tree_;
};

// What an instantiation delivered, if anything.
struct Delivery {
    // Tells a completion that delivered neither unit nor error (1) from one that never came (0);
    // the two pointers are null in both cases.
    int calls = 0;
    std::shared_ptr<AudioUnit> unit;
    std::exception_ptr error;

    // The closure keeps a pointer to this object, so the Delivery must stay where it is until the
    // pending work has run.
    AudioUnit::InstantiationCompletion completion() {
        return [this](std::shared_ptr<AudioUnit> u, std::exception_ptr e) {
            ++calls;
            unit = std::move(u);
            error = std::move(e);
        };
    }
};

using test::errorOf;

// The array reference of five accepts exactly four characters plus the terminator, so a code of
// the wrong length does not compile.
SimulatedPlugIn plugIn(const char (&subType)[5], const char* name) {
    SimulatedPlugIn p;
    p.description = {AudioComponentCode::effect, fourCC(subType), kMaker, 0, 0};
    p.name = name;
    return p;
}

// A stereo pull block that delivers a constant and counts its calls.
struct ConstantInput {
    float value;
    int calls = 0;
    // Returned after the buffers have been filled and the call counted, so a failing input still
    // leaves samples behind.
    OSStatus status = AUStatus::noErr;

    // Captures this object by pointer: it must outlive the block, and a later change to value or
    // status shows in the next pull.
    AURenderPullInputBlock block() {
        return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frames,
                      std::int64_t, AudioBufferList* in) -> OSStatus {
            ++calls;
            for (std::uint32_t b = 0; b < in->numberBuffers; ++b)
                for (std::uint32_t i = 0; i < frames; ++i)
                    static_cast<float*>(in->buffers[b].data)[i] = value;
            return status;
        };
    }
};

TEST(AudioComponentManagerTest, CatalogueMatchesZeroFieldsAsWildcardsAndListsFurtherTypes) {
    auto music = plugIn("mus1", "Acme: Chorus");
    music.alsoListedUnder = {AudioComponentCode::musicEffect};
    auto a = SimulatedPlugIn::install(plugIn("cmp1", "Acme: Squash"));
    auto b = SimulatedPlugIn::install(music);
    auto c = SimulatedPlugIn::install(plugIn("bare", "NoMaker"));
    auto& manager = AudioComponentManager::shared();

    auto effects = manager.components({AudioComponentCode::effect, 0, kMaker, 0, 0});
    // ElementsAre also checks the order, which here is the order of installation and not
    // alphabetical.
    EXPECT_THAT(effects,
                ElementsAre(Field(&AudioComponent::name, "Squash"), Field(&AudioComponent::name, "Chorus"),
                            Field(&AudioComponent::name, "NoMaker")));
    EXPECT_EQ(effects[0].manufacturerName, "Acme");
    EXPECT_EQ(effects[2].manufacturerName, "Tst1");  // no maker part: the code's characters

    // Listed under 'aumf' with its own description.
    auto musicEffects = manager.components({AudioComponentCode::musicEffect, 0, kMaker, 0, 0});
    ASSERT_EQ(musicEffects.size(), 1u);
    EXPECT_EQ(musicEffects[0].audioComponentDescription.componentType, AudioComponentCode::effect);
    // With the type left at zero both listings of the component match, yet it is returned once.
    EXPECT_EQ(manager.components({0, fourCC("mus1"), 0, 0, 0}).size(), 1u);

    // Once per codes; the token takes the component out again.
    EXPECT_THROW(SimulatedPlugIn::install(plugIn("cmp1", "Other: Squash")), std::logic_error);
    // A duplicate is answered with false here, whereas installing one throws. Both checks need the
    // first token still held.
    EXPECT_FALSE(AudioUnit::registerSubclass<GainUnit>(plugIn("cmp1", "").description, "X: Y", 1));
    a.reset();
    EXPECT_EQ(manager.components({0, 0, kMaker, 0, 0}).size(), 2u);
}

struct LoadCase {
    SimulatedPlugIn::Load load;
    AudioComponentInstantiationOptions options;
    int calls;
    bool unit;
    // Also decides whether an error is expected at all, so a component that delivers nothing is
    // told apart from one that fails.
    std::int64_t errorCode;  // 0: no error
};

TEST(AudioUnitInstantiationTest, DeliversWhatTheComponentAnswersAfterInstantiateReturns) {
    const LoadCase cases[] = {
        {SimulatedPlugIn::Load::succeeds, AudioComponentInstantiationOptions::none, 1, true, 0},
        {SimulatedPlugIn::Load::succeeds, AudioComponentInstantiationOptions::loadOutOfProcess, 1, true, 0},
        {SimulatedPlugIn::Load::fails, AudioComponentInstantiationOptions::none, 1, false,
         SimulatedPlugIn::loadError().code()},
        {SimulatedPlugIn::Load::throwsInConstruction, AudioComponentInstantiationOptions::none, 1, false,
         SimulatedPlugIn::constructionError().code()},
        {SimulatedPlugIn::Load::deliversNothing, AudioComponentInstantiationOptions::none, 1, false, 0},
        {SimulatedPlugIn::Load::neverCompletes, AudioComponentInstantiationOptions::none, 0, false, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.load));
        auto p = plugIn("load", "Acme: Loader");
        p.version = 3;
        p.load = c.load;
        // The token ends with each pass, which lets the next one install the same codes without
        // meeting the duplicate check.
        auto installed = SimulatedPlugIn::install(p);
        Delivery delivery;
        AudioUnit::instantiate(p.description, c.options, delivery.completion());
        // Completion must not run inside instantiate, even where the answer is already known; it
        // waits for the pending work below.
        EXPECT_EQ(delivery.calls, 0);
        VirtualTime::runPending();
        EXPECT_EQ(delivery.calls, c.calls);
        EXPECT_EQ(delivery.unit != nullptr, c.unit);
        EXPECT_EQ(delivery.error != nullptr, c.errorCode != 0);
        if (delivery.error) {
            EXPECT_EQ(errorOf<AUError>(delivery.error).code(), c.errorCode);
        }
        if (delivery.unit) {
            EXPECT_EQ(delivery.unit->isLoadedInProcess(),
                      c.options == AudioComponentInstantiationOptions::none);
            EXPECT_EQ(delivery.unit->componentName(), "Acme: Loader");
            EXPECT_EQ(delivery.unit->audioUnitName(), "Loader");
            EXPECT_EQ(delivery.unit->manufacturerName(), "Acme");
            EXPECT_EQ(delivery.unit->componentVersion(), 3u);
            EXPECT_EQ(delivery.unit->componentDescription(), p.description);
        }
    }

    // Codes that match no component also report through the completion, not by throwing from
    // instantiate.
    Delivery unknown;
    AudioUnit::instantiate({AudioComponentCode::effect, fourCC("none"), kMaker, 0, 0},
                           AudioComponentInstantiationOptions::none, unknown.completion());
    VirtualTime::runPending();
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(errorOf<AUError>(unknown.error).code(), AUStatus::invalidComponentID);
    EXPECT_EQ(errorOf<AUError>(unknown.error).description(), "Plug-in-Fehler (Status -3000)");
}

TEST(AudioUnitTest, RenderRefusesUnallocatedUnitsAndTooManyFrames) {
    GainUnit unit({AudioComponentCode::effect, fourCC("gain"), kMaker, 0, 0}, {});
    EXPECT_EQ(unit.maximumFramesToRender(), 4096u);
    // Exactly as long as the default maximum, so the largest allowed render fits and one of 4097
    // frames would run past the end if it were not refused.
    float left[4096], right[4096];
    AudioBuffer buffers[2] = {{1, 0, left}, {1, 0, right}};
    AudioBufferList list{2, buffers};
    ConstantInput input{0.5f};
    const auto pull = input.block();

    EXPECT_EQ(unit.render(nullptr, nullptr, 64, 0, &list, &pull), AUStatus::uninitialized);
    unit.allocateRenderResources();
    EXPECT_EQ(unit.render(nullptr, nullptr, 4097, 0, &list, &pull), AUStatus::tooManyFramesToProcess);
    // Covers both refusals above: neither the missing allocation nor the excess frames may reach
    // the input.
    EXPECT_EQ(input.calls, 0);
    EXPECT_EQ(unit.render(nullptr, nullptr, 64, 0, &list, nullptr), AUStatus::noConnection);

    // At gain 2 an input of 0.5 comes out as 1.0, exact in binary floating point, so equality can
    // be compared. The last frame on the left and the first on the right show that both buffers
    // are scaled.
    unit.parameterTree()->parameterWithAddress(7)->setValue(2);
    EXPECT_EQ(unit.render(nullptr, nullptr, 4096, 0, &list, &pull), AUStatus::noErr);
    EXPECT_EQ(left[4095], 1.0f);
    EXPECT_EQ(right[0], 1.0f);
    // The block made earlier sees this, as it reads the status through its pointer.
    input.status = AUStatus::invalidParameter;
    EXPECT_EQ(unit.render(nullptr, nullptr, 64, 0, &list, &pull), AUStatus::invalidParameter);

    unit.deallocateRenderResources();
    EXPECT_EQ(unit.render(nullptr, nullptr, 64, 0, &list, &pull), AUStatus::uninitialized);
    // Set while the unit is deallocated. A maximum of zero makes the allocation throw, and the
    // unit must then still count as unallocated.
    unit.setMaximumFramesToRender(0);
    EXPECT_THROW(unit.allocateRenderResources(), AUError);
    EXPECT_FALSE(unit.renderResourcesAllocated());
}

TEST(AudioUnitTest, SimulatedPlugInPassesAudioAndFillsNullOutputBuffers) {
    auto installed = SimulatedPlugIn::install(plugIn("pass", "Acme: Pass"));
    Delivery delivery;
    AudioUnit::instantiate(plugIn("pass", "").description, {}, delivery.completion());
    VirtualTime::runPending();
    AudioUnit& unit = *delivery.unit;
    unit.allocateRenderResources();

    PCMBuffer output({48000, 2}, 256);
    output.setFrameLength(256);
    // Null data pointers ask the unit to supply the memory itself; the test reads it afterwards
    // and does not free it.
    AudioBuffer nullBuffers[2] = {{1, 0, nullptr}, {1, 0, nullptr}};
    AudioBufferList nullList{2, nullBuffers};
    ConstantInput input{0.25f};
    const auto pull = input.block();

    EXPECT_EQ(unit.render(nullptr, nullptr, 256, 0, output.mutableAudioBufferList(), nullptr), AUStatus::noConnection);
    EXPECT_EQ(unit.render(nullptr, nullptr, 256, 0, output.mutableAudioBufferList(), &pull), AUStatus::noErr);
    EXPECT_EQ(output.floatChannelData()[1][255], 0.25f);
    EXPECT_EQ(unit.render(nullptr, nullptr, 128, 0, &nullList, &pull), AUStatus::noErr);
    ASSERT_NE(nullBuffers[1].data, nullptr);
    // 128 frames of one 4-byte float channel make 512 bytes. The size follows the frames rendered,
    // not the 256 of the earlier call.
    EXPECT_EQ(nullBuffers[1].dataByteSize, 128u * 4);
    EXPECT_EQ(static_cast<float*>(nullBuffers[1].data)[127], 0.25f);
}

TEST(AUParameterTreeTest, ValuesGoThroughTheImplementorHooksWhenTheUnitSetsThem) {
    auto first = AUParameterTree::createParameter({.identifier = "a", .name = "A", .address = 10});
    auto second = AUParameterTree::createParameter({.identifier = "b",
                                                    .name = "B",
                                                    .address = 20,
                                                    .minValue = -96,
                                                    .maxValue = 24,
                                                    .unit = AudioUnitParameterUnit::decibels,
                                                    .unitName = "dB"});
    auto tree = AUParameterTree::createTree({first, second});
    EXPECT_EQ(tree->parameterWithAddress(20), second.get());
    EXPECT_EQ(tree->parameterWithAddress(30), nullptr);
    EXPECT_THAT(tree->allParameters(), ElementsAre(first, second));

    second->setValue(-6);  // no hooks: the parameter keeps the value
    EXPECT_EQ(second->value(), -6);

    std::vector<std::pair<AUParameterAddress, AUValue>> observed;
    tree->setImplementorValueObserver(
        [&](AUParameter& p, AUValue v) { observed.emplace_back(p.address(), v); });
    // Returns a tenth of the address, 1 for address 10 and 2 for 20, which differs from the values
    // set. Reading 1 after setting 0.75 proves that value() asks the provider.
    tree->setImplementorValueProvider(
        [](const AUParameter& p) { return static_cast<AUValue>(p.address()) / 10; });
    first->setValue(0.75f);
    EXPECT_THAT(observed, ElementsAre(std::pair<AUParameterAddress, AUValue>{10, 0.75f}));
    EXPECT_EQ(first->value(), 1.0f);
    EXPECT_EQ(second->value(), 2.0f);

    // A host following the values hears of every value set, whoever set it, once the unit has it, and of
    // every parameter when the unit announces new values of its own; not after it stops following.
    std::vector<std::pair<AUParameterAddress, std::size_t>> told;
    // Noting how many values the implementor has observed proves the order. Setting the second
    // parameter raises the count from 1 to 2 before the host is told; announcing sets nothing, so
    // both its entries, in tree order, show 2 as well.
    Subscription following = tree->observeValues([&](AUParameter& p) { told.emplace_back(p.address(), observed.size()); });
    second->setValue(-12);
    tree->announceValues();
    EXPECT_THAT(told, ElementsAre(std::pair<AUParameterAddress, std::size_t>{20, 2}, std::pair<AUParameterAddress, std::size_t>{10, 2},
                                  std::pair<AUParameterAddress, std::size_t>{20, 2}));
    // Ends the subscription, so the next set reaches the implementor but leaves the three entries
    // as they are.
    following.reset();
    first->setValue(0.5f);
    EXPECT_EQ(told.size(), 3u);
}

TEST(AUParameterTreeTest, AddressesAreReadOnlyFromPlainDecimalText) {
    EXPECT_EQ(parameterAddress("42"), 42u);
    EXPECT_EQ(parameterAddress("0"), 0u);
    // The largest 64-bit value. One more, in the list below, has to give no address and must not
    // wrap round to 0.
    EXPECT_EQ(parameterAddress("18446744073709551615"), 18446744073709551615u);
    for (const char* text : {"", "+1", "-1", "1.5", " 1", "1 ", "0x10", "18446744073709551616", "macro"})
        EXPECT_EQ(parameterAddress(text), std::nullopt) << text;
}

TEST(AudioUnitTest, FullStateCarriesParametersAndSubclassKeysAcrossUnitsOfOneComponent) {
    const AudioComponentDescription description{AudioComponentCode::effect, fourCC("gain"), kMaker, 0, 0};
    GainUnit saved(description, {});
    saved.parameterTree()->parameterWithAddress(7)->setValue(1.5f);
    saved.note = "laut";
    // Going through bytes and not just the dictionary shows that the state, subclass key included,
    // survives being stored.
    const auto bytes = PlistValue(*saved.fullState()).toBinary();

    GainUnit restored(description, {});
    restored.setFullState(*PlistValue::parse(bytes)->dictionary());
    EXPECT_EQ(restored.parameterTree()->parameterWithAddress(7)->value(), 1.5f);
    EXPECT_EQ(restored.note, "laut");

    // A stored value beyond the parameter's range is held to it, as its control holds it; one that is
    // not a number leaves the parameter as it was.
    for (const auto& [stored, expected] : {std::pair{1000.0, 2.0f}, {3e300, 2.0f}, {-5.0, 0.0f},
                                           {std::numeric_limits<double>::quiet_NaN(), 0.0f}}) {
        PlistDictionary state = *saved.fullState();
        // Replaces the whole parameter dictionary, keyed by the address as decimal text. The rows
        // run in order on one unit: 1000 and 3e300, which is too large for a float, are both held
        // to 2, -5 is held to 0, and NaN then expects the 0 left by the row before it.
        state.insert_or_assign(AudioUnit::stateParametersKey, PlistValue(PlistDictionary{{"7", PlistValue(stored)}}));
        restored.setFullState(state);
        EXPECT_EQ(restored.parameterTree()->parameterWithAddress(7)->value(), expected) << stored;
    }

    // Another component's state sets no parameters; none changes nothing.
    GainUnit other({AudioComponentCode::effect, fourCC("gan2"), kMaker, 0, 0}, {});
    // The codes differ in the subtype alone, and that is enough for the saved 1.5 to be ignored
    // and the gain to stay at 1.
    other.setFullState(saved.fullState());
    other.setFullState(std::nullopt);
    EXPECT_EQ(other.parameterTree()->parameterWithAddress(7)->value(), 1.0f);
}

TEST(AudioUnitTest, PresetsEditorsAndBusFormats) {
    auto p = plugIn("pres", "Acme: Presets");
    p.parameters = {{{.identifier = "mix", .name = "Mix", .address = 0, .maxValue = 100}, 50}};
    // Presets are numbered by position, so the second is 1. It also names address 5, which this
    // plug-in has no parameter for; its value for address 0 must still be applied.
    p.factoryPresets = {{"Dezent", {{0, 20}}}, {"Kräftig", {{0, 90}, {5, 1}}}};
    p.userInterface = SimulatedPlugIn::UserInterface::promisedButNotDelivered;
    auto installed = SimulatedPlugIn::install(p);
    Delivery delivery;
    AudioUnit::instantiate(p.description, {}, delivery.completion());
    VirtualTime::runPending();
    AudioUnit& unit = *delivery.unit;

    EXPECT_THAT(unit.factoryPresets(),
                ElementsAre(AUAudioUnitPreset{0, "Dezent"}, AUAudioUnitPreset{1, "Kräftig"}));
    unit.setCurrentPreset(unit.factoryPresets()[1]);
    EXPECT_EQ(unit.currentPreset(), (AUAudioUnitPreset{1, "Kräftig"}));
    EXPECT_EQ(unit.parameterTree()->parameterWithAddress(0)->value(), 90);

    // Announces an editor and delivers none; the base class has none to announce.
    EXPECT_TRUE(unit.providesUserInterface());
    // Each answer adds 1 for no controller and 10 for a real one, so 2 means two empty answers.
    // They are counted without running virtual time, so both arrive before the request returns.
    int answers = 0;
    unit.requestViewController([&](std::shared_ptr<AUViewController> c) { answers += c ? 10 : 1; });
    GainUnit plain({AudioComponentCode::effect, fourCC("gain"), kMaker, 0, 0}, {});
    EXPECT_FALSE(plain.providesUserInterface());
    plain.requestViewController([&](std::shared_ptr<AUViewController> c) { answers += c ? 10 : 1; });
    EXPECT_EQ(answers, 2);

    AUAudioUnitBus& bus = unit.inputBusses()[0];
    EXPECT_EQ(bus.format(), (AudioFormat{48000, 2}));
    // A refused format, here one with no channels, must leave the bus on its old one, as checked
    // again below.
    EXPECT_THROW(bus.setFormat({48000, 0}), AUError);
    EXPECT_THROW(AUAudioUnitBus({0, 2}), AUError);
    EXPECT_EQ(bus.format(), (AudioFormat{48000, 2}));
    // GainUnit sets up no busses, and the base class adds none on its behalf.
    EXPECT_EQ(plain.inputBusses().count(), 0u);
}

}  // namespace
}  // namespace fw
