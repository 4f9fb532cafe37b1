// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/LinkGroupCardItem.hpp"

#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Controls/GraphSettingsButton.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Meters/HeldGain.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/CardStoreActions.hpp"
#include "UI/SceneKit/Cards/CardSymbolButton.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/Cards/LinkGroupCard.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Shows one link group as a strip in the graphics scene: the frame and texts are painted, while
// the buttons and the meter are widgets inside proxies. Feed changes and new contexts schedule
// refresh, which looks the group up by id in the current snapshot, updates the widgets' models and
// actions, and then has place compute parts_. Painting reuses parts_, so layout must come first.
// Clicks, meter drags and menu choices go back to the GraphStore, and the group is looked up again
// on each pass because it may have left the patch.
constexpr double gearScale = 0.75;

const std::vector<PatchEndpoint>& sideOf(const PatchSnapshot& patch, const LinkGroup& group) {
    return group.kind == LinkGroup::Kind::sink ? patch.sinks : patch.sources;
}

QFont nameFont(bool vertical) {
    return FerrowaveBrand::sans(vertical ? 12 : 14, QFont::Bold);
}
// Used both to measure the percentage in place and to draw it in paint; a different font in one of
// them would make the reserved frame wrong.
QFont percentFont(bool vertical) {
    return FerrowaveBrand::mono(vertical ? 9 : 11, QFont::Bold);
}

}  // namespace

LinkGroupCardItem::LinkGroupCardItem(PatchViewFeed& feed, UUID groupID, Context context,
                                     QGraphicsItem* parent)
    : QGraphicsObject(parent),
      feed_(feed),
      groupID_(groupID),
      context_(std::move(context)),
      refresh_(*this, [this] { refresh(); }),
      meter_(feed.store().levels()) {
    // The proxy takes ownership of the container, and the proxy is itself a child item of this
    // strip, so neither is deleted by hand.
    container_ = new QWidget();
    container_->setAttribute(Qt::WA_TranslucentBackground);
    proxy_ = new QGraphicsProxyWidget(this);
    proxy_->setWidget(container_);
    // Without this the proxy could take drags meant for the items beneath it.
    proxy_->setAcceptDrops(false);
    // The strip shows its group's members and folding too: a group that moved redraws it as well.
    changes_ = feed_.changed.connect([this](const ViewChange& change) {
        const ElementRef group = ElementRef::group(groupID_);
        // A change to any source or output counts, member or not, because the tooltip takes its
        // names from those endpoints.
        if (change.touches(group) || change.moved.contains(group) || change.touchesAny(ElementRef::Kind::source) ||
            change.touchesAny(ElementRef::Kind::output))
            refresh_.schedule();
    });
    // Run directly rather than scheduled, so that size, buttons and parts are set before the first
    // paint, provided the group is in the snapshot.
    refresh();
}

LinkGroupCardItem::~LinkGroupCardItem() = default;

void LinkGroupCardItem::setContext(Context context) {
    context_ = std::move(context);
    refresh_.schedule();
}

QRectF LinkGroupCardItem::boundingRect() const {
    return {QPointF(), size_};
}

void LinkGroupCardItem::refresh() {
    const PatchSnapshot& patch = feed_.snapshot();
    const LinkGroup* found = patch.linkGroup(groupID_);
    // When the group has left the patch, the strip keeps its last state.
    if (!found) return;
    const LinkGroup group = *found;
    const QColor c = LinkGroupCard::color(patch.linkGroups, group);
    const bool folded = patch.collapsedLinkGroups.contains(groupID_);
    const CardStoreActions onStore(feed_.store());
    const UUID id = groupID_;

    const QSizeF size =
        toQt(LinkGroupCard::size(context_.vertical, context_.length, GraphCardMetrics::density()));
    // Qt requires prepareGeometryChange before the value behind boundingRect changes; otherwise
    // the scene's index would go on using the old bounds.
    if (size != size_) {
        prepareGeometryChange();
        size_ = size;
    }
    container_->resize(size_.toSize());
    setToolTip(qs([&] {
        std::string help;
        for (const std::string& name : LinkGroupCard::memberNames(group, sideOf(patch, group)))
            help += (help.empty() ? "" : " · ") + name;
        return help;
    }()));

    const CardSymbolButton::Model chevron{LinkGroupCard::chevronSymbol(folded, context_.vertical), c, 11,
                                          std::nullopt, LinkGroupCard::chevronHelp(folded)};
    // Reads the folded set at the moment of the click, not at the last refresh, so folding another
    // group in between is not undone. erase returns 0 when the id was absent, and the group is
    // then folded by inserting it.
    const auto toggleFold = onStore([this, id](GraphStore& s) {
        std::set<UUID> ids = feed_.snapshot().collapsedLinkGroups;
        if (!ids.erase(id)) ids.insert(id);
        s.setCollapsedLinkGroups(std::move(ids));
    });
    const CardSymbolButton::Model mute{
        group.muted ? "speaker.slash.fill" : "speaker.wave.2.fill",
        group.muted ? Color::fwAlert() : QColor::fromRgbF(0.1f, 0.1f, 0.1f),
        11,
        group.muted ? Color::withOpacity(Color::fwAlert(), 0.25) : Color::fwPaper(),
        {}};
    const auto toggleMute = onStore([id](GraphStore& s) { s.toggleLinkGroupMuted(id); });
    // The two buttons are created together, so chevron_ stands for both. Later refreshes only
    // update them, which keeps the widgets alive, for instance when a click on one leads to a
    // refresh.
    if (!chevron_) {
        chevron_ = new CardSymbolButton(16, chevron, toggleFold, container_);
        mute_ = new CardSymbolButton(24, mute, toggleMute, container_);
        // Qt does not show a child added to an already visible parent until it is told to.
        chevron_->show();
        mute_->show();
    } else {
        chevron_->setModel(chevron);
        mute_->setModel(mute);
        chevron_->setAction(toggleFold);
        mute_->setAction(toggleMute);
    }
    if (context_.onOpenSettings && !settings_) {
        settings_ = new GraphSettingsButton(
            [this] {
                // Looks the handler up at click time, so a context set later takes effect without
                // a new button. The local copy keeps the function alive if the call itself
                // replaces context_.
                if (const auto open = context_.onOpenSettings) open();
            },
            context_.settingsSelected);
        settings_->setAttribute(Qt::WA_TranslucentBackground);
        // The gear at three quarters of its size: a widget of its own, scaled in the scene.
        gearProxy_ = new QGraphicsProxyWidget(this);
        gearProxy_->setWidget(settings_);
        gearProxy_->setAcceptDrops(false);
        gearProxy_->setScale(gearScale);
    } else if (!context_.onOpenSettings && settings_) {
        // The proxy owns the button, so deleting it deletes settings_ too; both pointers must be
        // cleared, since place tests them to decide whether a gear takes up room.
        delete gearProxy_;
        gearProxy_ = nullptr;
        settings_ = nullptr;
    }
    if (settings_) settings_->setSelected(context_.settingsSelected);

    // While a preview gain is held, the line follows it instead of the group's stored gain.
    const double t = LinkGroupCard::lineFraction(previewGain_.value_or(group.gain));
    const double s = LinkGroupCard::colorScale(group);
    CardMeter::Model meter;
    // One scale per channel, both equal, because the group has a single gain for left and right.
    meter.strip.colorScales = {s, s};
    meter.strip.on = !group.muted;
    meter.strip.enabled = true;
    // Connects dragging on the meter to the store: gainAt turns a fraction into a gain, one hook
    // passes a gain on as a preview and the other sets it on the group. refresh is handed over so
    // that the strip can be redrawn as previewGain_ changes.
    bindHeldGain(meter.strip, feed_.store(), previewGain_, [this] { refresh(); },
                 {.gainAt = [](double f) { return LinkGroupCard::gain(f); },
                  .preview =
                      [id](GraphStore& s, float gain) {
                          s.preview({.of = GraphStore::Preview::Of::linkGroup, .id = id, .gain = gain});
                      },
                  .store = [id](GraphStore& s, float gain) { s.setLinkGroupGain(id, gain); }});
    meter.strip.lineFracs = {t};
    meter.horizontal = !context_.vertical;
    // Must match the 36 points that LinkGroupCard::parts leaves for the meter.
    meter.width = 36;
    if (meter.horizontal) {
        meter.strip.lineColor = Color::fwAccent();
        meter.labels = [](std::size_t) { return std::vector<std::string>{"L", "R"}; };
    }
    // Holds its own copy of the group, since it is called after this refresh has returned. A
    // changed member list therefore reaches the meter with the next refresh.
    meter.levels = [group](const LevelModel& levels) { return LinkGroupCard::memberLevels(group, levels); };
    meter_.showIn(std::move(meter), *container_);
    // Comes last because it needs size_, the buttons, the presence of the gear and the meter's
    // widget.
    place();
    // Colour, name or gain may change while the geometry stays the same, so a repaint is requested
    // each time.
    update();
}

void LinkGroupCardItem::place() {
    const LinkGroup* group = feed_.snapshot().linkGroup(groupID_);
    if (!group) return;
    // Decided here, with the gain text as it will be drawn, so that painting only paints.
    const QFontMetricsF percent(percentFont(context_.vertical));
    const QString text = qs(gainPercentText(group->gain));
    // The text size is rounded up so that the frame is never narrower than the text: an advance of
    // 30.2 reserves 31.
    parts_ = LinkGroupCard::parts(fromQt(size_), context_.vertical, settings_ != nullptr,
                                  {std::ceil(percent.horizontalAdvance(text)), std::ceil(percent.height())});
    const LinkGroupCard::Parts& p = parts_;
    // Widgets need whole-number geometry, and toAlignedRect rounds outwards: a button from 100.5
    // to 124.5 gets 100 to 125, one point wider than laid out.
    chevron_->setGeometry(toQt(p.chevron).toAlignedRect());
    mute_->setGeometry(toQt(p.mute).toAlignedRect());
    if (gearProxy_) {
        // The item scales about its top-left corner, so half of the scaled side is subtracted from
        // the centre; a diameter of 40 would give an offset of 15.
        const double side = GraphSettingsButton::diameter;
        // Scaled about its centre into the 30-point frame.
        gearProxy_->setPos(toQt(p.gear.center()) - QPointF(side, side) * gearScale / 2);
    }
    if (QWidget* meter = meter_.widget()) meter->setGeometry(toQt(p.meter).toAlignedRect());
}

void LinkGroupCardItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const PatchSnapshot& patch = feed_.snapshot();
    const LinkGroup* group = patch.linkGroup(groupID_);
    if (!group) return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor c = LinkGroupCard::color(patch.linkGroups, *group);
    // A pen of width 1 is centred on its path, so insetting by half a point keeps the whole
    // outline inside boundingRect: for a width of 81 the path runs from 0.5 to 80.5.
    const QRectF frame = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(
        QPen(group->muted ? Color::withOpacity(Color::fwAlert(), 0.65) : Color::withOpacity(c, 0.55), 1));
    painter->setBrush(Color::withOpacity(c, 0.13));
    painter->drawRoundedRect(frame, 10, 10);

    const bool vertical = context_.vertical;
    const LinkGroupCard::Parts& p = parts_;
    painter->fillRect(toQt(p.divider), Color::withOpacity(Qt::white, 0.1));
    painter->setFont(percentFont(vertical));
    painter->setPen(c);
    if (p.showsPercent) painter->drawText(toQt(p.percent), Qt::AlignCenter, qs(gainPercentText(group->gain)));

    const QFont name = nameFont(vertical);
    const QFontMetricsF nameMetrics(name);
    painter->setFont(name);
    painter->setPen(Color::fwPaper());
    if (!vertical) {
        Symbols::paint(*painter, toQt(p.symbol), "rectangle.3.group.fill", group->muted ? Color::fwAlert() : c);
        if (p.showsName)
            painter->drawText(toQt(p.name), Qt::AlignLeft | Qt::AlignVCenter,
                              nameMetrics.elidedText(qs(group->name), Qt::ElideRight, p.name.width));
    } else if (p.showsName) {
        // Read downwards: turned a quarter clockwise about the frame's top-left corner.
        painter->save();
        // After the turn, x runs down and y runs left. For a name frame at (14, 34) sized 16 × 90,
        // the origin moves to (30, 34) and the far corner (90, 16) lands on (14, 124), so width
        // and height are swapped in the line's rectangle to fill the frame exactly.
        painter->translate(p.name.maxX(), p.name.minY());
        painter->rotate(90);
        const QRectF line(0, 0, p.name.height, p.name.width);
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(qs(group->name), Qt::ElideNone, line.width()));
        painter->restore();
    }
}

std::unique_ptr<QMenu> LinkGroupCardItem::makeMenu() const {
    const PatchSnapshot& patch = feed_.snapshot();
    auto menu = std::make_unique<QMenu>();
    const LinkGroup* group = patch.linkGroup(groupID_);
    // The caller gets an empty menu rather than null when the group is gone.
    if (!group) return menu;
    const CardStoreActions onStore(feed_.store());
    const UUID id = groupID_;
    QMenu* members = nullptr;
    const auto on = [&](QAction* action, auto operation) {
        // The menu is the connection's context object, so the connections end with it, and each
        // holds its own copy of the store call.
        QObject::connect(action, &QAction::triggered, menu.get(), [call = onStore(operation)] { call(); });
    };
    for (const auto& item :
         LinkGroupCard::menu(*group, LinkGroupCard::memberNames(*group, sideOf(patch, *group)))) {
        using Kind = LinkGroupCard::MenuItem::Kind;
        switch (item.kind) {
            case Kind::toggleMute:
                on(menu->addAction(qs(item.title)), [id](GraphStore& s) { s.toggleLinkGroupMuted(id); });
                break;
            case Kind::resetGain:
                on(menu->addAction(qs(item.title)), [id](GraphStore& s) { s.setLinkGroupGain(id, 1.0f); });
                break;
            case Kind::removeMember:
                // The submenu is created at the first member, so a group without members gets
                // none.
                if (!members) members = menu->addMenu(uiText("Mitglied entfernen"));
                // The UID is copied because the entries live only as long as this loop, while the
                // action fires later.
                on(members->addAction(qs(item.title)),
                   [uid = item.uid](GraphStore& s) { s.removeFromLinkGroup(uid); });
                break;
            case Kind::separator: menu->addSeparator(); break;
            case Kind::dissolve:
                // Destructive: drawn with the alert colour's bin.
                on(menu->addAction(Symbols::icon("trash", Color::fwAlert()), qs(item.title)),
                   [id](GraphStore& s) { s.removeLinkGroup(id); });
                break;
        }
    }
    return menu;
}

void LinkGroupCardItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    event->accept();
    // popup returns at once, so a unique_ptr kept here would destroy the menu while it is open.
    // Ownership is released, and closing the menu deletes it.
    QMenu* menu = makeMenu().release();
    // Its own window, deleted when closed: a choice may take this strip away.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->screenPos());
}

}  // namespace fw
