// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "UI/GraphWindow/GraphWindowRules.hpp"

namespace fw {

class GraphInspectorPanel;
class GraphStore;
class NoticeBar;
class PatchViewFeed;

/// The selected patch's pane right of the sidebar: the notice strip with the patch's error or warning
/// (and the one-click fix of a sample-rate mismatch), and below it the stage, tinted in the patch's
/// colour, holding the graph content — the flow graph or the matrix by the view mode. The pane also
/// keeps what the inspector shows, and the patch's one change feed that its content and the inspector
/// bind to. A new pane is made for each selected patch; its content is made anew when the accent colour
/// or the view mode changes.
/// Thread: GUI thread.
class GraphPane final : public QWidget {
public:
    /// Makes the stage's content for a patch, given by its feed, and a view mode. The default shows the
    /// patch's name.
    using ContentFactory =
        std::function<QWidget*(PatchViewFeed& feed, GraphWindow::GraphContent content, QWidget* parent)>;

    GraphPane(GraphStore& store, ContentFactory makeContent = {}, QWidget* parent = nullptr);
    ~GraphPane() override;

    GraphStore& store() const noexcept { return store_; }
    /// The patch's change feed, which every view of the pane binds to.
    PatchViewFeed& feed() const noexcept { return *feed_; }
    NoticeBar& noticeBar() const { return *notice_; }
    /// The stage's content as made last.
    QWidget* content() const { return content_.data(); }
    GraphWindow::GraphContent contentKind() const noexcept { return contentKind_; }

    /// The one way the graph's cards and the matrix open and close the inspector.
    void selectInspector(const ElementRef& selection);
    /// The inspector panel while one is shown; it stands over the stage's top-trailing corner.
    GraphInspectorPanel* inspectorPanel() const;
    /// Told when the inspector closed itself (its close button, Escape, its element removed), with what
    /// it showed, so that the content can drop that element's selected look.
    std::function<void(const ElementRef&)> onInspectorClosed;
    const GraphWindow::InspectorState& inspector() const noexcept { return inspector_; }
    /// The inspector's width in this pane for its selection (none while closed).
    std::optional<double> inspectorWidth() const;

    /// The placeholder content: the patch's name on the stage.
    static QWidget* placeholderContent(PatchViewFeed& feed, GraphWindow::GraphContent content, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNotice();
    void rebuildContent();
    /// Makes the panel for the selection, or drops it, and places it.
    void showInspector();
    void placeInspector();
    void closeInspector(const ElementRef& shown);

    GraphStore& store_;
    /// Made before the content and the inspector, and outliving them.
    std::unique_ptr<PatchViewFeed> feed_;
    ContentFactory makeContent_;
    NoticeBar* notice_;
    QWidget* stage_;
    QPointer<QWidget> content_;
    GraphWindow::GraphContent contentKind_ = GraphWindow::GraphContent::verticalFlow;
    GraphWindow::InspectorState inspector_;
    QPointer<GraphInspectorPanel> panel_;
    /// The width the chain drawer's editor asks for, 0 without a wish.
    double editorWidth_ = 0;
    std::vector<Subscription> subscriptions_;
};

}  // namespace fw
