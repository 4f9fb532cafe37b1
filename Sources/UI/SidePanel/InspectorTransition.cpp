// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/InspectorTransition.hpp"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <cmath>
#include <functional>

#include "UI/SidePanel/SidePanelRules.hpp"

namespace fw::InspectorTransition {
namespace {

using SidePanelRules::TransitionFrame;

// Runs progress from `from` towards `to` at the rate of one whole transition, calling `step` with each
// value and `done` at the end; owned by `owner`.
void animate(QObject& owner, double from, double to, std::function<void(double)> step, std::function<void()> done) {
    auto* animation = new QVariantAnimation(&owner);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(static_cast<int>(std::abs(to - from) * SidePanelRules::transitionSeconds * 1000 + 0.5));
    QObject::connect(animation, &QVariantAnimation::valueChanged, &owner,
                     [step = std::move(step)](const QVariant& value) { step(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, &owner, std::move(done));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The coming panel's picture, drawn shifted and faded; the panel's own area and everything right of it
// up to its starting point are repainted as it moves.
class SlideFade final : public QGraphicsEffect {
public:
    SlideFade(double travel, double devicePixelRatio) : travel_(travel), ratio_(devicePixelRatio) {}

    double progress() const noexcept { return progress_; }
    void setProgress(double progress) {
        progress_ = progress;
        frame_ = SidePanelRules::transitionFrame(progress, travel_);
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, 0, frame_.offset, 0); }

protected:
    void draw(QPainter* painter) override {
        if (frame_.opacity <= 0) return;
        QPoint at;
        const QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::NoPad);
        if (picture.isNull()) return;
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->setOpacity(frame_.opacity);
        painter->drawPixmap(at + QPoint(static_cast<int>(frame_.offset * ratio_ + 0.5), 0), picture);
        painter->restore();
    }

private:
    double travel_;
    double ratio_;
    double progress_ = 0;
    TransitionFrame frame_{.offset = travel_, .opacity = 0};
};

// A closed panel's last picture on its way out, over the same parent; it takes no clicks.
class Leaving final : public QWidget {
public:
    Leaving(QWidget& panel, double travel) : QWidget(panel.parentWidget()), picture_(pictureOf(panel)), travel_(travel) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(panel.geometry().adjusted(0, 0, static_cast<int>(travel + 0.5), 0));
    }
    void setProgress(double progress) {
        frame_ = SidePanelRules::transitionFrame(progress, travel_);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(frame_.opacity);
        painter.drawPixmap(QPointF(frame_.offset, 0), picture_);
    }

private:
    // What the panel paints, and nothing where it paints nothing (its rounded corners).
    static QPixmap pictureOf(QWidget& panel) {
        const double ratio = panel.devicePixelRatioF();
        QPixmap picture(panel.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        panel.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    }

    QPixmap picture_;
    double travel_;
    TransitionFrame frame_;
};

}  // namespace

void enter(QWidget& panel, double travel) {
    auto* effect = new SlideFade(travel, panel.devicePixelRatioF());
    panel.setGraphicsEffect(effect);
    effect->setProgress(0);
    const QPointer<SlideFade> running(effect);
    animate(
        panel, 0, 1, [running](double progress) { if (running) running->setProgress(progress); },
        // In its place the panel paints as any widget again.
        [&panel, running] { if (running && panel.graphicsEffect() == running) panel.setGraphicsEffect(nullptr); });
}

void leave(QWidget& panel, double travel) {
    if (!panel.parentWidget() || !panel.isVisible()) return;
    // A panel still coming in leaves from where its picture stands, for the part of the way it came.
    double from = 1;
    if (auto* coming = dynamic_cast<SlideFade*>(panel.graphicsEffect())) {
        from = coming->progress();
        panel.setGraphicsEffect(nullptr);
    }
    if (from <= 0) return;
    auto* leaving = new Leaving(panel, travel);
    leaving->setProgress(from);
    leaving->show();
    leaving->raise();
    animate(*leaving, from, 0, [leaving](double progress) { leaving->setProgress(progress); },
            [leaving] { leaving->deleteLater(); });
}

}  // namespace fw::InspectorTransition
