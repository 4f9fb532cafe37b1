// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/NodeGraphView.hpp"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchModel/LevelModel.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Meters/LiveLevels.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/FerrowaveMark.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// Deletes the layout's items with their widgets; a nested layout is its own item.
void clear(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QLayout* nested = item->layout()) {
            clear(*nested);
            delete nested;
            continue;
        }
        delete item->widget();
        delete item;
    }
}

}  // namespace

NodeGraphView::NodeGraphView(DevicesStore& devices, QWidget* parent) : QWidget(parent), devices_(devices) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 40, 48, 40);
    column->setSpacing(10);
    mark_ = new FerrowaveMark(44, this);
    showAccent();
    column->addWidget(mark_);
    column->addWidget(label(QStringLiteral("Ferrowave"), FerrowaveBrand::sans(30, QFont::Bold), Color::fwPaper(), this));
    column->addSpacing(14);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    column->addLayout(rows_);
    column->addStretch();
    rebuildRows();
    changed_ = devices_.changed.connect([this] { rebuildRows(); });
    accent_ = UserDefaults::standard().observe(std::string(Color::accentKey), [this] { showAccent(); });
}

void NodeGraphView::showAccent() {
    QPalette accent = mark_->palette();
    accent.setColor(QPalette::WindowText, Color::fwAccent());
    mark_->setPalette(accent);
}

void NodeGraphView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) devices_.requestMicAndRefreshAll();
}

void NodeGraphView::rebuildRows() {
    clear(*rows_);
    for (const auto& patch : devices_.devices()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(label(qs(patch->name()), FerrowaveBrand::sans(17, QFont::DemiBold), Color::fwPaper(), this));
        const bool running = patch->isRunning();
        row->addWidget(label(running ? QStringLiteral("ACTIVE") : QStringLiteral("OFF"),
                             FerrowaveBrand::mono(11, QFont::Bold), running ? Color::fwRun() : Color::fwMuted(), this));
        row->addSpacing(8);
        // The patch's output on the meters, live while it runs.
        auto* meter = new HorizontalMeterVolumeStack({.labels = {"L", "R"}, .on = running});
        meter->setFixedWidth(280);
        row->addWidget(new LiveLevels(patch->levels(), meter, [meter](const LevelModel& levels) {
            MeterStripModel model = meter->model();
            model.levels = levels.outputLevels();
            if (model.levels.empty()) model.levels = {0, 0};
            meter->setModel(std::move(model));
        }, this));
        row->addStretch();
        rows_->addLayout(row);
        // What keeps the patch from running, or what it warns of.
        if (const auto& error = patch->errorMessage())
            rows_->addWidget(label(qs(*error), FerrowaveBrand::sans(12), Color::fwAlert(), this));
        else if (const auto& warning = patch->warning())
            rows_->addWidget(label(qs(*warning), FerrowaveBrand::sans(12), Color::fwWarn(), this));
    }
}

}  // namespace fw
