// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "UI/Support/UITest.hpp"
#include "UI/FirstRun/OnboardingRules.hpp"
#include "UI/FirstRun/OnboardingView.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {
namespace {

using Mic = MicrophonePermission::Status;
using SystemAudio = SystemAudioPermission::Status;
using Driver = DriverStatus::State;

// Checks the first-run cards, first as pure rules and then in a shown view. The rules turn a card
// and a status into texts, a done flag and an action, and turn a card's distance from the front
// into its place in the stack. The view tests feed the same kind of status through callbacks: the
// view reads it from the fixture, a click changes it or calls back, and the card's buttons show
// the result. The fixture records discoveries and endings, so a test can tell what the view asked
// for and how often.
TEST(OnboardingRules, EachCardSaysWhatWasFoundAndOffersTheStepThatHelps) {
    struct Case {
        Onboarding::Card card;
        Onboarding::Status status;
        bool done;
        const char* action;
        Onboarding::Action does;
    };
    // A card that is done offers no action. Otherwise the state picks the step: a denied
    // permission can only be checked again, while an undecided or restricted microphone is still
    // requested. The driver is installed when missing or outdated, but one that is installed and
    // not loaded needs a restart of the audio service.
    const Case cases[] = {
        {Onboarding::Card::microphone, {Mic::authorized}, true, "", Onboarding::Action::none},
        {Onboarding::Card::microphone, {Mic::notDetermined}, false, "Zugriff erlauben", Onboarding::Action::requestMicrophone},
        {Onboarding::Card::microphone, {Mic::restricted}, false, "Zugriff erlauben", Onboarding::Action::requestMicrophone},
        {Onboarding::Card::microphone, {Mic::denied}, false, "Erneut prüfen", Onboarding::Action::checkMicrophone},
        {Onboarding::Card::systemAudio, {.systemAudio = SystemAudio::authorized}, true, "", Onboarding::Action::none},
        {Onboarding::Card::systemAudio, {.systemAudio = SystemAudio::unknown}, false, "Zugriff erlauben",
         Onboarding::Action::requestSystemAudio},
        {Onboarding::Card::systemAudio, {.systemAudio = SystemAudio::denied}, false, "Erneut prüfen",
         Onboarding::Action::checkSystemAudio},
        {Onboarding::Card::network, {}, false, "Suche starten", Onboarding::Action::startDiscovery},
        {Onboarding::Card::network, {.networkRequested = true}, true, "", Onboarding::Action::none},
        {Onboarding::Card::driver, {.driver = Driver::missing}, false, "Installieren", Onboarding::Action::installDriver},
        {Onboarding::Card::driver, {.driver = Driver::outdated}, false, "Installieren", Onboarding::Action::installDriver},
        {Onboarding::Card::driver, {.driver = Driver::installedNotLoaded}, false, "Neu starten",
         Onboarding::Action::restartAudioService},
        {Onboarding::Card::driver, {.driver = Driver::running}, true, "", Onboarding::Action::none},
    };
    for (const Case& c : cases) {
        const auto content = Onboarding::content(c.card, c.status);
        SCOPED_TRACE(content.title + " / " + c.action);
        EXPECT_EQ(content.done, c.done);
        EXPECT_EQ(content.actionTitle, c.action);
        EXPECT_EQ(content.action, c.does);
        // The forward button works either way; its title says whether the card is being left
        // unfinished.
        EXPECT_EQ(content.forwardTitle, c.done ? "Weiter" : "Später — weiter");
        EXPECT_EQ(content.text.find("macOS"), std::string::npos);
    }
}

TEST(OnboardingRules, TheFrontCardAndTwoBehindItAreShownSmallerAndFainter) {
    struct Case {
        // The position is the card's own number and the index that of the front card; their
        // difference decides the place. Card 4 with 3 in front therefore gets the same place as
        // card 1 with 0 in front.
        int position, index;
        Onboarding::StackPlace place;
    };
    const Case cases[] = {
        {0, 0, {true, 1.0, 0, 1.0, true}},
        {1, 0, {true, 0.95, -16, 0.33, false}},
        {2, 0, {true, 0.90, -32, 0.21, false}},
        {3, 0, {}},
        {0, 1, {}},
        {4, 3, {true, 0.95, -16, 0.33, false}},
    };
    for (const Case& c : cases) {
        const auto place = Onboarding::place(c.position, c.index);
        SCOPED_TRACE(std::to_string(c.position) + " at " + std::to_string(c.index));
        EXPECT_EQ(place.shown, c.place.shown);
        EXPECT_EQ(place.takesInput, c.place.takesInput);
        // A hidden card has no meaningful scale, offset or opacity, so the comparison stops here
        // for it.
        if (!c.place.shown) continue;
        EXPECT_DOUBLE_EQ(place.scale, c.place.scale);
        EXPECT_DOUBLE_EQ(place.offsetY, c.place.offsetY);
        EXPECT_NEAR(place.opacity, c.place.opacity, 1e-9);
    }
    // Sliding from the first card to the second, each card goes halfway between its two places.
    const auto half = Onboarding::placeBetween(1, 0.5);
    // Card 1 is on its way from scale 0.95 and offset -16 to scale 1.0 and offset 0, so halfway it
    // has 0.975 and -8.
    EXPECT_DOUBLE_EQ(half.scale, 0.975);
    EXPECT_DOUBLE_EQ(half.offsetY, -8);
    EXPECT_NEAR(Onboarding::placeBetween(0, 0.5).opacity, 0.5, 1e-9) << "the passed card fades out";
    // A hidden place counts as opacity 0: card 3 goes from 0 to 0.21 and is at 0.105 halfway, as
    // card 0 goes from 1 to 0 and is at 0.5.
    EXPECT_NEAR(Onboarding::placeBetween(3, 0.5).opacity, 0.105, 1e-9) << "the third behind fades in";
    EXPECT_EQ(Onboarding::placeBetween(2, 1.0).scale, Onboarding::place(2, 1).scale);
    EXPECT_EQ(Onboarding::counter(0), "1/5");
    EXPECT_EQ(Onboarding::counter(4), "5/5");
}

class OnboardingViewTest : public test::UITest {
protected:
    // Builds the callbacks on the fixture's own fields, so the view must not outlive the test.
    // Those left empty belong to steps that these tests do not click. readStatus hands out a copy,
    // which means that a change to found reaches the view when it reads again.
    OnboardingView::Actions actions() {
        return {
            .readStatus = [this] { return found; },
            .requestMicrophone = {},
            .requestSystemAudio = {},
            .startDiscovery = [this] { ++discoveries; },
            .installDriver =
                [this](std::function<void()> done) {
                    // The state changes before done() is called, so a status read in answer to it
                    // already finds the driver running.
                    found.driver = Driver::running;
                    done();
                },
            .restartAudioService = {},
            .finish = [this](bool tour) { finished.push_back(tour); },
        };
    }

    /// Lets the stack finish sliding to the new front card.
    static void slid() { test::advanceUI(fromSeconds(0.4)); }

    // Both permissions are there and the driver is missing, so the first two cards are done from
    // the start and the driver card has something to offer.
    Onboarding::Status found{Mic::authorized, SystemAudio::authorized, Driver::missing};
    int discoveries = 0;
    // One entry per ending, true when the tour was asked for; comparing the whole vector also
    // catches a second call.
    std::vector<bool> finished;
};

TEST_F(OnboardingViewTest, TheUserWalksThroughEveryCardToTheTour) {
    OnboardingView view(actions());
    view.show();
    test::settle();
    EXPECT_EQ(view.headerNote().text(), QStringLiteral("1/5"));
    EXPECT_FALSE(view.backButton().isVisible());
    EXPECT_FALSE(view.actionButton()) << "the microphone is there: nothing to ask";
    slid();
    test::saveScreenshot(view, "onboarding-1-microphone");

    // Return acts on the front card's forward button.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.index(), 1);
    EXPECT_TRUE(view.backButton().isVisible());
    slid();
    test::saveScreenshot(view, "onboarding-2-system-audio");
    view.forwardButton()->click();

    ASSERT_TRUE(view.actionButton());
    EXPECT_EQ(view.forwardButton()->text(), uiText("Später — weiter"));
    slid();
    test::saveScreenshot(view, "onboarding-3-network");
    view.actionButton()->click();
    EXPECT_EQ(discoveries, 1);
    // The fixture's status is not touched by the search, so the view itself has to remember that
    // it was started.
    EXPECT_FALSE(view.actionButton()) << "the search was started: the card is done";
    EXPECT_EQ(view.forwardButton()->text(), uiText("Weiter"));
    view.backButton().click();
    EXPECT_EQ(view.index(), 1);
    view.forwardButton()->click();
    // Back went from card 2 to 1, so two steps forward lead through the network card to the driver
    // card.
    view.forwardButton()->click();

    EXPECT_EQ(view.actionButton()->text(), uiText("Installieren"));
    slid();
    test::saveScreenshot(view, "onboarding-4-driver");
    view.actionButton()->click();
    test::settle();
    EXPECT_FALSE(view.actionButton()) << "installed and running";
    view.forwardButton()->click();

    EXPECT_EQ(view.headerNote().text(), QStringLiteral("5/5"));
    slid();
    test::saveScreenshot(view, "onboarding-5-finish");
    EXPECT_TRUE(finished.empty());
    view.forwardButton()->click();
    EXPECT_EQ(finished, std::vector<bool>{true});
}

TEST_F(OnboardingViewTest, SkippingEndsWithoutTheTourAndANewPagerStartsAfresh) {
    found.microphone = Mic::denied;
    {
        OnboardingView view(actions());
        view.show();
        test::settle();
        EXPECT_EQ(view.actionButton()->text(), uiText("Erneut prüfen"));
        // Stands for the user granting access outside the program; the view learns of it when the
        // button makes it read the status again.
        found.microphone = Mic::authorized;
        view.actionButton()->click();
        EXPECT_FALSE(view.actionButton()) << "checked again: the microphone is there now";
        view.skipButton().click();
        EXPECT_EQ(finished, std::vector<bool>{false});
    }
    // The first view is destroyed by now, and the new one has to begin at the first card with no
    // search requested.
    OnboardingView again(actions());
    again.show();
    test::settle();
    EXPECT_EQ(again.index(), 0);
    EXPECT_FALSE(again.status().networkRequested);
}

}  // namespace
}  // namespace fw
