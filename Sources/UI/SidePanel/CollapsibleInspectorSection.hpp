// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <string>

class QPushButton;
class QVBoxLayout;

namespace fw {

/// A section of an inspector content whose heading folds its content away: a chevron before the
/// heading (pointing right while folded, down while unfolded) across the full width of the row, a
/// click anywhere on it flips the fold, the chevron turning and the content opening or closing over
/// 0.18 s. It starts folded; the content is made only while unfolded and dropped once folded again.
/// The heading is shown as given.
/// Thread: GUI thread.
class CollapsibleInspectorSection final : public QWidget {
public:
    using Content = std::function<QWidget*(QWidget* parent)>;

    CollapsibleInspectorSection(std::string title, Content content, QWidget* parent = nullptr);

    bool isExpanded() const noexcept { return expanded_; }
    /// A heading that counts what the section lists changes with it; the fold stays.
    void setTitle(const std::string& title);
    /// The content made while unfolded, else null.
    QWidget* content() const noexcept;
    void setExpanded(bool expanded);
    /// The header's tooltip: "Liste ausklappen" while folded, "Liste einklappen" while unfolded.
    static std::string headerHelp(bool expanded);
    QPushButton* header() const noexcept { return header_; }
    /// How far the fold is open: 0 folded, 1 unfolded, eased in between while it moves.
    double openness() const;

private:
    void paintHeader();
    void showOpenness(double openness);
    void settle();

    std::string title_;
    Content makeContent_;
    QPushButton* header_;
    QVBoxLayout* column_;
    bool expanded_ = false;
    // Kept while it opens or closes; dropped once folded.
    QWidget* content_ = nullptr;
    QVariantAnimation fold_;
};

}  // namespace fw
