// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <filesystem>
#include <string_view>

/// The brand's typefaces and mark. The program carries "Space Grotesk" (titles, labels, buttons) and
/// "IBM Plex Mono" (figures, counters, small headings) as TrueType files; views ask for them by family
/// at fixed sizes that do not follow the desktop's text size. Sizes are logical pixels, the unit every
/// view measures in. DejaVu stands in for the symbols the brand faces lack (⇣ ⌘ ⌥).
/// Thread: GUI thread, after the application object exists.
namespace fw::FerrowaveBrand {

inline constexpr std::string_view sansFamily = "Space Grotesk";
inline constexpr std::string_view monoFamily = "IBM Plex Mono";

/// Registers every ".ttf" of the resources' "Fonts" folder for this process, once; later calls do
/// nothing. A file that does not register is skipped silently.
void registerFonts();

/// Registers the fonts of `folder` (tests); returns how many files registered.
int registerFontsFrom(const std::filesystem::path& folder);

/// The face of the sans family for a weight (Qt's 100…900 scale): up to regular
/// "SpaceGrotesk-Regular"; medium to semibold "SpaceGrotesk-Medium"; anything else (between regular
/// and medium, or above semibold) "SpaceGrotesk-Bold".
std::string_view sansFaceName(int weight);

/// A font of the sans family by weight (registering the fonts first); the system font of that size
/// and weight when the family's face is not available.
QFont appKitSans(double size, int weight);

/// The family at a fixed size and weight, as views name it; the desktop's default font when the
/// family is missing.
QFont font(std::string_view family, double size, QFont::Weight weight = QFont::Normal);
inline QFont sans(double size, QFont::Weight weight = QFont::Normal) { return font(sansFamily, size, weight); }
inline QFont mono(double size, QFont::Weight weight = QFont::Normal) { return font(monoFamily, size, weight); }
/// The desktop's own font at `size` logical pixels (the views' "system font").
QFont systemFont(double size, int weight = QFont::Normal);

/// The mark's file; its alpha is the shape.
std::filesystem::path markFile();

/// The mark filled with `color`, fitted into a `pixels` × `pixels` square keeping its proportions and
/// centred; a transparent square when the file is missing.
QImage markImage(int pixels, const QColor& color);

}  // namespace fw::FerrowaveBrand
