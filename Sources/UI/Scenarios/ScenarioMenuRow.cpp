// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Scenarios/ScenarioMenuRow.hpp"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/DeviceStore/ScenarioStore.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Scenarios/ScenarioViewRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Theme/SidebarStyle.hpp"

namespace fw {
namespace {

// One scenario tile: 24 high, its symbol and name in ink on the accent while active.
class ScenarioTile final : public QAbstractButton {
public:
    ScenarioTile(Scenario scenario, bool active, QWidget* parent)
        : QAbstractButton(parent), scenario_(std::move(scenario)), active_(active) {
        setFixedHeight(24);
        // The same minimum that columns() reckons with, so a tile is not squeezed below the width
        // the column count was based on.
        setMinimumWidth(ScenarioMenuRow::minimumTileWidth);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(qs(scenario_.name));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(active_ ? Color::fwAccent() : Color::withOpacity(Qt::white, 0.07));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        const QColor ink = active_ ? Color::fwInk() : Color::fwPaper();
        Symbols::paint(painter, QRectF(8, 7, 10, 10), scenario_.icon, ink);
        const QFont font = FerrowaveBrand::appKitSans(11, QFont::Normal);
        painter.setFont(font);
        painter.setPen(ink);
        // The text starts at 23, after the left inset 8, the symbol 10 and a gap of 5, and ends 8
        // before the right edge. A tile 100 wide leaves 100 - 31 = 69 for the name; the max keeps
        // the width from going negative in a very narrow tile.
        const QRectF text(8 + 10 + 5, 0, std::max(0, width() - 8 - 10 - 5 - 8), height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(qs(scenario_.name), Qt::ElideRight, text.width()));
    }

private:
    Scenario scenario_;
    bool active_;
};

}  // namespace

// n tiles need n minimum widths and n - 1 gaps; adding one gap to the width turns that into a
// plain division. A width of exactly two tiles and one gap gives 2, one pixel less gives 1. The
// result is at least 1, which place() relies on when it divides by it.
int ScenarioMenuRow::columns(int width) {
    return std::max(1, (width + spacing) / (minimumTileWidth + spacing));
}

ScenarioMenuRow::ScenarioMenuRow(DevicesStore& devices, QWidget* parent) : QWidget(parent), devices_(devices) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(14, 9, 14, 9);
    content->setSpacing(7);
    content->addWidget(SidebarStyle::label(QStringLiteral("SZENE"), FerrowaveBrand::mono(9.5, QFont::Normal), Color::fwMuted(), this));
    grid_ = new QGridLayout;
    grid_->setSpacing(spacing);
    content->addLayout(grid_);
    column->addLayout(content);
    column->addWidget(SidebarStyle::hairline(Color::withOpacity(Qt::white, 0.1), this));

    ScenarioStore& store = devices_.scenarios();
    // Both signals lead to a full rebuild, since a tile's scenario and active state are fixed when
    // it is made.
    scenariosChanged_ = store.scenariosChanged.connect([this](const auto&) { rebuild(); });
    activeChanged_ = store.activeIDChanged.connect([this](const auto&) { rebuild(); });
    rebuild();
}

void ScenarioMenuRow::rebuild() {
    for (QAbstractButton* tile : tiles_) {
        // Hidden at once so the old tile takes up no room in the grid. deleteLater() keeps it
        // alive until the event loop runs again, so a rebuild set off from its own click does not
        // destroy it while its handler is still running.
        tile->hide();
        tile->deleteLater();
    }
    tiles_.clear();
    const ScenarioStore& store = devices_.scenarios();
    // Without scenarios the section shows nothing at all, not even its divider.
    setHidden(store.scenarios().empty());
    for (const Scenario& scenario : store.scenarios()) {
        // Captured by value below, so the click does not depend on a reference into the store's
        // list.
        const UUID id = scenario.id;
        auto* tile = new ScenarioTile(scenario, ScenarioViews::isActive(scenario, store.activeID()), this);
        connect(tile, &QAbstractButton::clicked, this, [this, id] { devices_.applyScenario(id); });
        tiles_.push_back(tile);
    }
    // columns() returns at least 1, so 0 matches no count and makes place() lay out the new tiles
    // even when the width has not changed.
    placedColumns_ = 0;
    place();
}

// Puts the tiles into the grid row by row, as many side by side as the width allows.
void ScenarioMenuRow::place() {
    // 28 is the content's left and right margin, 14 each. When nothing is left after them, the
    // minimum tile width stands in and gives one column.
    const int available = width() - 28;
    const int count = columns(available > 0 ? available : minimumTileWidth);
    // Most resizes leave the column count as it was; the grid then stretches the tiles by itself
    // and nothing is moved.
    if (count == placedColumns_) return;
    placedColumns_ = count;
    // Takes the tiles out of their old cells without deleting them; for tiles just made by
    // rebuild() it does nothing.
    for (QAbstractButton* tile : tiles_) grid_->removeWidget(tile);
    // With 3 columns, the tile at index 4 goes to row 4 / 3 = 1 and column 4 % 3 = 1.
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        grid_->addWidget(tiles_[i], static_cast<int>(i) / count, static_cast<int>(i) % count);
}

void ScenarioMenuRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

}  // namespace fw
