// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Sidebar/DeviceRow.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchModel/LevelModel.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Controls/MarqueeText.hpp"
#include "UI/Controls/PowerButton.hpp"
#include "UI/Ducking/DuckBadgePill.hpp"
#include "UI/Ducking/DuckIndicators.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Menus/NativeDeviceIconContextMenu.hpp"
#include "UI/Meters/HeldGain.hpp"
#include "UI/Meters/LiveLevels.hpp"
#include "UI/Meters/MeterStripView.hpp"
#include "UI/Sidebar/DeviceRowRules.hpp"
#include "UI/Sidebar/SidebarMuteButton.hpp"
#include "UI/Sidebar/SidebarOutputModule.hpp"
#include "UI/Sidebar/SidebarOutputRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Theme/SidebarStyle.hpp"

namespace fw {
namespace {

// Builds one patch row out of child widgets and keeps them in step with its GraphStore. State
// flows one way: buttons and the name field write to the store, the store's change signal runs
// refresh, and refresh pushes the values into the children. Level ticks take a shorter path and
// reach only refreshMeter. The card is painted in layers: the row's background and run strip, then
// the children, then RowFrame on top. Selecting, duplicating, deleting and dragging are left to
// the Actions callbacks.
constexpr double cornerRadius = 14;

QPainterPath rowOutline(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

// The patch's symbol in its colour on a dark tile; dimmed while the patch is stopped.
class IconTile final : public QWidget {
public:
    IconTile(GraphStore& store, QWidget* parent) : QWidget(parent), store_(store) {
        setFixedSize(44, 44);
        setToolTip(uiText("Rechtsklick: Farbe und Symbol wählen"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool running = store_.isRunning();
        const double saturation = running ? 1.0 : DeviceRowRules::stoppedSaturation;
        const double opacity = running ? 1.0 : DeviceRowRules::stoppedOpacity;
        QPainterPath shape;
        // The half-pixel inset puts the middle of the 1 pixel border at 0.5, so the line covers 0
        // to 1 and is not cut off at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        painter.setOpacity(opacity);
        painter.fillPath(shape, Color::withOpacity(Qt::black, 0.28));
        // The 18 pixel symbol sits centred in the 44 pixel tile (13 + 18 + 13). Opacity is passed
        // as 1 because the painter already applies it; passing 0.55 here as well would fade the
        // symbol to about 0.3.
        Symbols::paint(painter, QRectF(13, 13, 18, 18), store_.iconName(),
                       DeviceRowRules::dimmed(DeviceRowRules::patchColor(store_.colorKey()), saturation, 1));
        painter.strokePath(shape, QPen(Color::withOpacity(Qt::white, 0.14), 1));
    }

private:
    GraphStore& store_;
};

// Over every child: the rounded outline's border, and the sidebar's colour outside its corners, so
// the meter and the run strip are cut to the outline.
class RowFrame final : public QWidget {
public:
    RowFrame(const DeviceRow& row, QWidget* parent) : QWidget(parent), row_(row) {
        // The frame covers the whole row, so without this it would take the clicks meant for the
        // buttons, the name and the meter.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Written by DeviceRow::setHovering, which then repaints the frame. The other states that pick
    // the border are read from the row while painting.
    bool hovering = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        QPainterPath outside;
        outside.addRect(area);
        // Leaves just the four corner areas between the square widget and the rounded outline, so
        // this fill hides nothing inside the card.
        outside = outside.subtracted(rowOutline(area));
        painter.fillPath(outside, Color::fwInk());
        const auto border = DeviceRowRules::border(row_.isDropTarget(), row_.isSelected(), row_.store().isRunning(), hovering);
        // A stroke is centred on its path. Moving the path in by half the width keeps the line
        // inside the row: a width of 2 gives an inset of 1 and a line from 0 to 2.
        const double inset = border.width / 2;
        QPen pen(border.color, border.width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(rowOutline(area.adjusted(inset, inset, -inset, -inset)), pen);
    }

private:
    const DeviceRow& row_;
};

}  // namespace

// The store is held by reference and must outlive the row. The widget pointers have no initial
// values, so every part must exist before the first refresh at the end. The parts belong to Qt's
// parent tree and are never deleted by hand.
DeviceRow::DeviceRow(GraphStore& store, Actions actions, QWidget* parent)
    : QWidget(parent), store_(store), actions_(std::move(actions)) {
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    // No margins here, so the hairline and the meter reach the row's edges; the upper part brings
    // its own margin of 8.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    upper_ = new QWidget(this);
    auto* upper = new QVBoxLayout(upper_);
    upper->setContentsMargins(8, 8, 8, 8);
    upper->setSpacing(8);

    // Header line: the icon tile, then the name column.
    auto* header = new QHBoxLayout;
    header->setSpacing(9);
    iconTile_ = new IconTile(store_, upper_);
    auto* iconMenu = new NativeDeviceIconContextMenu(
        {[this] { return store_.iconName(); }, [this](const std::string& v) { store_.setIconName(v); }},
        {[this] { return store_.colorKey(); }, [this](const std::string& v) { store_.setColorKey(v); }},
        [this] { if (actions_.onSelect) actions_.onSelect(); }, iconTile_);
    // The tile has no layout, so the menu's area is placed by hand; 44 must match the tile's fixed
    // size.
    iconMenu->setGeometry(0, 0, 44, 44);
    header->addWidget(iconTile_, 0, Qt::AlignBottom);

    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    name_ = new MarqueeText(store_.name(), FerrowaveBrand::sans(14, QFont::Bold), Color::fwPaper(), 24, upper_);
    name_->installEventFilter(this);
    nameField_ = new QLineEdit(upper_);
    nameField_->setPlaceholderText(uiText("Name"));
    nameField_->setFrame(false);
    nameField_->setFont(FerrowaveBrand::sans(14, QFont::Bold));
    nameField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(Color::fwPaper().name()));
    // The label and the field share one place in the column. A hidden widget takes no room in a
    // layout, so swapping their visibility swaps them in place.
    nameField_->hide();
    nameField_->installEventFilter(this);
    connect(nameField_, &QLineEdit::returnPressed, this, [this] { commitRename(); });
    names->addWidget(name_);
    names->addWidget(nameField_);

    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    auto* wave = new QLabel(upper_);
    wave->setPixmap(QPixmap::fromImage(Symbols::image("waveform", 9 * 2, Color::fwMuted())).scaled(9, 9, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    status->addWidget(wave);
    status->addWidget(SidebarStyle::label(uiText("Virtuelles Gerät"), FerrowaveBrand::appKitSans(8.5, QFont::Medium), Color::fwMuted(), upper_));
    status->addStretch();
    names->addLayout(status);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(6);
    statusPill_ = new QLabel(upper_);
    statusPill_->setFont(FerrowaveBrand::mono(8, QFont::Bold));
    pills->addWidget(statusPill_);
    duckPill_ = new DuckBadgePill(store_.levels(), DuckIndicators::patchKey, upper_);
    pills->addWidget(duckPill_);
    pills->addStretch();
    names->addLayout(pills);
    header->addLayout(names, 1);
    upper->addLayout(header);

    // Controls line: power, mute, and the output tile at the trailing end.
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    // The callback only writes to the store. The button's state comes back through refresh when
    // the store reports that running changed.
    power_ = new PowerButton(store_.isRunning(), [this] { store_.toggleRun(); }, 32, upper_);
    mute_ = new SidebarMuteButton(store_.outputMuted(), store_.isRunning(),
                                  [this] { store_.setOutputMuted(!store_.outputMuted()); }, 32, upper_);
    tile_ = new SidebarOutputModule(upper_);
    controls->addWidget(power_, 0, Qt::AlignBottom);
    controls->addWidget(mute_, 0, Qt::AlignBottom);
    controls->addStretch();
    controls->addSpacing(4);
    controls->addWidget(tile_, 0, Qt::AlignBottom);
    upper->addLayout(controls);
    column->addWidget(upper_);

    column->addWidget(SidebarStyle::hairline(Color::withOpacity(Qt::white, 0.1), this));

    // The master meter follows the levels on its own; the row never repaints for a meter tick.
    meter_ = new HorizontalMeterVolumeStack({});
    meter_->setToolTip(uiText("Geräte-Master — auf dem Meter ziehen"));
    auto* meterBox = new QWidget(this);
    // A plain child widget paints no background of its own; this makes it fill itself with the
    // palette's Window colour set below.
    meterBox->setAutoFillBackground(true);
    QPalette meterBack = meterBox->palette();
    meterBack.setColor(QPalette::Window, Color::withOpacity(Qt::black, 0.24));
    meterBox->setPalette(meterBack);
    auto* meterLayout = new QVBoxLayout(meterBox);
    meterLayout->setContentsMargins(0, 0, 0, 0);
    // A level tick rebuilds the meter's model alone, so it neither counts as a refresh nor touches
    // the pill, the tile or the buttons.
    meterLayout->addWidget(new LiveLevels(store_.levels(), meter_, [this](const LevelModel&) { refreshMeter(); }, meterBox));
    column->addWidget(meterBox);

    // The frame is in no layout: resizeEvent gives it its size. It is created after its siblings
    // and raised, as it has to paint over them.
    frame_ = new RowFrame(*this, this);
    frame_->raise();

    // The row shows the patch's own properties, not its elements: one refresh per change naming any.
    subscriptions_.push_back(store_.changed.connect([this](const PatchChange& change) {
        using P = PatchChange::Property;
        for (const P shown : {P::name, P::running, P::outputGain, P::outputMuted, P::iconName, P::colorKey})
            if (change.contains(shown)) return refresh();
    }));
    // Fills the parts for the first time. pillRunning_ and look_ are still empty and so differ
    // from any value, which makes this call set the pill and schedule the painting.
    refresh();
    // The filling above was no store change, so counting starts after it and the first change
    // makes the count 1.
    refreshCount_ = 0;
}

DeviceRow::~DeviceRow() = default;

// Reads everything anew from the store instead of looking at what changed. That is cheap because
// the costly parts, the pill's style sheet and the repaints, are guarded by the values last shown.
void DeviceRow::refresh() {
    ++refreshCount_;
    const bool running = store_.isRunning();
    if (!renaming_) name_->setText(store_.name());
    name_->setColor(running ? Color::fwPaper() : Color::fwMuted());
    if (pillRunning_ != running) {
        // A style sheet re-polishes the label: set it when the state changes, not on every gain step.
        pillRunning_ = running;
        const auto pill = DeviceRowRules::statusPill(running);
        statusPill_->setText(qs(pill.text));
        // HexArgb keeps the alpha in the colour text. Plain name() would give #RRGGBB, and the
        // faint fill and border would turn solid.
        statusPill_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 7px;"
                                                  " padding: 1px 6px; }")
                                       .arg(pill.color.name(QColor::HexArgb),
                                            Color::withOpacity(pill.color, 0.14).name(QColor::HexArgb),
                                            Color::withOpacity(pill.color, 0.28).name(QColor::HexArgb)));
    }
    power_->setOn(running);
    mute_->setState(store_.outputMuted(), running);
    refreshGain();
    // The row, its frame and its icon draw the patch's state, colour and icon: a gain step leaves them be.
    if (auto look = std::make_tuple(running, store_.colorKey(), store_.iconName()); look != look_) {
        look_ = std::move(look);
        iconTile_->update();
        update();
        frame_->update();
    }
}

QString DeviceRow::statusText() const {
    return statusPill_->text();
}

void DeviceRow::refreshGain() {
    tile_->setState(gainPreview_.value_or(store_.outputGain()), store_.outputMuted(), store_.isRunning());
    refreshMeter();
}

// Builds a whole new model on every call, level ticks included. The value of a drag under way must
// outlive these models, which is why gainPreview_ lives in the row.
void DeviceRow::refreshMeter() {
    const LevelModel& levels = store_.levels();
    const bool linear = GainTaper::isLinear();
    MeterStripModel model = SidebarOutput::masterMeter({.outputLevels = levels.outputLevels(),
                                                        .outputLevel = levels.outputLevel(),
                                                        .gain = gainPreview_.value_or(store_.outputGain()),
                                                        .muted = store_.outputMuted(),
                                                        .running = store_.isRunning(),
                                                        .linearTaper = linear});
    // Connects the meter to the gain: gainAt turns a position into a gain, asking for the taper at
    // that moment, preview plays a gain without storing it, and store writes it for good.
    bindHeldGain(
        model, store_, gainPreview_, [this] { refreshGain(); },
        {.gainAt = [](double f) { return SidebarOutput::gainAt(f, GainTaper::isLinear()); },
         .preview = [](GraphStore& s,
                       float gain) { s.preview({.of = GraphStore::Preview::Of::output, .gain = gain}); },
         .store = [](GraphStore& s, float gain) { s.setOutputGain(gain); }});
    meter_->setModel(std::move(model));
}

// Only the frame draws the selection, so only the frame is repainted, and not at all when nothing
// changes.
void DeviceRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    frame_->update();
}

void DeviceRow::setDropTarget(bool dropTarget) {
    if (dropTarget_ == dropTarget) return;
    dropTarget_ = dropTarget;
    frame_->update();
}

void DeviceRow::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    // The cast holds because the constructor puts nothing but a RowFrame into frame_; the header
    // cannot name that type, which is local to this source.
    static_cast<RowFrame*>(frame_)->hovering = hovering;
    frame_->update();
}

// Opens the field with the stored name, selected so that typing replaces it. Calling this while
// the field is open discards the draft and starts again from the stored name.
void DeviceRow::beginRename() {
    nameField_->setText(qs(store_.name()));
    renaming_ = true;
    name_->hide();
    nameField_->show();
    nameField_->selectAll();
    nameField_->setFocus(Qt::OtherFocusReason);
}

// Return and loss of focus both end here. Hiding the focused field sends FocusOut, which calls
// this again, and the test of renaming_ stops that second call.
void DeviceRow::commitRename() {
    if (!renaming_) return;
    renaming_ = false;  // first: the name's signal refreshes the row
    nameField_->hide();
    name_->show();
    // A draft of "  Bass " stores "Bass"; one of blanks alone gives no value, and the store is
    // left as it was.
    if (auto name = DeviceRowRules::committedName(utf8(nameField_->text()))) store_.setName(std::move(*name));
    name_->setText(store_.name());
}

void DeviceRow::cancelRename() {
    if (!renaming_) return;
    // Cleared before the field is hidden: hiding it sends FocusOut, and with the flag still set
    // commitRename would store the draft that Escape was meant to discard.
    renaming_ = false;
    nameField_->hide();
    name_->show();
}

// The menu has no parent, so the caller owns it. Its actions use the row as their context, and Qt
// drops them if the row goes first.
std::unique_ptr<QMenu> DeviceRow::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction(uiText("Umbenennen"), this, [this] { beginRename(); });
    menu->addAction(uiText("Duplizieren"), this, [this] { if (actions_.onDuplicate) actions_.onDuplicate(); });
    menu->addSeparator();
    // Deleting removes this row too: nothing of it is touched afterwards.
    QAction* remove = menu->addAction(Symbols::icon("xmark", Color::fwAlert()), uiText("Löschen"));
    // Captures a copy of the callback, so the function being run does not sit in the row it may
    // destroy.
    connect(remove, &QAction::triggered, this, [onDelete = actions_.onDelete] { if (onDelete) onDelete(); });
    return menu;
}

void DeviceRow::contextMenuEvent(QContextMenuEvent* event) {
    // The icon tile opens its own colour and symbol menu instead.
    if (iconTile_->geometry().translated(upper_->pos()).contains(event->pos())) return;
    // popup returns at once, so the menu must outlive this call; ownership passes to
    // WA_DeleteOnClose, which deletes it when it closes.
    QMenu* menu = makeContextMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void DeviceRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    pressPoint_ = event->position().toPoint();
    // Selects on the press, not the release, so a row is already selected when a drag of it
    // begins.
    if (actions_.onSelect) actions_.onSelect();
}

void DeviceRow::mouseMoveEvent(QMouseEvent* event) {
    // No release handler clears pressed_, so the state of the button itself is tested too.
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    // Sums the horizontal and vertical distance: with a start distance of 10, a move by (6, 3) is
    // still a click and (6, 4) starts the drag.
    if ((event->position().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the callback, which runs the whole drag, so later moves of the same press
    // cannot start another.
    pressed_ = false;
    if (actions_.startDrag) actions_.startDrag();
}

void DeviceRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Moving onto a child does not leave the parent in Qt, so the row stays hovered while the
    // pointer is over its buttons.
    setHovering(true);
}

void DeviceRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

// Returning true keeps the double click and Escape from going further. FocusOut is passed on,
// since the field needs it for its own upkeep.
bool DeviceRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name_ && event->type() == QEvent::MouseButtonDblClick) {
        beginRename();
        return true;
    }
    if (watched == nameField_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelRename();
            return true;
        }
        if (event->type() == QEvent::FocusOut) commitRename();
    }
    return QWidget::eventFilter(watched, event);
}

void DeviceRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frame_->setGeometry(rect());
    frame_->raise();
}

// Fills the full rectangle, corners included; RowFrame covers them afterwards. Beyond 240 pixels
// from the top left the gradient keeps its last colour.
void DeviceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QRadialGradient gradient(QPointF(0, 0), 240);
    gradient.setColorAt(0, QColor::fromRgbF(0.13f, 0.13f, 0.13f));
    gradient.setColorAt(1, QColor::fromRgbF(0.075f, 0.075f, 0.075f));
    painter.fillRect(area, gradient);
    // The run strip: from above the row's top (cut by the outline) to 2 points above the hairline.
    const QRectF upper = upper_->geometry();
    // With upper_ at the top and 120 high, the strip runs from -8 to 118. Its upper rounded end
    // thus lies outside the row, and its lower one ends 2 above the hairline at 120.
    const QRectF strip(area.right() - 5, upper.top() - 8, 5, upper.height() + 8 - 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DeviceRowRules::runStripColor(store_.isRunning(), DeviceRowRules::patchColor(store_.colorKey())));
    painter.drawRoundedRect(strip, 2.5, 2.5);
}

}  // namespace fw
