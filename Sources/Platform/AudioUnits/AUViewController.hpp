// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <string>

namespace fw {

/// A unit's own editor, as the unit delivers it. The program's editor windows host it; units without
/// an editor of their own deliver none.
class AUViewController {
public:
    struct Size {
        double width = 0;
        double height = 0;

        friend bool operator==(const Size&, const Size&) = default;
    };

    explicit AUViewController(std::string className) : className_(std::move(className)) {}
    AUViewController(std::string className, Size preferredContentSize)
        : className_(std::move(className)), preferredContentSize_(preferredContentSize) {}
    virtual ~AUViewController() = default;

    /// The controller's class name, as log lines show it.
    const std::string& className() const noexcept { return className_; }
    Size preferredContentSize() const noexcept { return preferredContentSize_; }
    void setPreferredContentSize(Size size) noexcept { preferredContentSize_ = size; }

    /// The size the editor's view has made itself; 0 × 0 while it has none.
    virtual Size viewFrameSize() const { return {}; }
    /// The X11 window of an editor that draws in a native window of its own (a foreign plug-in's user
    /// interface); 0 for an editor the program draws itself.
    virtual std::uint64_t nativeWindow() const { return 0; }

private:
    std::string className_;
    Size preferredContentSize_{};
};

}  // namespace fw
