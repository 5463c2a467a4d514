/*
 * Draws the app's service icons, band icons and guide pages in code and serves them by name
 * through the image provider. installServiceImages puts a closure in front of the provider that
 * was installed before it. The first request for a known name renders that drawing once and caches
 * it, and later requests get the cached image. Names it does not know go on to the earlier
 * provider.
 */
#include "app/services/ServiceImages.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/Canvas.h"
#include "platform/ui/Renderer.h"

namespace app {

namespace ui = platform::ui;

namespace {

// The rendering scale passed with each drawing's size.
constexpr double kScale = 2;
using Drawing = std::pair<ui::Size, std::function<void(ui::Canvas&)>>;

// A service icon: a rounded square in the service's colour with one character.
Drawing serviceIcon(const char* glyph, const char* colour) {
    return {
        {44, 44}, [glyph, colour](ui::Canvas& c) {
            c.fillRect({0, 0, 44, 44}, ui::Color::hex(colour), 10);
            c.text(glyph, {0, 0, 44, 44}, ui::Font::boldSystem(20), ui::Color::white(), ui::TextAlignment::Center, 1);
        }};
}

// An entry on the dark band: a white ring with one character.
Drawing bandIcon(const char* glyph) {
    return {
        {36, 36}, [glyph](ui::Canvas& c) {
            c.strokeRect({1, 1, 34, 34}, ui::Color::white(), 2, 17);
            c.text(glyph, {0, 0, 36, 36}, ui::Font::boldSystem(16), ui::Color::white(), ui::TextAlignment::Center, 1);
        }};
}

// A guide page: a colour field with a heading and a line of text.
Drawing guidePage(const char* heading, const char* line, const char* colour) {
    return {
        {375, 667}, [heading, line, colour](ui::Canvas& c) {
            c.fillRect({0, 0, 375, 667}, ui::Color::hex(colour));
            c.fillEllipse({107, 170, 160, 160}, ui::Color::gray(1.0, 0.25));
            c.text(heading, {20, 370, 335, 44}, ui::Font::boldSystem(30), ui::Color::white(), ui::TextAlignment::Center,
                   1);
            c.text(line, {20, 425, 335, 28}, ui::Font::system(17), ui::Color::white(), ui::TextAlignment::Center, 1);
        }};
}

// Keys are the exact names callers ask for, file extension included where given: "help1.png" is
// found, "help1" is not.
std::map<std::string, Drawing> drawings() {
    std::map<std::string, Drawing> d;
    d["serve_shopping"] = serviceIcon("商", "f5a623");
    d["serve_payment"] = serviceIcon("充", "47a8ef");
    d["serve_take"] = serviceIcon("取", "e8453c");
    d["serve_transfer"] = serviceIcon("转", "14b9d5");
    d["serve_Waterr"] = serviceIcon("水", "4a90e2");
    d["serve_phone"] = serviceIcon("话", "7ed321");
    d["serve_traffic"] = serviceIcon("流", "9b59b6");
    d["serve_fixed"] = serviceIcon("固", "50b7a4");
    d["serve_query"] = serviceIcon("查", "f39c12");
    d["paipaidai"] = serviceIcon("贷", "d0021b");
    d["serve_scan"] = bandIcon("扫");
    d["serve_code"] = bandIcon("码");
    d["serve_records"] = bandIcon("记");
    d["serve_more"] = {{20, 20}, [](ui::Canvas& c) {
                           // Three white bars, 2 high, at 4, 9 and 14, centred in the 20 by 20
                           // square with 2 of margin on each side.
                           for (double y : {4.0, 9.0, 14.0}) c.fillRect({2, y, 16, 2}, ui::Color::white(), 1);
                       }};
    d["help1.png"] = guidePage("刷卡收款", "插上读卡器，随时随地收款", "47a8ef");
    d["help2.png"] = guidePage("便民服务", "充值、转账、还款，一站办理", "14b9d5");
    d["help3.png"] = guidePage("扫码收款", "扫一扫，收款更轻松", "50b7a4");
    d["lastguidebtn.png"] = {
        {100, 29}, [](ui::Canvas& c) {
            c.strokeRect({1, 1, 98, 27}, ui::Color::white(), 1.5, 14);
            c.text("立即体验", {0, 0, 100, 29}, ui::Font::system(14), ui::Color::white(), ui::TextAlignment::Center, 1);
        }};
    return d;
}

}  // namespace

void installServiceImages() {
    struct Cache {
        std::mutex mutex;
        // The drawings are built once per installation; images fill in lazily as names are asked
        // for.
        std::map<std::string, Drawing> drawings = app::drawings();
        std::map<std::string, std::shared_ptr<const ui::Image>> images;
    };
    auto cache = std::make_shared<Cache>();
    // Kept so unknown names still resolve as before; installing twice chains a second cache in
    // front of the first.
    auto before = ui::Image::namedProvider();
    ui::Image::setNamedProvider([cache, before](const std::string& name) -> std::shared_ptr<const ui::Image> {
        {
            // The mutex guards both maps, so concurrent lookups render and store each name at most
            // once.
            std::lock_guard lock(cache->mutex);
            if (auto it = cache->images.find(name); it != cache->images.end()) return it->second;
            if (auto drawing = cache->drawings.find(name); drawing != cache->drawings.end()) {
                auto image = std::make_shared<ui::Image>(
                    ui::Renderer::drawImage(drawing->second.first, kScale, drawing->second.second));
                image->name = name;
                cache->images[name] = image;
                return image;
            }
        }
        // Reached after the lock is released, so the earlier provider runs without this cache's
        // mutex held; with no earlier provider, unknown names give null.
        return before ? before(name) : nullptr;
    });
}

}  // namespace app
