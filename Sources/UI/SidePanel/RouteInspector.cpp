// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/RouteInspector.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/SidePanel/InspectorDial.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// A name on one line, cut with an ellipsis at its end where it is too long for its half of the row.
class OneLineLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the layout make the label narrower than its text; the height still
    // comes from QLabel so the line is not cut.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        // The text is shortened for the width at each paint, so it follows a resize. text() itself
        // keeps the full name, which refresh() uses for the tooltip.
        painter.drawText(rect(), static_cast<int>(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// One end of the route: its caption over its name, to the left or to the right.
QLabel* routeEnd(QVBoxLayout& end, const std::string& caption, bool trailing, QWidget* parent) {
    // Fills the layout it is given and returns only the name label, since the caption stays as it
    // is and refresh() has to set the name.
    end.setSpacing(4);
    auto* label = SidePanelControls::caption(caption, parent);
    auto* name = new OneLineLabel(parent);
    name->setFont(FerrowaveBrand::systemFont(12, QFont::DemiBold));
    QPalette p = name->palette();
    p.setColor(QPalette::WindowText, GraphUITheme::Drawer::primaryText());
    name->setPalette(p);
    name->setMinimumWidth(0);
    // With the Ignored policy the layout pays no heed to how long the name is. Together with the
    // equal stretch of both ends this gives each half the same width, even for one short and one
    // long name.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const Qt::Alignment side = trailing ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(side);
    // paintEvent() passes these flags straight to drawText(), so the vertical centring has to be
    // set here too.
    name->setAlignment(side | Qt::AlignVCenter);
    end.addWidget(label);
    end.addWidget(name);
    return name;
}

// The arrow between the ends.
class Arrow final : public QWidget {
public:
    using QWidget::QWidget;
    // The row gives the arrow no stretch, so it keeps this width and the two ends share the rest.
    QSize sizeHint() const override { return {13, 13}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Symbols::paint(painter, QRectF(rect()), "arrow.right", Color::fwAccent());
    }
};

// "Verbindung trennen": the alert colour on a faint fill of it, the full width.
QPushButton* makeDisconnectButton(QWidget* parent) {
    auto* button = new QPushButton(uiText("Verbindung trennen"), parent);
    button->setIcon(Symbols::icon("xmark.circle.fill", Color::fwAlert(), 12));
    button->setFont(FerrowaveBrand::systemFont(12, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    const QColor alert = Color::fwAlert();
    // Each arg() call fills every place that carries the lowest number left. The name goes to %1,
    // and red, green and blue go to both the fill and the border, so the order of the calls
    // matters.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: rgba(%2,%3,%4,0.1); border: 1px solid "
                                         "rgba(%2,%3,%4,0.35); padding: 12px; }")
                              .arg(alert.name())
                              .arg(alert.red())
                              .arg(alert.green())
                              .arg(alert.blue()));
    return button;
}

}  // namespace

// Members are set up in the order they are declared, so store_ is bound before weakStore_ is taken
// from it. Keep that order in the header.
RouteInspector::RouteInspector(PatchViewFeed& feed, const UUID& routeID, std::function<void()> onClose, QWidget* parent)
    : InspectorContent(parent),
      feed_(feed),
      store_(feed.store()),
      weakStore_(store_.weakRef()),
      routeID_(routeID),
      onClose_(std::move(onClose)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // Leaving here keeps every control pointer null. refresh() and the destructor test dial_ for
    // this case, and the inspector does not build its controls later even if the route comes back.
    if (!route()) {
        column->addWidget(SidePanelControls::emptyBox(localized("Diese Route existiert nicht mehr."), this));
        return;
    }

    auto* path = SidePanelControls::framedRow(this);
    auto* pathRow = new QHBoxLayout(path);
    pathRow->setContentsMargins(14, 14, 14, 14);
    pathRow->setSpacing(12);
    auto* fromEnd = new QVBoxLayout;
    auto* toEnd = new QVBoxLayout;
    from_ = routeEnd(*fromEnd, localized("QUELLE"), false, path);
    to_ = routeEnd(*toEnd, localized("ZIEL"), true, path);
    pathRow->addLayout(fromEnd, 1);
    pathRow->addWidget(new Arrow(path), 0, Qt::AlignVCenter);
    pathRow->addLayout(toEnd, 1);
    SidePanelControls::section(*column, localized("SIGNALWEG"), this)->addWidget(path);

    auto* routing = SidePanelControls::framedRow(this);
    auto* routingRow = new QHBoxLayout(routing);
    routingRow->setContentsMargins(14, 14, 14, 14);
    routingRow->setSpacing(34);
    // The range runs from 0 to 2, with the reset value 1 in its middle.
    dial_ = new InspectorDial({.label = localized("Route-Gain"),
                               .range = {0, 2},
                               .resetValue = 1,
                               .valueText = [](double v) { return gainPercentText(static_cast<float>(v)); },
                               .symbol = std::nullopt,
                               .size = 88},
                              routing);
    // A drag is heard as it goes and stored once when it ends.
    dial_->onMove = [this](double v) {
        store_.preview({.of = GraphStore::Preview::Of::route, .id = routeID_, .gain = static_cast<float>(v)});
    };
    dial_->onCommit = [this](double v) { store_.setRouteGain(routeID_, static_cast<float>(v)); };
    routingRow->addWidget(dial_, 0, Qt::AlignVCenter);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(18);
    auto* picker = new QVBoxLayout;
    picker->setSpacing(7);
    picker->addWidget(SidePanelControls::caption(localized("QUELLKANÄLE"), routing));
    // The values are the strings a route keeps in fromChannel; refresh() hands that field to
    // setShown() to mark the matching segment.
    channels_ = new InspectorSegments(localized("Quellkanäle"),
                                      {{"L+R", RouteConfig::both}, {localized("Nur L"), "left"}, {localized("Nur R"), "right"}},
                                      false, routing);
    channels_->onChoose = [this](const std::string& value) {
        // Only the channel choice is passed; the other three settings are handed over empty.
        store_.updateRoute(routeID_, value, std::nullopt, std::nullopt, std::nullopt);
    };
    picker->addWidget(channels_, 0, Qt::AlignLeft);
    controls->addLayout(picker);
    mute_ = new InspectorSwitch(localized("Route stummschalten"), true, routing);
    // clicked comes from the user's click but not from setChecked(), so refresh() does not store
    // the mute again.
    connect(mute_, &QAbstractButton::clicked, this, [this](bool on) { store_.setRouteMuted(routeID_, on); });
    controls->addWidget(mute_, 0, Qt::AlignLeft);
    routingRow->addLayout(controls, 1);
    // At its own height beside the dial: stretched, the caption's label would float away from its picker.
    routingRow->setAlignment(controls, Qt::AlignVCenter);
    SidePanelControls::section(*column, localized("ROUTING"), this)->addWidget(routing);

    disconnect_ = makeDisconnectButton(this);
    // The inspector closes before its route goes.
    connect(disconnect_, &QPushButton::clicked, this, [this] {
        // Closing may destroy this inspector, after which no member can be read. The id and the
        // store reference are therefore taken into locals first.
        const UUID id = routeID_;
        GraphStore& store = store_;
        // A copy of the callback is called, because the member could be destroyed while it is
        // still running. An empty callback is skipped and the route is still removed.
        if (const auto close = onClose_) close();
        store.removeRoute(id);
    });
    SidePanelControls::section(*column, localized("VERBINDUNG"), this)->addWidget(disconnect_);
    refresh();
}

// The store is reached through the weak reference because it may be gone before the inspector.
// dial_ can still be asked here, since child widgets are deleted only later, in the QWidget base
// destructor. It is null when the route was missing from the start.
RouteInspector::~RouteInspector() {
    // A drag cut short by the panel closing leaves the stored gain playing.
    if (dial_ && dial_->isDragging())
        if (GraphStore* store = weakStore_.get()) store->endGainPreview();
}

// Looked up by id at each call and not kept, so a route that has left the patch gives null instead
// of a stale pointer.
const RouteConfig* RouteInspector::route() const {
    return feed_.snapshot().route(routeID_);
}

void RouteInspector::refresh() {
    const RouteConfig* r = route();
    // Nothing to fill if the controls were not built. If the route goes while the inspector is
    // open, the controls keep their last values.
    if (!dial_ || !r) return;
    from_->setText(qs(SidePanelRules::routeSourceName(*r, feed_.snapshot())));
    to_->setText(qs(SidePanelRules::routeTargetName(*r, feed_.snapshot())));
    // The label may show the name cut short, so the tooltip carries all of it.
    from_->setToolTip(from_->text());
    to_->setToolTip(to_->text());
    dial_->setValue(r->gain);
    channels_->setShown(r->fromChannel);
    mute_->setChecked(r->muted);
}

}  // namespace fw
