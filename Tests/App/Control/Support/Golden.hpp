// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fw::test {

/// Compares `written` with the golden file Control/Golden/<name>; FW_UPDATE_GOLDEN=1 rewrites the file
/// first (look at the diff before committing it).
inline void expectMatchesGolden(const std::string& name, const std::string& written) {
    const auto golden = std::filesystem::path(FW_APP_TEST_DATA) / "Control/Golden" / name;
    if (std::getenv("FW_UPDATE_GOLDEN")) std::ofstream(golden) << written;
    std::ifstream file(golden);
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(written, expected.str()) << name;
}

}  // namespace fw::test
