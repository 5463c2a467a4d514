// The window backend on SDL's offscreen video driver: events pushed into the display's queue
// (as the desktop would report them) reach the view tree as touches and typing, and the
// window shows what the renderer draws, drawing again only when something ran.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/events/ApplicationState.h"
#include "platform/events/NotificationCenter.h"
#include "platform/image/Png.h"
#include "platform/ui/BannerView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toast.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/display/Display.h"
#include "platform/ui/testing/UiTestScope.h"

// Last: the X11 headers it brings define names (None) that the headers above use. Without them
// (a build for a Wayland desktop) the window reads no X11 events.
#if defined(SDL_VIDEO_DRIVER_X11) && !__has_include(<X11/Xlib.h>)
#undef SDL_VIDEO_DRIVER_X11
#endif
#include <SDL_syswm.h>

namespace platform::ui::display {
namespace {

using testing::UiTestScope;

// A display on the offscreen driver at two pixels a point, over a fresh key window.
struct Offscreen {
    explicit Offscreen(double scale = kScale) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string error;
        DisplaySettings settings;
        settings.scale = scale;
        display = Display::open(settings, error);
        if (!display) ADD_FAILURE() << "the offscreen display did not open: " << error;
        screen = std::make_shared<View>(ui.window()->bounds());
        screen->setBackgroundColor(Color::white());
        ui.window()->addSubview(screen);
    }
    // Pushes a pointer event at `p` (points).
    void mouse(Uint32 type, Point p) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = display->windowId();
            e.motion.x = int(p.x * kScale);
            e.motion.y = int(p.y * kScale);
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = display->windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = int(p.x * kScale);
            e.button.y = int(p.y * kScale);
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void click(Point p) {
        mouse(SDL_MOUSEBUTTONDOWN, p);
        mouse(SDL_MOUSEBUTTONUP, p);
        display->pump();
    }
    void drag(const std::vector<Point>& points) {
        mouse(SDL_MOUSEBUTTONDOWN, points.front());
        for (std::size_t i = 1; i < points.size(); ++i) mouse(SDL_MOUSEMOTION, points[i]);
        mouse(SDL_MOUSEBUTTONUP, points.back());
        display->pump();
    }
    void text(Uint32 type, const std::string& s) {
        SDL_Event e{};
        e.type = type;
        char* into = type == SDL_TEXTINPUT ? e.text.text : e.edit.text;
        std::strncpy(into, s.c_str(), SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
        if (type == SDL_TEXTEDITING) e.edit.windowID = display->windowId();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        display->pump();
    }
    void key(SDL_Keycode code, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = display->windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = code;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        display->pump();
    }

    static constexpr double kScale = 2;
    UiTestScope ui;
    std::unique_ptr<Display> display;
    std::shared_ptr<View> screen;
};

TEST(Display, ClickOnAButtonFiresItOnceWherePressAndLiftBothLandOnIt) {
    struct Case {
        const char* what;
        Point down, up;
        bool enabled;
        int taps;
    };
    const Case cases[] = {
        {"a click at the centre", {60, 120}, {60, 120}, true, 1},
        {"a lift that wanders within the button", {60, 120}, {90, 130}, true, 1},
        {"a lift that slides off the button", {60, 120}, {60, 300}, true, 0},
        {"a press beside the button", {60, 200}, {60, 200}, true, 0},
        {"a disabled button", {60, 120}, {60, 120}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Offscreen o;
        ASSERT_TRUE(o.display);
        auto button = std::make_shared<Button>(Rect{10, 100, 120, 44}, "OK");
        button->setEnabled(c.enabled);
        int taps = 0;
        button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
        o.screen->addSubview(button);
        o.mouse(SDL_MOUSEBUTTONDOWN, c.down);
        o.mouse(SDL_MOUSEMOTION, c.up);
        o.mouse(SDL_MOUSEBUTTONUP, c.up);
        o.display->pump();
        EXPECT_EQ(taps, c.taps);
    }
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The desktop's events as the window on X11 takes them: each button event SDL reports follows the
// X11 event it was made from, which carries the desktop's time of it.
struct DesktopEvents {
    DesktopEvents() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }
    ~DesktopEvents() { SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE); }
    // Queues a click at `p` whose press and lift the desktop made at `desktopMs` (none: the
    // desktop said nothing), for the window's next turn.
    void click(Offscreen& o, Point p, std::optional<std::uint32_t> desktopMs) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            if (desktopMs) {
                SDL_SysWMmsg& m = messages.emplace_back();
                SDL_VERSION(&m.version);
                m.subsystem = SDL_SYSWM_X11;
                m.msg.x11.event.type = type == SDL_MOUSEBUTTONDOWN ? ButtonPress : ButtonRelease;
                m.msg.x11.event.xbutton.button = 1;
                m.msg.x11.event.xbutton.time = *desktopMs;
                SDL_Event e{};
                e.type = SDL_SYSWMEVENT;
                e.syswm.msg = &m;
                ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            }
            o.mouse(type, p);
        }
    }
    std::deque<SDL_SysWMmsg> messages;  // what the events point at, kept for the test's length
};

// A busy window reaches a click later than it was made: the click is judged at the desktop's time
// of its press, placed on the platform clock by the click handled soonest after it was made. A
// click made while a panel slid in falls beneath it however late the window gets to it; one made
// after the panel came to rest reaches it. A desktop time that cannot be right (earlier than the
// desktop's time of the event before it, or after the click was handled) is not believed: the
// click is judged when handled, as one without a desktop time is.
TEST(Display, AClickIsJudgedWhenTheDesktopSaysItWasMade) {
    Offscreen o;
    ASSERT_TRUE(o.display);
    DesktopEvents desktop;
    int beneath = 0, inside = 0;
    auto under = std::make_shared<Button>(Rect{10, 100, 120, 44}, "under");
    under->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++beneath; });
    o.screen->addSubview(under);
    auto panel = std::make_shared<Button>(Rect{10, 100, 120, 44}, "panel");
    panel->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++inside; });
    o.screen->addSubview(panel);
    const Point at{60, 120};
    auto click = [&](std::optional<std::uint32_t> desktopMs) {
        desktop.click(o, at, desktopMs);
        o.display->pump();
    };
    const std::uint32_t start = 4'294'967'000u;  // the desktop's clock wraps in between
    click(start);                                // handled at once: the anchor
    const Duration slide = std::chrono::milliseconds(300);
    panel->animateFrameFrom({10, 700, 120, 44}, slide);
    o.ui.clock().advance(std::chrono::milliseconds(500));
    struct Case {
        const char* made;
        std::optional<std::uint32_t> desktopMs;
        bool reachesPanel;
    } cases[] = {
        {"while it slid in", start + 100, false},
        {"once it had come to rest", start + 400, true},
        {"with no desktop time", std::nullopt, true},
        {"at a desktop time after its handling", start + 900, true},
        {"at a desktop time from long before", start - 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        beneath = inside = 0;
        click(c.desktopMs);
        EXPECT_EQ(inside, c.reachesPanel ? 1 : 0);
        EXPECT_EQ(beneath, c.reachesPanel ? 0 : 1);
    }
}

// Two clicks on one spot after a panel's way out, as the desktop made them, handled by a window
// that was busy for seconds: their gap is the desktop's, so a second click made after the
// double-click interval is taken however long the window took to get to both.
TEST(Display, AClickAfterAPanelsWayOutCountsFromWhenItWasMadeHoweverLateItIsHandled) {
    Offscreen o;
    ASSERT_TRUE(o.display);
    DesktopEvents events;
    const Point at{60, 120};
    auto queueClick = [&](std::uint32_t desktopMs) { events.click(o, at, desktopMs); };
    struct Case {
        const char* what;
        int stallMs, gapMs;
        bool secondTaken;
    } cases[] = {
        {"no stall, 700 ms apart", 0, 700, true},
        {"a 3 s stall, 700 ms apart", 3000, 700, true},
        {"a 3 s stall, 2.5 s apart", 3000, 2500, true},
        {"a 3 s stall, 300 ms apart: a double click", 3000, 300, false},
    };
    std::uint32_t desktop = 1'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int beneath = 0, answered = 0;
        auto under = std::make_shared<Button>(Rect{10, 100, 120, 44}, "under");
        under->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++beneath; });
        o.screen->addSubview(under);
        // A panel over it that its button's click puts away, a moment later.
        auto addPanel = [&] {
            auto panel = std::make_shared<Button>(Rect{10, 100, 120, 44}, "取消");
            std::weak_ptr<View> weak = panel;
            panel->addAction(ControlEvent::TouchUpInside, [&answered, weak](Control&) {
                ++answered;
                if (auto me = weak.lock()) {
                    panelStartsWayOut(*me);
                    me->setUserInteractionEnabled(false);
                }
            });
            o.screen->addSubview(panel);
        };
        // The window takes a click at once (it ties the desktop's clock to the platform's)...
        addPanel();
        o.ui.clock().advance(std::chrono::seconds(5));
        desktop += 5000;
        queueClick(desktop);
        o.display->pump();
        EXPECT_EQ(answered, 1);
        // ... then is busy while the two clicks are made.
        addPanel();
        o.ui.clock().advance(std::chrono::seconds(5));
        desktop += 5000;
        queueClick(desktop);
        queueClick(desktop + std::uint32_t(c.gapMs));
        o.ui.clock().advance(std::chrono::milliseconds(c.gapMs + c.stallMs));
        o.display->pump();
        EXPECT_EQ(answered, 2);
        EXPECT_EQ(beneath, c.secondTaken ? 1 : 0);
        under->removeFromSuperview();
        for (auto& v : std::vector<std::shared_ptr<View>>(o.screen->subviews())) v->removeFromSuperview();
        desktop += std::uint32_t(c.gapMs);
    }
}
#endif

struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::size_t> selected;
    std::size_t numberOfRows(TableView&, std::size_t) override { return 40; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& ip) override {
        auto c = std::make_shared<TableViewCell>(CellStyle::Default, "cell");
        c->textLabel()->setText("row " + std::to_string(ip.row));
        return c;
    }
    void didSelectRow(TableView&, const IndexPath& ip) override { selected.push_back(ip.row); }
};

TEST(Display, DragsDrawOnTheSignaturePadAndScrollListsWhichAClickSelectsFrom) {
    Offscreen o;
    ASSERT_TRUE(o.display);
    auto pad = std::make_shared<DrawingView>(Rect{20, 20, 300, 150});
    o.screen->addSubview(pad);
    o.drag({{40, 60}, {80, 90}, {120, 70}, {160, 100}});
    ASSERT_EQ(pad->strokes().size(), 1u);
    const auto& stroke = pad->strokes().front();
    ASSERT_GE(stroke.size(), 4u);
    EXPECT_EQ(stroke.front(), (Point{20, 40}));  // in the pad's own coordinates
    EXPECT_EQ(stroke.back(), (Point{140, 80}));

    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(Rect{0, 200, 375, 400});
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    o.screen->addSubview(table);
    // A drag up by 150 points moves the rows up as far; the finger's lift selects nothing.
    o.drag({{180, 550}, {180, 500}, {180, 450}, {180, 400}});
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 150);
    EXPECT_TRUE(rows->selected.empty());
    // A click picks the row under it: 150 + 10 points into the list is the fourth row (44 high).
    o.click({180, 210});
    EXPECT_EQ(rows->selected, std::vector<std::size_t>{3});
    // The wheel turned towards the person scrolls on by its steps; away, back to the top and
    // no further.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = o.display->windowId();
    wheel.wheel.y = -2;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    o.display->pump();
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 150 + 2 * 40);
    wheel.wheel.y = 20;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    o.display->pump();
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
}

TEST(Display, TypingAndTheInputMethodsCompositionReachTheFocusedField) {
    Offscreen o;
    ASSERT_TRUE(o.display);
    auto account = std::make_shared<TextField>(Rect{20, 100, 300, 40});
    auto password = std::make_shared<TextField>(Rect{20, 160, 300, 40});
    password->setSecureTextEntry(true);
    auto amount = std::make_shared<TextField>(Rect{20, 220, 300, 40});
    amount->setKeyboardType(KeyboardType::NumberPad);
    for (auto& f : {account, password, amount}) o.screen->addSubview(f);
    int returns = 0;
    account->addAction(ControlEvent::EditingDidEndOnExit, [&](Control&) { ++returns; });

    // Nothing is typed before a field is clicked.
    o.text(SDL_TEXTINPUT, "x");
    EXPECT_EQ(account->text(), "");
    o.click({100, 120});
    ASSERT_TRUE(account->isFirstResponder());
    o.text(SDL_TEXTINPUT, "ab");
    // Pinyin being composed shows in the field without being its text; the commit types it.
    o.text(SDL_TEXTEDITING, "shang");
    EXPECT_EQ(account->markedText(), "shang");
    EXPECT_EQ(account->text(), "ab");
    o.key(SDLK_BACKSPACE);  // the input method's own key while composing
    EXPECT_EQ(account->text(), "ab");
    o.text(SDL_TEXTEDITING, "");
    o.text(SDL_TEXTINPUT, "商户");
    EXPECT_EQ(account->text(), "ab商户");
    EXPECT_EQ(account->markedText(), "");
    o.key(SDLK_BACKSPACE);
    EXPECT_EQ(account->text(), "ab商");
    o.key(SDLK_RETURN);
    EXPECT_EQ(returns, 1);

    // Tab moves down the screen, shift-Tab back up.
    o.key(SDLK_TAB);
    ASSERT_TRUE(password->isFirstResponder());
    o.text(SDL_TEXTINPUT, "secret");
    EXPECT_EQ(password->text(), "secret");
    o.key(SDLK_TAB);
    ASSERT_TRUE(amount->isFirstResponder());
    // A digit keyboard types only digits (a letter shows the sign of its refusal), and a
    // decimal point ends the whole part: the keys come one event each, as the desktop sends them.
    o.text(SDL_TEXTINPUT, "12a");
    EXPECT_EQ(amount->text(), "12");
    EXPECT_TRUE(amount->isShowingRefusal(Clock::get().now()));
    for (const char* key : {".", "0", "0"}) o.text(SDL_TEXTINPUT, key);
    EXPECT_EQ(amount->text(), "12");
    o.key(SDLK_TAB, KMOD_LSHIFT);
    EXPECT_TRUE(password->isFirstResponder());
}

// The RGBA pixels of the PNG the renderer writes for `view` at `scale`.
image::Image rendererPNG(View& view, double scale) {
    // A name of this process's own: two builds' tests may run at once.
    auto path = std::filesystem::temp_directory_path() / ("display-test-window-" + std::to_string(getpid()) + ".png");
    EXPECT_TRUE(Renderer::writePNG(view, path.string(), scale));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return image::decodePNG(bytes);
}

TEST(Display, TheWindowShowsTheRenderersPixelsAndDrawsAgainOnlyWhenSomethingRan) {
    Offscreen o;
    ASSERT_TRUE(o.display);
    auto title = std::make_shared<Label>(Rect{20, 40, 300, 30}, "收款 ¥12.50");
    title->setTextColor(Color::rgb(0x20, 0x60, 0xc0));
    o.screen->addSubview(title);
    auto field = std::make_shared<TextField>(Rect{20, 100, 300, 40});
    field->setSecureTextEntry(true);
    field->setText("123456");
    field->setBorder(1, Color::gray(0.6));
    o.screen->addSubview(field);
    auto button = std::make_shared<Button>(Rect{20, 160, 300, 44}, "登录");
    button->setBackgroundColor(Color::rgb(0xe6, 0x3c, 0x28));
    button->setCornerRadius(6);
    o.screen->addSubview(button);

    ASSERT_TRUE(o.display->pump(true));
    auto shown = o.display->shownPixels();
    auto png = rendererPNG(*o.ui.window(), Offscreen::kScale);
    ASSERT_EQ(shown.width, png.width);
    ASSERT_EQ(shown.height, png.height);
    EXPECT_TRUE(shown.rgba == png.rgba) << "the window's pixels differ from the renderer's PNG";

    // Nothing ran: no frame is drawn.
    long drawn = o.display->framesDrawn(), shownFrames = o.display->framesShown();
    o.display->pump();
    o.display->pump();
    EXPECT_EQ(o.display->framesDrawn(), drawn);
    // A change made by posted work is drawn and shown.
    platform::postMain([&] { title->setText("收款 ¥99.00"); });
    o.display->pump();
    EXPECT_EQ(o.display->framesShown(), shownFrames + 1);
    // A toast comes and goes with its time on the clock, each time drawn as the renderer draws it.
    platform::postMain([&] { Toast::show(o.screen, "已保存", std::chrono::seconds(2)); });
    o.display->pump();
    EXPECT_GT(o.display->framesShown(), shownFrames + 1);
    ASSERT_EQ(Toast::visibleTexts(), std::vector<std::string>{"已保存"});
    EXPECT_TRUE(o.display->shownPixels().rgba == rendererPNG(*o.ui.window(), Offscreen::kScale).rgba);
    shownFrames = o.display->framesShown();
    o.ui.clock().advance(std::chrono::seconds(5));
    o.display->pump();
    EXPECT_GT(o.display->framesShown(), shownFrames);
    EXPECT_TRUE(Toast::visibleTexts().empty());
    EXPECT_TRUE(o.display->shownPixels().rgba == rendererPNG(*o.ui.window(), Offscreen::kScale).rgba);
}

// A view on its way is drawn frame after frame until one frame shows it where it ends, though no
// other work marks the window changed once the move has begun.
TEST(Display, AMovingViewIsDrawnUntilItArrives) {
    Offscreen o;
    ASSERT_TRUE(o.display);
    auto box = std::make_shared<View>(Rect{200, 40, 100, 60});
    box->setBackgroundColor(Color::rgb(0x20, 0x60, 0xc0));
    o.screen->addSubview(box);
    box->animateFrameFrom({20, 40, 100, 60}, std::chrono::milliseconds(300));
    ASSERT_TRUE(o.display->pump(true));  // where it starts
    o.ui.clock().advance(std::chrono::milliseconds(150));
    o.display->pump();  // half-way
    o.ui.clock().advance(std::chrono::milliseconds(200));
    o.display->pump();  // the move has ended
    EXPECT_FALSE(box->isMoving(platform::now()));
    EXPECT_TRUE(o.display->shownPixels().rgba == rendererPNG(*o.ui.window(), Offscreen::kScale).rgba)
        << "the window still shows the view where an earlier frame caught it";
    // Once it has arrived, nothing more is drawn.
    long drawn = o.display->framesDrawn();
    o.display->pump();
    EXPECT_EQ(o.display->framesDrawn(), drawn);
}

// A carousel turns its page by the clock alone: on an otherwise still screen the window is drawn
// again when the page turns, and again until the new picture has slid in.
TEST(Display, ACarouselTurnsItsPageOnAStillScreen) {
    Offscreen o;
    ASSERT_TRUE(o.display);
    auto banner = BannerView::create({0, 40, 320, 150}, {Image::named("a"), Image::named("b")});
    banner->setAutoScrollInterval(BannerView::kDefaultAutoScrollInterval);
    o.screen->addSubview(banner);
    ASSERT_TRUE(o.display->pump(true));
    long drawn = o.display->framesDrawn();
    o.ui.clock().advance(BannerView::kDefaultAutoScrollInterval / 2);
    o.display->pump();
    EXPECT_EQ(o.display->framesDrawn(), drawn) << "nothing changed before the turn";

    o.ui.clock().advance(BannerView::kDefaultAutoScrollInterval / 2);
    o.display->pump();  // the turn: the new page starts to slide in
    o.ui.clock().advance(BannerView::kPageSlideDuration);
    o.display->pump();  // the slide has ended
    EXPECT_EQ(banner->currentPage(), 1u);
    EXPECT_TRUE(o.display->shownPixels().rgba == rendererPNG(*o.ui.window(), Offscreen::kScale).rgba)
        << "the window still shows the page from before the turn";

    // While the next page slides in, a change elsewhere on the screen made by posted work is
    // drawn too.
    auto title = std::make_shared<Label>(Rect{20, 220, 300, 30}, "收款 ¥12.50");
    platform::postMain([&] { o.screen->addSubview(title); });
    o.display->pump();
    o.ui.clock().advance(BannerView::kDefaultAutoScrollInterval);
    o.display->pump();  // the turn
    platform::postMain([&] { title->setText("收款 ¥99.00"); });
    o.ui.clock().advance(BannerView::kPageSlideDuration / 2);
    o.display->pump();  // half-way, with the new title
    o.ui.clock().advance(BannerView::kPageSlideDuration);
    o.display->pump();
    EXPECT_EQ(banner->currentPage(), 0u);
    EXPECT_TRUE(o.display->shownPixels().rgba == rendererPNG(*o.ui.window(), Offscreen::kScale).rgba)
        << "a change outside the carousel made while it turned is not shown";
}

// A picture drawn at two pixels a point: a colour field with a translucent disc and a line of
// text, whose soft edges show any difference in how it is scaled to the window.
std::shared_ptr<const Image> picture(Size size, const char* colour) {
    return std::make_shared<Image>(Renderer::drawImage(size, 2, [size, colour](Canvas& c) {
        c.fillRect({0, 0, size.width, size.height}, Color::hex(colour), 0);
        c.fillEllipse({size.width / 2 - 60, 20, 120, 120}, Color::gray(1.0, 0.25));
        c.text("收款 ¥12.50", {10, size.height - 40, size.width - 20, 30}, Font::system(17), Color::white(),
               TextAlignment::Center, 1);
    }));
}

struct Spot : View {
    using View::View;
    void draw(Canvas& c) const override { c.fillEllipse(bounds(), Color::rgb(0xe6, 0x3c, 0x28, 0.4)); }
};

// The frames a turning carousel calls for draw only its area, over the last frame's pixels: they
// must come out as a whole frame of the same screen does, with translucent views and pictures
// scaled to the window above and below it, and when a busy machine skips frames of the slide.
TEST(Display, APartOfTheWindowDrawnAgainMatchesAWholeFrame) {
    // A quarter step, as a window fitted to a desktop's screen is scaled: the pictures (two
    // pixels a point) are resampled.
    constexpr double kScale = 1.25;
    Offscreen o(kScale);
    ASSERT_TRUE(o.display);
    auto banner =
        BannerView::create({0, 110, 375, 150}, {picture({375, 150}, "47a8ef"), picture({375, 150}, "50b7a4")});
    banner->setAutoScrollInterval(BannerView::kDefaultAutoScrollInterval);
    o.screen->addSubview(banner);
    o.screen->addSubview(std::make_shared<Spot>(Rect{150.3, 60.7, 120.5, 120.5}));
    // A guide over the screen, half see-through, clipping its page.
    auto guide = std::make_shared<View>(Rect{0, 0, 375, 400});
    guide->setClipsToBounds(true);
    guide->setAlpha(0.6);
    guide->addSubview(std::make_shared<ImageView>(guide->bounds(), picture({375, 400}, "14b9d5")));
    o.screen->addSubview(guide);

    // What the window shows now, against a whole frame drawn at the same moment.
    auto matchesWholeFrame = [&o](const char* when) {
        auto shown = o.display->shownPixels();
        o.display->pump(true);
        auto whole = o.display->shownPixels();
        ASSERT_EQ(shown.rgba.size(), whole.rgba.size());
        long differ = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < shown.rgba.size(); ++i)
            if (shown.rgba[i] != whole.rgba[i] && differ++ == 0) first = i / 4;
        EXPECT_EQ(differ, 0) << when << ": the first at " << first % std::size_t(shown.width) << ","
                             << first / std::size_t(shown.width);
    };
    ASSERT_TRUE(o.display->pump(true));
    const long framesBefore = o.display->framesDrawn();
    o.ui.clock().advance(BannerView::kDefaultAutoScrollInterval);
    o.display->pump();  // the turn: the next page starts to slide in
    o.ui.clock().advance(Display::kFrameInterval);
    o.display->pump();
    // Five frames' time without one drawn, as on a busy machine.
    o.ui.clock().advance(6 * Display::kFrameInterval);
    o.display->pump();
    EXPECT_EQ(o.display->framesDrawn(), framesBefore + 3);
    matchesWholeFrame("a frame after steps of the slide were skipped");
    o.ui.clock().advance(BannerView::kPageSlideDuration);
    o.display->pump();
    matchesWholeFrame("the frame that ends the slide");
}

TEST(Display, TheWindowTakingTheFrontBackFromAnotherTellsTheApplication) {
    Offscreen o;
    ASSERT_TRUE(o.display);
    int told = 0;
    std::vector<bool> observed;
    auto token = events::NotificationCenter::defaultCenter().addObserver(
        events::kApplicationWillEnterForegroundNotification, [&](const events::Notification&) { ++told; });
    o.display->setFocusObserver([&](bool front) { observed.push_back(front); });
    auto focus = [&](Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = o.display->windowId();
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        o.display->pump();
    };
    // The window takes the front as it opens: nothing to tell.
    focus(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(told, 0);
    // The person goes to another window and comes back, twice.
    for (int trip = 1; trip <= 2; ++trip) {
        focus(SDL_WINDOWEVENT_FOCUS_LOST);
        EXPECT_EQ(told, trip - 1);
        focus(SDL_WINDOWEVENT_FOCUS_GAINED);
        EXPECT_EQ(told, trip);
    }
    EXPECT_EQ(observed, (std::vector<bool>{false, true, false, true}));
    o.display->setFocusObserver(nullptr);
}

TEST(Display, ClosingTheWindowEndsItsTurns) {
    Offscreen o;
    ASSERT_TRUE(o.display);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_FALSE(o.display->pump());
    EXPECT_TRUE(o.display->isClosed());
}

}  // namespace
}  // namespace platform::ui::display
