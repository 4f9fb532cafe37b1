// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/ChainEffectEditor.hpp"

#include <QBoxLayout>
#include <QPointer>
#include <map>

#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/EffectEditors/EditorWindows.hpp"
#include "UI/EffectEditors/FilterInlineEditor.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Keeps at most one live editor window per effect slot. A static map from slot ID to window is
// asked first; failing that, the slot is searched in the store's chains and a window is built
// around a FilterInlineEditor. The window is then handed to EditorWindows, so that it closes with
// its unit. The map has no lock, so calls must stay on one thread.
QWidget* openChainEffectEditor(GraphStore& store, const UUID& slotID) {
    // A QPointer turns null when its window is deleted, so a stale entry counts as not open and is
    // overwritten further down.
    static std::map<UUID, QPointer<QWidget>> open;
    if (auto it = open.find(slotID); it != open.end() && it->second) {
        it->second->raise();
        it->second->activateWindow();
        return it->second;
    }
    const auto unit = store.effectUnit(slotID);
    const FilterSlot* slot = nullptr;
    for (const auto& chain : store.chains())
        for (const auto& candidate : chain.slots)
            if (candidate.id == slotID) slot = &candidate;
    if (!unit || !slot) return nullptr;
    const CuratedFilter* curated = CuratedFilters::filter(slot->curatedID);
    const std::string title = curated ? curated->name : slot->descriptor.name;

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(qs(title));
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Color::fwStage());
    palette.setColor(QPalette::WindowText, Color::fwPaper());
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(12, 12, 12, 12);
    // The store is captured by reference and must outlive the editor that calls this; the slot ID
    // is a copy.
    auto hold = [&store, slotID](bool held) { store.holdBypass(slotID, held); };
    layout->addWidget(new FilterInlineEditor({unit, title, hold, {}, 240.0, curated}, window));
    window->resize(560, curated ? 150 : 320);
    EditorWindows::shared().closeWithUnit(window, unit);
    open[slotID] = window;
    window->show();
    return window;
}

}  // namespace fw
