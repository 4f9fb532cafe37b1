// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Icons/DeviceMenuLabel.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "UI/Foundation/QtText.hpp"
#include "UI/Icons/DeviceIcons.hpp"
#include "UI/Symbols/Symbols.hpp"

namespace fw {
namespace {

// Builds a menu row from a device: symbols() chooses one or two symbol names through DeviceIcons,
// and the constructor turns them into 14-pixel labels followed by the device's name. The labels
// are children of the row, which deletes them with itself.
QLabel* symbolLabel(std::string_view name, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(Symbols::icon(name, color, 14).pixmap(14, 14));
    return label;
}

}  // namespace

std::pair<std::string_view, std::optional<std::string_view>> DeviceMenuLabel::symbols(const AudioDevice& device,
                                                                                     Direction direction) {
    const bool output = direction == Direction::output;
    const std::string_view primary = output ? DeviceIcons::outputSymbol(device) : DeviceIcons::inputSymbol(device);
    // A headset with a microphone, offered as an output, gets its output symbol first and its
    // input symbol second; a device with channels one way gets no second symbol.
    if (device.inputChannels > 0 && device.outputChannels > 0)
        return {primary, output ? DeviceIcons::inputSymbol(device) : DeviceIcons::outputSymbol(device)};
    return {primary, std::nullopt};
}

DeviceMenuLabel::DeviceMenuLabel(AudioDevice device, Direction direction, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    const QColor text = palette().color(QPalette::WindowText);
    const auto [primary, other] = symbols(device, direction);
    row->addWidget(symbolLabel(primary, text, this));
    // The palette's disabled text colour does the dimming; the label itself stays enabled.
    if (other) row->addWidget(symbolLabel(*other, palette().color(QPalette::Disabled, QPalette::WindowText), this));
    row->addWidget(new QLabel(qs(device.name), this));
    // Takes up the spare width, so symbols and name stay together at the leading edge.
    row->addStretch();
}

}  // namespace fw
