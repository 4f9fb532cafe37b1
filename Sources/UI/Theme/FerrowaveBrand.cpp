// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Theme/FerrowaveBrand.hpp"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSvgRenderer>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Paths.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/TemplateImage.hpp"

namespace fw::FerrowaveBrand {
namespace {

// Loads the brand's font files, builds fonts from them and renders the mark. Sizes arrive in
// logical pixels and go through pointsFor() before they reach a QFont. appKitSans() registers the
// files itself and checks that the face exists before using it, whereas font() does neither, so
// registerFonts() has to run before views rely on it. The weight rule in sansFace() serves both
// the face's name and the font itself.
struct Face {
    std::string_view postScriptName;
    std::string_view style;
    QFont::Weight weight;
};

constexpr Face regular{"SpaceGrotesk-Regular", "Regular", QFont::Normal};
constexpr Face medium{"SpaceGrotesk-Medium", "Medium", QFont::Medium};
constexpr Face bold{"SpaceGrotesk-Bold", "Bold", QFont::Bold};

const Face& sansFace(int weight) {
    if (weight <= QFont::Normal) return regular;
    if (weight >= QFont::Medium && weight <= QFont::DemiBold) return medium;
    return bold;
}

// Sizes are logical pixels; Qt sizes fonts in points at the screen's logical resolution.
double pointsFor(double pixels) {
    // A point is 1/72 inch, so 16 pixels at 96 dpi become 12 points. Without a screen, or with a
    // resolution that is not positive, 96 is used.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
}

}  // namespace

QFont systemFont(double size, int weight) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(pointsFor(size));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

int registerFontsFrom(const std::filesystem::path& folder) {
    std::error_code error;
    int registered = 0;
    // Stepped through error codes: an unreadable folder leaves the system's fonts, it never ends the start.
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (entry->path().extension() != ".ttf") continue;
        // Qt returns an id from 0 upwards, or -1 on failure, so a file that fails is left out of
        // the count.
        if (QFontDatabase::addApplicationFont(qs(entry->path().string())) >= 0) ++registered;
    }
    if (error)
        FWLog::warn(FWLog::Category::app, "Schriften nicht lesbar in " + folder.string() + ": " + error.message() +
                                              " — es gelten die Schriften des Systems.");
    // The symbols the brand faces lack come from DejaVu.
    QFont::insertSubstitution(qs(sansFamily), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(qs(monoFamily), QStringLiteral("DejaVu Sans Mono"));
    return registered;
}

void registerFonts() {
    // The static's initialiser runs on the first call only, which makes repeated calls free.
    static const int registration = registerFontsFrom(Paths::resources() / "Fonts");
    (void)registration;
}

std::string_view sansFaceName(int weight) { return sansFace(weight).postScriptName; }

QFont appKitSans(double size, int weight) {
    registerFonts();
    const Face& face = sansFace(weight);
    const QString family = qs(sansFamily);
    // Asked explicitly because QFont accepts a missing family and quietly picks another.
    if (!QFontDatabase::styles(family).contains(qs(face.style))) return systemFont(size, weight);
    QFont f(family);
    f.setPointSizeF(pointsFor(size));
    // The weight of the chosen face, not the requested one: a request for 600 asks for Medium at
    // 500, which has its own file.
    f.setWeight(face.weight);
    return f;
}

QFont font(std::string_view family, double size, QFont::Weight weight) {
    QFont f(qs(family));
    f.setPointSizeF(pointsFor(size));
    f.setWeight(weight);
    return f;
}

std::filesystem::path markFile() { return Paths::resources() / "FerrowaveMark.svg"; }

QImage markImage(int pixels, const QColor& color) {
    QSvgRenderer renderer(qs(markFile().string()));
    return templateImage(renderer, pixels, color);
}

}  // namespace fw::FerrowaveBrand
