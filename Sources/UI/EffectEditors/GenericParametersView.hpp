// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QScrollArea>
#include <memory>
#include <vector>

class QLabel;
class QSlider;
class QVBoxLayout;

namespace fw {

class AudioUnit;
class AUParameter;

/// The editor of a unit without one of its own: one row per parameter with its name, its value and a
/// slider over its range. Values are read when the view comes on screen; a move of a slider is written
/// to the parameter at once.
class GenericParametersView : public QScrollArea {
public:
    explicit GenericParametersView(std::shared_ptr<AudioUnit> unit, QWidget* parent = nullptr);

    struct Row {
        AUParameter* parameter;
        QLabel* value;
        QSlider* slider;  ///< null for a parameter without a range
    };
    const std::vector<Row>& rows() const noexcept { return rows_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill();

    std::shared_ptr<AudioUnit> unit_;
    QWidget* content_;
    QVBoxLayout* stack_;
    std::vector<Row> rows_;
};

}  // namespace fw
