// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Sidebar/DeviceListSidebar.hpp"

#include <QAbstractButton>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Controls/SlimScrollBar.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Scenarios/ScenarioBar.hpp"
#include "UI/Sidebar/AppGearMenu.hpp"
#include "UI/Sidebar/DeviceRow.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"
#include "UI/Theme/SidebarStyle.hpp"
#include "UI/Tour/TourAnchors.hpp"

namespace fw {
namespace {

constexpr int rowGap = 10;
constexpr int listInset = 10;
constexpr int slideMilliseconds = 160;
// Qt looks through every event pending for the thread whenever it posts one to a widget that still waits
// for another, as making and showing a row does many times: the rows of many patches are made a few at a
// time, each few in a turn of its own, so that the cost grows with their number and not its square.
constexpr std::size_t rowsPerTurn = 24;

// "Neues virtuelles Gerät": the plus and the text in the accent, on a dark rounded field with a
// dashed accent outline; the whole field takes the click.
class NewPatchButton final : public QAbstractButton {
public:
    explicit NewPatchButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setText(uiText("Neues virtuelles Gerät"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, Color::withOpacity(Qt::black, 0.22));
        QPen dash(Color::withOpacity(Color::fwAccent(), 0.45), 1);
        dash.setDashPattern({4, 4});
        dash.setCapStyle(Qt::FlatCap);
        painter.strokePath(shape, dash);
        const QFont font = FerrowaveBrand::appKitSans(11.5, QFont::Medium);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
        const double plus = 11;
        const double total = plus + 6 + textWidth;
        const double left = (width() - total) / 2;
        Symbols::paint(painter, QRectF(left, (height() - plus) / 2, plus, plus), "plus", Color::fwAccent());
        painter.setFont(font);
        painter.setPen(Color::fwAccent());
        painter.drawText(QRectF(left + plus + 6, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

QLabel* header(QWidget* parent) {
    QLabel* label = SidebarStyle::caption(uiText("VIRTUELLE GERÄTE"), parent);
    label->setContentsMargins(14, 14, 14, 8);
    return label;
}

}  // namespace

DeviceListSidebar::DeviceListSidebar(DevicesStore& devices, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), devices_(devices) {
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, Color::withOpacity(Color::fwInk(), 0.96));
    setPalette(back);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scenarioBar_ = new ScenarioBar(devices_, this);
    column->addWidget(scenarioBar_);
    column->addWidget(header(this));

    scroll_ = new QScrollArea(this);
    TourAnchors::mark(*scroll_, TourTarget::deviceList);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(*scroll_);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    list_ = new QWidget;
    list_->installEventFilter(this);
    scroll_->setWidget(list_);
    column->addWidget(scroll_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 10, 10, 10);
    bottom->setSpacing(8);
    newPatch_ = new NewPatchButton(this);
    connect(newPatch_, &QAbstractButton::clicked, this, [this] { devices_.addDevice(); });
    bottom->addWidget(newPatch_, 1);
    gear_ = new AppGearMenu(std::move(openSettings), this);
    bottom->addWidget(gear_);
    column->addLayout(bottom);

    rows_.assign(devices_.devices().size(), nullptr);
    buildRows();
    listSteps_.push_back(devices_.patchInserted.connect([this](std::size_t at) { onInserted(at); }));
    listSteps_.push_back(devices_.patchRemoved.connect([this](std::size_t at) { onRemoved(at); }));
    listSteps_.push_back(
        devices_.patchMoved.connect([this](std::size_t from, std::size_t to) { onMoved(from, to); }));
    selectionChanged_ = devices_.selectedIDChanged.connect([this](const auto&) { showSelection(); });
    showSelection();
    layoutFrom_ = 0;
    layoutRows(false);
}

DeviceListSidebar::~DeviceListSidebar() = default;

DeviceRow* DeviceListSidebar::row(const UUID& id) const {
    for (DeviceRow* row : rows_)
        if (row && row->store().id() == id) return row;
    return nullptr;
}

void DeviceListSidebar::buildRows() {
    std::size_t firstBuilt = nothing;
    // From the top each time: a look over the rows made costs nothing beside making one.
    for (std::size_t i = 0; i < rows_.size() && builtThisTurn_ < rowsPerTurn; ++i) {
        if (rows_[i]) continue;
        // The turn's allowance comes back in the next turn, which also makes the rows still missing.
        if (builtThisTurn_++ == 0)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    builtThisTurn_ = 0;
                    buildRows();
                },
                Qt::QueuedConnection);
        rows_[i] = makeRow(*devices_.devices()[i]);
        rows_[i]->show();
        firstBuilt = std::min(firstBuilt, i);
    }
    if (firstBuilt != nothing) settle(firstBuilt);
}

DeviceRow* DeviceListSidebar::makeRow(GraphStore& store) {
    const UUID id = store.id();
    auto* created = new DeviceRow(store,
                              {.onSelect = [this, id] { devices_.setSelectedID(id); },
                               .onDuplicate = [this, id] { devices_.duplicate(id); },
                               .onDelete = [this, id] { devices_.remove(id); },
                               // Found again by its patch: a row that moved meanwhile still drags.
                               .startDrag = [this, id] { if (DeviceRow* found = row(id)) dragRow(*found); }},
                              list_);
    created->setAcceptDrops(true);
    created->installEventFilter(this);
    return created;
}

void DeviceListSidebar::onInserted(std::size_t at) {
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), nullptr);
    buildRows();
    settle(at);
}

void DeviceListSidebar::onRemoved(std::size_t at) {
    DeviceRow* gone = rows_[at];
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
    // Its store may already be gone: the row is hidden at once and never drawn again.
    if (gone) {
        placed_.erase(gone);
        gone->hide();
        gone->deleteLater();
    }
    settle(at);
}

void DeviceListSidebar::onMoved(std::size_t from, std::size_t to) {
    DeviceRow* moved = rows_[from];
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), moved);
    settle(std::min(from, to));
}

void DeviceListSidebar::settle(std::size_t from) { scheduleLayout(from, true); }

void DeviceListSidebar::scheduleLayout(std::size_t from, bool listStep) {
    layoutFrom_ = std::min(layoutFrom_, from);
    listStepPending_ = listStepPending_ || listStep;
    if (std::exchange(layoutPending_, true)) return;
    // One pass over the rows after the events and list steps of this turn, however many asked, and only
    // from the first row they touched: every turn of a start that makes rows, or an import's step for each
    // of its patches, would otherwise lay out every row again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            layoutPending_ = false;
            // A row whose height changed moves the rows below it.
            for (const QPointer<DeviceRow>& relaid : std::exchange(relaidRows_, {})) {
                if (!relaid) continue;
                const auto place = placed_.find(relaid.data());
                if (place == placed_.end() || place->second.height() == relaid->sizeHint().height()) continue;
                const auto at = std::find(rows_.begin(), rows_.end(), relaid.data());
                if (at != rows_.end()) layoutFrom_ = std::min(layoutFrom_, static_cast<std::size_t>(at - rows_.begin()));
            }
            if (std::exchange(listStepPending_, false)) {
                const std::size_t from = std::min(layoutFrom_, rows_.size());
                showSelection(from);
                showDragState(from);
                layoutRows(true);
            } else {
                layoutRows(false);
            }
        },
        Qt::QueuedConnection);
}

void DeviceListSidebar::layoutRows(bool animate) {
    const std::size_t from = std::min(std::exchange(layoutFrom_, nothing), rows_.size());
    const int width = std::max(0, list_->width() - 2 * listInset);
    // The rows above the first changed one stay where they were put.
    int y = 0;
    for (std::size_t i = from; i > 0; --i) {
        const auto above = rows_[i - 1] ? placed_.find(rows_[i - 1]) : placed_.end();
        if (above == placed_.end()) continue;
        y = above->second.bottom() + 1 + rowGap;
        break;
    }
    for (std::size_t i = from; i < rows_.size(); ++i) {
        DeviceRow* row = rows_[i];
        if (!row) continue;
        const int height = row->sizeHint().height();
        const QRect target(listInset, y, width, height);
        auto* running = row->findChild<QPropertyAnimation*>(QStringLiteral("slide"), Qt::FindDirectChildrenOnly);
        if (running) running->stop();
        const auto [place, first] = placed_.try_emplace(row, target);
        // A row that was placed before slides to its new place; a new one appears there.
        if (animate && !first && row->geometry() != target) {
            auto* slide = new QPropertyAnimation(row, "geometry", row);
            slide->setObjectName(QStringLiteral("slide"));
            slide->setDuration(slideMilliseconds);
            slide->setEasingCurve(QEasingCurve::OutCubic);
            slide->setEndValue(target);
            slide->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            row->setGeometry(target);
        }
        place->second = target;
        y += height + rowGap;
    }
    list_->setMinimumHeight(std::max(0, y - rowGap));
}

void DeviceListSidebar::showSelection(std::size_t from) {
    for (std::size_t i = from; i < rows_.size(); ++i)
        if (DeviceRow* row = rows_[i]) row->setSelected(devices_.selectedID() == row->store().id());
}

void DeviceListSidebar::showDragState(std::size_t from) {
    for (std::size_t i = from; i < rows_.size(); ++i)
        if (DeviceRow* row = rows_[i]) row->setDropTarget(reorder_.targeted() == row->store().id());
}

std::unique_ptr<QMimeData> DeviceListSidebar::dragPayload(const UUID& id) {
    auto data = std::make_unique<QMimeData>();
    data->setText(qs(id.uuidString()));
    return data;
}

void DeviceListSidebar::dragRow(DeviceRow& row) {
    const UUID id = row.store().id();
    reorder_.begin(id);
    auto* drag = new QDrag(&row);
    drag->setMimeData(dragPayload(id).release());
    // The preview follows the graph's zoom setting.
    const double zoom = UserDefaults::standard().doubleValue("uiZoomV2").value_or(1.0);
    const QPixmap picture = row.grab();
    if (!picture.isNull() && zoom > 0)
        drag->setPixmap(picture.scaled(picture.size() * zoom, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    drag->exec(Qt::MoveAction);
    // However the drag ended, it is over: a later drop from elsewhere moves nothing.
    reorder_.end();
    showDragState();
}

bool DeviceListSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_) {
        // The rows take the list's width; its height follows them.
        if (event->type() == QEvent::Resize &&
            static_cast<QResizeEvent*>(event)->size().width() != static_cast<QResizeEvent*>(event)->oldSize().width()) {
            layoutFrom_ = 0;
            layoutRows(false);
        }
        return false;
    }
    auto* row = dynamic_cast<DeviceRow*>(watched);
    if (!row) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
        relaidRows_.emplace_back(row);
        scheduleLayout(nothing, false);
        return false;
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (!reorder_.accepts(utf8(enter->mimeData()->text()))) {
            enter->ignore();
            return true;
        }
        enter->acceptProposedAction();
        if (const auto move = reorder_.enter(row->store().id())) devices_.moveDevice(move->first, move->second);
        showDragState();
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (reorder_.accepts(utf8(move->mimeData()->text())))
            move->acceptProposedAction();
        else
            move->ignore();
        return true;
    }
    case QEvent::DragLeave:
        reorder_.exit(row->store().id());
        showDragState();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!reorder_.accepts(utf8(drop->mimeData()->text()))) {
            drop->ignore();
            return true;
        }
        reorder_.drop();
        drop->acceptProposedAction();
        showDragState();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace fw
