// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "PipeWire/PipeWirePatchTest.hpp"
#include "PipeWire/Player.hpp"
#include "Support/Logging/LogCapture.hpp"
#include "Support/TestEnvironment.hpp"

// What the session's nodes coming and going do to patches that do not use them: nothing.

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::kMicrophone;
using test::kSpeakersA;

// The name ties the steps together: plug() creates the node under it, and device(), linksOf() and
// nodeID() find it again by it.
constexpr const char* kPlugged = "ferrowave-test-plugged";

// Fixture for tests that compare a patch before and after something else in the session changes.
// They note the ids of its links, count the stream changes its devices announce and count its
// rebuilds in the log. Comparing ids rather than numbers of links shows links that were dropped
// and made again.
class PipeWireIncremental : public test::PipeWirePatchTest {
protected:
    /// The ids of the links that end at a port of a node whose name contains `name`.
    static std::set<std::string> linksOf(const std::string& name) {
        // The listing names a port on one line and its links on indented lines below it, so the
        // last port seen has to be remembered.
        std::set<std::string> ids;
        std::istringstream lines(test::run("pw-link -lI"));
        std::string port;
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            // A line such as "  80   |->   36 node:port" gives 80 as the link's id and "node:port"
            // as its other end. Port lines have no arrow, do not match and become the current
            // port.
            if (!std::regex_search(line, match, std::regex(R"(^\s*(\d+)\s+(\|->|\|<-)\s+\d+\s+(.*)$)"))) {
                port = line;
                continue;
            }
            // Either end may carry the name. A link listed under both of its ends is kept once, as
            // the ids go into a set.
            if (port.find(name) != std::string::npos || match[3].str().find(name) != std::string::npos)
                ids.insert(match[1]);
        }
        return ids;
    }

    /// The aggregates of ours listed now, by id, with their uids (their nodes' names).
    static std::map<AudioObjectID, std::string> aggregates() {
        std::map<AudioObjectID, std::string> listed;
        for (const auto& d : AudioDeviceLister::allDevices())
            if (d.uid.starts_with(AggregateDevice::uidPrefix)) listed.emplace(d.id, d.uid);
        return listed;
    }
    static std::set<AudioObjectID> ids(const std::map<AudioObjectID, std::string>& devices) {
        std::set<AudioObjectID> result;
        for (const auto& [id, uid] : devices) result.insert(id);
        return result;
    }
    static std::set<std::string> linksOf(const std::map<AudioObjectID, std::string>& devices) {
        std::set<std::string> result;
        // Merging drops duplicates, so a link between two of the devices counts once.
        for (const auto& [id, uid] : devices) result.merge(linksOf(uid));
        return result;
    }

    /// Counts the stream changes announced for `devices` while it lives.
    struct StreamChanges {
        explicit StreamChanges(std::set<AudioObjectID> devices) : devices_(std::move(devices)) {
            // Counts calls, not addresses: one announcement that carries several changed addresses
            // adds one.
            listener_ = HAL::makePropertyListener(
                [this](std::span<const AudioObjectPropertyAddress>) { count.fetch_add(1); });
            for (AudioObjectID id : devices_)
                HAL::addPropertyListener(id, address_, DispatchQueue::main(), listener_);
        }
        // The listener holds a pointer to this object, so it has to be taken off every device
        // before the object goes. The same address, queue and listener are passed as when it was
        // added.
        ~StreamChanges() {
            for (AudioObjectID id : devices_)
                HAL::removePropertyListener(id, address_, DispatchQueue::main(), listener_);
        }
        std::atomic<int> count{0};

    private:
        // The wildcards cover input and output and every element, so a change on either side of a
        // device is counted.
        const AudioObjectPropertyAddress address_{HALSelector::streamConfiguration, HALScope::wildcard,
                                                  HALElement::wildcard};
        std::set<AudioObjectID> devices_;
        HAL::PropertyListener listener_;
    };

    static void plug() {
        // object.linger keeps the node alive after pw-cli exits, so it stays until it is destroyed
        // by id.
        test::run(std::string("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = ") +
                  kPlugged +
                  " node.description = \"Plugged\" media.class = Audio/Sink audio.position = [ FL FR ] "
                  "object.linger = true session.suspend-timeout-seconds = 0 priority.session = 10 }'");
    }

    static std::size_t rebuilds(const test::LogCapture& log, const std::string& patchName) {
        std::size_t count = 0;
        // A message must hold all three: the word, the patch's name and the arrow. Other lines
        // that mention the patch are not counted.
        for (const auto& message : log.messages(FWLog::Category::graph))
            if (message.find("rebuild") != std::string::npos && message.find(patchName) != std::string::npos &&
                message.find(" ← ") != std::string::npos)
                ++count;
        return count;
    }
};

// The player uses speakers B, which the patch does not touch, so its three rounds must leave the
// patch's links, streams and log as they were.
TEST_F(PipeWireIncremental, AProgramComingAndGoingLeavesAPatchThatDoesNotTapItAlone) {
    auto store = patch(PatchConfig{.name = "Still", .sources = {endpoint(kMicrophone)}, .sinks = {endpoint(kSpeakersA)}});
    store->rebuild("Start");
    ASSERT_TRUE(waitUntil([&] { return store->isRunning(); })) << store->errorMessage().value_or("");
    const std::string prefix(AggregateDevice::uidPrefix);
    // A running patch may not have all its links yet. A snapshot taken too early would make the
    // late ones look like links made anew.
    ASSERT_TRUE(waitUntil([&] { return linksOf(prefix).size() >= 4; })) << test::run("pw-link -lI");
    // Settled: a node its start replaced lets go of what it played two seconds later.
    pump(2500ms);
    const auto ours = aggregates();
    const auto links = linksOf(ours);
    // The listener and the log capture start only after the patch has settled, so its own start is
    // not counted.
    StreamChanges changes(ids(ours));
    test::LogCapture log;

    for (int round = 0; round < 3; ++round) {
        // Lives for one round: the end of the loop body destroys it, which is the program's going.
        test::Player player(test::testHome(), 1000, 0.25f, std::string(test::kSpeakersB));
        ASSERT_TRUE(waitUntil([] { return !linksOf("pw-cat").empty(); })) << "round " << round;
        pump(300ms);
    }
    // The last player's links must be gone first, so that its leaving is covered by the checks
    // too.
    ASSERT_TRUE(waitUntil([] { return linksOf("pw-cat").empty(); }));
    pump(300ms);

    EXPECT_EQ(linksOf(ours), links) << "the patch's links were made anew";
    EXPECT_EQ(changes.count.load(), 0) << "the patch's devices announced new streams";
    EXPECT_EQ(rebuilds(log, "Still"), 0u);
    store->stop();
    pump(300ms);
}

// Two patches share the microphone, but only one plays to the device that goes. The other one
// shows that the change stays with its user.
TEST_F(PipeWireIncremental, ADeviceGoingAndComingBackChangesOnlyThePatchThatUsesItOnceEachWay) {
    plug();
    ASSERT_TRUE(waitUntil([] { return device(kPlugged).has_value(); }));
    const std::string prefix(AggregateDevice::uidPrefix);
    auto still = patch(PatchConfig{.name = "Still", .sources = {endpoint(kMicrophone)}, .sinks = {endpoint(kSpeakersA)}});
    still->rebuild("Start");
    ASSERT_TRUE(waitUntil([&] { return still->isRunning(); })) << still->errorMessage().value_or("");
    ASSERT_TRUE(waitUntil([&] { return linksOf(prefix).size() >= 4; }));
    // Taken before the second patch exists: whatever aggregates are listed later and are not in
    // here belong to that one.
    const auto stillAggregates = aggregates();
    auto moved = patch(PatchConfig{.name = "Moved", .sources = {endpoint(kMicrophone)}, .sinks = {endpoint(kPlugged)}});
    moved->rebuild("Start");
    ASSERT_TRUE(waitUntil([&] { return moved->isRunning(); })) << moved->errorMessage().value_or("");
    ASSERT_TRUE(waitUntil([&] { return !linksOf(kPlugged).empty(); }));
    pump(2500ms);  // settled (see above)
    std::map<AudioObjectID, std::string> movedAggregates;
    for (const auto& [id, uid] : aggregates())
        if (!stillAggregates.contains(id)) movedAggregates.emplace(id, uid);
    // With no devices to listen to, the change counts below would mean nothing.
    ASSERT_FALSE(movedAggregates.empty());

    const auto stillLinks = linksOf(stillAggregates);
    StreamChanges stillChanges(ids(stillAggregates));
    StreamChanges movedChanges(ids(movedAggregates));
    test::LogCapture log;

    test::run("pw-cli destroy " + nodeID(kPlugged));
    ASSERT_TRUE(waitUntil([] { return !device(kPlugged).has_value(); }));
    EXPECT_TRUE(waitUntil([&] { return movedChanges.count.load() >= 1; }));
    pump(300ms);
    // The wait ends at the first change and the pause lets a second one arrive, so this catches a
    // removal announced in pieces.
    EXPECT_EQ(movedChanges.count.load(), 1) << "going";

    plug();
    ASSERT_TRUE(waitUntil([] { return device(kPlugged).has_value(); }));
    // The count runs on from the removal: one for going and one for coming back make two.
    EXPECT_TRUE(waitUntil([&] { return movedChanges.count.load() >= 2; }));
    EXPECT_TRUE(waitUntil([] { return !linksOf(kPlugged).empty(); })) << "not played to again";
    pump(300ms);
    // Whole, not channel by channel; its monitor ports may follow as one more change.
    EXPECT_LE(movedChanges.count.load(), 3) << "coming back: its channels one by one";

    EXPECT_EQ(stillChanges.count.load(), 0);
    EXPECT_EQ(linksOf(stillAggregates), stillLinks) << "the other patch's links were made anew";
    EXPECT_EQ(rebuilds(log, "Still"), 0u);
    // One rebuild for going and one for coming back; the patch's start came before the log capture
    // and is not in it.
    EXPECT_LE(rebuilds(log, "Moved"), 2u) << "more than one rebuild each way:\n" << ::testing::PrintToString(log.messages(FWLog::Category::graph));

    still->stop();
    moved->stop();
    pump(300ms);
    // The node lingers, so without this it would stay in the session for later tests. Both patches
    // are stopped first.
    test::run("pw-cli destroy " + nodeID(kPlugged));
    ASSERT_TRUE(waitUntil([] { return !device(kPlugged).has_value(); }));
}

}  // namespace
}  // namespace fw
