// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QVBoxLayout>
#include <QWidget>
#include <vector>

#include "Foundation/Subscription.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::test {

/// The inspector's dark ground at the width of its body, holding sections as the inspector stacks
/// them, shown offscreen.
class SectionHost final : public QWidget {
public:
    SectionHost() {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, GraphUITheme::Drawer::background());
        setPalette(p);
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(24, 22, 24, 28);
        column_->setSpacing(14);
        column_->addStretch(1);
        setFixedWidth(440);
        show();
    }

    /// Places a section below those held already; it redraws for every change of the patch, as the
    /// source inspector's body redraws it.
    template <typename Section>
    Section* hold(Section* section, PatchViewFeed& feed) {
        column_->insertWidget(column_->count() - 1, section);
        redraws_.push_back(feed.changed.connect([section](const ViewChange&) { section->refresh(); }));
        adjustSize();
        return section;
    }

private:
    QVBoxLayout* column_;
    std::vector<Subscription> redraws_;
};

}  // namespace fw::test
