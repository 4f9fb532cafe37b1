// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <filesystem>

#include "Foundation/FileIO.hpp"
#include "Fuzz/ControlHTTPParserInvariants.hpp"

namespace fw {
namespace {

// Every input the fuzzer kept (its seeds and anything it once found) is replayed on every test run.
TEST(ControlHTTPParserCorpus, EveryKeptInputHoldsTheParsersInvariants) {
    const std::filesystem::path corpus = std::filesystem::path(FW_APP_TEST_DATA) / "../Fuzz/corpus/ControlHTTPParser";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const auto bytes = FileIO::read(entry.path());
        ASSERT_TRUE(bytes) << entry.path();
        const std::string input(bytes->begin(), bytes->end());
        EXPECT_EQ(test::controlHTTPParserViolation(input), "") << entry.path().filename();
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace fw
