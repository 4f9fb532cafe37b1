// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <string>

#include "Foundation/Signal.hpp"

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

    /// Whether the editor opens a window of its own instead of being embedded; show() shows or raises
    /// it and hide() hides it. Editors the program embeds have none, and both do nothing for them.
    virtual bool showsOwnWindow() const { return false; }
    virtual void show() {}
    virtual void hide() {}

    /// Whether the editor has closed itself; showing it again then takes a new controller.
    virtual bool isClosed() const { return false; }
    /// The editor closed itself, told once in a main-queue task of its own, so a listener may let go of
    /// the controller.
    Signal<>& closed() noexcept { return closed_; }
    /// The editor asked for another size once it was shown: told with that size in a main-queue task of
    /// its own, once preferredContentSize() says it.
    Signal<Size>& resized() noexcept { return resized_; }

private:
    std::string className_;
    Size preferredContentSize_{};
    Signal<> closed_;
    Signal<Size> resized_;
};

}  // namespace fw
