// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/ChainDrawer/AddFilterMenu.hpp"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"
#include "UI/ChainDrawer/ChainDrawerRules.hpp"
#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Theme/SidebarStyle.hpp"

namespace fw {
namespace {

using SidebarStyle::label;

// Shows a "+" button whose popover adds a curated filter or an installed unit to one chain of the
// store. The popover lists curated rows above foldable groups by maker, and a panel beside them
// explains the curated filter under the pointer. Rows report the pointer to `hoverRow`, which
// keeps the one hovered id, rebuilds the panel and repaints the rows from it. A click ends in
// `choose`, which closes the popover before the store changes. The unit groups are rebuilt when
// the store announces a new catalogue, and the popover deletes itself on closing, so the button
// makes a new one each time.
QFont spaced(QFont font, double spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// A curated filter's row: its symbol and name, tinted while the pointer is on it, which the popover
// is told so that the panel on the right explains the filter.
class CuratedRow final : public QAbstractButton {
public:
    // The filter is kept by reference, not copied, so the catalogue entry has to outlive the row.
    CuratedRow(const CuratedFilter& filter, AddFilterPopover& popover, QWidget* parent)
        : QAbstractButton(parent), filter_(filter), popover_(popover) {
        setText(qs(filter.name));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {210, 28}; }

protected:
    // A row reports only its own id and the direction; which id counts as hovered afterwards is
    // decided in one place, by `ChainDrawerRules::hovered`.
    void enterEvent(QEnterEvent*) override { popover_.hoverRow(filter_.id, true); }
    void leaveEvent(QEvent*) override { popover_.hoverRow(filter_.id, false); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The tint follows the popover's id and not the row's own hover state, so the tinted row
        // and the filter explained on the right agree.
        if (popover_.hoveredID() == filter_.id) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Color::withOpacity(Color::fwAccent(), 0.16));
            painter.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        // Centres the 14 point symbol: in a row 28 high it starts at 7.
        const double y = (height() - 14) / 2.0;
        Symbols::paint(painter, QRectF(8 + 2, y, 14, 14), filter_.symbol, Color::fwAccent());
        painter.setFont(FerrowaveBrand::systemFont(12, QFont::Medium));
        painter.setPen(Color::fwPaper());
        // The text starts at 34 and its box is 42 narrower than the row, which leaves 8 free on
        // the right: in a row 210 wide it runs from 34 to 202.
        painter.drawText(QRectF(8 + 18 + 8, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    const CuratedFilter& filter_;
    AddFilterPopover& popover_;
};

// A row without hover look: a maker's title (with its fold arrow) or one of its units.
class PlainRow final : public QAbstractButton {
public:
    PlainRow(const QString& text, bool title, QWidget* parent) : QAbstractButton(parent), title_(title) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(FerrowaveBrand::systemFont(11.5, title ? QFont::Medium : QFont::Normal));
        // The checked state of a title is its fold state: it picks the arrow, and its `toggled`
        // signal shows or hides the units.
        if (title) setCheckable(true);
    }
    QSize sizeHint() const override { return {210, fontMetrics().height() + 6}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Color::fwPaper());
        // Units start at 8. A title starts at 18 to clear its arrow, which spans 4 to 13.
        double x = 8;
        if (title_) {
            const QRectF arrow(4, (height() - 9) / 2.0, 9, 9);
            Symbols::paint(painter, arrow, isChecked() ? "chevron.down" : "chevron.right", Color::fwMuted());
            x = 18;
        }
        // Shortened by the start of the text and 4 more, so that a long name ends in an ellipsis
        // before the row's edge.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - static_cast<int>(x) - 4);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    bool title_;
};

}  // namespace

AddFilterPopover::AddFilterPopover(GraphStore& store, const UUID& chainID, QWidget* parent)
    : QWidget(parent, Qt::Popup), store_(store), chainID_(chainID) {
    // The popover goes away after any kind of closing, so a pointer to it must be tested before
    // each use, as the button does.
    setAttribute(Qt::WA_DeleteOnClose);
    // The click that dismisses the popover from outside is not replayed: on the "+" it would open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Color::fwInk());
    setPalette(palette);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedSize(230, 420);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SlimScrollBar::apply(*scroll->verticalScrollBar(), QMargins(2, 4, 2, 4));
    auto* column = new QWidget;
    column->setPalette(palette);
    list_ = new QVBoxLayout(column);
    list_->setContentsMargins(10, 10, 10, 10);
    list_->setSpacing(2);
    QLabel* section = label(qs(uppercased(localized("Ferrowave"))), spaced(FerrowaveBrand::mono(9, QFont::Bold), 1.2),
                            Color::fwMuted(), column);
    section->setContentsMargins(0, 0, 0, 3);
    list_->addWidget(section);
    for (const CuratedFilter& filter : CuratedFilters::all()) {
        auto* curated = new CuratedRow(filter, *this, column);
        // `filter` is captured by reference and read at the click, long after this loop, so the
        // entries of `CuratedFilters::all()` must stay in place while the popover lives.
        connect(curated, &QAbstractButton::clicked, this, [this, &filter] {
            choose([this, &filter] { store_.addCuratedFilter(filter, chainID_); });
        });
        list_->addWidget(curated);
    }
    auto* rule = new QFrame(column);
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(13);
    rule->setStyleSheet(QStringLiteral("color: %1;").arg(GraphUITheme::Drawer::effectBorder().name()));
    list_->addWidget(rule);
    // The groups have a container of their own, so a rebuild replaces them without touching the
    // curated rows above.
    groups_ = new QWidget(column);
    list_->addWidget(groups_);
    // Takes up the spare height, keeping the rows together at the top while the groups are folded.
    list_->addStretch(1);
    scroll->setWidget(column);
    row->addWidget(scroll, 0, Qt::AlignTop);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(GraphUITheme::Drawer::effectBorder().name()));
    row->addWidget(divider);

    detail_ = new QWidget(this);
    detail_->setFixedSize(210, 420);
    auto* detail = new QVBoxLayout(detail_);
    detail->setContentsMargins(14, 14, 14, 14);
    detail->setSpacing(10);
    row->addWidget(detail_, 0, Qt::AlignTop);

    buildGroups();
    showDetail();
    // The catalogue may arrive while the popover is open.
    units_ = store_.changed.connect([this](const PatchChange& change) {
        // A rebuild folds every maker shut again, so other changes of the store leave the groups
        // alone.
        if (change.contains(PatchChange::Property::availableUnits)) buildGroups();
    });
}

void AddFilterPopover::buildGroups() {
    // The old layout has to go first, since a widget that still has one does not accept another.
    // Deleting it leaves the widgets it arranged, which the loop below removes.
    delete groups_->layout();
    // Direct children only: the unit rows are deleted along with the widget that holds them, and a
    // recursive list would still contain their pointers afterwards.
    for (QWidget* child : groups_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    auto* column = new QVBoxLayout(groups_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const auto& group : ChainDrawerRules::makerGroups(store_.availableUnits())) {
        auto* title = new PlainRow(qs(group.maker), true, groups_);
        title->setContentsMargins(0, 1, 0, 1);
        column->addWidget(title);
        auto* units = new QWidget(groups_);
        auto* unitColumn = new QVBoxLayout(units);
        unitColumn->setContentsMargins(10, 0, 0, 0);
        unitColumn->setSpacing(0);
        for (const auto& unit : group.units) {
            auto* entry = new PlainRow(qs(unit.name), false, units);
            // `unit` is captured by copy, so a later click does not depend on the groups this loop
            // walks through.
            connect(entry, &QAbstractButton::clicked, this,
                    [this, unit] { choose([this, unit] { store_.addFilter(unit, chainID_); }); });
            unitColumn->addWidget(entry);
        }
        // Hidden to match the title, which starts unchecked; from then on `toggled` keeps the two
        // in step.
        units->setVisible(false);
        connect(title, &QAbstractButton::toggled, units, &QWidget::setVisible);
        column->addWidget(units);
    }
}

void AddFilterPopover::hoverRow(const std::string& id, bool entered) {
    const auto next = ChainDrawerRules::hovered(hovered_, id, entered);
    // An event that changes nothing ends here, which spares rebuilding the panel and repainting
    // the rows.
    if (next == hovered_) return;
    hovered_ = next;
    showDetail();
    // The row that loses the tint needs repainting as much as the one that gains it.
    for (QAbstractButton* row : rows()) row->update();
}

void AddFilterPopover::showDetail() {
    // The cast relies on the constructor having given `detail_` a QVBoxLayout before the first
    // call.
    auto* column = static_cast<QVBoxLayout*>(detail_->layout());
    // Empties the panel for its new content. `takeAt` hands over the item, which has to be deleted
    // here together with its widget.
    while (QLayoutItem* item = column->takeAt(0)) {
        // The heading is a nested layout whose labels are children of `detail_`, so deleting the
        // layout alone would leave them on the panel. One level is enough, as the heading holds
        // nothing but widgets.
        if (item->layout())
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        delete item->widget();
        delete item;
    }
    const CuratedFilter* filter = CuratedFilters::filter(hovered_);
    // Null means there is no filter to explain; the hint to hover is then centred between two
    // equal stretches.
    if (!filter) {
        column->addStretch(1);
        QLabel* placeholder = label(uiText("Über einen Filter fahren,\num zu sehen, was er macht."),
                                    FerrowaveBrand::systemFont(11), Color::fwMuted(), detail_);
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setWordWrap(true);
        column->addWidget(placeholder);
        column->addStretch(1);
        return;
    }
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* symbol = new QLabel(detail_);
    symbol->setPixmap(Symbols::icon(filter->symbol, Color::fwAccent(), 16).pixmap(16, 16));
    heading->addWidget(symbol);
    heading->addWidget(label(qs(filter->name), FerrowaveBrand::systemFont(14, QFont::Bold), Color::fwPaper(), detail_), 1);
    column->addLayout(heading);
    QLabel* badge = label(qs(uppercased(filter->techName)), spaced(FerrowaveBrand::mono(9.5, QFont::Bold), 1.1),
                          Color::fwAccent(), detail_);
    const QColor fill = Color::withOpacity(Color::fwAccent(), 0.14);
    badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 9px; padding: 3px 7px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    column->addWidget(badge, 0, Qt::AlignLeft);
    // 3 points between the hint's lines.
    QLabel* hint = label(QStringLiteral("<div style=\"line-height: %1px\">%2</div>")
                             .arg(QFontMetrics(FerrowaveBrand::systemFont(11.5)).height() + 3)
                             .arg(qs(filter->hint).toHtmlEscaped()),
                         FerrowaveBrand::systemFont(11.5), Color::withOpacity(Color::fwPaper(), 0.85), detail_);
    hint->setWordWrap(true);
    // Set explicitly because `detailTexts` goes by this format: under the default, automatic one
    // it would return the hint with its markup.
    hint->setTextFormat(Qt::RichText);
    column->addWidget(hint);
    column->addStretch(1);
}

// Returns the panel's texts as they read on the screen. The labels of the heading are found too,
// being children of `detail_` itself, and the symbol's label drops out because it has a pixmap and
// no text.
QStringList AddFilterPopover::detailTexts() const {
    QStringList texts;
    for (const QLabel* shown : detail_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (!shown->text().isEmpty())
            texts << (shown->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(shown->text()).toPlainText()
                                                          : shown->text());
    return texts;
}

// Searches all levels, since the rows sit deep inside the scroll area; units of folded makers are
// included.
QList<QAbstractButton*> AddFilterPopover::rows() const {
    QList<QAbstractButton*> found;
    for (QAbstractButton* row : findChildren<QAbstractButton*>())
        if (dynamic_cast<CuratedRow*>(row) || dynamic_cast<PlainRow*>(row)) found << row;
    return found;
}

void AddFilterPopover::choose(const std::function<void()>& add) {
    // Closed first: the store's change redraws the drawer that holds the "+".
    close();
    // Delete-on-close only schedules the deletion, so `this`, the store and the chain id that
    // `add` uses are still there after `close`.
    add();
}

AddFilterMenu::AddFilterMenu(GraphStore& store, const UUID& chainID, double labelSize, QWidget* parent)
    : QAbstractButton(parent), store_(store), chainID_(chainID), labelSize_(labelSize) {
    // Rounded up so that a fractional symbol is not cut off: a size of 13.5 gives a button of 14,
    // while the symbol is still painted at 13.5.
    const int side = static_cast<int>(std::ceil(labelSize));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setToolTip(uiText("Effekt an diesen Filter anhängen (alle installierten Plug-ins)"));
    setAccessibleName(toolTip());
    connect(this, &QAbstractButton::clicked, this, &AddFilterMenu::toggle);
}

AddFilterMenu::~AddFilterMenu() {
    if (popover_) popover_->close();
}

void AddFilterMenu::toggle() {
    // A popover that still exists is closed and no new one is made, so the same call opens and
    // closes.
    if (popover_) {
        popover_->close();
        return;
    }
    popover_ = new AddFilterPopover(store_, chainID_, this);
    // Sized before it is shown, because both the centring and the limits below need its final
    // width and height.
    popover_->adjustSize();
    // The arrow side on the button's trailing edge: the popover opens to its right, centred on it,
    // kept on the screen.
    QPoint at = mapToGlobal(QPoint(width() + 6, height() / 2 - popover_->height() / 2));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // With an area from 0 to 1919 and a popover 440 wide, a start at 1600 moves back to 1479.
        // The inner `max` keeps the upper limit from falling below the lower one, which
        // `std::clamp` does not allow; a popover larger than the screen then starts at its left or
        // top edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popover_->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - popover_->height())));
    }
    popover_->move(at);
    popover_->show();
}

void AddFilterMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    Symbols::paint(painter, QRectF(0, 0, labelSize_, labelSize_), "plus.circle.fill", Color::fwAccent());
}

}  // namespace fw
