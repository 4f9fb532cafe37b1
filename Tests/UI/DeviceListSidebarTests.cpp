// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <ostream>
#include <random>

#include "App/Support/DevicesStoreFixture.hpp"
#include "Foundation/VirtualTime.hpp"
#include "UI/Controls/MarqueeText.hpp"
#include "UI/Sidebar/DeviceListSidebar.hpp"
#include "UI/Sidebar/DeviceRow.hpp"
#include "UI/Support/UITest.hpp"
#include "Support/RandomRuns.hpp"

// The sidebar's rows of many patches, made a few dozen a turn while the list changes under them
// (offscreen, on virtual time).

namespace fw {
namespace {

// What the sidebar shows of a row.
struct ShownRow {
    const GraphStore* patch = nullptr;
    std::string name;
    QRect place;
    bool selected = false;
    bool operator==(const ShownRow&) const = default;
};

void PrintTo(const ShownRow& row, std::ostream* out) {
    *out << (row.patch ? row.patch->name() : "(no row)") << " shown as \"" << row.name << "\" at " << row.place.x()
         << "," << row.place.y() << " " << row.place.width() << "×" << row.place.height()
         << (row.selected ? ", selected" : "");
}

std::vector<ShownRow> shown(const DeviceListSidebar& sidebar) {
    std::vector<ShownRow> rows;
    for (const DeviceRow* row : sidebar.rows()) {
        if (!row) {
            rows.push_back({});
            continue;
        }
        rows.push_back({&row->store(), row->nameText().text(), row->geometry(), row->isSelected()});
    }
    return rows;
}

class DeviceListSidebarTest : public test::DevicesStoreTest {
protected:
    /// Turns of the event loop until every patch has its row and every row has slid into place.
    static void finish(const DeviceListSidebar& sidebar) {
        for (int turn = 0; turn < 1000 && std::ranges::find(sidebar.rows(), nullptr) != sidebar.rows().end(); ++turn)
            test::settle();
        test::advanceUI(std::chrono::seconds(1));
    }

    static std::unique_ptr<DeviceListSidebar> openSidebar(DevicesStore& devices) {
        auto sidebar = std::make_unique<DeviceListSidebar>(devices, [] {});
        sidebar->resize(260, 900);
        sidebar->show();
        return sidebar;
    }
};

// Whatever the list does while its rows are still being made — patches added, copied, removed, renamed,
// moved and chosen, an import — the sidebar ends with the rows a sidebar made at once over the same list
// shows: each patch's row in its place, named and marked as that one.
TEST_F(DeviceListSidebarTest, RowsMadeOverManyTurnsEqualASidebarMadeAtOnceWhateverTheListDid) {
    const unsigned first = test::randomSeed(1);
    for (const int count : {0, 1, 24, 25, 100, 1000}) {
        for (const unsigned seed : {first, first + 1, first + 2}) {
            std::vector<PatchConfig> patches;
            for (int i = 1; i <= count; ++i) patches.push_back(named(("Gerät " + std::to_string(i)).c_str()));
            writeDevicesFile(patches);
            auto devices = makeDevices();
            auto sidebar = openSidebar(*devices);
            std::mt19937 random(seed * 7919 + static_cast<unsigned>(count));
            const auto any = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
            const auto patchAt = [&](std::size_t at) { return devices->devices().at(at)->id(); };
            std::vector<std::string> steps;
            for (int step = 0; step < 40; ++step) {
                const std::size_t size = devices->devices().size();
                if (size == 0) {
                    devices->addDevice();
                    steps.push_back("add");
                    continue;
                }
                switch (std::uniform_int_distribution<int>(0, 9)(random)) {
                    case 0: devices->addDevice(); steps.push_back("add"); break;
                    case 1: devices->duplicate(patchAt(any(size))); steps.push_back("copy"); break;
                    case 2: devices->remove(patchAt(any(size))); steps.push_back("remove"); break;
                    case 3: {
                        GraphStore& patch = *devices->devices().at(any(size));
                        patch.setName(patch.name() + " neu");
                        steps.push_back("rename");
                        break;
                    }
                    case 4:
                    case 5: devices->moveDevice(patchAt(any(size)), patchAt(any(size))); steps.push_back("move"); break;
                    case 6: devices->setSelectedID(patchAt(any(size))); steps.push_back("select"); break;
                    case 7:
                        if (step % 13 == 0) {
                            std::vector<PatchConfig> imported;
                            for (std::size_t i = 0; i < size; i += 2) imported.push_back(devices->devices()[i]->snapshot());
                            if (imported.empty()) imported.push_back(named("Import"));
                            devices->replaceAllDevices(imported);
                            steps.push_back("import");
                        }
                        break;
                    default:
                        // One turn of the event loop: the next few dozen rows are made.
                        QCoreApplication::processEvents();
                        VirtualTime::runPending();
                        steps.push_back("turn");
                        break;
                }
            }
            finish(*sidebar);
            auto atOnce = openSidebar(*devices);
            finish(*atOnce);
            std::string story;
            for (const std::string& step : steps) story += step + " ";
            ASSERT_EQ(sidebar->rows().size(), devices->devices().size()) << count << " patches, " << story;
            EXPECT_EQ(shown(*sidebar), shown(*atOnce)) << count << " patches, seed " << seed << ": " << story;
        }
    }
}

}  // namespace
}  // namespace fw
