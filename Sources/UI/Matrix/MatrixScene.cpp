// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixScene.hpp"

#include <QGraphicsScene>
#include <algorithm>
#include <map>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Matrix/MatrixBusHeadItems.hpp"
#include "UI/Matrix/MatrixGain.hpp"
#include "UI/Matrix/MatrixHeadRules.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/CardDragGripItem.hpp"
#include "UI/SceneKit/Cards/ChainCardItem.hpp"
#include "UI/SceneKit/Cards/DimEffect.hpp"
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"
#include "UI/SceneKit/Cards/PatchEndpointCardItem.hpp"
#include "UI/SceneKit/RetireItem.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using Side = PatchEndpointCardItem::Side;

// Maker passed to the pools' obtain(): it yields an empty entry, so callers recognise by a null
// pointer that the pieces still have to be built.
template <typename Item>
constexpr auto none = [](const auto&) { return Item{}; };

std::vector<ElementRef> elementsOf(const std::vector<Matrix::Row>& rows) {
    std::vector<ElementRef> elements;
    for (const auto& row : rows) elements.push_back(row.element());
    return elements;
}

}  // namespace

MatrixScene::MatrixScene(QGraphicsScene& scene, PatchViewFeed& feed, MatrixCellHost& cells, MatrixHeadDrag& drag,
                         Host host)
    : scene_(scene),
      feed_(feed),
      cellHost_(cells),
      drag_(drag),
      host_(std::move(host)),
      cards_([](HeadCard& head) {
          // The pool runs this for an entry it drops. Card and frame are separate items of the
          // scene and are retired one by one; the drag handle is a child of the card and needs no
          // call.
          retireItem(head.card);
          retireItem(head.frame);
      }),
      busHeads_([](BusHead& head) {
          retireItem(head.group);
          retireItem(head.frame);
      }),
      groupBars_([](GroupBar& bar) { retireItem(bar.bar); }),
      groupMarks_([](GroupMark& mark) {
          retireItem(mark.block);
          retireItem(mark.stripe);
      }),
      aggregates_([](Aggregate& aggregate) { retireItem(aggregate.item); }),
      groupCards_([](MatrixGroupCardItem*& card) { retireItem(card); }),
      cells_([](MatrixCellItem*& cell) { retireItem(cell); }) {
    fold_.setEasingCurve(easeOutCurve());
    fold_.setDuration(Matrix::groupFoldMilliseconds);
    fold_.setStartValue(0.0);
    fold_.setEndValue(1.0);
    // A layer's offset shrinks from fromDY to 0 as the progress runs from 0 to 1: with fromDY 40
    // it stands 20 px below its resting place at progress 0.5. Only layers that fade in follow the
    // progress with their opacity.
    QObject::connect(&fold_, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
        const double progress = value.toDouble();
        for (auto& [layer, motion] : foldLayers_) {
            layer->setTransform(QTransform::fromTranslate(0, motion.fromDY * (1 - progress)));
            if (motion.fadesIn) layer->setOpacity(progress);
        }
    });
    QObject::connect(&fold_, &QVariantAnimation::finished, [this] { settleFold(); });
}

MatrixScene::~MatrixScene() {
    *alive_ = false;
    // Only the list of layers is emptied. The layers were added to the scene, which owns its
    // items, so they are not deleted here.
    fold_.stop();
    foldLayers_.clear();
}

// Retaining an empty list of keys drops every pooled piece. The labels, the corner and the add
// heads are not pooled and stay. The in-order lists still name the retired pieces until
// placeGroups() and placeCells() refill them, so nothing may walk those lists in between.
void MatrixScene::clear() {
    cards_.retain(std::vector<ElementRef>{});
    busHeads_.retain(std::vector<UUID>{});
    groupBars_.retain(std::vector<UUID>{});
    groupMarks_.retain(std::vector<ElementRef>{});
    aggregates_.retain(std::vector<std::pair<UUID, ElementRef>>{});
    groupCards_.retain(std::vector<UUID>{});
    cells_.retain(std::vector<CellKey>{});
    dims_.clear();
}

// Brings the scene to a new grid. The place steps share one pattern: drop the pieces whose key is
// gone, build the missing ones, and move the rest, so a piece whose key stays usually survives.
// With `foldFrom`, the pieces then ease from where that earlier grid had them.
void MatrixScene::place(const Matrix::Grid& grid, const std::optional<Matrix::Grid>& foldFrom) {
    // A fold still running holds pieces inside its layers. They have to be top-level items again
    // before they are placed, and animateFold() passes over items that have a parent.
    settleFold();
    // The pieces' sizes follow the density: another density makes them anew.
    if (minimal_ != cellHost_.minimal) clear();
    minimal_ = cellHost_.minimal;
    // The steps below read their positions and sizes from grid_, so it must be set before the
    // first of them.
    grid_ = grid;
    placeFixedHeads();
    placeCards();
    placeGroups();
    placeGroupMarks();
    placeCells();
    scene_.setSceneRect(0, 0, grid_.width, grid_.height);
    // The fold starts after the pieces have their resting places, because their motion is worked
    // out from those.
    if (foldFrom) animateFold(*foldFrom);
    // These three walk the cells and heads that the steps above have just collected, so they come
    // last.
    showSelection();
    showMeters();
    showHover();
}

void MatrixScene::placeFixedHeads() {
    using Look = MatrixHeadItem::Look;
    using Kind = MatrixHeadItem::Kind;
    const auto& size = grid_.size;
    const QSizeF card(size.cardWidth, size.cardHeight);
    // Builds the item on the first call; later calls hand back the same item and drop the look
    // passed in. A title or symbol is therefore settled when the item is made, while size and
    // position are set again at each placement.
    const auto made = [this](MatrixHeadItem*& item, Look look) {
        if (item) return item;
        item = new MatrixHeadItem(std::move(look), {});
        scene_.addItem(item);
        return item;
    };
    const auto put = [](MatrixHeadItem* item, QSizeF itemSize, QPointF at) {
        item->setSize(itemSize);
        item->setPos(at);
    };
    put(made(sourcesLabel_, Look{.kind = Kind::label, .title = uiText("QUELLEN"), .symbol = QStringLiteral("waveform")}),
        {size.cardWidth, Matrix::labelHeight}, {grid_.columnX(0), grid_.labelY});
    made(outputsLabel_,
         Look{.kind = Kind::label, .title = uiText("AUSGÄNGE"), .symbol = QStringLiteral("speaker.wave.2.fill")});
    outputsLabel_->setVisible(!grid_.columns.empty());
    // Column 0 belongs to the sources and output i stands at column i + 1. With three outputs the
    // label reaches from columnX(1) to one gap before columnX(4), where the add head stands.
    put(outputsLabel_,
        {grid_.columnX(int(grid_.columns.size()) + 1) - grid_.columnX(1) - Matrix::gap, Matrix::labelHeight},
        {grid_.columnX(1), grid_.labelY});
    put(made(corner_, Look{.kind = Kind::corner, .title = QStringLiteral("ROUTING"),
                           .subtitle = uiText("Eine Buchse entspricht einer Route")}),
        card, {grid_.columnX(0), grid_.headsY});
    // The click handler is set in the branch that builds the item, so later placements do not
    // touch it.
    if (!addTarget_) {
        made(addTarget_, Look{.kind = Kind::addHead, .title = uiText("Ziel")});
        addTarget_->onClick = [this](QPoint screen) { host_.addTarget(screen); };
    }
    put(addTarget_, card, {grid_.columnX(int(grid_.columns.size()) + 1), grid_.headsY});
    if (!addSource_) {
        made(addSource_, Look{.kind = Kind::addHead, .title = uiText("Quelle")});
        addSource_->onClick = [this](QPoint screen) { host_.addSource(screen); };
    }
    put(addSource_, card, {grid_.columnX(0), grid_.addSourceY});
    made(stripLabel_, Look{.kind = Kind::label, .title = uiText("AUSGANGS-GRUPPEN"), .symbol = QStringLiteral("link")});
    // Without a strip the label is hidden, not removed, and it keeps its last place until stripY
    // has a value again.
    stripLabel_->setVisible(grid_.stripY.has_value());
    if (grid_.stripY) put(stripLabel_, {size.cardWidth, Matrix::labelHeight}, {Matrix::padLeft, *grid_.stripY});
}

void MatrixScene::placeCards() {
    const PatchSnapshot& patch = feed_.snapshot();
    const QSizeF size(grid_.size.cardWidth, grid_.size.cardHeight);
    const auto density = cellHost_.minimal ? GraphCardDensity::minimal : GraphCardDensity::full;
    std::vector<ElementRef> keys;
    for (const auto& col : grid_.columns) keys.push_back(col.element());
    std::vector<const Matrix::Row*> sourceLines;
    for (const auto& line : grid_.lines)
        if (line.item.row && line.item.row->kind == Matrix::Row::Kind::source) {
            keys.push_back(line.item.row->element());
            sourceLines.push_back(&*line.item.row);
        }
    // The keys cover the outputs and the source lines. Sources that are shown inside a bus head or
    // a collapsed group have no entry in this pool, so their cards are dropped here when a group
    // folds.
    cards_.retain(keys);

    // One card with its frame above it: the frame takes the head's menu and drops, the card the rest.
    const auto place = [&](const ElementRef& element, Side side, int index, QPointF at, bool horizontal,
                           const Matrix::Row* row, const Matrix::Column* column) {
        EndpointCardContext context;
        context.horizontalMeter = side == Side::source;
        context.density = density;
        context.onOpenSettings = [this, element] { open(element); };
        context.settingsSelected = host_.inspected && host_.inspected() == element;
        HeadCard& head = cards_.obtain(element, none<HeadCard>);
        if (!head.card) {
            head.card = new PatchEndpointCardItem(feed_, side, element.uid, index, context);
            // The dragged element is noted in drag_ before the uid is handed out as the drag's
            // text. The frames receive the same drag_ in setReorder().
            const auto drag = [this, element]() -> std::optional<std::string> {
                drag_.dragged = element;
                return element.uid;
            };
            // The whole head is the handle, so the card shows no grip of its own (its dots would lie over
            // the title): a press on the card that none of its controls takes drags the head. The handle
            // lies behind the card's face and paints nothing, even on a dimmed card.
            head.handle = new CardDragGripItem(drag, {}, head.card);
            head.handle->setFlag(QGraphicsItem::ItemStacksBehindParent);
            head.handle->setFlag(QGraphicsItem::ItemHasNoContents);
            scene_.addItem(head.card);
            head.frame = new MatrixHeadItem(MatrixHeadItem::Look{.kind = MatrixHeadItem::Kind::cardHost}, size);
            head.frame->setZValue(1);
            head.frame->onMenu = [this, element](QPoint screen) { host_.headMenu(element, screen); };
            scene_.addItem(head.frame);
        } else {
            // An existing card takes just the index and the context anew; its side and uid follow
            // from the element it is pooled under.
            head.card->setIndex(index);
            head.card->setContext(context);
        }
        head.card->setSize(size);
        head.card->setPos(at);
        head.handle->setBand(QRectF(QPointF(), size));
        head.frame->setSize(size);
        head.frame->setPos(at);
        // The handler holds copies of the row or column, because the pointers lead into grid_,
        // which the next placement overwrites. One of the two is set: an output's head passes a
        // column, a source's head a row. The host gets null for the other.
        head.frame->setReorder(&drag_, element, horizontal,
                               [this, row = row ? std::optional(*row) : std::nullopt,
                                column = column ? std::optional(*column) : std::nullopt](const ElementRef& dropped) {
                                   return host_.drop(dropped, row ? &*row : nullptr, column ? &*column : nullptr);
                               });
    };
    for (std::size_t i = 0; i < grid_.columns.size(); ++i) {
        const Matrix::Column& col = grid_.columns[i];
        place(col.element(), Side::sink, int(i), {grid_.columnX(int(i) + 1), grid_.headsY}, false, nullptr, &col);
    }
    std::vector<UUID> buses;
    for (const auto& line : grid_.lines) {
        const auto& item = line.item;
        // Headers and collapsed lines have no row; placeGroups() gives them their bars.
        if (!item.row) continue;
        if (item.row->kind == Matrix::Row::Kind::chain) {
            buses.push_back(item.row->chain.id);
            continue;
        }
        const Matrix::Row& row = *item.row;
        place(row.element(), Side::source, patch.sourceIndex(row.source.uid).value_or(0), {grid_.columnX(0), line.y},
              true, &row, nullptr);
    }
    busHeads_.retain(buses);
    for (const auto& line : grid_.lines)
        if (line.item.row && line.item.row->kind == Matrix::Row::Kind::chain)
            placeBusHead(*line.item.row, {grid_.columnX(0), line.y});
}

// Builds one of two heads under a common layer. A chain with a first member shows that source's
// card, a badge if there is text for it, and the filter tag; a chain without one shows its own
// card, faded, with a note. The pieces are placed relative to the layer, so placeBusHead() can
// move the whole head by setting the positions of the layer and the frame.
MatrixScene::BusHead MatrixScene::makeBusHead(const Matrix::Row& row, const Matrix::BusHead& head) {
    const PatchSnapshot& patch = feed_.snapshot();
    const auto density = cellHost_.minimal ? GraphCardDensity::minimal : GraphCardDensity::full;
    const double height = grid_.size.cardHeight;
    const ElementRef chain = ElementRef::chain(row.chain.id);
    BusHead items;
    items.members = row.members.size();
    // One layer for the head's pieces: hovering another line's crosspoint dims them together.
    auto* group = new MatrixLayerItem();
    scene_.addItem(group);
    items.group = group;
    if (head.member) {
        items.member = head.member->uid;
        const ElementRef member = ElementRef::source(head.member->uid);
        EndpointCardContext context;
        context.horizontalMeter = true;
        context.density = density;
        context.onOpenSettings = [this, member] { open(member); };
        auto* card = new PatchEndpointCardItem(feed_, Side::source, head.member->uid,
                                               patch.sourceIndex(head.member->uid).value_or(0), context, group);
        card->setSize(QSizeF(head.memberWidth, height));
        items.card = card;
        if (!head.badge.empty()) {
            auto* badge = new MatrixHeadCapsuleItem(
                {.text = qs(head.badge), .font = FerrowaveBrand::mono(9, QFont::Bold), .ink = Color::fwMuted()}, group);
            // Sits 6 px in from the card's right edge: with a card 150 wide and a badge 40 wide it
            // starts at x = 104.
            badge->setPos(head.memberWidth - 6 - badge->boundingRect().width(), 6);
            badge->setZValue(1);
            items.capsule = badge;
        }
        auto* tag = new MatrixFilterTagItem(head, height, [this, chain] { open(chain); }, group);
        tag->setPos(head.memberWidth + Matrix::busHeadGap, 0);
        items.tag = tag;
    } else {
        ChainCardItem::Context context;
        context.horizontalMeter = true;
        context.density = density;
        context.onOpen = [this, chain](std::optional<UUID>) { open(chain); };
        auto* card = new ChainCardItem(feed_, row.chain.id, patch.chainIndex(row.chain.id).value_or(0), context, group);
        card->setSize(QSizeF(grid_.size.cardWidth, height));
        // A chain no source feeds: its card faded, with the reason over its corner.
        auto* dim = new DimEffect();
        dim->setDimming({.saturation = 0.2, .opacity = 0.55});
        // The card takes ownership of the effect, so it is not kept or deleted elsewhere.
        card->setGraphicsEffect(dim);
        items.card = card;
        auto* note = new MatrixHeadCapsuleItem({.text = qs(head.note),
                                                .font = FerrowaveBrand::mono(8.5, QFont::Medium),
                                                .ink = Color::fwWarn(),
                                                .fillOpacity = 0.72,
                                                .symbol = "exclamationmark.triangle.fill",
                                                .padX = 7},
                                               group);
        // Measured up from the bottom edge: a note 16 high on a card 80 high starts at y = 58.
        note->setPos(6, height - 6 - note->boundingRect().height());
        note->setZValue(1);
        items.capsule = note;
    }
    // Above the pieces, as over a source's card: it takes the line's menu and lets clicks through.
    items.frame = new MatrixHeadItem(MatrixHeadItem::Look{.kind = MatrixHeadItem::Kind::cardHost},
                                     QSizeF(grid_.size.cardWidth, height));
    items.frame->setZValue(1);
    items.frame->onMenu = [this, chain](QPoint screen) { host_.headMenu(chain, screen); };
    // The frame is a scene item of its own, not a child of the layer. Dimming the layer does not
    // reach it, and it has to be moved and retired separately.
    scene_.addItem(items.frame);
    return items;
}

void MatrixScene::placeBusHead(const Matrix::Row& row, QPointF at) {
    const auto head = Matrix::busHead(feed_.snapshot(), row, cellHost_.minimal);
    BusHead& items = busHeads_.obtain(row.chain.id, none<BusHead>);
    // Another first member, or another count of them, makes the head anew.
    const std::optional<std::string> member = head.member ? std::optional(head.member->uid) : std::nullopt;
    if (items.group && (items.member != member || items.members != row.members.size())) {
        retireItem(items.group);
        retireItem(items.frame);
        // Emptying the entry forgets the retired pointers and makes the next line build a new
        // head.
        items = {};
    }
    if (!items.group) items = makeBusHead(row, head);
    // An existing head takes its current values through the tag. A head without a first member has
    // no tag, so this passes it over.
    if (items.tag) items.tag->setHead(head);
    items.group->setPos(at);
    items.frame->setPos(at);
}

// Works in two halves: first the bars of source groups on the grid's lines, with one aggregate per
// output for a collapsed group, then the cards of the output groups in the strip. Each half
// collects its keys before it obtains anything, so that pieces no longer needed are dropped first.
void MatrixScene::placeGroups() {
    const PatchSnapshot& patch = feed_.snapshot();
    std::vector<UUID> bars;
    std::vector<std::pair<UUID, ElementRef>> folded;
    for (std::size_t l = 0; l < grid_.lines.size(); ++l) {
        const auto& item = grid_.lines[l].item;
        if (item.kind != Matrix::RowItem::Kind::header && item.kind != Matrix::RowItem::Kind::collapsed) continue;
        bars.push_back(item.group->id);
        // A place counts only if the grid gives it an origin. The loop that builds the aggregates
        // asks the same, so the keys kept here and those obtained there agree.
        if (item.kind == Matrix::RowItem::Kind::collapsed)
            for (std::size_t c = 0; c < grid_.columns.size(); ++c)
                if (grid_.aggregateOrigin(l, c)) folded.emplace_back(item.group->id, grid_.columns[c].element());
    }
    groupBars_.retain(bars);
    aggregates_.retain(folded);
    // The list borrows its pointers from the pool. It is refilled after each pruning, in line and
    // then column order, so that showRoutes() walks just the aggregates now in the grid.
    aggregatesInOrder_.clear();
    for (std::size_t l = 0; l < grid_.lines.size(); ++l) {
        const auto& line = grid_.lines[l];
        const auto& item = line.item;
        if (item.kind != Matrix::RowItem::Kind::header && item.kind != Matrix::RowItem::Kind::collapsed) continue;
        const LinkGroup& group = *item.group;
        const QColor tint = LinkGroupCard::color(patch.linkGroups, group);
        const bool collapsed = item.kind == Matrix::RowItem::Kind::collapsed;
        GroupBar& bar = groupBars_.obtain(group.id, none<GroupBar>);
        // The tint and the fold state are given to the bar when it is made, so a change in either
        // calls for a new bar. Other changes of the group reach the existing one through
        // setGroup().
        if (bar.bar && (bar.collapsed != collapsed || bar.tint != tint)) {
            retireItem(bar.bar);
            bar = {};
        }
        if (!bar.bar) {
            auto actions = host_.groupActions(group);
            // The menu captures the id and looks the group up when it opens, so it works on the
            // group as it is then. If the group is gone, no menu opens.
            actions.menu = [this, id = group.id](QPoint screen) {
                if (const LinkGroup* now = feed_.snapshot().linkGroup(id)) host_.groupBarMenu(*now, screen);
            };
            bar = {new MatrixGroupBarItem(group, tint, collapsed, cellHost_.minimal, std::move(actions)), collapsed, tint};
            scene_.addItem(bar.bar);
        } else {
            bar.bar->setGroup(group);
        }
        bar.bar->setPos(grid_.columnX(0), line.y + (line.height - Matrix::groupBarHeight) / 2);
        if (!collapsed) continue;
        const auto members = elementsOf(item.members);
        for (std::size_t c = 0; c < grid_.columns.size(); ++c) {
            const auto origin = grid_.aggregateOrigin(l, c);
            if (!origin) continue;
            const Matrix::Column& col = grid_.columns[c];
            Aggregate& aggregate = aggregates_.obtain({group.id, col.element()}, none<Aggregate>);
            // Members are compared by their elements and in order, so a new, missing or moved
            // member makes the aggregate anew, while a mere change of a member's values does not.
            // Tint and height are compared too, because they are passed in when the item is made.
            if (aggregate.item && (aggregate.members != members || aggregate.tint != tint || aggregate.height != line.height)) {
                retireItem(aggregate.item);
                aggregate = {};
            }
            if (!aggregate.item) {
                aggregate = {new MatrixAggregateItem(item.members, col, tint, QSizeF(grid_.size.cardWidth, line.height),
                                                     [this, rows = item.members, col] { host_.toggleAggregate(rows, col); }),
                             members, tint, line.height};
                scene_.addItem(aggregate.item);
            }
            aggregate.item->setAggregate(Matrix::aggregate(patch, item.members, col));
            aggregate.item->setPos(origin->first, origin->second);
            aggregatesInOrder_.push_back(aggregate.item);
        }
    }

    std::vector<UUID> strip;
    for (const auto& group : grid_.outputGroups) strip.push_back(group.id);
    groupCards_.retain(strip);
    groupCardsInOrder_.clear();
    for (std::size_t i = 0; i < grid_.outputGroups.size(); ++i) {
        const auto card = Matrix::groupCard(patch, grid_.outputGroups[i]);
        auto*& item = groupCards_.obtain(card.group.id, none<MatrixGroupCardItem*>);
        if (!item) {
            auto actions = host_.groupActions(card.group);
            actions.menu = [this, id = card.group.id](QPoint screen) {
                // The card's data is worked out again from the current snapshot when the menu
                // opens, not taken from the card that was current when the item was built.
                const PatchSnapshot& now = feed_.snapshot();
                if (const LinkGroup* group = now.linkGroup(id)) host_.groupCardMenu(Matrix::groupCard(now, *group), screen);
            };
            item = new MatrixGroupCardItem(card, grid_.size.cardWidth, std::move(actions));
            scene_.addItem(item);
        } else {
            item->setCard(card);
        }
        const auto origin = grid_.stripCardOrigin(i);
        item->setPos(origin->first, origin->second);
        groupCardsInOrder_.push_back(item);
    }
}

// Marks are pooled by the line's key, so a group's header and its members have separate entries. A
// line without marks gets none, and one with marks may have a block, a stripe or both.
void MatrixScene::placeGroupMarks() {
    const PatchSnapshot& patch = feed_.snapshot();
    std::vector<ElementRef> marked;
    for (std::size_t l = 0; l < grid_.lines.size(); ++l)
        if (Matrix::groupMarks(grid_, l)) marked.push_back(grid_.lines[l].item.key());
    groupMarks_.retain(marked);
    for (std::size_t l = 0; l < grid_.lines.size(); ++l) {
        const auto marks = Matrix::groupMarks(grid_, l);
        if (!marks) continue;
        const auto& line = grid_.lines[l];
        const QColor tint = LinkGroupCard::color(patch.linkGroups, *line.item.group);
        GroupMark& mark = groupMarks_.obtain(line.item.key(), none<GroupMark>);
        // The block lies under the heads, the stripe over a member's card.
        const auto piece = [&](MatrixGroupMarkItem*& item, const std::optional<Matrix::MarkRect>& rect, QColor color,
                               double z) {
            if (!rect) {
                // The entry's pointer is cleared as the item is retired. A later pass that needs
                // the piece again then builds a new one instead of changing a retired item.
                retireItem(std::exchange(item, nullptr));
                return;
            }
            if (!item) {
                item = new MatrixGroupMarkItem(*rect, color);
                item->setZValue(z);
                scene_.addItem(item);
            } else {
                item->setMark(*rect, color);
            }
            item->setPos(grid_.columnX(0), line.y);
        };
        piece(mark.block, marks->block, Color::withOpacity(tint, Matrix::groupBlockOpacity), -1);
        // At 2 the stripe lies over the head frames too, which stand at 1; the block's −1 keeps it
        // under pieces left at the default 0.
        piece(mark.stripe, marks->stripe, tint, 2);
    }
}

void MatrixScene::placeCells() {
    const PatchSnapshot& patch = feed_.snapshot();
    std::vector<CellKey> keys;
    for (std::size_t line = 0; line < grid_.lines.size(); ++line)
        for (std::size_t col = 0; col < grid_.columns.size(); ++col)
            if (grid_.cellOrigin(line, col))
                keys.emplace_back(grid_.lines[line].item.row->element(), grid_.columns[col].element());
    cells_.retain(keys);
    cellsInOrder_.clear();
    for (std::size_t line = 0; line < grid_.lines.size(); ++line)
        for (std::size_t col = 0; col < grid_.columns.size(); ++col) {
            // An origin implies a line with a row: the row is dereferenced below, and in the key
            // loop above, on the strength of this check alone. Header and collapsed lines must
            // therefore have no cell origin.
            const auto origin = grid_.cellOrigin(line, col);
            if (!origin) continue;
            const Matrix::Row& row = *grid_.lines[line].item.row;
            const Matrix::Column& column = grid_.columns[col];
            auto*& cell = cells_.obtain({row.element(), column.element()}, none<MatrixCellItem*>);
            if (!cell) {
                cell = new MatrixCellItem(cellHost_, row, column);
                scene_.addItem(cell);
            } else {
                cell->setLine(row, column);
            }
            cell->setPos(origin->first, origin->second);
            // The route is looked up after the cell has its row and column, so it always belongs
            // to the line the cell now holds.
            cell->setRoute(Matrix::route(patch, cell->row(), cell->column()));
            cellsInOrder_.push_back(cell);
        }
}

// Takes over changed values without building or moving a piece, for changes that leave the lines
// and columns as they are. Rows and columns are matched by element; one the snapshot no longer has
// keeps its last values here.
void MatrixScene::showValues() {
    const PatchSnapshot& patch = feed_.snapshot();
    // The lines and columns the pieces hold, with their values now; the keys stay.
    std::map<ElementRef, Matrix::Row> rows;
    for (auto& row : Matrix::rows(patch)) rows.emplace(row.element(), std::move(row));
    std::map<ElementRef, Matrix::Column> columns;
    for (auto& col : Matrix::columns(patch)) columns.emplace(col.element(), std::move(col));
    // The grid's own copies are refreshed as well, because the bus heads further down are worked
    // out from them.
    for (auto& line : grid_.lines)
        if (line.item.row)
            if (const auto found = rows.find(line.item.row->element()); found != rows.end()) line.item.row = found->second;
    for (auto& col : grid_.columns)
        if (const auto found = columns.find(col.element()); found != columns.end()) col = found->second;
    for (auto* cell : cellsInOrder_) {
        const auto row = rows.find(cell->row().element());
        const auto col = columns.find(cell->column().element());
        if (row != rows.end() && col != columns.end()) cell->setLine(row->second, col->second);
    }
    // Needs the rows refreshed above: the head's contents come from the line's row together with
    // the snapshot. Heads without a tag are passed over.
    for (const auto& line : grid_.lines)
        if (line.item.row && line.item.row->kind == Matrix::Row::Kind::chain)
            if (const BusHead* head = busHead(line.item.row->chain.id); head && head->tag)
                head->tag->setHead(Matrix::busHead(patch, *line.item.row, cellHost_.minimal));
    for (const auto& [id, bar] : groupBars_)
        if (const LinkGroup* group = patch.linkGroup(id)) bar.bar->setGroup(*group);
    for (const auto& [id, card] : groupCards_)
        if (const LinkGroup* group = patch.linkGroup(id)) card->setCard(Matrix::groupCard(patch, *group));
    // Comes last, since the route lookup uses the rows and columns the cells have just received.
    showRoutes();
}

void MatrixScene::showRoutes() {
    const PatchSnapshot& patch = feed_.snapshot();
    for (auto* cell : cellsInOrder_) cell->setRoute(Matrix::route(patch, cell->row(), cell->column()));
    for (auto* cell : aggregatesInOrder_) cell->setAggregate(Matrix::aggregate(patch, cell->members(), cell->column()));
    // Selection is decided by the route's id and the meters by the route itself, so both have to
    // be shown again once the routes are set.
    showSelection();
    showMeters();
}

void MatrixScene::showSelection() {
    const auto shown = host_.inspected ? host_.inspected() : std::nullopt;
    // A crosspoint is selected by the id of the route it shows. Members of a source group that
    // show a mate's route therefore light up together when that route is inspected.
    for (auto* cell : cellsInOrder_)
        cell->setSelected(shown && cell->route() && *shown == ElementRef::route(cell->route()->id));
    for (const auto& [id, head] : busHeads_)
        if (head.tag) head.tag->setSelected(shown && *shown == ElementRef::chain(id));
    const auto mark = [&](auto* card, const ElementRef& element) {
        const bool on = shown == element;
        // Cards already in the right state are left alone, so a new selection sets the context
        // just on the cards that gain or lose it.
        if (!card || card->context().settingsSelected == on) return;
        auto context = card->context();
        context.settingsSelected = on;
        card->setContext(std::move(context));
    };
    for (const auto& [element, head] : cards_) mark(head.card, element);
    for (const auto& [id, head] : busHeads_) {
        if (head.member) {
            // The card is stored under a common base type. A member means makeBusHead() built a
            // source's card, no member means a chain's card, and both casts here depend on that.
            mark(static_cast<PatchEndpointCardItem*>(head.card), ElementRef::source(*head.member));
            continue;
        }
        auto* chain = static_cast<ChainCardItem*>(head.card);
        const bool on = shown == ElementRef::chain(id);
        if (chain->context().isSelected == on) continue;
        auto context = chain->context();
        context.isSelected = on;
        chain->setContext(std::move(context));
    }
}

// Works from the levels as they stand now and the routes the cells already hold, so the routes
// must be set first. Cells without a route are skipped.
void MatrixScene::showMeters() {
    const PatchSnapshot& patch = feed_.snapshot();
    const auto& levels = feed_.store().levels().sourceLevels();
    for (auto* cell : cellsInOrder_) {
        if (!cell->route()) continue;
        // The gain is read from the snapshot, not from the cell's copy of the chain. It stays 1
        // for a source's row, and for a chain the snapshot does not have.
        float chainGain = 1;
        if (cell->row().kind == Matrix::Row::Kind::chain)
            if (const PatchSnapshot::Chain* chain = patch.chain(cell->row().chain.id)) chainGain = chain->gain;
        const auto& route = *cell->route();
        // A crosspoint the row is not heard through (a lane carries it there) shows nothing flowing.
        if (!Matrix::heardThrough(patch, cell->row(), route)) {
            cell->setMeter({0, 0}, false);
            continue;
        }
        // Worked out once per cell and used twice, for the meter's levels and for whether the
        // crosspoint counts as carrying.
        const auto rowLevels = Matrix::rowSignalLevels(cell->row(), chainGain, levels);
        cell->setMeter(Matrix::routeMeterLevels(rowLevels, route, patch.running),
                       Matrix::carrying(rowLevels, route, patch.running, cell->column().sink,
                                        patch.sinkMixGain(cell->column().sink.uid)));
    }
}

void MatrixScene::showHover() {
    for (auto* cell : cellsInOrder_) cell->hoverMoved();
    dimHeads();
}

// Eases every head towards its target opacity. Output heads follow the hovered column, sources and
// chains the hovered row, so the two directions dim independently.
void MatrixScene::dimHeads() {
    std::vector<ElementRef> heads;
    const auto dim = [&](const ElementRef& head, const std::optional<ElementRef>& hovered) {
        heads.push_back(head);
        // With nothing hovered in its direction a head goes to 1. With row A hovered, A goes to 1
        // and the other row heads to 0.46.
        const double target = !hovered || *hovered == head ? 1 : 0.46;
        auto found = dims_.find(head);
        if (found == dims_.end()) {
            // A head that was never dimmed needs no entry, so dims_ stays empty until something is
            // hovered.
            if (target == 1) return;
            // The callback holds the element, not the item, and looks the head up at each step. A
            // head replaced while it eases is therefore reached under its new pieces.
            found = dims_.try_emplace(head, 1.0, Matrix::headDimMilliseconds, [this, head](double opacity) {
                setHeadOpacity(head, opacity);
            }).first;
        }
        found->second.to(target);
        // A head made anew under the same element takes the opacity its element stands at.
        setHeadOpacity(head, found->second.value());
    };
    for (const auto& [element, head] : cards_)
        dim(element, element.is(ElementRef::Kind::output) ? cellHost_.hoveredCol : cellHost_.hoveredRow);
    for (const auto& [id, head] : busHeads_) dim(ElementRef::chain(id), cellHost_.hoveredRow);
    // Entries whose head has left the grid are removed, so a head that returns later starts
    // without an old easing.
    std::erase_if(dims_, [&](const auto& entry) {
        return std::find(heads.begin(), heads.end(), entry.first) == heads.end();
    });
}

// A source or output fades through its card, a bus through the layer that holds its pieces. An
// element without a head is ignored.
void MatrixScene::setHeadOpacity(const ElementRef& head, double opacity) {
    if (const HeadCard* card = cards_.find(head)) return card->card->setOpacity(opacity);
    if (head.is(ElementRef::Kind::chain))
        if (const BusHead* bus = busHeads_.find(head.id)) bus->group->setOpacity(opacity);
}

void MatrixScene::open(const ElementRef& element) {
    if (host_.open) host_.open(element);
    // The selection is shown again at a later turn of the main queue, after the host's handler has
    // returned. The scene may be gone by then: the destructor sets the flag to false, and the weak
    // pointer covers the flag itself having been freed.
    DispatchQueue::main().async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto still = alive.lock(); still && *still) showSelection();
    });
}

void MatrixScene::animateFold(const Matrix::Grid& before) {
    // The pieces of a line go into one layer that moves (or fades) for all of them; they keep their
    // places in it, so everything that asks where a piece stands gets its place at rest.
    std::map<std::pair<double, bool>, MatrixLayerItem*> layers;
    // items() returns a list by value, so the layers added inside the loop are not visited by it.
    for (QGraphicsItem* item : scene_.items()) {
        // A child moves with its parent, so taking it too would tear it out of its head. Hidden
        // pieces have nothing to show.
        if (item->parentItem() || !item->isVisible()) continue;
        const auto motion = Matrix::foldMotion(before, grid_, item->pos().y());
        if (motion == Matrix::FoldMotion{}) continue;
        // Pieces with the same offset and the same fading share a layer, so a fold that pushes ten
        // lines down by one distance moves a single layer for all of them.
        auto& layer = layers[{motion.fromDY, motion.fadesIn}];
        if (!layer) {
            layer = new MatrixLayerItem();
            scene_.addItem(layer);
            foldLayers_.emplace_back(layer, motion);
        }
        item->setParentItem(layer);
    }
    // If nothing changed its place there is no layer, and the animation is not started.
    if (foldLayers_.empty()) return;
    fold_.setCurrentTime(0);
    fold_.start();
    // The start state is set here directly, so that it does not depend on the animation reporting
    // its first value. With fromDY −120 a layer begins 120 px above its resting place and slides
    // down.
    for (auto& [layer, motion] : foldLayers_) {
        layer->setTransform(QTransform::fromTranslate(0, motion.fromDY));
        if (motion.fadesIn) layer->setOpacity(0);
    }
}

// Ends a fold at once or after it has run out, with the pieces at their resting places either way.
// Without a fold the list is empty and the call changes nothing.
void MatrixScene::settleFold() {
    fold_.stop();
    for (auto& [layer, motion] : foldLayers_) {
        // A layer stands at the scene's origin: its pieces keep their places at rest.
        for (QGraphicsItem* item : layer->childItems()) item->setParentItem(nullptr);
        // The layer must have no children left by now, because deleting a graphics item deletes
        // its children as well.
        delete layer;
    }
    foldLayers_.clear();
}

MatrixCellItem* MatrixScene::cell(const ElementRef& row, const ElementRef& column) const {
    const auto* found = cells_.find({row, column});
    return found ? *found : nullptr;
}

// Looks among the source and output heads first, then, for a chain, among the bus heads. It gives
// the frame, the part that takes the menu; null if the element has no head now.
MatrixHeadItem* MatrixScene::head(const ElementRef& element) const {
    if (const auto* found = cards_.find(element)) return found->frame;
    if (element.is(ElementRef::Kind::chain))
        if (const auto* found = busHeads_.find(element.id)) return found->frame;
    return nullptr;
}

// Covers sources and outputs that have a head of their own. A chain gives null, as its card is
// kept with its bus head.
GraphCardShellItem* MatrixScene::headCard(const ElementRef& element) const {
    const auto* found = cards_.find(element);
    return found ? found->card : nullptr;
}

QGraphicsItem* MatrixScene::headHandle(const ElementRef& element) const {
    const auto* found = cards_.find(element);
    return found ? found->handle : nullptr;
}

// Points into the pool, and a later placement may drop the entry or refill it with new pieces, so
// the result should not be kept.
const MatrixScene::BusHead* MatrixScene::busHead(const UUID& chain) const { return busHeads_.find(chain); }

// Bars exist for groups with a header or collapsed line; a group shown just as a card in the strip
// gives null.
MatrixGroupBarItem* MatrixScene::groupBar(const UUID& group) const {
    const auto* found = groupBars_.find(group);
    return found ? found->bar : nullptr;
}

}  // namespace fw
