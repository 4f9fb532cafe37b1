// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QScrollArea>
#include <memory>
#include <vector>

#include "Foundation/Subscription.hpp"

class QLabel;
class QSlider;
class QVBoxLayout;

namespace fw {

class AudioUnit;
class AUParameter;

/// The editor of a unit without one of its own: one row per parameter with its name, its value and a
/// slider over its range. The rows are made when the view comes on screen and follow the unit's values
/// while it is shown (a preset, a scene, another editor of the unit); a move of a slider is written to
/// the parameter at once.
class GenericParametersView : public QScrollArea {
public:
    explicit GenericParametersView(std::shared_ptr<AudioUnit> unit, QWidget* parent = nullptr);

    struct Row {
        AUParameter* parameter;
        QLabel* value;
        QSlider* slider;  ///< null for a parameter without a range
    };
    const std::vector<Row>& rows() const noexcept { return rows_; }
    /// The height all rows take with their margins: a host that scrolls the view gives it this much, so
    /// that the rows never scroll inside it.
    int rowsHeight() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fill();
    /// Shows the parameter's value in its row; a slider being dragged keeps its place.
    void showValue(const Row& row);

    std::shared_ptr<AudioUnit> unit_;
    QWidget* content_;
    QVBoxLayout* stack_;
    std::vector<Row> rows_;
    Subscription followed_;
};

}  // namespace fw
