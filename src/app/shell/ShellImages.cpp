/*
 * Builds a table that maps image names to vector drawings, each a point size plus a function that
 * paints onto a Canvas, and installs it as the provider behind Image::named. The first request for
 * a name renders its drawing and keeps the image; later requests return the kept image. Names
 * missing from the table give null. Several names share copies of one Drawing, and each settings
 * row has a grey normal icon and a highlight-coloured one.
 */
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

// Every drawing is rendered at this scale, whatever screen it is shown on.
constexpr double kScale = 2;
const ui::Color kBlue = ui::Color::hex("47a8ef");
const ui::Color kGrey = ui::Color::hex("5a5a5a");
const ui::Color kHighlight = ui::Color::hex("14B9D5");

using Drawing = std::pair<ui::Size, std::function<void(ui::Canvas&)>>;

// A row icon: a ring with one character in it.
Drawing rowIcon(const char* glyph, ui::Color colour) {
    return {{24, 24}, [glyph, colour](ui::Canvas& c) {
                // A corner radius of 11 on a 22-point square turns the stroke into a ring. The
                // glyph is kept as a raw pointer, so it must outlive the drawing; every caller
                // here passes a string literal.
                c.strokeRect({1, 1, 22, 22}, colour, 1.5, 11);
                c.text(glyph, {0, 0, 24, 24}, ui::Font::system(12), colour, ui::TextAlignment::Center, 1);
            }};
}

// The logo: a round badge with the initial, in one colour.
Drawing logo(ui::Color colour) {
    return {{50, 50}, [colour](ui::Canvas& c) {
                // The disc is inset by 3, so a 44-point badge sits centred in the 50-point box.
                c.fillEllipse({3, 3, 44, 44}, colour);
                c.text("M", {3, 3, 44, 44}, ui::Font::boldSystem(26), ui::Color::white(), ui::TextAlignment::Center, 1);
            }};
}

// A tick in the box {0, 0, size, size}.
void tick(ui::Canvas& c, double size, ui::Color colour, double width) {
    // The points are fractions of size. For size 24, the first stroke runs from (6.48, 12.48) to
    // (10.56, 16.56), and the second continues from there to (18, 7.92).
    c.line({size * 0.27, size * 0.52}, {size * 0.44, size * 0.69}, colour, width);
    c.line({size * 0.44, size * 0.69}, {size * 0.75, size * 0.33}, colour, width);
}

// An agreement box or a choice, unticked: an empty ring.
Drawing unticked(double size) {
    return {{size, size}, [size](ui::Canvas& c) {
                // The white fill comes first, so the ring is drawn on top of it. A radius of
                // size/2 - 1 equals half the inset side, so for size 24 the 22-point box gets
                // radius 11 and becomes a circle.
                c.fillEllipse({1, 1, size - 2, size - 2}, ui::Color::white());
                c.strokeRect({1, 1, size - 2, size - 2}, ui::Color::gray(0.6), 1.5, size / 2 - 1);
            }};
}

// Ticked: a filled disc with a white tick.
Drawing ticked(double size) {
    return {{size, size}, [size](ui::Canvas& c) {
                c.fillEllipse({1, 1, size - 2, size - 2}, kBlue);
                // The tick's line width scales with the mark: 2.4 for size 24 and 2 for size 20.
                tick(c, size, ui::Color::white(), size / 10);
            }};
}

// The tab bar's icons, 26 x 24, in the tab title's colours (grey, and the highlight when chosen).
Drawing servicesTab(ui::Color colour) {
    return {{26, 24}, [colour](ui::Canvas& c) {
                // Four 8-point rounded squares at x 4 and 14, y 2 and 12, form a 2 x 2 grid with
                // 2-point gaps.
                for (double x : {4.0, 14.0})
                    for (double y : {2.0, 12.0}) c.fillRect({x, y, 8, 8}, colour, 2);
            }};
}

Drawing mallTab(ui::Color colour) {
    return {{26, 24}, [colour](ui::Canvas& c) {
                c.fillRect({4, 8, 18, 15}, colour, 2);
                // A half circle from π to 2π radians, centred on the body's top edge at (13, 8),
                // draws the handle.
                c.arc({13, 8}, 5, 3.1416, 6.2832, colour, 2);
                // The white dots are drawn after the body so they show on top of it; reversing the
                // order would hide them.
                c.fillEllipse({8.5, 11, 3, 3}, ui::Color::white());
                c.fillEllipse({14.5, 11, 3, 3}, ui::Color::white());
            }};
}

Drawing accountTab(ui::Color colour) {
    return {{26, 24}, [colour](ui::Canvas& c) {
                c.fillEllipse({8, 1, 10, 10}, colour);
                c.fillRect({3, 13, 20, 10}, colour, 5);
            }};
}

// A round badge in `colour` with one white character, for a kind of payment.
Drawing badge(const char* glyph, ui::Color colour, double size) {
    return {{size, size}, [glyph, colour, size](ui::Canvas& c) {
                c.fillEllipse({0, 0, size, size}, colour);
                // The font is half the badge size, so the 30-point payment badges get a 15-point
                // glyph.
                c.text(glyph, {0, 0, size, size}, ui::Font::boldSystem(size * 0.5), ui::Color::white(),
                       ui::TextAlignment::Center, 1);
            }};
}

// The images that tell a state or a meaning: ticked and unticked marks, the tab icons, the
// account rows, the sign-in fields, the payment kinds and the close and help buttons.
void addMarks(std::map<std::string, Drawing>& d) {
    // The ticked and unticked marks come as a 24-point pair; "selected" is the ticked mark at 20
    // only.
    d["yuandian"] = unticked(24);
    d["xuanzeyuandian"] = ticked(24);
    d["selected"] = ticked(20);
    const ui::Color tabGrey = ui::Color::gray(0.55);
    d["tab_serve"] = servicesTab(tabGrey);
    d["tab_serve_press"] = servicesTab(kHighlight);
    d["tab_shop"] = mallTab(tabGrey);
    d["tab_shop_press"] = mallTab(kHighlight);
    d["tab_account"] = accountTab(tabGrey);
    d["tab_account_press"] = accountTab(kHighlight);
    // Each entry pairs an image name with its glyph, and every one is drawn as a blue row icon.
    const char* accountRows[][2] = {{"account_amount", "余"}, {"account_available", "提"}, {"account_trading", "账"},
                                    {"account_Real", "实"},   {"account_news", "信"},      {"account_quick", "码"},
                                    {"account_lock", "密"},   {"account_rate", "费"},      {"account_my", "机"}};
    for (auto& r : accountRows) d[r[0]] = rowIcon(r[1], kBlue);
    d["message_logo"] = rowIcon("信", kBlue);
    d["login_phone"] = {{20, 20}, [](ui::Canvas& c) {
                            c.strokeRect({5, 1, 10, 18}, kGrey, 1.5, 2);
                            c.line({8.5, 16}, {11.5, 16}, kGrey, 1.5);
                        }};
    d["login_lock"] = {{20, 20}, [](ui::Canvas& c) {
                           // The shackle arc and its two short legs are drawn before the body. The
                           // white keyhole comes last so that it stays visible.
                           c.arc({10, 9}, 4.5, 3.1416, 6.2832, kGrey, 1.5);
                           c.line({5.5, 9}, {5.5, 10}, kGrey, 1.5);
                           c.line({14.5, 9}, {14.5, 10}, kGrey, 1.5);
                           c.fillRect({3, 9, 14, 10}, kGrey, 2);
                           c.fillEllipse({8.5, 12, 3, 3}, ui::Color::white());
                       }};
    d["ZHCZ_icon1"] = badge("卡", ui::Color::hex("f5a623"), 30);
    d["ZHCZ_icon2"] = badge("快", ui::Color::hex("e8453c"), 30);
    d["ZHCZ_icon3"] = badge("账", kBlue, 30);
    d["delete"] = {{15, 15}, [](ui::Canvas& c) {
                       c.line({2, 2}, {13, 13}, kGrey, 1.5);
                       c.line({13, 2}, {2, 13}, kGrey, 1.5);
                   }};
    // On a navigation bar: a white ring with a question mark.
    Drawing help = {
        {22, 22}, [](ui::Canvas& c) {
            c.strokeRect({1, 1, 20, 20}, ui::Color::white(), 1.5, 10);
            c.text("?", {0, 0, 22, 22}, ui::Font::boldSystem(14), ui::Color::white(), ui::TextAlignment::Center, 1);
        }};
    d["help"] = help;
    d["phone_help"] = help;
    // The empty lists: a grey page with lines, and an envelope.
    d["no_tradingrecord"] = {{42, 53}, [](ui::Canvas& c) {
                                 c.strokeRect({2, 2, 38, 49}, ui::Color::gray(0.75), 2, 4);
                                 for (double y : {14.0, 24.0, 34.0}) c.line({10, y}, {32, y}, ui::Color::gray(0.75), 2);
                             }};
    d["no_message"] = {{52, 69}, [](ui::Canvas& c) {
                           c.strokeRect({2, 20, 48, 32}, ui::Color::gray(0.75), 2, 3);
                           c.line({3, 21}, {26, 38}, ui::Color::gray(0.75), 2);
                           c.line({49, 21}, {26, 38}, ui::Color::gray(0.75), 2);
                       }};
}

std::map<std::string, Drawing> drawings() {
    std::map<std::string, Drawing> d;
    addMarks(d);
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
    // This copies the Drawing, so the two names render independently. The same holds for the three
    // mask names below.
    d["wode_logo"] = d["VW_UserCenter_HeadImage"];
    // The frames laid over a head photo: a ring, clear inside.
    d["VW_UserCenter_HeadMask"] = {{60, 60}, [](ui::Canvas& c) {
                                       // The ring is stroked only, never filled, so the photo
                                       // beneath shows through. A radius of 30 on the 60-point box
                                       // makes it a circle.
                                       c.strokeRect({0, 0, 60, 60}, ui::Color::white(), 3, 30);
                                   }};
    d["sidebar_icon_OKOK"] = d["VW_UserCenter_HeadMask"];
    d["sidebarwhile"] = d["VW_UserCenter_HeadMask"];
    d["33"] = logo(ui::Color::gray(0.75));
    d["22"] = logo(ui::Color::hex("e8453c"));
    // Each row gives the normal name, the highlighted name and the glyph. The normal icon is drawn
    // in grey and the highlighted one in kHighlight.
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
    // An open eye is blue with a pupil; a closed eye is grey with a slash. The two arcs, centred
    // at (15, 26) and (15, 0), form the upper and lower lids.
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
    // The table of drawings is built once, when installShellImages runs. The provider captures the
    // cache by shared pointer, so the cache lives as long as the provider is installed.
    struct Cache {
        std::mutex mutex;
        std::map<std::string, Drawing> drawings = app::drawings();
        std::map<std::string, std::shared_ptr<const ui::Image>> images;
    };
    auto cache = std::make_shared<Cache>();
    ui::Image::setNamedProvider([cache](const std::string& name) -> std::shared_ptr<const ui::Image> {
        // The lookup and the render both happen under one lock, so two first requests for the same
        // name render it only once. Renders for different names wait for each other.
        std::lock_guard lock(cache->mutex);
        if (auto it = cache->images.find(name); it != cache->images.end()) return it->second;
        auto drawing = cache->drawings.find(name);
        // An unknown name is not stored, so each request for it searches the table again and gets
        // null.
        if (drawing == cache->drawings.end()) return nullptr;
        auto image =
            std::make_shared<ui::Image>(ui::Renderer::drawImage(drawing->second.first, kScale, drawing->second.second));
        // The name is set before the image is stored, so every later lookup returns an image that
        // carries its name.
        image->name = name;
        cache->images[name] = image;
        return image;
    });
}

}  // namespace app
