// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "Foundation/Paths.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"

namespace fw {
namespace {

// Checks which face a weight picks, what Qt resolves the brand's fonts to with and without the
// font files, and how the mark is painted. The font tests share the application's font database,
// which belongs to the whole process. One of them empties it and registers the files again as its
// last step, so tests that run later find the fonts in place.
TEST(FerrowaveBrand, WeightsPickTheSansFaces) {
    // The mapping isn't monotonic: 450 gives the bold face although 500 and 600 give medium, so
    // that value has a row of its own.
    const std::pair<int, std::string_view> cases[] = {
        {QFont::Thin, "SpaceGrotesk-Regular"},   {QFont::ExtraLight, "SpaceGrotesk-Regular"},
        {QFont::Light, "SpaceGrotesk-Regular"},  {QFont::Normal, "SpaceGrotesk-Regular"},
        {450, "SpaceGrotesk-Bold"},  // between regular and medium
        {QFont::Medium, "SpaceGrotesk-Medium"},  {QFont::DemiBold, "SpaceGrotesk-Medium"},
        {QFont::Bold, "SpaceGrotesk-Bold"},      {QFont::ExtraBold, "SpaceGrotesk-Bold"},
        {QFont::Black, "SpaceGrotesk-Bold"},
    };
    for (const auto& [weight, face] : cases) EXPECT_EQ(FerrowaveBrand::sansFaceName(weight), face) << weight;
}

TEST(FerrowaveBrand, TheFamiliesResolveToTheShippedFaces) {
    for (const auto weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        const QFontInfo sans(FerrowaveBrand::sans(12, weight));
        EXPECT_EQ(sans.family(), QStringLiteral("Space Grotesk")) << weight;
        EXPECT_EQ(sans.weight(), weight);
        const QFontInfo mono(FerrowaveBrand::mono(12, weight));
        EXPECT_EQ(mono.family(), QStringLiteral("IBM Plex Mono")) << weight;
        EXPECT_EQ(mono.weight(), weight);
    }
    // Unlike sans() above, which resolves to the weight asked for, appKitSans() answers DemiBold
    // with Medium.
    const QFontInfo title(FerrowaveBrand::appKitSans(15, QFont::DemiBold));
    EXPECT_EQ(title.family(), QStringLiteral("Space Grotesk"));
    EXPECT_EQ(title.weight(), QFont::Medium);
    EXPECT_NEAR(title.pixelSize(), 15, 1) << "sizes are logical pixels";
}

TEST(FerrowaveBrand, WithoutTheFontFilesTheSystemFontStandsIn) {
    QFontDatabase::removeAllApplicationFonts();
    const QFont font = FerrowaveBrand::appKitSans(13, QFont::Bold);
    EXPECT_NE(QFontInfo(font).family(), QStringLiteral("Space Grotesk"));
    // This reads the weight requested, not the one resolved, so it holds whichever family stands
    // in.
    EXPECT_EQ(font.weight(), QFont::Bold);
    // The count makes an incomplete return of the fonts fail here, not in some later test.
    EXPECT_EQ(FerrowaveBrand::registerFontsFrom(Paths::resources() / "Fonts"), 8);  // back for later tests
}

TEST(FerrowaveBrand, TheMarkIsATemplateFittedIntoItsSquare) {
    const QImage mark = FerrowaveBrand::markImage(36, Qt::red);
    ASSERT_EQ(mark.size(), QSize(36, 36));
    int painted = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x) {
            const QColor pixel = mark.pixelColor(x, y);
            if (pixel.alpha() == 0) continue;
            ++painted;
            // pixelColor() gives the colour without premultiplied alpha, so half-transparent edge
            // pixels must show full red as well.
            EXPECT_EQ(pixel.toRgb().red(), 255) << "only the caller's colour";
            EXPECT_EQ(pixel.toRgb().green(), 0);
        }
    EXPECT_GT(painted, 200);
    EXPECT_EQ(mark.pixelColor(0, 0).alpha(), 0) << "the corners stay clear";
}

}  // namespace
}  // namespace fw
