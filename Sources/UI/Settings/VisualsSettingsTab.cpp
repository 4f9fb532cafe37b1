// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/VisualsSettingsTab.hpp"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Settings/SettingsForm.hpp"
#include "UI/Settings/SettingsPage.hpp"
#include "UI/Settings/SettingsSection.hpp"
#include "UI/Settings/VisualsSettingsRules.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Builds the controls for accent and card gap and ties them to the shared user defaults, which
// hold the values. A click or a move of the slider only writes a setting; the observers made at
// the end of the constructor then call showStoredValues(), which sets the controls from what is
// stored. Changes made elsewhere take the same path, so the handlers do not update the widgets
// themselves.
UserDefaults& defaults() { return UserDefaults::standard(); }

}  // namespace

VisualsSettingsTab::VisualsSettingsTab(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = new SettingsPage(this);
    column->addWidget(page);

    SettingsSection* accent = page->addSection(uiText("Akzentfarbe"));
    auto* swatchLine = new QWidget;
    auto* line = new QHBoxLayout(swatchLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (const auto& preset : VisualsSettings::accentPresets) {
        auto* swatch = new AccentSwatch(Color::fwColor(preset.hex).value_or(Qt::gray), AccentSwatch::Shape::swatch, swatchLine);
        swatch->setToolTip(uiText(preset.name));
        swatch->setAccessibleName(uiText(preset.name));
        // Capturing the string_view is enough, as it points into the constant preset table, which
        // lasts as long as the program.
        connect(swatch, &AccentSwatch::clicked, this, [hex = preset.hex] { defaults().set(Color::accentKey, std::string(hex)); });
        line->addWidget(swatch);
        // The order must stay that of accentPresets, because showStoredValues() marks the selected
        // swatch by its index.
        swatches_.push_back(swatch);
    }
    well_ = new AccentSwatch(Color::fwAccent(), AccentSwatch::Shape::well, swatchLine);
    well_->setAttribute(Qt::WA_Hover);
    well_->setToolTip(uiText("Freie Akzentfarbe wählen"));
    well_->setAccessibleName(uiText("Freie Akzentfarbe wählen"));
    connect(well_, &AccentSwatch::clicked, this, [this] { openColorDialog(); });
    line->addSpacing(4);
    line->addWidget(well_);
    line->addStretch();
    reset_ = new QPushButton(uiText("Zurücksetzen"), swatchLine);
    reset_->setFont(FerrowaveBrand::sans(11));
    // Writes the default as a value instead of removing the key. The observer then finds the
    // default stored and hides this button.
    connect(reset_, &QPushButton::clicked, this, [] { defaults().set(Color::accentKey, std::string(Color::defaultAccentHex)); });
    line->addWidget(reset_);
    accent->addRow(settingsStackRow(
        {swatchLine, settingsFootnote(uiText("Gilt sofort für alle Akzente der App — Karten, Kabel-Licht, Regler, "
                                             "Systemleiste. Das Stream-Deck-Plugin hat seine eigene Akzentfarbe "
                                             "(Designer → Global)."))},
        8));

    SettingsSection* grid = page->addSection(uiText("Karten-Raster"));
    auto* gapLine = new QWidget;
    auto* gapRow = new QHBoxLayout(gapLine);
    gapRow->setContentsMargins(0, 0, 0, 0);
    gapRow->addWidget(settingsLabel(uiText("Grid-Abstand"), gapLine));
    gapRow->addStretch();
    gapValue_ = new QLabel(gapLine);
    gapValue_->setFont(FerrowaveBrand::mono(11, QFont::DemiBold));
    gapRow->addWidget(gapValue_);
    gapSlider_ = new QSlider(Qt::Horizontal);
    // The slider counts steps, not points: it runs from 0 to 26, and position 2 means a gap of 24
    // + 4 × 2 = 32. A single step therefore changes the gap by 4 points.
    gapSlider_->setRange(0, VisualsSettings::gapPosition(VisualsSettings::maxGridGap));
    gapSlider_->setSingleStep(1);
    gapSlider_->setPageStep(1);
    gapSlider_->setAccessibleName(uiText("Abstand zwischen den Karten"));
    connect(gapSlider_, &QSlider::valueChanged, this, [](int position) {
        defaults().set(VisualsSettings::gridGapKey, double(VisualsSettings::gapAt(position)));
    });
    grid->addRow(settingsStackRow(
        {gapLine, gapSlider_,
         settingsFootnote(uiText("Gilt sofort für Karten, Drag-Slots und Kabel-Gassen in beiden Flow-Ansichten."))},
        6));
    page->finish();

    // Needs every widget made above, since it touches all of them. The observers report later
    // changes, so the first fill is done by hand.
    showStoredValues();
    for (const std::string_view key : {Color::accentKey, VisualsSettings::gridGapKey})
        observers_.push_back(defaults().observe(std::string(key), [this] { showStoredValues(); }));
}

VisualsSettingsTab::~VisualsSettingsTab() = default;

void VisualsSettingsTab::pickColor(const QColor& color) {
    // An invalid colour yields no text, and the stored accent then stays as it is.
    if (const auto hex = VisualsSettings::hexText(color)) defaults().set(Color::accentKey, *hex);
}

void VisualsSettingsTab::openColorDialog() {
    const std::string accent = VisualsSettings::storedAccent(defaults());
    auto* dialog = new QColorDialog(VisualsSettings::wellColor(accent), this);
    dialog->setWindowTitle(uiText("Freie Akzentfarbe wählen"));
    // The accent is stored as "#RRGGBB", which has no place for an alpha value.
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& color) { pickColor(color); });
    // Returns at once, so the dialog lives on the heap and deletes itself on closing.
    // colorSelected comes only when a colour is accepted; cancelling stores nothing.
    dialog->open();
}

// Refreshes both settings whichever key changed. The gap's number is painted in the accent colour,
// so it depends on both.
void VisualsSettingsTab::showStoredValues() {
    const std::string accent = VisualsSettings::storedAccent(defaults());
    const auto selected = VisualsSettings::selectedPreset(accent);
    // Without a matching preset `selected` is empty and equals no index, which clears the mark on
    // every swatch.
    for (std::size_t i = 0; i < swatches_.size(); ++i) swatches_[i]->setSelected(selected == i);
    well_->setColor(VisualsSettings::wellColor(accent));
    reset_->setVisible(VisualsSettings::offersReset(accent));

    const double gap = VisualsSettings::gridGap(defaults());
    gapValue_->setText(qs(VisualsSettings::gapValueText(gap)));
    // A style sheet of its own: the window's sheet, re-applied for a new accent, leaves it alone.
    gapValue_->setStyleSheet(QStringLiteral("color: %1;").arg(Color::fwAccent().name()));
    gapSlider_->setAccessibleDescription(qs(VisualsSettings::gapAccessibleValue(gap)));
    // Without the blocker setValue() would emit valueChanged and store the snapped gap: a stored
    // 50 would turn into 52 merely by being shown.
    const QSignalBlocker blocker(gapSlider_);
    gapSlider_->setValue(VisualsSettings::gapPosition(gap));
}

}  // namespace fw
