// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Symbols/Symbols.hpp"

#include <QCache>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Paths.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Theme/TemplateImage.hpp"

namespace fw::Symbols {
namespace {

// The names the views use, and the icon set's picture for each: outlines for plain names, filled
// pictures for ".fill", the bold weight where the views draw the symbol bold.
const std::map<std::string_view, std::string_view>& table() {
    // The map is built on the first call and then shared. Its keys and values point at string
    // literals, which live as long as the process, so returned views stay valid; an entry made
    // from a temporary string would dangle. Several names may share one picture, as "mic" and
    // "mic.badge.plus" do, but a name must appear once: for a repeated key the map does not add
    // the second entry.
    static const std::map<std::string_view, std::string_view> names = {
        {"airplane", "airplane"},
        {"airplay.audio", "airplay"},
        {"app.badge", "app-window"},
        {"arrow.clockwise", "arrow-clockwise-bold"},
        {"arrow.down.square.fill", "arrow-square-down-fill"},
        {"arrow.down.to.line", "arrow-line-down-bold"},
        {"arrow.down.to.line.compact", "arrow-line-down-bold"},
        {"arrow.left.arrow.right", "arrows-left-right-bold"},
        {"arrow.right", "arrow-right-bold"},
        {"arrow.up.arrow.down", "arrows-down-up"},
        {"arrow.up.forward.square", "app-window"},
        {"arrow.uturn.backward", "arrow-u-up-left"},
        {"bolt.fill", "lightning-fill"},
        {"bolt.slash", "lightning-slash"},
        {"bubble.left.and.bubble.right.fill", "chats-fill"},
        {"cable.connector", "plug"},
        {"checkmark", "check-bold"},
        {"checkmark.circle.fill", "check-bold"},
        {"chevron.down", "caret-down-bold"},
        {"chevron.left", "caret-left-bold"},
        {"chevron.right", "caret-right-bold"},
        {"chevron.up.chevron.down", "caret-up-down-bold"},
        {"clock.arrow.circlepath", "clock-counter-clockwise"},
        {"desktopcomputer", "desktop"},
        {"door.left.hand.closed", "door"},
        {"dot.radiowaves.left.and.right", "broadcast"},
        {"ear", "ear-bold"},
        {"exclamationmark.octagon.fill", "warning-octagon-fill"},
        {"exclamationmark.triangle.fill", "warning-fill"},
        {"flame", "flame"},
        {"gamecontroller.fill", "game-controller-fill"},
        {"gearshape", "gear-six"},
        {"gearshape.fill", "gear-six-fill"},
        {"hand.raised", "hand-palm"},
        {"headphones", "headphones-fill"},
        {"headphones.circle.fill", "headphones-fill"},
        {"house.fill", "house-fill"},
        {"info.circle.fill", "info-fill"},
        {"keyboard", "keyboard"},
        {"laptopcomputer", "laptop"},
        {"lightbulb", "lightbulb"},
        {"lightbulb.fill", "lightbulb-fill"},
        {"link", "link"},
        {"lock.fill", "lock-fill"},
        {"lock.open", "lock-open-bold"},
        {"macwindow.badge.plus", "app-window"},
        {"macwindow.on.rectangle", "browsers"},
        {"mic", "microphone"},
        {"mic.badge.plus", "microphone"},
        {"mic.fill", "microphone-fill"},
        {"mic.slash", "microphone-slash"},
        {"mic.slash.fill", "microphone-slash-fill"},
        {"minus", "minus-bold"},
        {"minus.circle.fill", "minus-circle-fill"},
        {"music.note", "music-note"},
        {"paintbrush", "paint-brush"},
        {"person.wave.2", "user-sound"},
        {"person.wave.2.fill", "user-sound-fill"},
        {"phone.fill", "phone-fill"},
        {"plus", "plus-bold"},
        {"plus.circle", "plus-circle"},
        {"plus.circle.fill", "plus-circle-fill"},
        {"power", "power-bold"},
        {"questionmark.circle", "question"},
        {"record.circle", "record"},
        {"rectangle.3.group", "squares-four"},
        {"rectangle.3.group.fill", "squares-four-fill"},
        {"rectangle.compress.vertical", "arrows-in-line-vertical"},
        {"rectangle.expand.vertical", "arrows-out-line-vertical"},
        {"rectangle.inset.filled.badge.record", "record"},
        {"rectangle.split.2x1", "square-split-horizontal"},
        {"rectangle.stack", "stack"},
        {"shield.lefthalf.filled", "shield-fill"},
        {"sidebar.left", "square-split-horizontal"},
        {"slider.horizontal.3", "sliders-horizontal"},
        {"slider.vertical.3", "sliders"},
        {"scope", "record"},
        {"sparkles", "sparkle"},
        {"speaker.slash", "speaker-slash"},
        {"speaker.slash.fill", "speaker-slash-fill"},
        {"speaker.wave.1", "speaker-low"},
        {"speaker.wave.2", "speaker-high"},
        {"speaker.wave.2.fill", "speaker-high-fill"},
        {"speaker.wave.3", "speaker-high"},
        {"square.grid.3x3", "grid-nine"},
        {"square.on.square", "copy"},
        {"square.stack", "stack"},
        {"square.split.1x2", "square-split-vertical"},
        {"square.split.2x1", "square-split-horizontal"},
        {"star.fill", "star-fill"},
        {"trash", "trash"},
        {"tuningfork", "music-notes"},
        {"tv", "television"},
        {"tv.and.hifispeaker.fill", "television-simple-fill"},
        {"video.fill", "video-camera-fill"},
        {"viewfinder", "frame-corners-bold"},
        {"wand.and.stars", "magic-wand"},
        {"wave.3.right", "waves"},
        {"waveform", "waveform"},
        {"waveform.badge.minus", "waveform-slash"},
        {"waveform.circle", "waveform"},
        {"waveform.circle.fill", "waveform-fill"},
        {"waveform.path", "wave-sine"},
        {"waveform.path.ecg", "heartbeat"},
        {"wifi", "wifi-high"},
        {"xmark", "x-bold"},
        {"xmark.circle.fill", "x-circle-fill"},
        {"xmark.octagon.fill", "x-circle-fill"},
    };
    return names;
}

// Reached through pathOf() directly rather than through the table, so it needs no entry there.
constexpr std::string_view fallbackPicture = "circle-dashed";

// Only composes the path and does not look at the disk: "microphone-fill" becomes
// "Symbols/microphone-fill.svg" under the resources folder.
std::filesystem::path pathOf(std::string_view picture) {
    return Paths::resources() / "Symbols" / (std::string(picture) + ".svg");
}

// One parsed picture per file, kept for the process.
QSvgRenderer& renderer(const std::filesystem::path& path) {
    // Held by pointer because a QSvgRenderer cannot be copied. Entries are never erased, so the
    // returned reference stays valid. A renderer whose file did not load is kept too, so that file
    // is not tried again. The map has no lock, which ties it to one thread.
    static std::map<std::filesystem::path, std::unique_ptr<QSvgRenderer>> renderers;
    auto& slot = renderers[path];
    if (!slot) slot = std::make_unique<QSvgRenderer>(qs(path.string()));
    return *slot;
}

// Turns any name into a path: the table's picture if there is one, otherwise the fallback after a
// warning.
std::filesystem::path pictureFor(std::string_view name) {
    if (auto known = file(name)) return *known;
    static std::set<std::string, std::less<>> reported;
    // insert() reports true only when the name was not yet in the set, so each unmapped name is
    // logged once however often it is drawn. The set keeps its own copy because the caller's view
    // may not last.
    if (reported.insert(std::string(name)).second)
        FWLog::warn(FWLog::Category::app, "Symbol ohne Bild: " + std::string(name));
    return pathOf(fallbackPicture);
}

}  // namespace

// An answer means that the table has an entry, not that the file exists. Unlike the drawing
// functions it neither logs nor falls back.
std::optional<std::filesystem::path> file(std::string_view name) {
    const auto it = table().find(name);
    if (it == table().end()) return std::nullopt;
    return pathOf(it->second);
}

bool isKnown(std::string_view name) { return table().contains(name); }

void paint(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color) {
    // The painter has no device while it is not active; one pixel per point is assumed then.
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The longer side is converted to device pixels and rounded up: 15 wide at a ratio of 1.5
    // gives 22.5, hence 23.
    const int pixels = static_cast<int>(std::ceil(std::max(rect.width(), rect.height()) * scale));
    // An empty rectangle draws nothing. Returning here, before save(), keeps save and restore
    // paired.
    if (pixels <= 0) return;
    // Converted back from the rounded count, so that one image pixel covers one device pixel: 23
    // pixels at 1.5 are about 15.33 logical units, slightly more than the 15 asked for.
    const QSizeF size(pixels / scale, pixels / scale);
    // The whole picture into the square: its own pixel ratio plays no part. Zoomed views scale it.
    painter.save();
    // Set between save() and restore(), so the caller's own hints come back afterwards.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size),
                      image(name, pixels, color));
    painter.restore();
}

QImage image(std::string_view name, int pixels, const QColor& color) {
    // Cards draw dozens of symbols every frame; rendering the vector picture each time was most of it.
    // Colours that animate make new entries, so the cache is bounded by the pixels it holds.
    static QCache<QString, QImage> pictures(4 << 20);
    // Everything that changes the result is in the key. The number and the hexadecimal colour
    // cannot contain the separator, so two different requests never share a key. The colour has 16
    // bits per channel, which keeps close shades apart.
    QString key = QString::number(pixels) + u'|' + QString::number(color.rgba64(), 16) + u'|' + qs(name);
    // Copied out at once, because a later insert may evict the entry and delete it. QImage shares
    // its pixels, so the copy is cheap.
    if (const QImage* cached = pictures.object(key)) return *cached;
    // The name is resolved only on a miss. An unmapped name is cached under its own key with the
    // fallback picture.
    QImage picture = templateImage(renderer(pictureFor(name)), pixels, color);
    // The cost is in bytes, against a limit of 4 << 20 = 4194304. At four bytes per pixel a 32 ×
    // 32 picture costs 4096, so 1024 of them would fill the cache.
    const auto cost = static_cast<qsizetype>(picture.sizeInBytes());
    // The cache owns the new image and deletes it straight away if its cost exceeds the whole
    // limit. That is why the local picture is returned and not the cached one.
    pictures.insert(std::move(key), new QImage(picture), cost);
    return picture;
}

// Renders at device resolution, then marks the image with the ratio: size 16 at 1.25 is drawn with
// 20 pixels and still measures 16 logical units. Without the mark it would count as 20.
QIcon icon(std::string_view name, const QColor& color, int size) {
    const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
    QImage picture = image(name, static_cast<int>(std::ceil(size * scale)), color);
    picture.setDevicePixelRatio(scale);
    return QIcon(QPixmap::fromImage(picture));
}

}  // namespace fw::Symbols
