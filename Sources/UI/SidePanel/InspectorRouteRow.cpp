// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/InspectorRouteRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"
#include "UI/EffectEditors/DrawerControls.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"
#include "UI/SidePanel/InspectorSlider.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Builds and updates one route's row: title and detail, delete button, channel segments and gain
// slider. Edits go straight to the GraphStore under the row's route id and leave route_ untouched;
// refresh() later reads the route from the feed's snapshot and puts its values into the controls.
// While the slider is dragged, the gain travels as a preview and the percent label follows; the
// route is written on commit, and a cancelled drag only ends the preview. The constructor ends
// with refresh(), which needs the labels, segments and slider to exist.
InspectorRouteRow::InspectorRouteRow(PatchViewFeed& feed, RouteConfig route, Look look, QWidget* parent)
    : QWidget(parent), feed_(feed), store_(feed.store()), route_(std::move(route)), look_(std::move(look)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // The symbol is made once, here: refresh() replaces texts only, and icon_ stays null in a row
    // made without one.
    if (look_.titleIcon) {
        icon_ = new QLabel(this);
        icon_->setFixedWidth(22);
        icon_->setAlignment(Qt::AlignCenter);
        icon_->setPixmap(Symbols::icon(*look_.titleIcon, GraphUITheme::Drawer::secondaryText(), 13).pixmap(13, 13));
        titleRow->addWidget(icon_);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new ElidedLabel(QString(), this);
    title_->setFont(FerrowaveBrand::sans(look_.title ? 13.5 : 11.5, QFont::DemiBold));
    // With the width policy Ignored, a long name does not widen the row; the label takes the width
    // that is left.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SidePanelControls::setTextColor(*title_, GraphUITheme::Drawer::primaryText());
    texts->addWidget(title_);
    detail_ = new ElidedLabel(QString(), this);
    detail_->setFont(FerrowaveBrand::sans(8.5));
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SidePanelControls::setTextColor(*detail_, GraphUITheme::Drawer::secondaryText());
    texts->addWidget(detail_);
    titleRow->addLayout(texts, 1);
    titleRow->addSpacing(6);
    delete_ = new QPushButton(Symbols::icon("trash", GraphUITheme::Drawer::secondaryText(), 10), QString(), this);
    delete_->setFixedSize(24, 24);
    delete_->setFlat(true);
    delete_->setCursor(Qt::PointingHandCursor);
    delete_->setToolTip(uiText("Route löschen"));
    delete_->setAccessibleName(uiText("Route löschen"));
    delete_->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    // The row does not remove itself. It stays until its list makes the rows anew, and until then
    // current() can fall back to route_.
    connect(delete_, &QPushButton::clicked, this, [this] { store_.removeRoute(route_.id); });
    titleRow->addWidget(delete_);
    column->addLayout(titleRow);

    channels_ = new InspectorSegments(localized("Kanäle"), {{"L+R", RouteConfig::both}, {"L", "left"}, {"R", "right"}},
                                      true, this);
    // Passes the chosen segment's value, such as "left", and nullopt for everything else, so a
    // channel choice carries no gain along.
    channels_->onChoose = [this](const std::string& value) {
        store_.updateRoute(route_.id, value, std::nullopt, std::nullopt, std::nullopt);
    };
    column->addWidget(channels_, 0, Qt::AlignLeft);

    auto* gainRow = new QHBoxLayout;
    gainRow->setSpacing(8);
    gainRow->addWidget(SidePanelControls::caption("GAIN", this));
    // Gains run from 0 to 2 over the slider's 1000 steps, 0.002 each: a gain of 1 stands at step
    // 500, the middle, and one key step of 10 changes it by 0.02.
    slider_ = new InspectorSlider(0, 2, true, this);
    percent_ = new QLabel(this);
    // The row's slider is silent: heard and shown as it moves, it writes the route once when let go, as
    // the inspector's forms do.
    slider_->onMove = [this](double v) {
        store_.preview({.of = GraphStore::Preview::Of::route, .id = route_.id, .gain = static_cast<float>(v)},
                       false);
        // The drag has to write the label itself, because refresh() leaves it alone while the
        // slider is held.
        percent_->setText(qs(SidePanelRules::routePercentText(static_cast<float>(v))));
    };
    slider_->onCommit = [this](double v) {
        store_.updateRoute(route_.id, std::nullopt, std::nullopt, static_cast<float>(v), std::nullopt);
    };
    // Reached when the slider is hidden during a drag: no commit follows, so the preview started
    // by onMove is ended here.
    slider_->onCancel = [this] { store_.endGainPreview(); };
    gainRow->addWidget(slider_, 1);
    percent_->setFont(FerrowaveBrand::mono(9, QFont::Medium));
    percent_->setFixedWidth(38);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SidePanelControls::setTextColor(*percent_, GraphUITheme::Drawer::primaryText());
    gainRow->addWidget(percent_);
    column->addLayout(gainRow);
    refresh(look_);
}

// The reference may point into the feed's snapshot, so use it at once and do not keep it across a
// change of the patch.
const RouteConfig& InspectorRouteRow::current() const {
    const RouteConfig* now = feed_.snapshot().route(route_.id);
    return now ? *now : route_;
}

void InspectorRouteRow::refresh(const Look& look) {
    look_ = look;
    const RouteConfig& route = current();
    title_->setText(qs(look_.title ? *look_.title : SidePanelRules::routeSourceName(route, feed_.snapshot())));
    title_->setToolTip(title_->text());
    detail_->setText(qs(look_.detail.value_or("")));
    // Without a detail the label is hidden, not just emptied, so it takes no height under the
    // title.
    detail_->setVisible(look_.detail.has_value());
    channels_->setShown(route.fromChannel);
    // A slider held shows where the user holds it.
    if (slider_->isHeld()) return;
    // setShown() does not report back through onCommit, so a refresh never writes the route it has
    // just read.
    slider_->setShown(route.gain);
    percent_->setText(qs(SidePanelRules::routePercentText(route.gain)));
}

void InspectorRouteRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), GraphUITheme::Drawer::rowBackground());
    painter.setPen(QPen(Color::withOpacity(Color::fwAccent(), 0.3), 1));
    // Moved in by half a pixel, the one-wide pen covers whole pixels: at a width of 100 the edges
    // lie at 0.5 and 99.5 and fill the first and last column.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace fw
