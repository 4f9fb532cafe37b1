// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Support/TestEnvironment.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <system_error>
#include <vector>

#include "Foundation/LogBackend.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw::test {
namespace {

// Gives each GoogleTest test its own home folder, virtual clock and user defaults, then runs the
// registered resets in order of registration. The listener sets this folder at test start, and
// testHome hands it to tests and resets.
std::filesystem::path currentHome;

std::vector<std::function<void()>>& resets() {
    // A local static exists from its first use, so files may register during static initialisation
    // in whatever order they are initialised.
    static std::vector<std::function<void()>> registered;
    return registered;
}

class PerTestEnvironment : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferrowave-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern then holds the real path.
        if (!mkdtemp(pattern.data())) std::abort();
        currentHome = pattern;
        setenv("FERROWAVE_HOME", pattern.c_str(), 1);
        VirtualTime::activate();
        UserDefaults::standard().reopen(Paths::configuration() / "defaults.json");
        LogBackend::setSink({});
        // Resets run last, as they may use testHome and virtual time.
        for (const auto& reset : resets()) reset();
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        VirtualTime::deactivate();
        std::error_code ignored;
        // The error code overload keeps a failed removal from throwing.
        std::filesystem::remove_all(currentHome, ignored);
        unsetenv("FERROWAVE_HOME");
    }
};

}  // namespace

std::filesystem::path testHome() { return currentHome; }

bool resetBeforeEachTest(std::function<void()> reset) {
    resets().push_back(std::move(reset));
    return true;
}

void installTestEnvironment() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
}

}  // namespace fw::test
