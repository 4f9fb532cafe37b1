// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/FirstRun/OnboardingView.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "UI/Controls/SheetStyle.hpp"
#include "UI/FirstRun/SheetCard.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

namespace {

// Shows the first-run cards as a stack that slides from one to the next, inside a sheet with a
// skip button, progress dots and a back button. OnboardingView holds the status and the index;
// when it changes either, rebuild() makes all cards anew, connects their buttons and hands them to
// OnboardingCardStack::setCards(). The stack shows only the front card as a live widget and paints
// the others from pictures, during a slide the front one too. Card buttons lead back into
// rebuild() through setIndex() and run(), so a click can replace the very card it came from.
QLabel* symbol(std::string_view name, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(Symbols::icon(name, color, size).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

/// One card of the pager, made anew from its content whenever the status changes.
class OnboardingCard final : public SheetCard {
public:
    OnboardingCard(Onboarding::Card card, const Onboarding::CardContent& content, QWidget* parent)
        : SheetCard(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(14);
        column->addStretch();
        // The closing card does not read the content and leaves action null; its forward button
        // starts the tour.
        if (card == Onboarding::Card::finish) {
            column->addWidget(symbol("sparkles", 34, Color::fwAccent(), this));
            column->addWidget(centred(SheetStyle::text(uiText("Alles bereit!"), FerrowaveBrand::sans(17, QFont::Bold),
                                                       Color::fwPaper(), false, this)));
            column->addWidget(centred(SheetStyle::text(
                uiText("Lass dir jetzt jeden Knopf direkt in der App zeigen — die geführte Tour hebt Element für "
                       "Element hervor und erklärt, was es tut."),
                FerrowaveBrand::sans(12.5), Color::fwMuted(), true, this)));
            forward = SheetStyle::prominentButton(uiText("Geführte Tour starten"), 13, QFont::DemiBold, this);
            forward->setIcon(Symbols::icon("scope", Qt::white, 14));
            column->addWidget(forward, 0, Qt::AlignHCenter);
        } else {
            column->addWidget(symbol(content.icon, 32, Color::fwAccent(), this));
            auto* title = new QHBoxLayout;
            title->setSpacing(7);
            title->addStretch();
            title->addWidget(SheetStyle::text(qs(content.title), FerrowaveBrand::sans(16, QFont::Bold), Color::fwPaper(),
                                              false, this));
            if (content.done) title->addWidget(symbol("checkmark.circle.fill", 14, Color::fwRun(), this));
            title->addStretch();
            column->addLayout(title);
            column->addWidget(centred(SheetStyle::text(qs(content.text), FerrowaveBrand::sans(12.5), Color::fwMuted(),
                                                       true, this)));
            // An empty title means that the card has nothing left to do; action then stays null
            // and rebuild() connects nothing to it.
            if (!content.actionTitle.empty()) {
                action = SheetStyle::borderedButton(qs(content.actionTitle), 12.5, this);
                column->addWidget(action, 0, Qt::AlignHCenter);
            }
            forward = content.done ? SheetStyle::prominentButton(qs(content.forwardTitle), 12.5, QFont::Normal, this)
                                   : SheetStyle::borderedButton(qs(content.forwardTitle), 12.5, this);
            column->addWidget(forward, 0, Qt::AlignHCenter);
        }
        column->addStretch();
    }

    // Both buttons are children of the card and go with it. action is null on the closing card and
    // on a card that is done, while forward is set on each card.
    QPushButton* action = nullptr;
    QPushButton* forward = nullptr;

private:
    static QLabel* centred(QLabel* label) {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return label;
    }
};

}  // namespace

/// The cards in depth: the front one is a live widget; the two behind it are drawn from pictures of
/// themselves, smaller, fainter and higher, and so take neither clicks nor Return.
class OnboardingCardStack final : public QWidget {
public:
    explicit OnboardingCardStack(QWidget* parent) : QWidget(parent), slide_(new QVariantAnimation(this)) {
        // About the feel of a critically damped spring of 0.3 s.
        slide_->setDuration(300);
        slide_->setEasingCurve(QEasingCurve::OutCubic);
        connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            shown_ = value.toDouble();
            update();
        });
        // The live front card is hidden during the slide; relayout() shows it again and gives its
        // forward button the focus.
        connect(slide_, &QVariantAnimation::finished, this, [this] { relayout(); });
    }

    void setCards(std::array<OnboardingCard*, Onboarding::cardCount> cards, int index) {
        // The call often comes from a click on a button of one of these cards, so they must
        // outlive the handler; deleteLater() waits for the event loop.
        for (OnboardingCard* old : cards_)
            if (old) old->deleteLater();
        cards_ = cards;
        // A rebuild for a new status keeps the index and swaps the cards in place. The first call
        // has no earlier cards, and a hidden stack has nobody to show a slide to.
        const bool slides = index != index_ && cards_[0] && isVisible();
        // Taken before the animation stops and index_ is overwritten. A step back at 0.6 on the
        // way from card 0 to card 1 thus starts at 0.6 and runs to 0, instead of jumping to 1
        // first.
        const double from = slide_->state() == QAbstractAnimation::Running ? shown_ : index_;
        index_ = index;
        slide_->stop();
        shown_ = index;
        if (slides) {
            slide_->setStartValue(from);
            slide_->setEndValue(static_cast<double>(index));
            shown_ = from;
            slide_->start();
        }
        // Has to follow start(), because relayout() asks the animation's state whether the front
        // card is shown live.
        relayout();
    }
    // Null until the first setCards().
    OnboardingCard* front() const { return cards_[static_cast<std::size_t>(index_)]; }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const bool sliding = slide_->state() == QAbstractAnimation::Running;
        // Farthest first, so nearer cards lie over it; the live front card draws itself when still.
        for (int position = Onboarding::cardCount - 1; position >= 0; --position) {
            // When the stack is still, the front card is a live widget and the passed ones are
            // hidden, so only the cards behind are painted.
            if (!sliding && position <= index_) continue;
            const auto place = Onboarding::placeBetween(position, shown_);
            if (!place.shown || place.opacity <= 0) continue;
            OnboardingCard* card = cards_[static_cast<std::size_t>(position)];
            // grab() renders a hidden card as well, at the size relayout() has given it.
            const QPixmap picture = card->grab();
            const QRectF full(cardRect());
            // The picture shrinks around the centre and then moves up. For a card 300 px high,
            // scale 0.95 lowers the top edge by 7.5 px and the offset raises it by 16, so 8.5 px
            // show above the front card.
            QRectF scaled(0, 0, full.width() * place.scale, full.height() * place.scale);
            scaled.moveCenter(full.center() + QPointF(0, place.offsetY));
            painter.setOpacity(place.opacity);
            painter.drawPixmap(scaled, picture, QRectF(picture.rect()));
        }
    }

private:
    // The 34 px at the top hold the cards that peek out: the farthest one shown at rest moves up
    // by 32 px, less what its scaling takes off.
    QRect cardRect() const { return rect().adjusted(26, 34, -26, -18); }

    // Each card gets the full geometry, even a hidden one, because paintEvent() grabs it at that
    // size. Only the front card becomes visible, and only while no slide runs.
    void relayout() {
        const bool sliding = slide_->state() == QAbstractAnimation::Running;
        for (int position = 0; position < Onboarding::cardCount; ++position) {
            OnboardingCard* card = cards_[static_cast<std::size_t>(position)];
            if (!card) continue;
            card->setGeometry(cardRect());
            card->setVisible(!sliding && Onboarding::place(position, index_).takesInput);
        }
        // Return goes to the front card's forward button once the stack stands still.
        if (!sliding && front() && front()->forward && isVisible()) front()->forward->setFocus();
        update();
    }

    std::array<OnboardingCard*, Onboarding::cardCount> cards_{};
    int index_ = 0;
    /// The front position as drawn: between two cards while the stack slides.
    double shown_ = 0;
    QVariantAnimation* slide_;
};

OnboardingView::OnboardingView(Actions actions, QWidget* parent)
    : SheetFrame(uiText("Erste Schritte"), parent), actions_(std::move(actions)) {
    setWindowTitle(uiText("Erste Schritte"));
    stack_ = new OnboardingCardStack(this);
    body().addWidget(stack_, 1);

    skip_ = SheetStyle::plainButton(uiText("Überspringen"), 11.5, Color::fwMuted(), this);
    // Skipping passes false; the button of the closing card passes true, for the tour.
    connect(skip_, &QPushButton::clicked, this, [this] { actions_.finish(false); });
    footer().addWidget(skip_);
    footer().addStretch();
    auto* dots = new QHBoxLayout;
    dots->setSpacing(6);
    for (auto& dot : dots_) {
        dot = new QLabel(this);
        dot->setFixedSize(7, 7);
        dots->addWidget(dot);
    }
    footer().addLayout(dots);
    footer().addStretch();
    back_ = SheetStyle::borderedButton(uiText("Zurück"), 12, this);
    connect(back_, &QPushButton::clicked, this, [this] { setIndex(index_ - 1); });
    footer().addWidget(back_);

    // Read before the first rebuild(), which comes last because it needs the stack, the dots and
    // the back button made above.
    if (actions_.readStatus) status_ = actions_.readStatus();
    rebuild();
}

QPushButton* OnboardingView::actionButton() const { return stack_->front() ? stack_->front()->action : nullptr; }

QPushButton* OnboardingView::forwardButton() const { return stack_->front() ? stack_->front()->forward : nullptr; }

void OnboardingView::showEvent(QShowEvent* event) {
    SheetFrame::showEvent(event);
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored; only a show by the program itself reads the status again.
    if (!event->spontaneous()) reread();
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    // The key arrives here when the focused child leaves it unhandled; click() then takes the same
    // path as the mouse.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && forwardButton()) {
        forwardButton()->click();
        return;
    }
    SheetFrame::keyPressEvent(event);
}

void OnboardingView::setIndex(int index) {
    // With five cards the index stays within 0 to 4, so a step past either end keeps the card that
    // is there.
    index_ = std::clamp(index, 0, Onboarding::cardCount - 1);
    rebuild();
}

void OnboardingView::reread() {
    if (!actions_.readStatus) return;
    // The whole status is replaced below, but run() sets this flag in the view, so it is carried
    // over; otherwise the network card would fall back to not done.
    const bool requested = status_.networkRequested;
    status_ = actions_.readStatus();
    status_.networkRequested = requested;
    rebuild();
}

void OnboardingView::run(Onboarding::Action action) {
    // The requests take a callback that may be called after the view is gone; the pointer is null
    // by then and the callback does nothing.
    QPointer self(this);
    const auto reread = [self] {
        if (self) self->reread();
    };
    switch (action) {
        case Onboarding::Action::none: return;
        case Onboarding::Action::requestMicrophone:
            if (actions_.requestMicrophone) actions_.requestMicrophone(reread);
            return;
        case Onboarding::Action::requestSystemAudio:
            if (actions_.requestSystemAudio) actions_.requestSystemAudio(reread);
            return;
        case Onboarding::Action::checkMicrophone:
        case Onboarding::Action::checkSystemAudio: reread(); return;
        case Onboarding::Action::startDiscovery:
            if (actions_.startDiscovery) actions_.startDiscovery();
            // No answer is awaited here, so the card is done as soon as the search has been asked
            // for.
            status_.networkRequested = true;
            rebuild();
            return;
        case Onboarding::Action::installDriver:
            if (actions_.installDriver) actions_.installDriver(reread);
            return;
        case Onboarding::Action::restartAudioService:
            if (actions_.restartAudioService) actions_.restartAudioService(reread);
            return;
    }
}

// Cards are never changed in place: new ones are made as children of the stack, and setCards()
// disposes of the previous set.
void OnboardingView::rebuild() {
    std::array<OnboardingCard*, Onboarding::cardCount> cards{};
    for (int position = 0; position < Onboarding::cardCount; ++position) {
        const Onboarding::Card card = Onboarding::cards[static_cast<std::size_t>(position)];
        const Onboarding::CardContent content = Onboarding::content(card, status_);
        auto* made = new OnboardingCard(card, content, stack_);
        if (card == Onboarding::Card::finish)
            connect(made->forward, &QPushButton::clicked, this, [this] { actions_.finish(true); });
        else
            connect(made->forward, &QPushButton::clicked, this, [this] { setIndex(index_ + 1); });
        // The action is captured by value, since content lives only for this turn of the loop.
        if (made->action)
            connect(made->action, &QPushButton::clicked, this, [this, action = content.action] { run(action); });
        cards[static_cast<std::size_t>(position)] = made;
    }
    // Has to come before forwardButton() below, which looks up the front card in the stack.
    stack_->setCards(cards, index_);
    headerNote().setText(qs(Onboarding::counter(index_)));
    back_->setVisible(index_ >= 1);
    for (int position = 0; position < Onboarding::cardCount; ++position)
        dots_[static_cast<std::size_t>(position)]->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 3px;")
                .arg((position == index_ ? Color::fwAccent() : Color::fwLine()).name()));
    // During a slide or before the first show the button is still hidden; relayout() sets the
    // focus again once the stack is visible and still.
    if (QPushButton* forward = forwardButton()) forward->setFocus();
}

}  // namespace fw
