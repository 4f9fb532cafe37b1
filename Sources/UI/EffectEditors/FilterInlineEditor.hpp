// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "UI/EffectEditors/EffectEditorRules.hpp"
#include "UI/EffectEditors/HoldButton.hpp"

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace fw {

class AudioUnitNode;
class AUViewController;
class UnitViewHost;
struct CuratedFilter;

/// The A/B button: held, the chain is heard without the effect; released, with it. A hold still down when
/// the button goes away is released then.
class ABButton : public HoldButton {
public:
    ABButton(std::function<void(bool)> holdBypass, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The editor of one effect of a chain: a header with the title, the preset menu, the A/B hold and the
/// button that moves the editor into a window of its own; below it the curated knob of a curated filter,
/// else the unit's own editor or the generic sliders. A preset file dropped on it is imported.
class FilterInlineEditor : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::shared_ptr<AudioUnitNode> unit;
        std::string title;
        std::function<void(bool)> holdBypass;
        std::function<void()> onClose;  ///< none: no close button
        std::optional<double> fixedHeight;
        const CuratedFilter* curated = nullptr;
    };

    explicit FilterInlineEditor(Inputs inputs, QWidget* parent = nullptr);
    ~FilterInlineEditor() override;

    /// The width the editor would like its panel to have; 0 until the unit's editor is known.
    double desiredWidth() const noexcept { return desiredWidth_; }
    const std::vector<std::string>& userPresets() const noexcept { return userPresets_; }
    int reclaimTick() const noexcept { return reclaimTick_; }

    /// The preset menu as it shows now (built afresh each time it opens).
    QMenu* presetMenu() const { return menu_; }
    void rebuildPresetMenu();
    ABButton* abButton() const { return ab_; }
    UnitViewHost* host() const { return host_; }
    QWidget* body() const { return body_; }

    /// The save dialog's "Speichern" with the text of its field; false when nothing was saved.
    bool saveFromDialog(const QString& field);
    /// Imports a dropped or chosen preset file.
    void importFile(const QString& path);
    /// Exports the unit's current state to the chosen file.
    void exportFile(const QString& path);

Q_SIGNALS:
    void desiredWidthChanged(double width);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void requestViewControllerOnce();
    void showController(std::shared_ptr<AUViewController> controller);
    void refreshUserPresets();
    void openSaveDialog();
    /// A warning over the editor, titled as the command that failed.
    void tellFailure(const QString& title, const std::string& text);
    void importPreset();
    void exportPreset();

    Inputs inputs_;
    std::shared_ptr<AUViewController> controller_;
    std::vector<Subscription> follows_;  // what the plug-in's own interface asks of the drawer
    bool requested_ = false;
    int reclaimTick_ = 0;
    std::vector<std::string> userPresets_;
    QString presetName_;
    double desiredWidth_ = 0;

    QVBoxLayout* column_;
    QToolButton* presetButton_;
    QMenu* menu_;
    ABButton* ab_;
    QWidget* body_ = nullptr;
    UnitViewHost* host_ = nullptr;
};

}  // namespace fw
