// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "HotKeys/HotKeyBackEnd.hpp"

namespace fw {
namespace {

// Stands in where hot keys cannot be had: installing succeeds, registering yields nothing, and
// keys count as down.
class NoHotKeys final : public HotKeyBackEnd {
public:
    std::string name() const override { return "keine"; }
    bool installHandler(Events) override { return true; }
    std::optional<Reference> registerHotKey(const Registration&) override { return std::nullopt; }
    void unregisterHotKey(Reference) override {}
    bool isKeyDown(std::uint32_t) override { return true; }
};

}  // namespace

HotKeyBackEnd& HotKeyBackEnd::none() {
    // Built on the first call and shared by later callers; it holds no state.
    static NoHotKeys backEnd;
    return backEnd;
}

}  // namespace fw
