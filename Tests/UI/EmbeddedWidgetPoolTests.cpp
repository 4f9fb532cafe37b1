// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QWidget>
#include <memory>

#include "UI/SceneKit/Cards/EmbeddedWidgetPool.hpp"
#include "UI/Support/UITest.hpp"

namespace fw {
namespace {

// A widget from the pool has its window already and shows nowhere; once taken, the pool makes more in
// later turns, and a proxy embeds it as it would a fresh one.
TEST(EmbeddedWidgetPoolTest, TakenWidgetsHaveTheirWindowAndThePoolRefillsInLaterTurns) {
    std::unique_ptr<QWidget> first(EmbeddedWidgetPool::take());
    test::settle();
    const int spare = EmbeddedWidgetPool::spare();
    ASSERT_GT(spare, 0);

    QWidget* widget = EmbeddedWidgetPool::take();
    EXPECT_EQ(EmbeddedWidgetPool::spare(), spare - 1);
    EXPECT_TRUE(widget->testAttribute(Qt::WA_WState_Created));
    EXPECT_FALSE(widget->isVisible());
    QGraphicsScene scene;
    auto* proxy = new QGraphicsProxyWidget();
    scene.addItem(proxy);
    widget->resize(40, 20);
    proxy->setWidget(widget);
    widget->show();
    EXPECT_TRUE(proxy->isVisible());
    EXPECT_EQ(proxy->size(), QSizeF(40, 20));
    test::settle();
    EXPECT_GE(EmbeddedWidgetPool::spare(), spare) << "the pool made more";
}

}  // namespace
}  // namespace fw
