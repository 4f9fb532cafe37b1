// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/EffectEditors/AUEditor.hpp"

namespace fw {
namespace {

AUEditor* installed = nullptr;

// The stores hold the shared editor from their construction on, before the user interface exists.
class InstalledEditorWindows final : public AUEditor {
public:
    void close(const std::vector<std::shared_ptr<AudioUnitNode>>& units) override {
        if (installed) installed->close(units);
    }
};

}  // namespace

AUEditor& AUEditor::shared() {
    static InstalledEditorWindows editors;
    return editors;
}

void AUEditor::install(AUEditor* windows) { installed = windows; }

}  // namespace fw
