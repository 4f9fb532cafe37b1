// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/EqualiserBandRow.hpp"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>

#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "UI/EffectEditors/EqualiserCanvas.hpp"
#include "UI/EffectEditors/FilterInlineEditor.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Theme/SidebarStyle.hpp"

namespace fw {

namespace Rules = EqualiserRules;

namespace {

/// The 8-point dot in the selected band's colour.
class ColourDot final : public QWidget {
public:
    // The fixed 8 by 8 size makes rect() a square, so the ellipse that paintEvent fits into it is
    // a circle.
    explicit ColourDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};

/// A small on/off switch: a pill that fills with the accent when on.
class MiniSwitch final : public QAbstractButton {
public:
    explicit MiniSwitch(QWidget* parent) : QAbstractButton(parent) {
        // Being checkable, the button flips its own state before it emits clicked, so paintEvent
        // and the clicked handler both see the new state.
        setCheckable(true);
        setFixedSize(26, 15);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-point inset keeps the 1-point outline inside the widget. A 26 by 15 switch gets
        // a 25 by 14 track, so the end radius is 7 and the knob is 10 wide, starting at x 2.5 when
        // off and at 13.5 when on.
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Color::withOpacity(Qt::white, 0.12), 1));
        painter.setBrush(isChecked() ? Color::fwAccent() : Color::withOpacity(Qt::black, 0.35));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double knob = track.height() - 4;
        const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::fwPaper());
        painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    }
};

/// A borderless symbol button.
class SymbolButton final : public QAbstractButton {
public:
    // Only the pointer is kept, so the symbol name must outlive the button, as a string literal
    // does.
    SymbolButton(const char* symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = isEnabled() ? Color::fwPaper() : Color::withOpacity(Color::fwMuted(), 0.5);
        Symbols::paint(painter, QRectF(rect()).adjusted(5, 5, -5, -5), symbol_, color);
    }

private:
    const char* symbol_;
};

using SidebarStyle::label;

}  // namespace

// --- Solo --------------------------------------------------------------------------------------------

EqualiserSoloButton::EqualiserSoloButton(std::weak_ptr<EqualizerAU> eq, QWidget* parent)
    : HoldButton([this](bool held) {
          // The base class receives this action before eq_ and band_ are constructed, so it may
          // run only once the object is complete. It reads band_ at the moment of the call, and a
          // release sends -1 whatever the band. If the unit no longer exists, lock() gives null
          // and nothing happens.
          if (const auto unit = eq_.lock()) unit->setSolo(held ? band_ : -1);
      }, parent),
      eq_(std::move(eq)) {
    setFixedSize(26, 24);
    setToolTip(uiText("Halten: nur dieses Band hören"));
}

// The release has to happen in this body: eq_ and band_, which the hold action reads, are
// destroyed before the HoldButton destructor runs.
EqualiserSoloButton::~EqualiserSoloButton() { release(); }

// Stores the index and repaints; the unit gets it when the hold action next runs with held true.
void EqualiserSoloButton::setBand(int index) {
    if (index == band_) return;
    band_ = index;
    update();
}

void EqualiserSoloButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(plate, Color::withOpacity(Qt::black, 0.22));
    // Read once, so that the symbol and its colour agree within one paint.
    const bool held = isHeld();
    Symbols::paint(painter, QRectF(rect()).adjusted(6, 5, -6, -5), held ? "headphones.circle.fill" : "headphones",
                   held ? equaliserBandColor(band_) : Color::fwPaper());
}

// --- Row ---------------------------------------------------------------------------------------------

EqualiserBandRow::EqualiserBandRow(Rules::Editing& editing, std::weak_ptr<EqualizerAU> eq,
                                   std::function<void(bool)> holdBypass, std::function<void()> edited,
                                   QWidget* parent)
    : QWidget(parent), editing_(editing), edited_(std::move(edited)) {
    setFixedHeight(26);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    hint_ = label(qs(Rules::hint()), FerrowaveBrand::systemFont(10), Color::fwMuted(), this);
    row->addWidget(hint_);

    // One container holds all band controls, so refresh() can swap them for the hint with a single
    // setVisible().
    controls_ = new QWidget(this);
    auto* line = new QHBoxLayout(controls_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    dot_ = new ColourDot(controls_);
    line->addWidget(dot_);

    kind_ = new QComboBox(controls_);
    kind_->setFixedWidth(104);
    kind_->setAttribute(Qt::WA_MacSmallSize);
    // Each item carries the raw kind as its data. Both the handler and refresh() go by that data,
    // so the order of the list can change freely.
    for (const auto kind : Rules::kinds()) kind_->addItem(qs(Rules::kindLabel(kind)), EQBand::toRaw(kind));
    // activated comes only from a choice by the user, not from setCurrentIndex(), so refresh()
    // can't trigger an edit here.
    connect(kind_, &QComboBox::activated, this, [this](int position) {
        const auto kind = EQBand::fromRaw(kind_->itemData(position).toInt());
        if (kind) editSelected([&](int i) { editing_.setKind(i, *kind); });
    });
    line->addWidget(kind_);

    auto* quality = new QHBoxLayout;
    quality->setSpacing(5);
    quality->addWidget(label(uiText("Güte"), FerrowaveBrand::systemFont(10), Color::fwMuted(), controls_));
    q_ = new QSlider(Qt::Horizontal, controls_);
    q_->setFixedWidth(84);
    q_->setRange(0, EffectEditorRules::sliderSteps);
    // valueChanged also fires for setValue() calls from code, which is why refresh() blocks the
    // slider's signals. The integer position is mapped onto the range from qMin to qMax.
    connect(q_, &QSlider::valueChanged, this, [this](int position) {
        const float q = EffectEditorRules::sliderValue(position, Rules::qMin, Rules::qMax);
        editSelected([&](int i) { editing_.setQ(i, q); });
    });
    quality->addWidget(q_);
    line->addLayout(quality);

    // The text is filled in by refresh(). The fixed widths of this label and the next keep the
    // controls to their right from shifting as the digits change.
    frequency_ = label({}, FerrowaveBrand::mono(9.5), Color::fwPaper(), controls_);
    frequency_->setFixedWidth(46);
    line->addWidget(frequency_);
    gain_ = label({}, FerrowaveBrand::mono(9.5), Color::fwMuted(), controls_);
    gain_->setFixedWidth(52);
    line->addWidget(gain_);

    solo_ = new EqualiserSoloButton(std::move(eq), controls_);
    line->addWidget(solo_);
    enable_ = new MiniSwitch(controls_);
    connect(enable_, &QAbstractButton::clicked, this,
            [this](bool on) { editSelected([&](int i) { editing_.setEnabled(i, on); }); });
    line->addWidget(enable_);
    remove_ = new SymbolButton("trash", controls_);
    // Doesn't go through editSelected(), because edited_ may run only if removeBand() reports that
    // the band was removed.
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        if (const auto i = editing_.selectedBand(); i && editing_.removeBand(*i) && edited_) edited_();
    });
    line->addWidget(remove_);
    row->addWidget(controls_);

    row->addStretch(1);
    // An empty function means no button is made, and ab_ stays null.
    if (holdBypass) {
        ab_ = new ABButton(std::move(holdBypass), this);
        ab_->setFixedSize(40, 24);
        ab_->setToolTip(uiText("Halten: Original hören (Bypass)"));
        row->addWidget(ab_);
    }
    // Must come last, since it touches the hint and all the band controls created above.
    refresh();
}

// The common path of the kind, Q and on/off controls. The selection is looked up at the time of
// the edit, so the handlers store no index that could go stale. Without a selection nothing is
// changed and edited_ is not called.
void EqualiserBandRow::editSelected(const std::function<void(int)>& change) {
    const auto i = editing_.selectedBand();
    if (!i) return;
    change(*i);
    if (edited_) edited_();
}

// Copies the model into the widgets and never calls edited_. With no selection it returns after
// showing the hint, leaving the hidden controls with their old values.
void EqualiserBandRow::refresh() {
    const auto i = editing_.selectedBand();
    hint_->setVisible(!i);
    controls_->setVisible(i.has_value());
    if (!i) return;
    const EQBand& band = editing_.bands()[static_cast<std::size_t>(*i)];
    static_cast<ColourDot*>(dot_)->setColor(equaliserBandColor(*i));
    {
        const QSignalBlocker quiet(kind_);
        kind_->setCurrentIndex(kind_->findData(EQBand::toRaw(band.kind)));
    }
    {
        // Without the blocker, setValue() would run the slider's handler and write back a Q
        // rounded to the nearest slider step, changing the band merely by showing it.
        const QSignalBlocker quiet(q_);
        q_->setValue(EffectEditorRules::sliderPosition(band.q, Rules::qMin, Rules::qMax));
    }
    frequency_->setText(qs(Rules::freqLabel(band.frequency)));
    gain_->setText(qs(Rules::gainText(band.gainDB)));
    solo_->setBand(*i);
    {
        // Keeps toggled silent while the state is copied; the edit handler listens to clicked,
        // which setChecked() doesn't emit.
        const QSignalBlocker quiet(enable_);
        enable_->setChecked(band.enabled);
    }
    remove_->setEnabled(editing_.canRemove());
}

}  // namespace fw
