// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QColor;
class QLabel;
class QVBoxLayout;

namespace fw {

/// The small pieces every inspector content is built from: the section frame, the grey message box, a
/// switch and a segmented picker.
/// Thread: GUI thread.
namespace SidePanelControls {

/// A section: its heading in the mono face (10.5, bold, spaced, in the accent), then `body`'s rows 8
/// apart. The section is added to `column`.
QVBoxLayout* section(QVBoxLayout& column, const std::string& heading, QWidget* parent);
/// The grey box that stands where a list is empty or an element has gone.
QLabel* emptyBox(const std::string& message, QWidget* parent);
/// A caption in the mono face at 8 pt, bold, in the secondary text colour.
QLabel* caption(const std::string& text, QWidget* parent);
/// The framed row (inset 14, row background, a 1-pt accent line at 30 %) that holds a section's
/// controls.
QWidget* framedRow(QWidget* parent);
/// Sets the colour of a widget's text.
void setTextColor(QWidget& widget, const QColor& color);
/// A label of `content` in `font` and `color`.
QLabel* text(const std::string& content, const QFont& font, const QColor& color, QWidget* parent);
/// The heading of a section made by section(), to change its text.
QLabel* sectionHeading(QVBoxLayout& section);
/// A control's label in the system font at `size`, in the primary text colour.
QLabel* label(const std::string& text, double size, QWidget* parent);
/// A slider's value text in the mono face at 9, in a box `width` wide.
QLabel* valueText(int width, Qt::Alignment alignment, QWidget* parent);
/// A note under a control: the system font at 10, muted, wrapped onto as many lines as it needs.
QLabel* note(const std::string& text, QWidget* parent);

}  // namespace SidePanelControls

/// An on/off switch with its label on the right; `small` draws the smaller track.
class InspectorSwitch final : public QAbstractButton {
public:
    InspectorSwitch(const std::string& label, bool small, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize track() const;
    bool small_;
};

/// A row of exclusive segments, each with a value; choosing one, the shown one too, calls `onChoose`.
class InspectorSegments final : public QWidget {
public:
    struct Segment {
        std::string label;
        std::string value;
    };
    InspectorSegments(const std::string& accessibleName, std::vector<Segment> segments, bool mini,
                      QWidget* parent = nullptr);

    /// Takes the whole width the layout gives it, shared among the segments, as a picker beside a label.
    void fillWidth();
    /// Shows the segment with the value (none when no segment has it).
    void setShown(const std::string& value);
    std::string shown() const;
    /// Chooses as a click on the segment with the value does.
    void choose(const std::string& value);
    std::function<void(const std::string&)> onChoose;

private:
    std::vector<Segment> segments_;
    QButtonGroup* group_;
    bool mini_;
};

}  // namespace fw
