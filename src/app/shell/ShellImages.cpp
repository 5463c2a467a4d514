#include "app/shell/ShellImages.h"

#include <cmath>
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

constexpr double kScale = 2;
const ui::Color kBlue = ui::Color::hex("47a8ef");
const ui::Color kGrey = ui::Color::hex("5a5a5a");
const ui::Color kHighlight = ui::Color::hex("14B9D5");

using Drawing = std::pair<ui::Size, std::function<void(ui::Canvas&)>>;

// A row icon: a ring with one character in it.
Drawing rowIcon(const char* glyph, ui::Color colour) {
    return {{24, 24}, [glyph, colour](ui::Canvas& c) {
                c.strokeRect({1, 1, 22, 22}, colour, 1.5, 11);
                c.text(glyph, {0, 0, 24, 24}, ui::Font::system(12), colour, ui::TextAlignment::Center, 1);
            }};
}

// The logo: a round badge with the initial, in one colour.
Drawing logo(ui::Color colour) {
    return {{50, 50}, [colour](ui::Canvas& c) {
                c.fillEllipse({3, 3, 44, 44}, colour);
                c.text("M", {3, 3, 44, 44}, ui::Font::boldSystem(26), ui::Color::white(), ui::TextAlignment::Center, 1);
            }};
}

std::map<std::string, Drawing> drawings() {
    std::map<std::string, Drawing> d;
    d["icon"] = {
        {60, 60}, [](ui::Canvas& c) {
            c.fillRect({0, 0, 60, 60}, kBlue, 13);
            c.text("岚", {0, 0, 60, 60}, ui::Font::boldSystem(32), ui::Color::white(), ui::TextAlignment::Center, 1);
        }};
    d["VW_UserCenter_HeadImage"] = {{60, 60}, [](ui::Canvas& c) {
                                        c.fillEllipse({0, 0, 60, 60}, ui::Color::hex("e3e8ee"));
                                        c.fillEllipse({20, 12, 20, 20}, ui::Color::hex("a9b4c0"));
                                        c.fillEllipse({11, 35, 38, 30}, ui::Color::hex("a9b4c0"));
                                    }};
    // The frame laid over the head photo: a ring, clear inside.
    d["VW_UserCenter_HeadMask"] = {{60, 60}, [](ui::Canvas& c) {
                                       c.strokeRect({0, 0, 60, 60}, ui::Color::white(), 3, 30);
                                   }};
    d["33"] = logo(ui::Color::gray(0.75));
    d["22"] = logo(ui::Color::hex("e8453c"));
    const char* rows[][3] = {{"setupA", "setup11", "设"}, {"setupB", "setup3", "清"}, {"setupC", "setup1", "享"},
                             {"setupD", "setup7", "册"},  {"setupE", "setup2", "问"}, {"setupG", "setup6", "版"},
                             {"setupL", "setup5", "联"}};
    for (auto& r : rows) {
        d[r[0]] = rowIcon(r[2], kGrey);
        d[r[1]] = rowIcon(r[2], kHighlight);
    }
    d["pay_choose_normal"] = {{20, 20}, [](ui::Canvas& c) {
                                  c.strokeRect({2, 2, 16, 16}, ui::Color::gray(0.6), 1.5, 8);
                              }};
    d["pay_choose_selected"] = {{20, 20}, [](ui::Canvas& c) {
                                    c.strokeRect({2, 2, 16, 16}, kBlue, 1.5, 8);
                                    c.fillEllipse({6, 6, 8, 8}, kBlue);
                                }};
    auto eye = [](bool open) -> Drawing {
        return {{30, 26}, [open](ui::Canvas& c) {
                    ui::Color colour = open ? kBlue : ui::Color::gray(0.6);
                    c.arc({15, 26}, 16, -2.4, -0.74, colour, 1.5);
                    c.arc({15, 0}, 16, 0.74, 2.4, colour, 1.5);
                    if (open) c.fillEllipse({11, 9, 8, 8}, colour);
                    if (!open) c.line({5, 21}, {25, 5}, colour, 1.5);
                }};
    };
    d["login_abc_nomal"] = eye(false);
    d["login_abc_press"] = eye(true);
    d["pay_help-1"] = {
        {320, 320}, [](ui::Canvas& c) {
            c.fillRect({0, 0, 320, 320}, ui::Color::white(), 8);
            c.text("刷卡费率说明", {0, 120, 320, 40}, ui::Font::boldSystem(22), kBlue, ui::TextAlignment::Center, 1);
        }};
    // The empty bank-card list: a card outline with its stripe.
    d["bankcard_card"] = {{85, 55}, [](ui::Canvas& c) {
                              c.strokeRect({2, 2, 81, 51}, ui::Color::gray(0.75), 2, 6);
                              c.fillRect({2, 13, 81, 9}, ui::Color::gray(0.75));
                              c.fillRect({10, 34, 24, 6}, ui::Color::gray(0.82), 2);
                          }};
    d["bankcard_add"] = {{25, 25}, [](ui::Canvas& c) {
                             c.line({12.5, 4}, {12.5, 21}, ui::Color::white(), 2.5);
                             c.line({4, 12.5}, {21, 12.5}, ui::Color::white(), 2.5);
                         }};
    d["glow.png"] = {{10, 10}, [](ui::Canvas& c) { c.fillRect({0, 0, 10, 10}, ui::Color::rgb(104, 213, 163)); }};
    return d;
}

}  // namespace

void installShellImages() {
    struct Cache {
        std::mutex mutex;
        std::map<std::string, Drawing> drawings = app::drawings();
        std::map<std::string, std::shared_ptr<const ui::Image>> images;
    };
    auto cache = std::make_shared<Cache>();
    ui::Image::setNamedProvider([cache](const std::string& name) -> std::shared_ptr<const ui::Image> {
        std::lock_guard lock(cache->mutex);
        if (auto it = cache->images.find(name); it != cache->images.end()) return it->second;
        auto drawing = cache->drawings.find(name);
        if (drawing == cache->drawings.end()) return nullptr;
        auto image =
            std::make_shared<ui::Image>(ui::Renderer::drawImage(drawing->second.first, kScale, drawing->second.second));
        image->name = name;
        cache->images[name] = image;
        return image;
    });
}

}  // namespace app
