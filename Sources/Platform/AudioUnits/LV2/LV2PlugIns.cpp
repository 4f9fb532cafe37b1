// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/LV2/LV2PlugIns.hpp"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "AudioUnits/AudioComponentManager.hpp"
#include "AudioUnits/DeferredComponents.hpp"
#include "AudioUnits/LV2/LV2HostedUnit.hpp"
#include "AudioUnits/LV2/LV2Unit.hpp"
#include "AudioUnits/LV2/LV2World.hpp"

namespace fw {
namespace {

// Turns the LV2 plug-ins lilv finds into the platform's audio components and translates between
// their RDF descriptions, presets and state texts and the platform's parameters. A provider added
// once runs a scan, which describes each plug-in under the lock of the shared LV2World; usable
// ones are registered with a factory for an in-process or a hosted unit, the rest are listed with
// a reason. At run time the control values live in an array of atomics indexed by port, which the
// parameter tree and the state reading both write. Values are clamped to the range found by the
// scan before they are stored there.
#define FOAF_NAME "http://xmlns.com/foaf/0.1/name"
#define DOAP_NAME "http://usefulinc.com/ns/doap#name"
#define RDFS_LABEL "http://www.w3.org/2000/01/rdf-schema#label"

// Owns a node lilv hands over.
struct NodeDeleter {
    void operator()(LilvNode* node) const noexcept { lilv_node_free(node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// A null node, or one that is neither a string nor a URI, reads as empty, so callers test for
// emptiness to choose a fallback and need no null check of their own.
std::string text(const LilvNode* node) {
    return node && (lilv_node_is_string(node) || lilv_node_is_uri(node)) ? lilv_node_as_string(node) : std::string();
}

// 64-bit FNV-1a: the XOR comes before the multiplication, which wraps modulo 2^64. The bytes are
// taken unsigned, since a negative char would be sign-extended and flip the upper bits of the
// hash. componentDescription builds its codes from the result, so any change here gives the
// plug-ins other codes.
std::uint64_t fnv1a64(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string hostOf(const std::string& uri) {
    const auto start = uri.find("://");
    if (start == std::string::npos) return "LV2";
    const auto from = start + 3;
    return uri.substr(from, uri.find('/', from) - from);
}

// Tries the most specific source first: the author, then the project's DOAP name, then its label,
// then the host in the URI. A source that is present but has no text counts as missing.
std::string makerOf(LV2World& lv2, const LilvPlugin* plugin, const std::string& uri) {
    if (Node author{lilv_plugin_get_author_name(plugin)}; !text(author.get()).empty()) return text(author.get());
    if (Node project{lilv_plugin_get_project(plugin)}) {
        for (const char* property : {DOAP_NAME, RDFS_LABEL})
            if (Node name{lilv_world_get(lv2.world(), project.get(), lv2.uri(property), nullptr)};
                !text(name.get()).empty())
                return text(name.get());
    }
    return hostOf(uri);
}

// A null `name` means the platform unit says enough by itself; describeControl then leaves the
// parameter's unit name alone.
struct UnitOfMeasure {
    AudioUnitParameterUnit unit;
    const char* name;
};

// The LV2 units the platform's parameter units can say; others keep their own symbol.
std::optional<UnitOfMeasure> knownUnit(const std::string& uri) {
    // The tables a scan reads are never destroyed: a scan may still run on its queue when the program exits.
    static const auto& table = *new std::map<std::string, UnitOfMeasure>{
        {LV2_UNITS__db, {AudioUnitParameterUnit::decibels, "dB"}},
        {LV2_UNITS__hz, {AudioUnitParameterUnit::hertz, "Hz"}},
        {LV2_UNITS__ms, {AudioUnitParameterUnit::milliseconds, "ms"}},
        {LV2_UNITS__s, {AudioUnitParameterUnit::seconds, "s"}},
        {LV2_UNITS__pc, {AudioUnitParameterUnit::percent, "%"}},
        {LV2_UNITS__cent, {AudioUnitParameterUnit::cents, "cents"}},
        {LV2_UNITS__oct, {AudioUnitParameterUnit::octaves, "octaves"}},
        {LV2_UNITS__coef, {AudioUnitParameterUnit::ratio, nullptr}},
    };
    const auto it = table.find(uri);
    return it == table.end() ? std::nullopt : std::optional(it->second);
}

// Fills the parameter from a control input's RDF. The caller must have set `out.symbol` and
// `out.index` already: the symbol becomes the identifier and the fallback name, and the index
// becomes the address by which the tree finds the value.
void describeControl(LV2World& lv2, const LilvPlugin* plugin, const LilvPort* port, LV2Port& out) {
    AUParameterInfo& info = out.parameter;
    info.identifier = out.symbol;
    Node name{lilv_port_get_name(plugin, port)};
    info.name = text(name.get()).empty() ? out.symbol : text(name.get());
    info.address = out.index;

    LilvNode* defaultNode = nullptr;
    LilvNode* minNode = nullptr;
    LilvNode* maxNode = nullptr;
    lilv_port_get_range(plugin, port, &defaultNode, &minNode, &maxNode);
    // The range call hands over ownership of the three nodes, any of which may be null, so they
    // are wrapped at once to be freed on return.
    const Node d{defaultNode}, lo{minNode}, hi{maxNode};
    auto number = [](const LilvNode* node, float fallback) {
        return node && (lilv_node_is_float(node) || lilv_node_is_int(node)) ? lilv_node_as_float(node) : fallback;
    };
    info.minValue = number(lo.get(), 0.0f);
    info.maxValue = number(hi.get(), 1.0f);
    // An empty, reversed or NaN range would leave a slider no travel, and std::clamp needs its low
    // bound not above its high one. A port declared from 5 to 5 becomes 5 to 6. This must come
    // before the default is clamped.
    if (!(info.maxValue > info.minValue)) info.maxValue = info.minValue + 1.0f;
    out.defaultValue = std::clamp(number(d.get(), info.minValue), info.minValue, info.maxValue);

    const bool toggled = lilv_port_has_property(plugin, port, lv2.uri(LV2_CORE__toggled));
    const bool integer = lilv_port_has_property(plugin, port, lv2.uri(LV2_CORE__integer));
    const bool enumeration = lilv_port_has_property(plugin, port, lv2.uri(LV2_CORE__enumeration));
    // The order decides: a toggle is always 0 to 1 whatever range it declares, and a toggle,
    // integer or enumeration port never has its unit of measure looked up.
    if (toggled) {
        info.unit = AudioUnitParameterUnit::boolean;
        info.minValue = 0;
        info.maxValue = 1;
    } else if (integer || enumeration) {
        info.unit = AudioUnitParameterUnit::indexed;
    } else if (Node unit{lilv_port_get(plugin, port, lv2.uri(LV2_UNITS__unit))}) {
        if (const auto known = knownUnit(text(unit.get()))) {
            info.unit = known->unit;
            if (known->name) info.unitName = known->name;
        } else if (Node symbol{lilv_world_get(lv2.world(), unit.get(), lv2.uri(LV2_UNITS__symbol), nullptr)}) {
            info.unitName = text(symbol.get());
        }
    }

    // Named values become the slider's labels when they name every step of the range.
    if (info.unit == AudioUnitParameterUnit::indexed) {
        if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
            // Keyed by the rounded value, so the labels come out in ascending order whatever order
            // lilv lists the points in; of two points that round to the same step, the later label
            // wins.
            std::map<int, std::string> labels;
            LILV_FOREACH (scale_points, i, points) {
                const LilvScalePoint* point = lilv_scale_points_get(points, i);
                labels[static_cast<int>(std::lround(lilv_node_as_float(lilv_scale_point_get_value(point))))] =
                    text(lilv_scale_point_get_label(point));
            }
            lilv_scale_points_free(points);
            const int low = static_cast<int>(std::lround(info.minValue));
            const int high = static_cast<int>(std::lround(info.maxValue));
            // Both checks are needed. In a range of 0 to 3, points at 0, 1 and 3 fail on the count
            // (3 against 4), while points at 0, 1, 2 and 5 have the right count but fail in the
            // loop, where 3 is missing. Only a full set may be used, because `valueNames` has no
            // values beside it: entry i stands for the minimum plus i.
            bool complete = !labels.empty() && labels.size() == static_cast<std::size_t>(high - low + 1);
            for (int v = low; complete && v <= high; ++v) complete = labels.contains(v);
            if (complete)
                for (auto& [value, label] : labels) out.valueNames.push_back(std::move(label));
        }
    }
}

// The interface to show: an X11 one if the plug-in has one that works here, else an external one. An
// interface must need nothing this host does not offer (one that reaches into the plug-in's instance could
// not follow it out of process). Interfaces of other toolkits cannot be shown in this program: their
// plug-ins get the generic sliders.
std::optional<LV2UserInterface> ownInterfaceOf(LV2World& lv2, const LilvPlugin* plugin) {
    // Null when the plug-in has no interface at all. The collection is ours to free, while the
    // LilvUI pointers taken from it are not, so their texts are copied out before it goes.
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    if (!uis) return std::nullopt;
    std::optional<LV2UserInterface> embedded, external;
    LILV_FOREACH (uis, i, uis) {
        const LilvUI* ui = lilv_uis_get(uis, i);
        const bool isX11 = lilv_ui_is_a(ui, lv2.uri(LV2_UI__X11UI));
        const bool isExternal = lilv_ui_is_a(ui, lv2.uri(LV2World::externalInterfaceClass)) ||
                                lilv_ui_is_a(ui, lv2.uri(LV2World::externalInterfaceClassOld));
        // Keeps the first supported interface of each kind and skips toolkits that cannot be
        // shown. An interface that turns out unsupported below leaves its place empty, so a later
        // one of the same kind still gets its chance.
        if ((isX11 && embedded) || (!isX11 && (!isExternal || external))) continue;
        bool supported = true;
        if (LilvNodes* required =
                lilv_world_find_nodes(lv2.world(), lilv_ui_get_uri(ui), lv2.uri(LV2_CORE__requiredFeature), nullptr)) {
            LILV_FOREACH (nodes, f, required) supported = supported && LV2World::supportsInterfaceFeature(text(lilv_nodes_get(required, f)));
            lilv_nodes_free(required);
        }
        // lilv allocates these paths and returns null for a URI that is not a local file; such an
        // interface is passed over. Both are freed on either outcome, and lilv_free accepts null.
        char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
        if (supported && binary && bundle)
            (isX11 ? embedded : external) = LV2UserInterface{text(lilv_ui_get_uri(ui)), binary, bundle, !isX11};
        lilv_free(binary);
        lilv_free(bundle);
    }
    lilv_uis_free(uis);
    return embedded ? embedded : external;
}

// Collects what the program needs to know of one plug-in. Call it with the world's lock held, as
// scan does. Problems do not stop the description: each adds a reason, so that a refused plug-in
// can be listed with everything that speaks against it.
LV2PlugInInfo describe(LV2World& lv2, const LilvPlugin* plugin) {
    LV2PlugInInfo info;
    // Borrowed from the world, not owned: it stays valid as long as the world keeps its plug-ins,
    // and presets queries through it later.
    info.plugin = plugin;
    info.uri = text(lilv_plugin_get_uri(plugin));
    Node name{lilv_plugin_get_name(plugin)};
    info.name = text(name.get()).empty() ? info.uri : text(name.get());
    info.maker = makerOf(lv2, plugin, info.uri);
    if (char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)), nullptr)) {
        info.bundlePath = path;
        lilv_free(path);
    }
    info.hasState = lilv_plugin_has_extension_data(plugin, lv2.uri(LV2_STATE__interface));
    info.ownInterface = ownInterfaceOf(lv2, plugin);
    info.hasUserInterface = info.ownInterface.has_value();

    std::vector<std::string> reasons;
    if (LilvNodes* required = lilv_plugin_get_required_features(plugin)) {
        LILV_FOREACH (nodes, i, required) {
            const std::string feature = text(lilv_nodes_get(required, i));
            if (!LV2World::supportsFeature(feature)) reasons.push_back("braucht " + feature);
        }
        lilv_nodes_free(required);
    }

    const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
    // Each port is appended, even one that cannot be connected, so that a port's place in `ports`
    // equals its LV2 index. The parameter tree looks ports up by that index and would reach the
    // wrong one if any were left out.
    for (std::uint32_t index = 0; index < count; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        LV2Port out;
        out.index = index;
        out.symbol = text(lilv_port_get_symbol(plugin, port));
        const bool input = lilv_port_is_a(plugin, port, lv2.uri(LV2_CORE__InputPort));
        const bool output = lilv_port_is_a(plugin, port, lv2.uri(LV2_CORE__OutputPort));
        const bool optional = lilv_port_has_property(plugin, port, lv2.uri(LV2_CORE__connectionOptional));
        if (lilv_port_is_a(plugin, port, lv2.uri(LV2_CORE__AudioPort)) && (input || output)) {
            out.kind = input ? LV2Port::Kind::audioInput : LV2Port::Kind::audioOutput;
            ++(input ? info.audioInputs : info.audioOutputs);
        } else if (lilv_port_is_a(plugin, port, lv2.uri(LV2_CORE__ControlPort)) && (input || output)) {
            out.kind = input ? LV2Port::Kind::controlInput : LV2Port::Kind::controlOutput;
            if (input) describeControl(lv2, plugin, port, out);
            if (output && (lilv_port_has_property(plugin, port, lv2.uri(LV2_CORE__reportsLatency)) ||
                           lilv_port_has_property(plugin, port, lv2.uri(LV2_CORE__latency))))
                info.latencyPort = index;
        } else if (lilv_port_is_a(plugin, port, lv2.uri(LV2_ATOM__AtomPort)) && (input || output)) {
            // Nothing is sent to a plug-in's atom ports: inputs get an empty sequence each cycle.
            out.kind = input ? LV2Port::Kind::atomInput : LV2Port::Kind::atomOutput;
        } else if (!optional) {
            reasons.push_back("Anschluss „" + out.symbol + "“ lässt sich nicht verbinden");
        }
        info.ports.push_back(std::move(out));
    }
    // Plug-ins may mark the latency port by designation instead of by port property. When both are
    // found, the designation wins because it is read last.
    if (const LilvPort* latency = lilv_plugin_get_port_by_designation(plugin, lv2.uri(LV2_CORE__OutputPort),
                                                                      lv2.uri(LV2_CORE__latency)))
        info.latencyPort = lilv_port_get_index(plugin, latency);

    // Mono or stereo on each side, in any mix: 1 in and 2 out fits, while an instrument with 0
    // inputs or a plug-in with 4 outputs is refused.
    const auto fits = [](std::uint32_t n) { return n == 1 || n == 2; };
    if (!fits(info.audioInputs) || !fits(info.audioOutputs))
        reasons.push_back(fmt::format("{} Eingänge und {} Ausgänge passen in keinen Filterplatz", info.audioInputs,
                                      info.audioOutputs));
    for (std::size_t i = 0; i < reasons.size(); ++i) info.unusableReason += (i ? "; " : "") + reasons[i];
    return info;
}

// Never destroyed, like the list it guards, so a scan still running at exit finds both intact.
std::mutex& unusableMutex() {
    static auto& mutex = *new std::mutex;
    return mutex;
}

std::vector<LV2PlugInInfo>& unusableList() {
    static auto& list = *new std::vector<LV2PlugInInfo>;
    return list;
}

// The deferred provider: scans, registers what can be used and keeps the rest for `unusable`. The
// loop may move from the entries because the scan's result is a temporary that lives until the
// loop ends.
void registerUsable() {
    std::vector<LV2PlugInInfo> unusable;
    for (LV2PlugInInfo& info : LV2PlugIns::scan()) {
        if (!info.usable()) {
            unusable.push_back(std::move(info));
            continue;
        }
        // The factory below holds this description and shares it with each unit it makes, so they
        // all read one copy that cannot change.
        auto shared = std::make_shared<const LV2PlugInInfo>(std::move(info));
        AudioComponentManager::shared().registerComponent(
            LV2PlugIns::componentDescription(shared->uri), shared->maker + ": " + shared->name, 1,
            [shared](const AudioComponentDescription& d, AudioComponentInstantiationOptions o,
                     const AudioComponentManager::InstantiationCompletion& done) {
                std::shared_ptr<AudioUnit> unit;
                // Both constructors may throw, the hosted one for instance when its host does not
                // start in time. The exception travels to the caller through `done`. The call for
                // success stands outside the try, so that an exception thrown by the completion
                // itself is not caught here and answered with a second call.
                try {
                    if (o == AudioComponentInstantiationOptions::loadOutOfProcess)
                        unit = std::make_shared<LV2HostedUnit>(d, o, shared);
                    else
                        unit = std::make_shared<LV2Unit>(d, o, shared);
                } catch (...) {
                    done(nullptr, std::current_exception());
                    return;
                }
                done(std::move(unit), nullptr);
            },
            {}, AudioComponentDetails{shared->hasUserInterface, false, shared->bundlePath});
    }
    // Taken only for the swap, after the scan, so a reader of the list never waits for the scan;
    // until then it sees the previous list.
    std::lock_guard lock(unusableMutex());
    unusableList() = std::move(unusable);
}

}  // namespace

// The codes depend on nothing but the URI, so a plug-in keeps them from run to run and wherever it
// is installed. A hash of 0x1122334455667788 gives 0x55667788 as the second code and 0x11223344 as
// the third, each passed through `code` on its own.
AudioComponentDescription LV2PlugIns::componentDescription(const std::string& uri) {
    const std::uint64_t hash = fnv1a64(uri);
    auto code = [](std::uint32_t value) {
        // Codes the platform, the program or a query give a meaning of their own are moved aside.
        for (std::uint32_t reserved : {0u, AudioComponentCode::appleManufacturer, fourCC("Fwtc")})
            if (value == reserved) return value ^ 0x5A5A5A5Au;
        return value;
    };
    return {AudioComponentCode::effect, code(static_cast<std::uint32_t>(hash)),
            code(static_cast<std::uint32_t>(hash >> 32)), 0, 0};
}

// Holds the world's lock for the whole walk, since describing a plug-in queries the world
// throughout. Unusable plug-ins are included; registerUsable sorts them out.
std::vector<LV2PlugInInfo> LV2PlugIns::scan() {
    LV2World& lv2 = LV2World::shared();
    const auto lock = lv2.lock();
    std::vector<LV2PlugInInfo> found;
    const LilvPlugins* plugins = lilv_world_get_all_plugins(lv2.world());
    LILV_FOREACH (plugins, i, plugins) found.push_back(describe(lv2, lilv_plugins_get(plugins, i)));
    return found;
}

// Scans nothing itself, so it is cheap to call; repeated calls, from any thread, add the provider
// once.
void LV2PlugIns::enableDiscovery() {
    static std::once_flag once;
    std::call_once(once, [] { addDeferredComponentProvider(registerUsable); });
}

// `values` must have room for each port index, not just for the controls. The observer and the
// provider both capture `owner` without using it: it keeps the memory behind `values` alive as
// long as the tree can still reach it.
std::shared_ptr<AUParameterTree> LV2PlugIns::makeParameterTree(const std::shared_ptr<const LV2PlugInInfo>& plugIn,
                                                               std::atomic<float>* values,
                                                               std::shared_ptr<const void> owner) {
    std::vector<std::shared_ptr<AUParameter>> children;
    for (const LV2Port& port : plugIn->ports)
        if (port.kind == LV2Port::Kind::controlInput) children.push_back(AUParameterTree::createParameter(port.parameter));
    auto tree = AUParameterTree::createTree(std::move(children));
    tree->setImplementorValueObserver([plugIn, values, owner](AUParameter& parameter, AUValue value) {
        // NaN has to be dropped here because std::clamp lets it through: its comparisons with both
        // bounds are false, so it would land in the plug-in's input.
        if (parameter.address() >= plugIn->ports.size() || std::isnan(value)) return;
        const AUParameterInfo& info = plugIn->ports[parameter.address()].parameter;
        values[parameter.address()].store(std::clamp(value, info.minValue, info.maxValue), std::memory_order_relaxed);
    });
    tree->setImplementorValueProvider([plugIn, values, owner](const AUParameter& parameter) {
        return parameter.address() < plugIn->ports.size() ? values[parameter.address()].load(std::memory_order_relaxed)
                                                          : AUValue{0};
    });
    return tree;
}

// Takes one saved port value. The type and size must agree before the memory is read; other types
// are ignored. Only control inputs are matched, so a saved output value changes nothing, and a
// number out of range is clamped: 2.0 for a port from 0 to 1 is stored as 1.0.
void LV2PlugIns::setControlFromState(const LV2PlugInInfo& plugIn, std::atomic<float>* values, const char* symbol,
                                     const void* value, std::uint32_t size, std::uint32_t type) {
    LV2World& lv2 = LV2World::shared();
    double number = 0;
    if (type == lv2.map(LV2_ATOM__Float) && size == sizeof(float)) number = *static_cast<const float*>(value);
    else if (type == lv2.map(LV2_ATOM__Double) && size == sizeof(double)) number = *static_cast<const double*>(value);
    else if (type == lv2.map(LV2_ATOM__Int) && size == sizeof(std::int32_t)) number = *static_cast<const std::int32_t*>(value);
    else return;
    for (const LV2Port& port : plugIn.ports)
        if (port.kind == LV2Port::Kind::controlInput && port.symbol == symbol && !std::isnan(number))
            values[port.index].store(std::clamp(static_cast<float>(number), port.parameter.minValue,
                                                port.parameter.maxValue),
                                     std::memory_order_relaxed);
}

// Returns pairs of URI and label, sorted by label and then by URI, so presets sharing a label
// still have a fixed order.
std::vector<std::pair<std::string, std::string>> LV2PlugIns::presets(const LV2PlugInInfo& plugIn) {
    std::vector<std::pair<std::string, std::string>> found;
    LV2World& lv2 = LV2World::shared();
    const auto lock = lv2.lock();
    if (LilvNodes* related = lilv_plugin_get_related(plugIn.plugin, lv2.uri(LV2_PRESETS__Preset))) {
        LILV_FOREACH (nodes, i, related) {
            const LilvNode* preset = lilv_nodes_get(related, i);
            // A preset's label usually stands in a file of its own that the world has not read
            // yet, so the lookup on the next line would find nothing without this.
            lilv_world_load_resource(lv2.world(), preset);
            Node label{lilv_world_get(lv2.world(), preset, lv2.uri(RDFS_LABEL), nullptr)};
            found.emplace_back(lilv_node_as_uri(preset), label ? text(label.get()) : lilv_node_as_uri(preset));
        }
        lilv_nodes_free(related);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    return found;
}

// A preset's number is its position in the list passed in, so it can be turned back into a URI
// only with that same list in the same order.
std::vector<AUAudioUnitPreset> LV2PlugIns::factoryPresets(
    const std::vector<std::pair<std::string, std::string>>& presets) {
    std::vector<AUAudioUnitPreset> numbered;
    for (std::size_t i = 0; i < presets.size(); ++i) numbered.push_back({static_cast<std::int64_t>(i), presets[i].second});
    return numbered;
}

// Refuses only a state that names another plug-in. One with no URI, or with something other than a
// string under the key, is let through.
bool LV2PlugIns::mayRestore(const PlistDictionary& state, const std::string& uri) {
    const auto saved = state.find(LV2Unit::stateURIKey);
    return saved == state.end() || !saved->second.string() || *saved->second.string() == uri;
}

// Gives a preset as state text, the form applyPortValues parses, or nothing when lilv cannot load
// or write it. The URI node is declared after the lock and is therefore freed while the lock is
// still held.
std::optional<std::string> LV2PlugIns::presetState(const std::string& presetURI) {
    LV2World& lv2 = LV2World::shared();
    const auto lock = lv2.lock();
    Node uri{lilv_new_uri(lv2.world(), presetURI.c_str())};
    LilvState* state = lilv_state_new_from_world(lv2.world(), lv2.mapFeature(), uri.get());
    if (!state) return std::nullopt;
    char* saved = lilv_state_to_string(lv2.world(), lv2.mapFeature(), lv2.unmapFeature(), state, presetURI.c_str(), nullptr);
    lilv_state_free(state);
    if (!saved) return std::nullopt;
    std::string result(saved);
    lilv_free(saved);
    return result;
}

// Copies the port values out of a state text without a running plug-in. Both failures return
// before anything is stored, so false means `values` is untouched; true means the text was parsed,
// even if no port in it matched.
bool LV2PlugIns::applyPortValues(const LV2PlugInInfo& plugIn, const std::string& stateText, std::atomic<float>* values) {
    if (!isReadableStateText(stateText)) return false;
    LV2World& lv2 = LV2World::shared();
    LilvState* state = nullptr;
    {
        const auto lock = lv2.lock();
        state = lilv_state_new_from_string(lv2.world(), lv2.mapFeature(), stateText.c_str());
    }
    if (!state) return false;
    struct Target {
        const LV2PlugInInfo* plugIn;
        std::atomic<float>* values;
    } target{&plugIn, values};
    // With no instance given, lilv only reports the port values and leaves the plug-in's own state
    // data aside. The callback is a plain C function pointer and so cannot capture; `target`
    // carries its context and may sit on the stack, as the call is done with it on return.
    lilv_state_restore(
        state, nullptr,
        [](const char* symbol, void* data, const void* value, std::uint32_t size, std::uint32_t type) {
            auto* t = static_cast<Target*>(data);
            setControlFromState(*t->plugIn, t->values, symbol, value, size, type);
        },
        &target, 0, nullptr);
    lilv_state_free(state);
    return true;
}

// A quick pass before the real parser that bounds nesting and is no grammar check: unbalanced
// brackets or an unfinished string still pass and are left to lilv.
bool LV2PlugIns::isReadableStateText(std::string_view text) {
    constexpr int maxNesting = 64;
    // The parser gets the text as a C string and would stop at a NUL, so it would read something
    // other than what was checked here.
    if (text.find('\0') != text.npos) return false;
    int depth = 0;
    // Brackets count outside comments, IRIs and strings; an escaped character is never one of them.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '#') {
            // When no line end follows, find returns npos; without the min, the loop's increment
            // would wrap it to 0 and start over forever. The same holds for an IRI with no closing
            // bracket.
            i = std::min(text.find('\n', i), text.size());
        } else if (c == '<') {
            i = std::min(text.find('>', i), text.size());
        } else if (c == '"' || c == '\'') {
            // A long string ("""…""") may hold line breaks and lone quotes.
            const std::size_t width = text.compare(i, 3, std::string(3, c)) == 0 ? 3 : 1;
            // In """a"b""" the width is 3 and the search starts at 3. The lone quote at 4 does not
            // match three quotes, the closing group at 6 does, and i moves to 8, its last
            // character. A backslash skips two characters, which may overshoot the end of the
            // text; the loops then simply stop.
            const std::string_view quote = text.substr(i, width);
            std::size_t end = i + width;
            while (end < text.size() && text.compare(end, width, quote) != 0) end += text[end] == '\\' ? 2 : 1;
            i = end + width - 1;
        } else if (c == '[' || c == '(') {
            // Counts depth, not the number of brackets: 64 open at once are accepted and the 65th
            // is refused, while any number side by side is fine.
            if (++depth > maxNesting) return false;
        } else if (c == ']' || c == ')') {
            // Stays at 0 for a stray closing bracket; a negative depth would let the brackets
            // after it nest deeper than the limit.
            depth = std::max(depth - 1, 0);
        }
    }
    return true;
}

std::vector<LV2PlugInInfo> LV2PlugIns::unusable() {
    // The list is copied while the lock is held, so the caller's copy is unaffected by a later
    // scan. It is empty until registerUsable has first finished.
    std::lock_guard lock(unusableMutex());
    return unusableList();
}

}  // namespace fw
