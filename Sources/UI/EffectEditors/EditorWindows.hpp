// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "App/EffectEditors/AUEditor.hpp"
#include "AudioUnits/AUViewController.hpp"
#include "Foundation/Subscription.hpp"

namespace fw {

/// The window of one unit's editor. Closing it gives a borrowed editor widget back.
class EditorWindow : public QWidget {
    Q_OBJECT

public:
    EditorWindow(std::shared_ptr<AudioUnitNode> unit, QWidget* view, bool ownsView);

    const std::shared_ptr<AudioUnitNode>& unit() const noexcept { return unit_; }
    QWidget* view() const { return view_; }

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<AudioUnitNode> unit_;
    QPointer<QWidget> view_;
    bool ownsView_;
};

/// The editor windows of effect units: at most one per unit, showing the unit's own editor or the generic
/// sliders; a plug-in interface that opens a window of its own is shown in that one instead. Windows close
/// when their unit leaves the patch or when the plug-in's interface closes itself, and follow the size it
/// asks for; each close is announced, so the drawer can take the editor back. Thread: main queue.
class EditorWindows : public QObject, public AUEditor {
    Q_OBJECT

public:
    EditorWindows();
    ~EditorWindows() override;

    /// The program's windows, installed as AUEditor::shared(); made on first use.
    static EditorWindows& shared();

    /// Brings the unit's window to the front, or opens one once the unit's editor is known.
    void open(const std::shared_ptr<AudioUnitNode>& unit, const std::string& title);
    void close(const std::vector<std::shared_ptr<AudioUnitNode>>& units) override;

    /// Closes `window` together with the unit's editor windows when the unit leaves its patch.
    void closeWithUnit(QWidget* window, const std::shared_ptr<AudioUnitNode>& unit);

    /// The open windows, in order of opening.
    std::vector<EditorWindow*> windows() const;

Q_SIGNALS:
    /// After a unit's window closed, by the user or through close().
    void windowDidClose(AudioUnitNode* unit);

private:
    void present(const std::shared_ptr<AudioUnitNode>& unit, const std::string& title, QWidget* view, bool ownsView,
                 const std::shared_ptr<AUViewController>& controller);
    void presentOwnWindow(const std::shared_ptr<AudioUnitNode>& unit, std::shared_ptr<AUViewController> controller);
    void ownWindowClosed(const AUViewController* controller);

    // A window of ours, or a plug-in interface's own window (`ownWindow`).
    struct Entry {
        QPointer<EditorWindow> window;
        std::weak_ptr<AudioUnitNode> unit;
        std::shared_ptr<AUViewController> ownWindow;
        std::vector<Subscription> follows;
    };
    std::vector<Entry> entries_;
    struct Companion {
        QPointer<QWidget> window;
        std::weak_ptr<AudioUnitNode> unit;
    };
    std::vector<Companion> companions_;
};

}  // namespace fw
