// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/EffectEditors/AUEditor.hpp"

namespace fw {
namespace {

// Without editor windows there is nothing to close.
class NoEditorWindows final : public AUEditor {
public:
    void close(const std::vector<std::shared_ptr<AudioUnitNode>>&) override {}
};

}  // namespace

AUEditor& AUEditor::shared() {
    static NoEditorWindows editors;
    return editors;
}

}  // namespace fw
