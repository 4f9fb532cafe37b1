// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QImage>

#include "App/Control/ControlServer.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/Logging/LogCapture.hpp"
#include "UI/Icons/AppIconProvider.hpp"
#include "UI/Icons/DeviceIcons.hpp"
#include "UI/Icons/DeviceMenuLabel.hpp"
#include "UI/Menus/DeviceIconOptions.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Checks which symbol stands for an audio device, how program icons are cached, how tint keys
// become colours, and what the rendered PNGs look like once decoded. The device helper sets just
// the name, transport and channel counts, the fields the symbol rules are tried with. The icon
// tests hand AppIconProvider their own lookup lambda, so no result depends on the programs
// installed on the machine. Drawing is judged through painted(), which reduces a picture to the
// bounds of its visible pixels, so sizes and margins are compared rather than stored images.
AudioDevice device(std::string name, std::uint32_t transport, int inputs, int outputs) {
    AudioDevice d;
    d.name = std::move(name);
    d.transportType = transport;
    d.inputChannels = inputs;
    d.outputChannels = outputs;
    return d;
}

TEST(DeviceIcons, OutputsAndInputsBySymbolRules) {
    struct Case {
        AudioDevice device;
        std::string_view output;
        std::string_view input;
    };
    // The rows also pin which rule wins. A virtual transport or a name holding BlackHole or
    // LOOPBACK beats the rest, whatever the case of the letters. After that an HDMI transport
    // beats a name that says headphones, while a built-in device still gets headphones from its
    // name.
    const Case cases[] = {
        {device("Irgendwas", HALTransport::virtualDevice, 2, 2), "square.on.square", "square.on.square"},
        {device("BlackHole 2ch", HALTransport::builtIn, 2, 2), "square.on.square", "square.on.square"},
        {device("My LOOPBACK", HALTransport::usb, 2, 2), "square.on.square", "square.on.square"},
        {device("Küche", HALTransport::airPlay, 0, 2), "airplay.audio", "waveform"},
        {device("Headphone Port", HALTransport::hdmi, 0, 2), "tv.and.hifispeaker.fill", "waveform"},
        {device("Monitor", HALTransport::displayPort, 0, 2), "tv.and.hifispeaker.fill", "waveform"},
        {device("AirPods Pro", HALTransport::bluetooth, 1, 2), "headphones", "mic.fill"},
        {device("Kopfhörer", HALTransport::builtIn, 0, 2), "headphones", "waveform"},
        {device("Eingebaute Lautsprecher", HALTransport::builtIn, 0, 2), "speaker.wave.2.fill", "waveform"},
        {device("FaceTime HD Camera", HALTransport::usb, 1, 0), "speaker.wave.2.fill", "cable.connector"},
        {device("USB Mikrofon", HALTransport::usb, 1, 0), "speaker.wave.2.fill", "mic.fill"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceIcons::outputSymbol(c.device), c.output) << c.device.name;
        EXPECT_EQ(DeviceIcons::inputSymbol(c.device), c.input) << c.device.name;
        // Both expected names must have a picture, since an unknown name would silently be drawn
        // as the neutral icon.
        EXPECT_TRUE(Symbols::isKnown(c.output) && Symbols::isKnown(c.input)) << "every rule's symbol is shipped";
    }

    using Direction = DeviceMenuLabel::Direction;
    // With no input channels there is no second symbol to show beside the speaker.
    const auto [speaker, none] = DeviceMenuLabel::symbols(device("Lautsprecher", 0, 0, 2), Direction::output);
    EXPECT_EQ(speaker, "speaker.wave.2.fill");
    EXPECT_FALSE(none);
    // A device with both directions gets two symbols, and the asked direction comes first.
    const auto [mic, other] = DeviceMenuLabel::symbols(device("Interface", HALTransport::usb, 2, 2), Direction::input);
    EXPECT_EQ(mic, "mic.fill");
    EXPECT_EQ(other, "speaker.wave.2.fill");
}

TEST(AppIconProvider, ProgramsAreLookedUpOnceAndMissesUntilInvalidated) {
    // The lambda counts its calls through this reference, which makes cache hits visible as calls
    // that do not happen.
    int lookups = 0;
    AppIconProvider icons([&](const std::string& id) -> std::optional<QIcon> {
        ++lookups;
        if (id != "org.example.Player") return std::nullopt;
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::blue);
        return QIcon(pixmap);
    });
    EXPECT_FALSE(icons.icon("org.example.Missing"));
    EXPECT_FALSE(icons.icon("org.example.Missing"));
    EXPECT_TRUE(icons.icon("org.example.Player"));
    // Three requests cost two lookups: one for the missing program, whose second request is
    // answered from the cache, and one for the player.
    EXPECT_EQ(lookups, 2) << "a miss is remembered as well as a hit";
    // Dropping the misses lets a program installed later be found, while the player's icon stays
    // cached, so the count goes from 2 to 3 and not to 4.
    icons.invalidateNegativeHits();
    icons.icon("org.example.Missing");
    icons.icon("org.example.Player");
    EXPECT_EQ(lookups, 3) << "only the miss is asked again";
}

TEST(AppIconProvider, TintColoursByKey) {
    EXPECT_EQ(AppIconProvider::tintColor("red"), QColor::fromRgbF(0.62f, 0.24f, 0.22f));
    EXPECT_EQ(AppIconProvider::tintColor("orange"), AppIconProvider::tintColor("copper"));
    EXPECT_EQ(AppIconProvider::tintColor("gold"), QColor::fromRgbF(0.76f, 0.66f, 0.47f));
    // No tint, gray, an unknown key and a capitalised Red all end in white, so keys are matched
    // with their exact case.
    for (const std::optional<std::string>& white : {std::optional<std::string>(), std::optional<std::string>("gray"),
                                                   std::optional<std::string>("Red"), std::optional<std::string>("x")})
        EXPECT_EQ(AppIconProvider::tintColor(white), QColor(Qt::white)) << white.value_or("(none)");
    UserDefaults::standard().set(Color::accentKey, std::string("#3fb268"));
    EXPECT_EQ(AppIconProvider::tintColor("accent").name(), QStringLiteral("#3fb268"));
    // An unreadable accent replaces the valid one just used, which shows that the colour is read
    // anew and falls back to the default, not to the last good value.
    UserDefaults::standard().set(Color::accentKey, std::string("nope"));
    EXPECT_EQ(AppIconProvider::tintColor("accent").name(), QStringLiteral("#9d7bff"));
}

// The square that holds every non-transparent pixel, as a share of the side.
QRectF painted(const QImage& image) {
    // The bounds start inside out, so the first visible pixel sets all four. The result is in
    // image pixels and need not be square.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0) {
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // The last column and row count too: pixels 10 to 19 give a width of 10. If nothing was
    // painted, right is still -1 and the null rectangle comes back.
    return right < 0 ? QRectF() : QRectF(left, top, right - left + 1, bottom - top + 1);
}

TEST(AppIconProvider, PngDataIsASquareOfTheAskedSizeWithThePictureInItsMargin) {
    AppIconProvider icons([](const std::string&) { return std::nullopt; });
    // A missing PNG becomes a null image, so the checks below can test size or isNull() without
    // unwrapping an optional.
    const auto image = [&](const std::string& kind, const std::string& key, std::optional<std::string> tint, int size) {
        const auto png = icons.pngData(kind, key, tint, size);
        return png ? QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG") : QImage();
    };
    // Sizes outside 32 to 512 are clamped to the nearer limit instead of being refused.
    EXPECT_EQ(image("standard", "mic.fill", std::nullopt, 10).size(), QSize(32, 32));
    EXPECT_EQ(image("standard", "mic.fill", std::nullopt, 1000).size(), QSize(512, 512));

    const QImage mic = image("standard", "mic.fill", "red", 144);
    ASSERT_EQ(mic.size(), QSize(144, 144));
    // The symbol's picture fills the centred 70 % square (the icon set keeps a margin inside it).
    const auto within = [](const QRectF& area, double share) {
        // For a share of 0.70 the margin is 144 * 0.30 / 2 = 21.6, so the picture must lie between
        // 20.6 and 123.4, one pixel being allowed for soft edges. An empty picture fails, as its
        // left edge is 0.
        const double margin = 144 * (1 - share) / 2;
        return area.left() >= margin - 1 && area.top() >= margin - 1 && area.right() <= 144 - margin + 1 &&
               area.bottom() <= 144 - margin + 1 && std::abs(area.center().x() - 72) < 3;
    };
    EXPECT_TRUE(within(painted(mic), 0.70));
    // The lower bound keeps a tiny picture from passing the margin check.
    EXPECT_GT(painted(mic).height(), 0.5 * 144);
    // This point lies in the microphone's body. It must be fully opaque, or the tint would be
    // compared with a half-transparent edge pixel.
    const QColor body = mic.pixelColor(72, 40);
    EXPECT_EQ(body.alpha(), 255);
    EXPECT_EQ(body.name(), AppIconProvider::tintColor("red").name());

    const QImage app = image("application", "org.example.NotInstalled", std::nullopt, 144);
    ASSERT_FALSE(app.isNull()) << "a program that is not installed still gets a picture";
    EXPECT_TRUE(within(painted(app), 0.94));
    EXPECT_GT(painted(app).width(), 0.7 * 144);
    // Unlike Symbols::image(), which draws a neutral icon, pngData() gives nothing for an unknown
    // symbol.
    EXPECT_FALSE(icons.pngData("standard", "no.such.symbol", std::nullopt, 144));
}

TEST(AppIconProvider, EverySymbolTheControlStateCanNameIsDrawn) {
    AppIconProvider icons([](const std::string&) { return std::nullopt; });
    std::vector<std::string> keys = ControlServer::standardIconKeys();
    // The icons offered for devices join the control server's own keys, so a symbol added to
    // either list is checked here too.
    for (const auto& option : deviceIconOptions()) keys.push_back(option.symbol);
    for (const std::string& key : keys) {
        EXPECT_TRUE(Symbols::isKnown(key)) << key;
        const auto png = icons.pngData("standard", key, "accent", 144);
        // This has to be an ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(png) << key;
        const QImage picture = QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG");
        EXPECT_GT(painted(picture).width(), 0.3 * 144) << key;
    }
}

TEST(Symbols, AnUnknownNameDrawsTheNeutralIconAndIsLoggedOnce) {
    test::LogCapture log;
    EXPECT_FALSE(Symbols::isKnown("no.such.symbol"));
    const QImage first = Symbols::image("no.such.symbol", 32, Qt::white);
    // A second size of the same name adds no second message: the log is kept per name, not per
    // drawing.
    Symbols::image("no.such.symbol", 16, Qt::white);
    EXPECT_FALSE(painted(first).isNull()) << "something is drawn";
    EXPECT_EQ(log.messages(FWLog::Category::app), std::vector<std::string>{"Symbol ohne Bild: no.such.symbol"});
}

}  // namespace
}  // namespace fw
