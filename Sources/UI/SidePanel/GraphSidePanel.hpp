// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "App/PatchModel/ElementRef.hpp"
#include "Foundation/Subscription.hpp"
#include "UI/ChainDrawer/ChainFlowDrawer.hpp"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace fw {

class CardHotkeySection;
class GraphStore;
class HardwareDSPCardBadge;
class HardwareDSPStatusModel;
class InspectorContent;
class MarqueeText;
class PatchViewFeed;
class RenameField;

/// The inspector: the right-hand panel of the graph window that shows and edits one element of the
/// patch. A fixed header (the element's icon tile, its title — renamed in place for chains, lanes and
/// link groups — a line under it, and the close button) stands above a body that scrolls once it is
/// taller than the panel may grow. The panel is made for one selection and lives as long as it is
/// shown; it reads the patch through the feed it is given, redraws once for each change that names what
/// it shows (its body and sections with it), and asks to be closed when that element is removed, by the
/// close button, or by Escape.
/// Thread: GUI thread.
class GraphInspectorPanel final : public QWidget {
public:
    /// The radius of the panel's rounded outline.
    static constexpr double cornerRadius = 26;

    /// `drawer` binds a chain's drawer to the pane: its slot selection, editor height and width wishes.
    GraphInspectorPanel(PatchViewFeed& feed, ElementRef selection, std::function<void()> onClose,
                        QWidget* parent = nullptr, ChainFlowDrawer::Host drawer = {});
    ~GraphInspectorPanel() override;

    const ElementRef& selection() const noexcept { return selection_; }
    /// The most height the pane lets the panel take; the panel is as tall as its content within it.
    void setMaxHeight(double maxHeight);

    /// The header's texts as shown.
    std::string title() const;
    std::string subtitle() const;
    bool isRenaming() const noexcept { return renameField_ != nullptr; }
    /// What a double click on the title does: a rename field seeded with the title, for the kinds
    /// that are renamed here.
    void beginRename();
    QLineEdit* renameField() const;
    QWidget* titleView() const;
    QPushButton* closeButton() const noexcept { return close_; }
    /// The DSP badge beside a source's pill; null unless its microphone has a hardware-DSP model.
    HardwareDSPCardBadge* dspBadge() const noexcept { return dspBadge_; }
    QScrollArea* body() const noexcept { return scroll_; }
    InspectorContent* content() const noexcept { return content_; }
    /// The card hotkey section at the foot of sources, outputs, chains and lanes; null for the others.
    CardHotkeySection* hotkeySection() const noexcept { return hotkeys_; }
    /// The chain drawer of a chain selection, else null.
    ChainFlowDrawer* chainDrawer() const;
    /// How often the header and body were read again from the patch.
    int refreshCount() const noexcept { return refreshCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    /// The header's DSP badge follows the source's hardware-DSP model, while there is one.
    void showDSPBadge();
    void fitHeight();
    void commitRename();
    void endRename();
    void requestClose();
    /// Escape: ends a rename without renaming, else closes.
    void escape();

    PatchViewFeed& feed_;
    GraphStore& store_;
    ElementRef selection_;
    std::function<void()> onClose_;
    Subscription changes_;
    int refreshCount_ = 0;
    double maxHeight_ = 600;
    bool closing_ = false;

    QWidget* tile_;
    QVBoxLayout* titleColumn_;
    MarqueeText* title_;
    RenameField* renameField_ = nullptr;
    QLabel* subtitle_;
    QLabel* pill_ = nullptr;
    QHBoxLayout* pillRow_ = nullptr;
    std::shared_ptr<HardwareDSPStatusModel> dspModel_;
    HardwareDSPCardBadge* dspBadge_ = nullptr;
    QPushButton* close_;
    QScrollArea* scroll_;
    QWidget* column_;
    InspectorContent* content_;
    CardHotkeySection* hotkeys_ = nullptr;
};

}  // namespace fw
