// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/TextCompare.hpp"

#include <unicode/ucol.h>

#include <memory>

namespace fw {
namespace {

struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread: comparing is cheap, making a collator is not.
UCollator* germanCollator() {
    thread_local std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorClose> c(ucol_open("de", &status));
        if (U_FAILURE(status)) c.reset();
        // Secondary strength: accents count, case does not.
        if (c) ucol_setStrength(c.get(), UCOL_SECONDARY);
        return c;
    }();
    return collator.get();
}

}  // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    UCollator* collator = germanCollator();
    if (!collator) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                     static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return result == UCOL_LESS ? -1 : result == UCOL_EQUAL ? 0 : 1;
}

}  // namespace fw
