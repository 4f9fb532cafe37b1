// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/GraphPane.hpp"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Controls/ScrollWheelCatcher.hpp"
#include "UI/GraphWindow/NoticeBar.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SidePanel/GraphSidePanel.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"
#include "UI/SidePanel/InspectorTransition.hpp"
#include "UI/Sidebar/DeviceRowRules.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// The stage: the window's stage colour with the patch's colour laid over it at 7 %, in one opaque fill,
// so that what lies beneath it is not painted first.
class Stage final : public QWidget {
public:
    Stage(GraphStore& store, QWidget* parent) : QWidget(parent), store_(store) {
        // Qt no longer clears the background before painting, so paintEvent has to cover the whole
        // exposed area with an opaque colour.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The colour key is read on every paint, so a colour change needs no more than an update()
        // of the stage.
        const QColor tint = Color::withOpacity(DeviceRowRules::patchColor(store_.colorKey()), 0.07);
        // The blend is worked out only when the tint changes. tint_ starts as an invalid colour,
        // which differs from any valid tint, so the first paint fills in fill_.
        if (tint != tint_) {
            tint_ = tint;
            fill_ = Color::layered(Color::fwStage(), tint);
        }
        QPainter(this).fillRect(event->rect(), fill_);
    }

private:
    GraphStore& store_;
    QColor tint_;
    QColor fill_;
};

// Until the flow graph is drawn here: the patch's name, and what the view mode will show.
class Placeholder final : public QWidget {
public:
    Placeholder(GraphStore& store, GraphWindow::GraphContent content, QWidget* parent) : QWidget(parent), store_(store) {
        auto* column = new QVBoxLayout(this);
        column->setAlignment(Qt::AlignCenter);
        name_ = new QLabel(this);
        name_->setFont(FerrowaveBrand::sans(28, QFont::Bold));
        name_->setAlignment(Qt::AlignCenter);
        QPalette p = name_->palette();
        p.setColor(QPalette::WindowText, Color::withOpacity(Color::fwPaper(), 0.85));
        name_->setPalette(p);
        column->addWidget(name_);
        // The caption is fixed for this widget's life; the pane makes new content when the mode
        // changes. Anything but matrix and horizontal flow reads as vertical.
        auto* mode = new QLabel(content == GraphWindow::GraphContent::matrix ? QStringLiteral("MATRIX")
                                : content == GraphWindow::GraphContent::horizontalFlow ? QStringLiteral("HORIZONTAL")
                                                                                        : QStringLiteral("VERTIKAL"),
                                this);
        QFont caption = FerrowaveBrand::mono(10, QFont::Bold);
        caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
        mode->setFont(caption);
        mode->setAlignment(Qt::AlignCenter);
        QPalette muted = mode->palette();
        muted.setColor(QPalette::WindowText, Color::fwMuted());
        mode->setPalette(muted);
        column->addWidget(mode);
        name_->setText(qs(store_.name()));
        // Held as a member, so the subscription lasts as long as the label it writes to.
        nameChanged_ = store_.nameChanged.connect([this](const std::string& name) { name_->setText(qs(name)); });
    }

private:
    GraphStore& store_;
    QLabel* name_;
    Subscription nameChanged_;
};

// The raw stored text, or nothing; turning it into a content kind is left to the GraphWindow
// rules.
std::optional<std::string> setting(std::string_view key) { return UserDefaults::standard().stringValue(key); }

// The inspector stands this far in from the graph area's top and trailing edges.
constexpr int inspectorInset = 24;

}  // namespace

QWidget* GraphPane::placeholderContent(PatchViewFeed& feed, GraphWindow::GraphContent content, QWidget* parent) {
    return new Placeholder(feed.store(), content, parent);
}

GraphPane::GraphPane(GraphStore& store, ContentFactory makeContent, QWidget* parent)
    : QWidget(parent),
      store_(store),
      feed_(std::make_unique<PatchViewFeed>(store)),
      makeContent_(makeContent ? std::move(makeContent) : ContentFactory(placeholderContent)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    notice_ = new NoticeBar(this);
    column->addWidget(notice_);
    stage_ = new Stage(store_, this);
    auto* stageLayout = new QVBoxLayout(stage_);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the stage all the height that the notice strip leaves.
    column->addWidget(stage_, 1);
    // The inspector floats over the stage outside its layout, so the pane has to watch the stage's
    // size and place the panel itself.
    stage_->installEventFilter(this);

    // The argument is ignored, so one handler serves signals of different types; showNotice reads
    // all three values from the store.
    const auto notice = [this](const auto&) { showNotice(); };
    subscriptions_.push_back(store_.errorMessageChanged.connect(notice));
    subscriptions_.push_back(store_.warningChanged.connect(notice));
    subscriptions_.push_back(store_.sampleRateFixTargetChanged.connect(notice));
    subscriptions_.push_back(store_.colorKeyChanged.connect([this](const auto&) { stage_->update(); }));
    // A new accent or view mode makes the content anew, with fresh view state; the pane's own stays.
    subscriptions_.push_back(UserDefaults::standard().observe(std::string(Color::accentKey), [this] { rebuildContent(); }));
    subscriptions_.push_back(UserDefaults::standard().observe(std::string(GraphWindow::viewModeKey), [this] {
        // Compares the resulting kind, not the stored text: a rewrite that means the same view
        // keeps the content and its view state. Missing content is always tried again.
        if (GraphWindow::graphContent(setting(GraphWindow::viewModeKey)) != contentKind_ || !content_) rebuildContent();
    }));
    showNotice();
    rebuildContent();
}

GraphPane::~GraphPane() {
    // The blocked area is set through a static call and is not tied to this pane, so it has to be
    // cleared here.
    if (panel_) InspectorScrollBlock::setRect(nullptr, QRectF());
    // The content and the inspector (also one waiting to be deleted) read the feed: they go first.
    delete stage_;
}

void GraphPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restored window; only a show
    // made by the program goes on to the migration.
    if (event->spontaneous()) return;
    if (const auto migrated = GraphWindow::migratedViewMode(setting(GraphWindow::viewModeKey)))
        UserDefaults::standard().set(GraphWindow::viewModeKey, *migrated);
}

// Passes all three values at once, so the choice between error, warning and sample-rate fix is
// made in one place. The callback is the strip's fix action.
void GraphPane::showNotice() {
    notice_->showNotice(GraphWindow::notice(store_.errorMessage(), store_.warning(), store_.sampleRateFixTarget()),
                        [this] { store_.alignSampleRates(); });
}

void GraphPane::rebuildContent() {
    if (content_) {
        // Hidden at once, the old content takes no room in the layout beside the new one. Its
        // deletion waits for the event loop, as the call may come from one of its own handlers.
        content_->hide();
        content_->deleteLater();
    }
    contentKind_ = GraphWindow::graphContent(setting(GraphWindow::viewModeKey));
    // The factory may return null; the stage then stays empty.
    content_ = makeContent_(*feed_, contentKind_, stage_);
    if (content_) stage_->layout()->addWidget(content_);
    // A newly made child is stacked above its siblings, so an open inspector would otherwise end
    // up beneath the content.
    if (panel_) panel_->raise();
}

void GraphPane::selectInspector(const ElementRef& selection) {
    // The rule works out the next state from the present one and the chosen element; showInspector
    // then brings the panel in line with it.
    inspector_ = GraphWindow::selectInspector(inspector_, selection);
    showInspector();
}

GraphInspectorPanel* GraphPane::inspectorPanel() const { return panel_.data(); }

// The same element keeps its panel and is only placed again. Any other selection drops the old
// panel and makes a new one, and no selection just drops it.
void GraphPane::showInspector() {
    if (panel_ && inspector_.selection == panel_->selection()) return placeInspector();
    if (panel_) {
        // The distance carries the panel fully past the edge: one 360 wide standing 24 in has to
        // travel 384.
        InspectorTransition::leave(*panel_, panel_->width() + inspectorInset);
        panel_->hide();
        panel_->deleteLater();
        // deleteLater leaves the object alive for now, so the pointer is cleared by hand;
        // otherwise the code below would still see the old panel.
        panel_ = nullptr;
    }
    if (const auto selection = inspector_.selection) {
        // The width wish came from the previous panel's editor and must not size the new one.
        editorWidth_ = 0;
        ChainFlowDrawer::Host drawer{
            .selectedSlotID = [this] { return inspector_.drawerSlotID; },
            .selectSlot = [this](const UUID& slot) { inspector_.drawerSlotID = slot; },
            .editorHeight = UserDefaults::standard().doubleValue(GraphWindow::drawerHeightKey).value_or(300),
            .editorWidthChanged =
                [this](double wish) {
                    // Stored before placing, because inspectorWidth reads it.
                    editorWidth_ = wish;
                    placeInspector();
                },
            .flowCollapsedChanged = [this] { placeInspector(); }};
        // The close callback carries the element this panel was made for, which lets
        // closeInspector tell it from a later selection.
        panel_ = new GraphInspectorPanel(*feed_, *selection, [this, shown = *selection] { closeInspector(shown); },
                                         stage_, std::move(drawer));
        panel_->installEventFilter(this);
        panel_->show();
        panel_->raise();
        // Placing comes before the transition, which needs the panel's final width.
        placeInspector();
        // From beyond the area's trailing edge.
        return InspectorTransition::enter(*panel_, panel_->width() + inspectorInset);
    }
    // With no panel left, this clears the scroll-blocked area.
    placeInspector();
}

void GraphPane::closeInspector(const ElementRef& shown) {
    // A late close from a panel whose element is no longer the selected one must not shut its
    // successor.
    if (inspector_.selection != shown) return;
    // The drawer keeps its slot.
    inspector_.selection.reset();
    // The panel is dropped before the callback, which therefore finds the inspector already
    // closed.
    showInspector();
    if (onInspectorClosed) onInspectorClosed(shown);
}

void GraphPane::placeInspector() {
    const auto width = inspectorWidth();
    if (!panel_ || !width) return InspectorScrollBlock::setRect(nullptr, QRectF());
    panel_->setFixedWidth(static_cast<int>(*width));
    panel_->setMaxHeight(SidePanelRules::maxPanelHeight(stage_->height()));
    // A stage 1000 wide and a panel 360 wide give x = 1000 - 24 - 360 = 616, with y = 24.
    panel_->move(static_cast<int>(stage_->width() - inspectorInset - *width), inspectorInset);
    // Taken after sizing and moving, and in window coordinates, so that the blocked area matches
    // where the panel now stands.
    InspectorScrollBlock::setRect(window(), QRectF(panel_->mapTo(window(), QPoint(0, 0)), QSizeF(panel_->size())));
}

bool GraphPane::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == stage_ || watched == panel_) && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        if (watched == stage_ || event->type() == QEvent::Resize) placeInspector();
    return QWidget::eventFilter(watched, event);
}

std::optional<double> GraphPane::inspectorWidth() const {
    if (!inspector_.selection) return std::nullopt;
    const bool collapsed = UserDefaults::standard().boolValue(GraphWindow::drawerFlowCollapsedKey).value_or(false);
    // The stage's width goes into the result, so the width has to be worked out again at every
    // resize.
    return GraphWindow::inspectorWidth(*inspector_.selection, editorWidth_, collapsed, stage_->width());
}

// Draws nothing, since the notice strip and the stage paint the pane's area.
void GraphPane::paintEvent(QPaintEvent*) {}

}  // namespace fw
