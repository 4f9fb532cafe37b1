// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/MenuBarPatchList.hpp"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/MenuBar/MenuBarPatchRow.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

constexpr int hairline = 1;
// Rows near the view are made this many a turn once those in view are there, so that a scroll finds
// them made and no turn makes many.
constexpr std::size_t nearRowsPerTurn = 8;

}  // namespace

MenuBarPatchList::MenuBarPatchList(DevicesStore& devices, const std::set<UUID>& expanded, MakeRow makeRow,
                                   QScrollArea& scroll, QWidget* parent)
    : QWidget(parent), devices_(devices), expanded_(expanded), makeRow_(std::move(makeRow)), scroll_(scroll) {
    rows_.assign(devices_.devices().size(), nullptr);
    scroll_.viewport()->installEventFilter(this);
    // A scroll shows the rows it brings in the same frame.
    connect(scroll_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { arrange(Reach::inView); });
    arrange(Reach::inView);
}

MenuBarPatchList::~MenuBarPatchList() = default;

QRect MenuBarPatchList::rowRect(std::size_t index) const {
    return {0, tops_.at(index), width(), tops_.at(index + 1) - tops_.at(index) - hairline};
}

void MenuBarPatchList::onInserted(std::size_t at) {
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), nullptr);
    schedule();
}

void MenuBarPatchList::onRemoved(std::size_t at) {
    drop(at);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
    schedule();
}

void MenuBarPatchList::onMoved(std::size_t from, std::size_t to) {
    MenuBarPatchRow* moved = rows_.at(from);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), moved);
    schedule();
}

void MenuBarPatchList::schedule() {
    if (std::exchange(pending_, true)) return;
    QMetaObject::invokeMethod(this, [this] { arrange(Reach::nearView); }, Qt::QueuedConnection);
}

QRect MenuBarPatchList::inView() const {
    const QWidget* viewport = scroll_.viewport();
    return QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(QRect(0, 0, width(), tops_.back()));
}

void MenuBarPatchList::make(std::size_t index) {
    MenuBarPatchRow* row = makeRow_(*devices_.devices().at(index), this);
    row->installEventFilter(this);
    row->show();
    rows_[index] = row;
    ++made_;
}

void MenuBarPatchList::drop(std::size_t index) {
    MenuBarPatchRow* row = std::exchange(rows_.at(index), nullptr);
    if (!row) return;
    // Its store may be going, or one of its gestures be on the way: hidden now, freed after the event.
    row->hide();
    row->deleteLater();
}

void MenuBarPatchList::arrange(Reach reach) {
    if (reach == Reach::nearView) pending_ = false;
    const std::size_t count = rows_.size();
    const auto measure = [&] {
        tops_.assign(count + 1, 0);
        for (std::size_t i = 0; i < count; ++i)
            tops_[i + 1] = tops_[i] + (rows_[i] ? rows_[i]->sizeHint().height() : foldedHeight_) + hairline;
    };
    measure();
    // The row standing at `y` (the last one past the end).
    const auto rowAt = [&](int y) {
        const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
        return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, after - tops_.begin() - 1));
    };
    const QRect view = inView();
    const std::size_t madeBefore = made_;
    if (count > 0 && !view.isEmpty()) {
        const int page = view.height();
        for (std::size_t i = 0; i < count; ++i)
            if (rows_[i] && (tops_[i + 1] <= view.top() - 2 * page || tops_[i] >= view.bottom() + 2 * page) &&
                !expanded_.contains(rows_[i]->store().id()))
                drop(i);
        // Every row in view now; then a few of those within a page of it, the nearest first.
        const std::size_t first = rowAt(view.top()), last = std::min(rowAt(view.bottom()), count - 1);
        for (std::size_t i = first; i <= last; ++i)
            if (!rows_[i]) make(i);
        std::vector<std::size_t> near;
        const std::size_t below = std::min(rowAt(view.bottom() + page), count - 1), above = rowAt(view.top() - page);
        for (std::size_t step = 1; last + step <= below || first >= above + step; ++step) {
            if (last + step <= below && !rows_[last + step]) near.push_back(last + step);
            if (first >= above + step && !rows_[first - step]) near.push_back(first - step);
        }
        // Those near it in a turn of their own, a few at a time.
        const std::size_t now = reach == Reach::nearView ? std::min(near.size(), nearRowsPerTurn) : 0;
        for (std::size_t i = 0; i < now; ++i) make(near[i]);
        if (near.size() > now) schedule();
    }
    // An unfolded row is always made: its height is its own.
    for (std::size_t i = 0; i < count; ++i)
        if (!rows_[i] && expanded_.contains(devices_.devices()[i]->id())) make(i);
    if (made_ != madeBefore) {
        for (MenuBarPatchRow* row : rows_)
            if (row && !row->isExpanded()) {
                foldedHeight_ = row->sizeHint().height();
                break;
            }
        measure();
    }
    if (height() != tops_.back()) setFixedHeight(tops_.back());
    for (std::size_t i = 0; i < count; ++i)
        if (rows_[i]) rows_[i]->setGeometry(rowRect(i));
    update();
}

bool MenuBarPatchList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_.viewport()) {
        if (event->type() == QEvent::Resize) arrange(Reach::inView);
    } else if (event->type() == QEvent::LayoutRequest) {
        schedule();  // a row unfolded or folded: the rows below it move
    }
    return false;
}

void MenuBarPatchList::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    arrange(Reach::inView);  // what stands above the list changed its height: other rows are in view
}

void MenuBarPatchList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) arrange(Reach::inView);
}

void MenuBarPatchList::paintEvent(QPaintEvent* event) {
    // The hairline under each row, of the rows the paint reaches.
    QPainter painter(this);
    const QRect area = event->rect();
    const auto first = std::upper_bound(tops_.begin() + 1, tops_.end(), area.top());
    for (auto bottom = first; bottom != tops_.end() && *bottom - hairline <= area.bottom(); ++bottom)
        painter.fillRect(0, *bottom - hairline, width(), hairline, Color::fwLine());
}

}  // namespace fw
