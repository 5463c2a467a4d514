// A view turned a quarter turn (a landscape panel over a portrait screen): its bounds, where it
// draws, where taps and finger strokes land and how the layout check reads it; the drawing
// canvas and the map tile.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>

#include "platform/ui/Button.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MapView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using testing::UiTestScope;

const std::uint8_t* pixel(const Image& img, Point p) {
    int x = static_cast<int>(p.x * img.scale), y = static_cast<int>(p.y * img.scale);
    return &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
}

bool isRed(const std::uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

TEST(TurnedViews, QuarterTurnSwapsBoundsAndCarriesDrawingTapsAndStrokes) {
    UiTestScope ui;
    Rect screen = ui.window()->bounds();  // portrait
    auto panel = std::make_shared<View>();
    panel->setRotation(1.5707964);
    panel->setFrame(screen);
    panel->setBackgroundColor(Color::white());
    EXPECT_TRUE(panel->isQuarterTurned());
    EXPECT_EQ(panel->bounds(), (Rect{0, 0, screen.height, screen.width}));

    // Top right in landscape, as the panel's own layout places it.
    auto button = std::make_shared<Button>(Rect{panel->bounds().width - 110, 10, 100, 40}, "确定");
    button->setBackgroundColor(Color::hex("ff0000"));
    int taps = 0;
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
    auto canvas = std::make_shared<DrawingView>(Rect{20, 80, 400, 200});
    panel->addSubview(button);
    panel->addSubview(canvas);
    ui.window()->addSubview(panel);
    // A label turned on its own: its text runs along the tall side of its frame.
    auto side = std::make_shared<Label>(Rect{}, "签名区域右侧的说明文字");
    side->setRotation(M_PI / 2);
    side->setFrame({0, 100, 30, 260});
    ui.window()->addSubview(side);

    // Turned clockwise: the landscape top edge runs down the portrait right edge.
    Rect onScreen = button->frameInWindow();
    EXPECT_EQ(onScreen, (Rect{screen.width - 50, panel->bounds().width - 110, 40, 100}));
    auto& d = ui.driver();
    EXPECT_TRUE(d.tap(button));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(d.tapAt(onScreen.center()));
    EXPECT_FALSE(d.tapAt({screen.width - 60, 30}));  // where the button would be unturned
    EXPECT_EQ(taps, 2);

    Image img = Renderer::snapshot(*ui.window(), 1);
    EXPECT_TRUE(isRed(pixel(img, onScreen.center())));
    EXPECT_FALSE(isRed(pixel(img, {screen.width - 60, 30})));

    // A stroke in the canvas's own coordinates goes through the window and back unchanged.
    std::vector<Point> stroke{{10, 10}, {200, 50}, {390, 190}};
    ASSERT_TRUE(d.drawStroke(canvas, stroke));
    ASSERT_EQ(canvas->strokes().size(), 1u);
    ASSERT_EQ(canvas->strokes()[0].size(), 3u);
    for (std::size_t i = 0; i < stroke.size(); ++i) {
        EXPECT_NEAR(canvas->strokes()[0][i].x, stroke[i].x, 1e-6);
        EXPECT_NEAR(canvas->strokes()[0][i].y, stroke[i].y, 1e-6);
    }
    EXPECT_TRUE(d.layoutProblems().empty()) << d.layoutProblems().front();

    // Upright, the same text no longer fits the 30-point width.
    side->setRotation(0);
    EXPECT_EQ(side->bounds(), (Rect{0, 0, 30, 260}));
    ASSERT_EQ(d.layoutProblems().size(), 1u);
    EXPECT_NE(d.layoutProblems()[0].find("cut"), std::string::npos);
}

TEST(DrawingCanvas, StrokesClearAndImage) {
    UiTestScope ui;
    auto canvas = std::make_shared<DrawingView>(Rect{10, 100, 200, 100});
    canvas->setBackgroundColor(Color::white());
    canvas->setLineWidth(6);
    ui.window()->addSubview(canvas);
    auto& d = ui.driver();
    EXPECT_FALSE(canvas->hasStroke());

    // A touch that starts beside the canvas draws nothing; one that starts on it and leaves
    // keeps to its edge.
    EXPECT_FALSE(d.touchDown(Point{5, 150}));
    ASSERT_TRUE(d.drawStroke(canvas, {{20, 50}, {180, 50}, {260, 50}}));
    EXPECT_TRUE(canvas->hasStroke());
    EXPECT_EQ(canvas->strokes()[0].back(), (Point{200, 50}));
    ASSERT_TRUE(d.drawStroke(canvas, {{100, 80}}));  // a tap leaves a dot
    EXPECT_EQ(canvas->strokes().size(), 2u);

    Image img = canvas->image();
    ASSERT_EQ(img.pointWidth(), 200);
    ASSERT_EQ(img.pointHeight(), 100);
    auto ink = [&](Point p) { return pixel(img, p)[0] < 100; };
    EXPECT_TRUE(ink({100, 50}));
    EXPECT_TRUE(ink({100, 80}));
    EXPECT_FALSE(ink({100, 20}));

    canvas->clear();
    EXPECT_FALSE(canvas->hasStroke());
    EXPECT_FALSE(ink({0, 0}));
    img = canvas->image();
    EXPECT_FALSE(ink({100, 50}));
}

// A shared image is the canvas's own drawing, whatever buffer it reuses: one still held is never
// drawn over, and a reused one keeps nothing of the drawing it held before (the last canvas has
// no background, so a pixel left over would show).
TEST(DrawingCanvas, SharedImagesReuseOnlyAFreedBufferAndShowTheirOwnDrawing) {
    UiTestScope ui;
    auto& d = ui.driver();
    auto canvas = [&](Rect frame, std::optional<Color> background, std::vector<Point> stroke) {
        auto c = std::make_shared<DrawingView>(frame);
        if (background) c->setBackgroundColor(*background);
        c->setLineWidth(8);
        ui.window()->addSubview(c);
        EXPECT_TRUE(d.drawStroke(c, stroke));
        return c;
    };
    auto pixels = [](const Image& img) { return std::tuple(img.width, img.height, img.scale, img.rgba); };
    auto big = canvas({0, 60, 300, 200}, Color::hex("333333"), {{10, 10}, {290, 190}});
    auto held = big->sharedImage();
    const auto heldPixels = pixels(*held);
    EXPECT_EQ(heldPixels, pixels(big->image()));

    auto second = canvas({0, 60, 300, 200}, Color::white(), {{10, 190}, {290, 10}});
    auto freed = second->sharedImage();
    EXPECT_NE(freed->rgba.data(), held->rgba.data());
    EXPECT_EQ(pixels(*freed), pixels(second->image()));

    const std::uint8_t* storage = freed->rgba.data();
    freed.reset();
    auto clearCanvas = canvas({0, 60, 120, 90}, std::nullopt, {{60, 45}});
    auto reused = clearCanvas->sharedImage();
    EXPECT_EQ(reused->rgba.data(), storage);
    EXPECT_EQ(pixels(*reused), pixels(clearCanvas->image()));
    EXPECT_EQ(pixels(*held), heldPixels);
}

TEST(MapTile, RegionsFromDistanceFitTheViewAndShowTheCentre) {
    constexpr double kMeters = 1304.672;
    struct Case {
        Coordinate center;
        double latDelta, lonDelta;
    } cases[] = {
        {{0, 0}, kMeters / kMetersPerDegree, kMeters / kMetersPerDegree},
        {{39.90421, 116.40741},
         kMeters / kMetersPerDegree,
         kMeters / (kMetersPerDegree * std::cos(39.90421 * M_PI / 180))},
        {{95, 10}, kMeters / kMetersPerDegree, 360},  // beyond the pole: held at it, a full turn of longitude
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.center.latitude);
        auto r = coordinateRegionMakeWithDistance(c.center, kMeters, kMeters);
        EXPECT_DOUBLE_EQ(r.center.latitude, std::min(c.center.latitude, 90.0));
        EXPECT_DOUBLE_EQ(r.center.longitude, c.center.longitude);
        EXPECT_NEAR(r.span.latitudeDelta, c.latDelta, 1e-12);
        EXPECT_NEAR(r.span.longitudeDelta, c.lonDelta, 1e-9);
    }

    MapView map(Rect{0, 0, 300, 150});
    auto square = coordinateRegionMakeWithDistance({39.90421, 116.40741}, kMeters, kMeters);
    auto fitted = map.regionThatFits(square);
    EXPECT_EQ(fitted.center, square.center);
    EXPECT_DOUBLE_EQ(fitted.span.latitudeDelta, square.span.latitudeDelta);
    EXPECT_NEAR(fitted.span.longitudeDelta, 2 * square.span.longitudeDelta, 1e-12);  // twice as wide as tall
    EXPECT_EQ(MapView(Rect{0, 0, 150, 300}).regionThatFits(square).span.longitudeDelta, square.span.longitudeDelta);
    EXPECT_EQ(MapView().regionThatFits(square), square);

    map.setRegion(fitted, true);
    map.setScrollEnabled(false);
    EXPECT_TRUE(map.lastRegionAnimated());
    EXPECT_EQ(map.centerText(), "39.9042, 116.4074");
    Image img = Renderer::snapshot(map, 1);
    EXPECT_EQ(img.width, 300);
}

}  // namespace
}  // namespace platform::ui
