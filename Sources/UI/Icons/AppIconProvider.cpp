// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Icons/AppIconProvider.hpp"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <cmath>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// The "Icon=" of a desktop entry's main group.
std::optional<QString> iconEntry(const QString& desktopFile) {
    QFile file(desktopFile);
    // A missing file and an unreadable one end alike, as no icon, which lets desktopIcon() probe
    // folder after folder without testing for existence first.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&file);
    bool mainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every group header sets the flag anew, so an "Icon=" in a later group, such as that
            // of a desktop action, is not taken for the program's own.
            mainGroup = line == QStringLiteral("[Desktop Entry]");
        } else if (mainGroup && line.startsWith(QStringLiteral("Icon="))) {
            // Cuts the five characters of "Icon=": "Icon=editor" gives "editor". An empty value
            // does not end the search; reading goes on.
            const QString value = line.mid(5).trimmed();
            if (!value.isEmpty()) return value;
        }
    }
    return std::nullopt;
}

// An icon can be non-null and still draw nothing. One that lists no sizes may yet be scalable, so
// it gets a trial rendering at 64 before it counts as missing.
std::optional<QIcon> nonNull(QIcon icon) {
    if (icon.isNull() || (icon.availableSizes().isEmpty() && icon.pixmap(64).isNull())) return std::nullopt;
    return icon;
}

// Fits the picture into a transparent n × n square, centred and with its proportions kept, by
// taking the smaller of the two scales. With n = 100, margin 3 and a 200 × 100 picture the area is
// 94, the scale min(0.47, 0.94) = 0.47, and the picture lands 94 × 47 at (3, 26.5).
QImage drawn(const QImage& picture, int n, double margin) {
    QImage square(n, n, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    const double area = n - 2 * margin;
    // At least 1, so that an empty picture does not divide by zero; its drawn size stays 0 and the
    // square stays transparent.
    const double w = std::max(1.0, static_cast<double>(picture.width()));
    const double h = std::max(1.0, static_cast<double>(picture.height()));
    const double scale = std::min(area / w, area / h);
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF((n - size.width()) / 2, (n - size.height()) / 2), size), picture);
    return square;
}

}  // namespace

// Made at the first call with the default lookup, desktopIcon(), and kept until the program ends;
// callers share its cache.
AppIconProvider& AppIconProvider::shared() {
    static AppIconProvider provider;
    return provider;
}

AppIconProvider::AppIconProvider(Lookup lookup) : lookup_(std::move(lookup)) {}

std::optional<QIcon> AppIconProvider::icon(const std::string& bundleID) {
    const auto cached = cache_.find(bundleID);
    // The entry itself may hold nothing: that is a remembered miss, and is returned without asking
    // again. An id that was never asked has no entry at all.
    if (cached != cache_.end()) return cached->second;
    // The lookup runs before the entry is made, so a lookup that throws leaves no false miss
    // behind.
    return cache_[bundleID] = lookup_(bundleID);
}

void AppIconProvider::invalidateNegativeHits() {
    std::erase_if(cache_, [](const auto& entry) { return !entry.second; });
}

// The answer is dropped; asking is what makes Qt load the theme.
void AppIconProvider::readIconTheme() { QIcon::hasThemeIcon(QStringLiteral("application-x-executable")); }

std::optional<QIcon> AppIconProvider::desktopIcon(const std::string& id) {
    const QString name = qs(id);
    // Qt lists the user's own applications folder first, so a user's entry overrides the system's
    // entry of the same id.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const auto entry = iconEntry(folder + QStringLiteral("/") + name + QStringLiteral(".desktop"));
        if (!entry) continue;
        // The first entry that names an icon decides. If that icon turns out empty the result is
        // nothing; neither the remaining folders nor the theme icon named like the id are tried.
        if (entry->startsWith(QLatin1Char('/'))) return nonNull(QIcon(*entry));
        return nonNull(QIcon::fromTheme(*entry));
    }
    if (QIcon::hasThemeIcon(name)) return nonNull(QIcon::fromTheme(name));
    return std::nullopt;
}

QColor AppIconProvider::tintColor(const std::optional<std::string>& key) {
    if (!key) return Qt::white;
    // Answered before the fixed table, because the table is built once while the accent is asked
    // for on each call.
    if (*key == "accent") return Color::fwAccent();
    static const std::map<std::string, QColor, std::less<>> colors = {
        {"red", QColor::fromRgbF(0.62f, 0.24f, 0.22f)},    {"copper", QColor::fromRgbF(0.54f, 0.31f, 0.18f)},
        {"orange", QColor::fromRgbF(0.54f, 0.31f, 0.18f)}, {"petrol", QColor::fromRgbF(0.18f, 0.47f, 0.45f)},
        {"teal", QColor::fromRgbF(0.18f, 0.47f, 0.45f)},   {"violet", QColor::fromRgbF(0.40f, 0.33f, 0.66f)},
        {"olive", QColor::fromRgbF(0.52f, 0.53f, 0.20f)},  {"lime", QColor::fromRgbF(0.52f, 0.53f, 0.20f)},
        {"steel", QColor::fromRgbF(0.28f, 0.50f, 0.78f)},  {"blue", QColor::fromRgbF(0.28f, 0.50f, 0.78f)},
        {"berry", QColor::fromRgbF(0.68f, 0.27f, 0.49f)},  {"pink", QColor::fromRgbF(0.68f, 0.27f, 0.49f)},
        {"gold", QColor::fromRgbF(0.76f, 0.66f, 0.47f)},   {"green", QColor::fromRgbF(0.23f, 0.72f, 0.48f)},
        {"cyan", QColor::fromRgbF(0.20f, 0.68f, 0.78f)},
    };
    const auto it = colors.find(*key);
    return it == colors.end() ? QColor(Qt::white) : it->second;
}

std::optional<std::vector<std::uint8_t>> AppIconProvider::pngData(const std::string& kind, const std::string& key,
                                                                  const std::optional<std::string>& tintKey,
                                                                  int pixelSize) {
    // Everything below is measured from the limited n, not from the caller's number: 1000 gives
    // 512, and 0 or a negative size gives 32.
    const int n = std::clamp(pixelSize, 32, 512);
    QImage square;
    if (kind == "application") {
        const auto appIcon = icon(key);
        // pixmap() may return less than the n asked for when the icon has no larger size; drawn()
        // then scales it up to the area.
        const QImage picture = appIcon ? appIcon->pixmap(n, n).toImage() : Symbols::image("app.badge", n, Qt::black);
        square = drawn(picture, n, 0.03 * n);
    } else {
        if (!Symbols::isKnown(key)) return std::nullopt;
        // The symbol is rendered at 0.62 n and then fitted by drawn() into the 0.7 n between the
        // margins: for n = 100, asked for at 62 and drawn within 70.
        const int points = static_cast<int>(std::lround(0.62 * n));
        square = drawn(Symbols::image(key, points, tintColor(tintKey)), n, 0.15 * n);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !square.save(&buffer, "PNG")) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace fw
