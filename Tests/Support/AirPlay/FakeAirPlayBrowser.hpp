// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FerrowaveCore/AirPlay/AirPlayBrowser.hpp"
#include "FerrowaveCore/AirPlay/AirPlayDiscovery.hpp"

namespace fw::test {

/// A browser the test drives: it reports the result sets the test gives and keeps every probe open
/// until the test answers it. Thread: the test's.
class FakeAirPlayBrowser final : public AirPlayBrowser {
public:
    struct Probe {
        std::string name;
        Address completion;
    };

    void start(Results results) override {
        ++starts;
        results_ = std::move(results);
    }
    void probe(const std::string& name, Address completion) override {
        probes.push_back({name, std::move(completion)});
    }

    void report(std::vector<Result> results) { results_(std::move(results)); }
    /// Answers the oldest open probe of `name`.
    void answer(const std::string& name, std::optional<std::string> host, std::optional<std::uint16_t> port) {
        for (auto it = probes.begin(); it != probes.end(); ++it)
            if (it->name == name) {
                auto completion = std::move(it->completion);
                probes.erase(it);
                completion(std::move(host), port);
                return;
            }
    }
    std::vector<std::string> probedNames() const {
        std::vector<std::string> names;
        for (const auto& p : probes) names.push_back(p.name);
        return names;
    }

    int starts = 0;
    std::vector<Probe> probes;

private:
    Results results_;
};

/// A factory for AirPlayDiscovery that hands out one fake browser and keeps a pointer to it.
struct FakeBrowserFactory {
    FakeAirPlayBrowser* browser = nullptr;
    int made = 0;

    AirPlayDiscovery::MakeBrowser make() {
        return [this] {
            ++made;
            auto fake = std::make_unique<FakeAirPlayBrowser>();
            browser = fake.get();
            return fake;
        };
    }
};

}  // namespace fw::test
