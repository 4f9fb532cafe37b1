// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include "UI/SceneKit/VisiblePartPicture.hpp"

namespace fw {
namespace {

// Paints through a VisiblePartPicture into small images and reads single pixels back. The picture
// gets a revision number and a drawing callback. The first test counts callback runs to tell a
// copy from a fresh drawing, while the second keeps one picture through four target sizes and
// checks the ground colour beneath the drawing.
TEST(VisiblePartPictureTest, AKeptPictureIsCopiedAndANewRevisionShowsOnlyWhatItDraws) {
    QImage target(100, 100, QImage::Format_ARGB32_Premultiplied);
    VisiblePartPicture picture;
    QStyleOptionGraphicsItem option;
    option.exposedRect = QRectF(0, 0, 100, 100);
    int draws = 0;
    const auto paint = [&](std::uint64_t revision, const QColor& colour, const QRectF& where) {
        // With the target cleared, any colour found afterwards came from this call, whether copied
        // or drawn.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        picture.paint(painter, QRectF(0, 0, 100, 100), option, nullptr, revision, [&](QPainter& drawn) {
            ++draws;
            drawn.fillRect(where, colour);
        });
    };

    paint(1, Qt::red, QRectF(0, 0, 50, 50));
    EXPECT_EQ(target.pixelColor(10, 10), QColor(Qt::red));

    paint(1, Qt::blue, QRectF(50, 50, 50, 50));
    EXPECT_EQ(draws, 1) << "the same revision is copied, not drawn";
    EXPECT_EQ(target.pixelColor(10, 10), QColor(Qt::red));

    // Drawn again into the same size of picture: nothing of the last drawing may show through.
    paint(2, Qt::blue, QRectF(50, 50, 50, 50));
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(target.pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(target.pixelColor(60, 60), QColor(Qt::blue));
}

TEST(VisiblePartPictureTest, ItsGroundLiesUnderTheDrawingAtEverySize) {
    VisiblePartPicture picture;
    const QColor ground = QColor::fromRgbF(1, 1, 1, 0.25f);
    // A picture that grows takes new memory: at every size the ground and the drawing alone show.
    for (const int size : {40, 100, 70, 160}) {
        SCOPED_TRACE(size);
        QImage target(size, size, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        QStyleOptionGraphicsItem option;
        option.exposedRect = QRectF(0, 0, size, size);
        QPainter painter(&target);
        // The size doubles as the revision, so each pass asks for a new drawing. Going from 100 to
        // 70 covers a picture that shrinks.
        picture.paint(
            painter, QRectF(0, 0, size, size), option, nullptr, static_cast<std::uint64_t>(size),
            [&](QPainter& drawn) { drawn.fillRect(QRectF(0, 0, 10, 10), Qt::red); }, ground);
        painter.end();
        EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::red));
        // For this format pixel() returns the stored, premultiplied value, so the ground is
        // premultiplied before the comparison.
        EXPECT_EQ(target.pixel(size - 1, size - 1), qPremultiply(ground.rgba()));
        // Column 15 lies just right of the 10 × 10 red square.
        EXPECT_EQ(target.pixel(15, size / 2), qPremultiply(ground.rgba()));
    }
}

}  // namespace
}  // namespace fw
