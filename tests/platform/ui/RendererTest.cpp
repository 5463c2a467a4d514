// The cairo renderer: pixels where text and colours should be, PNG round trips.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>

#include "platform/core/Clock.h"
#include "platform/image/Png.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// Share of pixels in `r` (points) darker than mid-grey.
double inkShare(const Image& img, const Rect& r) {
    int dark = 0, all = 0;
    for (int y = static_cast<int>(r.y * img.scale); y < static_cast<int>(r.maxY() * img.scale); ++y) {
        for (int x = static_cast<int>(r.x * img.scale); x < static_cast<int>(r.maxX() * img.scale); ++x) {
            const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
            dark += (p[0] + p[1] + p[2]) < 3 * 128;
            ++all;
        }
    }
    return all ? static_cast<double>(dark) / all : 0;
}

TEST(Renderer, DrawsChineseAndLatinTextAndBackgrounds) {
    View root(Rect{0, 0, 200, 100});
    root.setBackgroundColor(Color::white());
    auto zh = std::make_shared<Label>(Rect{0, 0, 200, 50}, "正在搜索读卡器...");
    auto empty = std::make_shared<View>(Rect{0, 50, 100, 50});
    auto red = std::make_shared<View>(Rect{100, 50, 100, 50});
    red->setBackgroundColor(Color::hex("ff0000"));
    root.addSubview(zh);
    root.addSubview(empty);
    root.addSubview(red);
    Image img = Renderer::snapshot(root, 2);
    ASSERT_EQ(img.width, 400);
    ASSERT_EQ(img.height, 200);
    EXPECT_GT(inkShare(img, zh->frame()), 0.03);  // glyphs, not boxes of nothing
    EXPECT_EQ(inkShare(img, empty->frame()), 0);
    const auto* px = &img.rgba[(static_cast<std::size_t>(150) * 400 + 300) * 4];
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);

    auto png = image::encodePNG(img);
    ASSERT_FALSE(png.empty());
    Image back = image::decodePNG(png);
    EXPECT_EQ(back.width, img.width);
    EXPECT_EQ(back.rgba, img.rgba);
    png.resize(png.size() / 2);
    EXPECT_FALSE(image::decodePNG(png).hasPixels());
}

// An image view not yet given a size draws nothing, and the views drawn after it still show.
TEST(Renderer, AnImageViewWithoutASizeLeavesTheRestDrawn) {
    View root(Rect{0, 0, 100, 50});
    root.setBackgroundColor(Color::white());
    auto picture = std::make_shared<Image>(Renderer::drawImage({10, 10}, 2, [](Canvas& c) {
        c.fillRect({0, 0, 10, 10}, Color::black(), 0);
    }));
    root.addSubview(std::make_shared<ImageView>(Rect{10, 10, 0, 20}, picture));
    auto red = std::make_shared<View>(Rect{50, 0, 50, 50});
    red->setBackgroundColor(Color::hex("ff0000"));
    root.addSubview(red);
    Image img = Renderer::snapshot(root, 2);
    const auto* px = &img.rgba[(static_cast<std::size_t>(50) * img.width + 150) * 4];
    EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), (std::array<int, 3>{255, 0, 0}));
}

// A snapshot drawn into a reused buffer shows nothing of what the buffer held: not where the
// view's own background paints every pixel, nor where it leaves some clear or half covered.
TEST(Renderer, AReusedBufferLeavesNoTrace) {
    const struct {
        const char* name;
        Rect frame;
        Color background;
        double cornerRadius;
    } cases[] = {{"opaque", {0, 0, 60, 40}, Color::white(), 0},
                 {"half a pixel short", {0, 0, 60.25, 40}, Color::white(), 0},
                 {"see-through", {0, 0, 60, 40}, Color::white().withAlpha(0.5), 0},
                 {"rounded", {0, 0, 60, 40}, Color::white(), 8},
                 {"clear", {0, 0, 60, 40}, Color::clear(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View root(c.frame);
        root.setBackgroundColor(c.background);
        root.setCornerRadius(c.cornerRadius);
        auto ink = std::make_shared<View>(Rect{10, 10, 20, 20});
        ink->setBackgroundColor(Color::hex("336699"));
        root.addSubview(ink);
        const Image fresh = Renderer::snapshot(root, 2);
        const Image reused = Renderer::snapshot(root, 2, std::vector<std::uint8_t>(fresh.rgba.size() + 64, 0x7F));
        EXPECT_EQ(reused.width, fresh.width);
        EXPECT_EQ(reused.rgba, fresh.rgba);
    }
}

TEST(Renderer, WritesFilesAndReportsFailure) {
    View v(Rect{0, 0, 10, 10});
    // Named by process: two runs of this test at once on one machine must not share the file.
    auto path = std::filesystem::temp_directory_path() / ("mpos_ui_render_test-" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(Renderer::writePNG(v, path.string()));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    std::filesystem::remove(path);
    EXPECT_FALSE(Renderer::writePNG(v, "/nonexistent-dir/x.png"));
}

TEST(Renderer, MaskShowsOnlyInsideItsShapesWhereTheAnimationHasMovedThem) {
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    View root(Rect{0, 0, 100, 100});
    root.setBackgroundColor(Color::white());
    auto ink = std::make_shared<View>(Rect{0, 0, 100, 100});
    ink->setBackgroundColor(Color::black());
    root.addSubview(ink);
    auto mask = std::make_shared<Layer>();
    mask->setFrame({0, 0, 100, 100});
    auto shape = std::make_shared<ShapeLayer>();
    shape->setFrame({0, 50, 100, 100});
    Path p;
    p.moveTo({0, 0});
    p.addLineTo({100, 0});
    p.addLineTo({100, 100});
    p.addLineTo({0, 100});
    shape->setPath(p);
    mask->addSublayer(shape);
    ink->setMaskLayer(mask);

    Image img = Renderer::snapshot(root, 1);
    EXPECT_EQ(inkShare(img, {0, 0, 100, 48}), 0);
    EXPECT_EQ(inkShare(img, {0, 52, 100, 48}), 1);

    // Half-way through a rise of 50 points the shape starts at 25.
    auto rise = BasicAnimation::animationWithKeyPath("position");
    rise->fromValue = shape->position();
    rise->toValue = {shape->position().x, shape->position().y - 50};
    rise->duration = std::chrono::seconds(2);
    shape->addAnimation(rise, "position");
    clock->advance(std::chrono::seconds(1));
    img = Renderer::snapshot(root, 1);
    EXPECT_EQ(inkShare(img, {0, 0, 100, 23}), 0);
    EXPECT_EQ(inkShare(img, {0, 27, 100, 73}), 1);
    // Done and removed: back at the model position. An empty mask shows nothing.
    clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(shape->presentationFrame(now()).y, 50);
    shape->setPath({});
    img = Renderer::snapshot(root, 1);
    EXPECT_EQ(inkShare(img, {0, 0, 100, 100}), 0);
}

// A view on its way to another size (an alert's card coming into place, a picture enlarged) is
// drawn scaled to the size it has reached, what it holds with it; from no size, nothing of it
// shows at first and the rest of the picture is drawn.
TEST(Renderer, AViewOnItsWayToAnotherSizeIsDrawnScaled) {
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    View root(Rect{0, 0, 200, 200});
    root.setBackgroundColor(Color::white());
    auto ink = std::make_shared<View>(Rect{50, 50, 100, 100});
    ink->setBackgroundColor(Color::black());
    auto rightHalf = std::make_shared<View>(Rect{50, 0, 50, 100});
    rightHalf->setBackgroundColor(Color::white());
    ink->addSubview(rightHalf);
    root.addSubview(ink);
    auto mark = std::make_shared<View>(Rect{0, 190, 10, 10});
    mark->setBackgroundColor(Color::black());
    root.addSubview(mark);

    // From twice its size around the same centre: at first the whole picture, then half way.
    ink->animateFrameFrom({0, 0, 200, 200}, std::chrono::seconds(2));
    Image img = Renderer::snapshot(root, 1);
    EXPECT_EQ(inkShare(img, {0, 0, 98, 188}), 1);
    EXPECT_EQ(inkShare(img, {102, 0, 98, 200}), 0);
    clock->advance(std::chrono::seconds(1));
    img = Renderer::snapshot(root, 1);
    EXPECT_EQ(inkShare(img, {27, 27, 71, 146}), 1);
    EXPECT_EQ(inkShare(img, {102, 27, 71, 146}), 0);
    EXPECT_EQ(inkShare(img, {0, 0, 200, 23}), 0);
    clock->advance(std::chrono::seconds(1));
    img = Renderer::snapshot(root, 1);
    EXPECT_EQ(inkShare(img, {52, 52, 46, 96}), 1);
    EXPECT_EQ(inkShare(img, {0, 0, 200, 48}), 0);

    // From a point.
    ink->animateFrameFrom({100, 100, 0, 0}, std::chrono::seconds(2));
    img = Renderer::snapshot(root, 1);
    EXPECT_EQ(inkShare(img, {0, 0, 200, 188}), 0);
    EXPECT_EQ(inkShare(img, {0, 190, 10, 10}), 1);
}

}  // namespace
}  // namespace platform::ui
