#include "platform/ui/display/Display.h"

#include <SDL.h>
// Without Xlib (a build for a Wayland desktop; CMake says whether it found it) the parts that
// read X11's events and properties are left out.
#if defined(SDL_VIDEO_DRIVER_X11) && !defined(MPOS_DISPLAY_X11)
#undef SDL_VIDEO_DRIVER_X11
#endif
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/events/ApplicationState.h"
#include "platform/events/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/DoubleClick.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/display/XSettings.h"

namespace platform::ui::display {

namespace {

// The scale at which `points` fits the usable area of the first screen: whole quarters,
// between a half and four.
double fittingScale(Size points) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return 1;
    // Room for the window's frame and title bar.
    double fit = std::min(usable.w / points.width, (usable.h - 48) / points.height);
    return std::clamp(std::floor(fit * 4) / 4, 0.5, 4.0);
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Whether an X request failed since it was last cleared.
bool gXFailed = false;
int noteXError(::Display*, XErrorEvent*) {
    gXFailed = true;
    return 0;
}
#endif

// The desktop's double click as its settings manager publishes it, the distance turned from
// pixels into points at `scale`; the defaults where it publishes none (no manager runs: a bare X
// server, or not X) or what no desktop offers.
DoubleClickSettings desktopDoubleClick(SDL_Window* window, double scale) {
    DoubleClickSettings settings;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return settings;
    ::Display* x = info.info.x11.display;
    const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(x));
    const Atom property = XInternAtom(x, "_XSETTINGS_SETTINGS", False);
    const ::Window owner = XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False));
    if (owner == None) return settings;
    // The manager may go between the two requests: the error that its window's going raises is
    // noted, where Xlib's own handler would end the application.
    XSync(x, False);
    gXFailed = false;
    auto* previous = XSetErrorHandler(noteXError);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Up to 256 KiB (the length counts 32-bit units): a desktop's settings take a few.
    const int status =
        XGetWindowProperty(x, owner, property, 0, 65536, False, property, &type, &format, &count, &after, &data);
    XSync(x, False);
    XSetErrorHandler(previous);
    std::optional<std::map<std::string, std::int32_t>> values;
    if (status == Success && !gXFailed && data && type == property && format == 8 && after == 0)
        values = xsettingsIntegers(ByteView(data, count));
    if (data) XFree(data);
    if (!values) return settings;
    auto value = [&](const char* name) -> std::optional<std::int32_t> {
        auto it = values->find(name);
        if (it == values->end()) return std::nullopt;
        return it->second;
    };
    settings = DoubleClickSettings::published(value(kDoubleClickTime), value(kDoubleClickDistance), scale);
#else
    (void)window;
    (void)scale;
#endif
    return settings;
}

}  // namespace

struct Display::Sdl {
    SDL_Window* window = nullptr;
    Uint32 wakeEvent = 0;
    std::atomic<bool> wakePending{false};
    std::atomic<bool> closeRequested{false};
    std::unique_ptr<TouchTracker> touches;
    std::weak_ptr<Window> touchWindow;
    Point pointer;
    std::weak_ptr<TextInput> textTarget;
    bool behind = false;  // another window took the front from this one
    // When the button event SDL reports next was made, on the platform clock; none when the
    // desktop did not say (the press is then taken as made when it is handled).
    std::optional<Instant> buttonMadeAt;
    // The desktop's time of that event, for the press observer.
    std::optional<std::uint32_t> buttonDesktopMs;
    DesktopEventTimes desktopTimes;
};

std::unique_ptr<Display> Display::open(const DisplaySettings& settings, std::string& error) {
    // One pointer: a finger on a touch screen arrives as the mouse, and the mouse is not
    // reported a second time as a finger.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    // The click that brings the window to the front is taken, as desktop toolkits take it (SDL
    // drops it by default); it is judged as any other click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Compositions longer than the event's fixed buffer arrive whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Desktops keep compositing (no flicker when the window opens).
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Nothing to connect to: say so without asking each driver (they complain on stderr).
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        error = "no display";
        return nullptr;
    }
    // An X display alone: no Wayland compositor to ask (one that is not there complains on stderr).
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    // Frames go to the window through the display's own frame buffer (shared memory on X11)
    // rather than a texture of a GL renderer, which would load a GL stack for no gain; on
    // displays without one (Wayland) SDL keeps its texture.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // The drivers without a screen count only when asked for by name (tests, benchmarks).
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (!asked || driver != asked)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no display";
        return nullptr;
    }
    if (driver == "x11" || driver == "offscreen") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::unique_ptr<Display> d(new Display());
    d->headless_ = driver == "offscreen" || driver == "dummy";
    d->sdl_ = std::make_unique<Sdl>();
    Rect screen = Application::shared().screenBounds();
    Size points{screen.width, screen.height};
    d->scale_ = settings.scale > 0 ? settings.scale : fittingScale(points);
    d->width_ = std::max(1, static_cast<int>(std::lround(points.width * d->scale_)));
    d->height_ = std::max(1, static_cast<int>(std::lround(points.height * d->scale_)));
    d->sdl_->window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       d->width_, d->height_, SDL_WINDOW_SHOWN);
    if (!d->sdl_->window) {
        error = std::string("the window cannot be opened: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    d->sdl_->wakeEvent = SDL_RegisterEvents(1);
    setDoubleClickSettings(desktopDoubleClick(d->sdl_->window, d->scale_));
    // The desktop's own events come along, for the time each button event was made at.
    if (driver == "x11") SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    d->frame_.assign(std::size_t(d->width_) * d->height_, 0);
    // Text input stays on for the window's life: SDL makes text of a key press only while it is
    // on, when it reads the key from the desktop. A click on a field and the keys typed right after
    // it are often read in one go, before the click has made the field the one that edits; typing
    // with no field to take it types nothing (KeyboardInput finds no target).
    SDL_StartTextInput();
    // Posts and timers from any thread wake the display's wait; one wake event at a time.
    Sdl* sdl = d->sdl_.get();
    RunLoop::main().setWakeHook([sdl] {
        if (sdl->wakePending.exchange(true)) return;
        SDL_Event e{};
        e.type = sdl->wakeEvent;
        SDL_PushEvent(&e);
    });
    return d;
}

Display::~Display() {
    RunLoop::main().setWakeHook(nullptr);
    if (sdl_ && sdl_->touches) sdl_->touches->cancel();
    if (sdl_) SDL_StopTextInput();
    if (sdl_ && sdl_->window) SDL_DestroyWindow(sdl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Display::driver() const {
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "";
}

std::uint32_t Display::windowId() const { return SDL_GetWindowID(sdl_->window); }

unsigned long Display::x11Window() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl_->window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.window;
#endif
    return 0;
}

std::shared_ptr<Window> Display::keyWindow() const { return Application::shared().keyWindow(); }

void Display::close() {
    sdl_->closeRequested = true;
    SDL_Event e{};
    e.type = sdl_->wakeEvent;
    SDL_PushEvent(&e);
}

void Display::handle(const void* raw) {
    const auto& e = *static_cast<const SDL_Event*>(raw);
    if (e.type == sdl_->wakeEvent) {
        sdl_->wakePending = false;
        return;
    }
    auto window = keyWindow();
    // Touches belong to the window they started on.
    if (window != sdl_->touchWindow.lock()) {
        if (sdl_->touches) sdl_->touches->cancel();
        sdl_->touches = window ? std::make_unique<TouchTracker>(window) : nullptr;
        sdl_->touchWindow = window;
    }
    switch (e.type) {
        case SDL_QUIT:
            closed_ = true;
            return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                exposed_ = true;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                if (sdl_->touches) sdl_->touches->cancel();
                sdl_->behind = true;
                if (focusObserver_) focusObserver_(false);
            }
            // Back in front (not the first time the window takes it): the person may come from
            // the desktop's settings, which the services that follow them read again.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && sdl_->behind) {
                sdl_->behind = false;
                setDoubleClickSettings(desktopDoubleClick(sdl_->window, scale_));
                events::NotificationCenter::defaultCenter().post(events::kApplicationWillEnterForegroundNotification);
                if (focusObserver_) focusObserver_(true);
            }
            return;
        case SDL_SYSWMEVENT:
            // A button's press or lift (not a wheel's notch, X buttons 4 to 7): SDL reports it
            // next. A click made while a panel was still sliding in, which a busy window handles
            // after it came to rest, is judged as made.
#if defined(SDL_VIDEO_DRIVER_X11)
            if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                const XEvent& x = e.syswm.msg->msg.x11.event;
                const Instant handled = Clock::get().now();
                // The desktop's other input ties its clock to the platform's too.
                if (x.type == KeyPress || x.type == KeyRelease) {
                    sdl_->desktopTimes.madeAt(static_cast<std::uint32_t>(x.xkey.time), handled);
                } else if (x.type == MotionNotify) {
                    sdl_->desktopTimes.madeAt(static_cast<std::uint32_t>(x.xmotion.time), handled);
                } else if (x.type == ButtonPress || x.type == ButtonRelease) {
                    const auto desktopMs = static_cast<std::uint32_t>(x.xbutton.time);
                    const Instant made = sdl_->desktopTimes.madeAt(desktopMs, handled);
                    if (x.xbutton.button < 4 || x.xbutton.button > 7) {
                        sdl_->buttonMadeAt = made;
                        sdl_->buttonDesktopMs = desktopMs;
                    }
                }
            }
#endif
            return;
        case SDL_MOUSEBUTTONDOWN: {
            const Instant madeAt = sdl_->buttonMadeAt.value_or(Clock::get().now());
            const auto desktopMs = sdl_->buttonDesktopMs;
            sdl_->buttonMadeAt.reset();
            sdl_->buttonDesktopMs.reset();
            if (e.button.button != SDL_BUTTON_LEFT || !sdl_->touches) return;
            if (pressObserver_) pressObserver_(e.button.x, e.button.y, desktopMs);
            sdl_->pointer = toPoints(e.button.x, e.button.y);
            sdl_->touches->press(sdl_->pointer, madeAt);
            break;
        }
        case SDL_MOUSEMOTION:
            sdl_->pointer = toPoints(e.motion.x, e.motion.y);
            if (!sdl_->touches || !sdl_->touches->isDown()) return;  // hovering changes nothing
            sdl_->touches->move(sdl_->pointer);
            break;
        case SDL_MOUSEBUTTONUP: {
            const Instant madeAt = sdl_->buttonMadeAt.value_or(Clock::get().now());
            sdl_->buttonMadeAt.reset();
            sdl_->buttonDesktopMs.reset();
            if (e.button.button != SDL_BUTTON_LEFT || !sdl_->touches) return;
            sdl_->pointer = toPoints(e.button.x, e.button.y);
            sdl_->touches->release(sdl_->pointer, madeAt);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (!sdl_->touches) return;
            double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            sdl_->touches->wheel(sdl_->pointer, -e.wheel.x * flip, e.wheel.y * flip);
            break;
        }
        case SDL_TEXTINPUT:
            if (window) KeyboardInput::typeText(*window, e.text.text);
            break;
        case SDL_TEXTEDITING:
            if (window) KeyboardInput::compose(*window, e.edit.text);
            break;
        case SDL_TEXTEDITING_EXT:
            if (window) KeyboardInput::compose(*window, e.editExt.text ? e.editExt.text : "");
            SDL_free(e.editExt.text);
            break;
        case SDL_KEYDOWN: {
            auto key = e.key.keysym.sym;
            if (key >= SDLK_F1 && key <= SDLK_F12) {
                if (functionKeyObserver_ && !e.key.repeat) functionKeyObserver_(SDL_GetKeyName(key));
                dirty_ = true;
                return;
            }
            if (!window) return;
            if (key == SDLK_BACKSPACE)
                KeyboardInput::backspace(*window);
            else if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
                KeyboardInput::returnKey(*window);
            else if (key == SDLK_TAB)
                KeyboardInput::tab(*window, (e.key.keysym.mod & KMOD_SHIFT) != 0);
            else
                return;
            break;
        }
        default:
            return;
    }
    markChanged();
}

void Display::updateTextInput() {
    auto window = keyWindow();
    auto field = window ? KeyboardInput::target(*window) : nullptr;
    auto previous = sdl_->textTarget.lock();
    if (previous && previous != field) previous->setMarkedText({});
    sdl_->textTarget = field;
    if (!field || field == previous) return;
    // The input method's candidates open under the field.
    Rect r = field->frameInWindow();
    SDL_Rect rect{static_cast<int>(r.x * scale_), static_cast<int>(r.y * scale_), static_cast<int>(r.width * scale_),
                  static_cast<int>(r.height * scale_)};
    SDL_SetTextInputRect(&rect);
}

namespace {

// Where the drawing of `v` may change while it moves or changes by the clock: the window's
// area of the nearest view around it that clips what it holds (`v` itself counts when
// `self`); none when nothing clips it, so the whole window may change.
std::optional<Rect> changingArea(const View& v, bool self) {
    for (const View* a = self ? &v : v.superview().get(); a; a = a->superview().get())
        if (a->clipsToBounds()) return a->frameInWindow();
    return std::nullopt;
}

Rect unite(const Rect& a, const Rect& b) {
    double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

}  // namespace

bool Display::drawFrame() {
    ++framesDrawn_;
    const Instant drawnAt = Clock::get().now();
    auto window = keyWindow();
    // Only the areas of what moves or changes by the clock are drawn again when nothing else
    // ran since the last frame; anything else (an event, a post, a timer) draws the whole window.
    std::optional<Area> area;
    if (!wholeFrame_ && !exposed_ && window && clockArea_) area = pixelArea(*clockArea_);
    bool moving = false;
    bool wholeWindowChanges = false;
    std::optional<Rect> changing;
    changeByClock_.reset();
    // The spare buffer (kept from frame to frame: a fresh one costs its pages every time) takes
    // what the area showed, to tell whether its new drawing differs, the area then drawn anew
    // over opaque black; or else the whole frame, drawn over opaque black.
    std::vector<std::uint32_t>& spare = spare_;
    if (area) {
        spare.clear();
        for (int y = area->y; y < area->y + area->h; ++y) {
            auto row = frame_.begin() + std::ptrdiff_t(y) * width_ + area->x;
            spare.insert(spare.end(), row, row + area->w);
            std::fill(row, row + area->w, 0xFF000000u);
        }
    } else {
        spare.assign(frame_.size(), 0xFF000000u);
    }
    if (window) {
        auto* pixels = reinterpret_cast<unsigned char*>(area ? frame_.data() : spare.data());
        std::optional<Rect> only;
        if (area) only = Rect{area->x / scale_, area->y / scale_, area->w / scale_, area->h / scale_};
        Renderer::drawInto(*window, scale_, pixels, width_, height_, width_ * 4, only);
        // A view caught on its way is drawn again next frame, until one frame shows it where it
        // ends: no other work may come to mark the window changed after its move.
        // A view that changes by the clock alone (a carousel's page) has the window drawn again
        // when it does.
        auto note = [&](std::optional<Rect> r) {
            if (!r)
                wholeWindowChanges = true;
            else
                changing = changing ? unite(*changing, *r) : *r;
        };
        forEachView(window, [&](const std::shared_ptr<View>& v) {
            if (v->isMoving(drawnAt)) {
                moving = true;
                note(changingArea(*v, false));
            }
            if (auto at = v->nextChangeByClock(drawnAt)) {
                if (!changeByClock_ || *at < *changeByClock_) changeByClock_ = at;
                note(changingArea(*v, true));
            }
        });
    }
    clockArea_.reset();
    if (!wholeWindowChanges) clockArea_ = changing;
    lastFrame_ = Clock::get().now();
    dirty_ = moving;
    wholeFrame_ = false;
    bool changed;
    if (area) {
        changed = false;
        for (int y = 0; y < area->h && !changed; ++y)
            changed = !std::equal(spare.begin() + std::ptrdiff_t(y) * area->w,
                                  spare.begin() + std::ptrdiff_t(y + 1) * area->w,
                                  frame_.begin() + std::ptrdiff_t(area->y + y) * width_ + area->x);
        if (!changed) return false;
        present(*area);
    } else {
        changed = spare != frame_;
        if (!changed && !exposed_) return false;
        frame_.swap(spare);
        present(Area{0, 0, width_, height_});
    }
    if (changed) {
        ++framesShown_;
        if (frameObserver_) frameObserver_();
    }
    return changed;
}

std::optional<Display::Area> Display::pixelArea(const Rect& r) const {
    int x0 = std::max(0, static_cast<int>(std::floor(r.x * scale_)));
    int y0 = std::max(0, static_cast<int>(std::floor(r.y * scale_)));
    int x1 = std::min(width_, static_cast<int>(std::ceil(r.maxX() * scale_)));
    int y1 = std::min(height_, static_cast<int>(std::ceil(r.maxY() * scale_)));
    if (x1 <= x0 || y1 <= y0) return Area{0, 0, 0, 0};
    return Area{x0, y0, x1 - x0, y1 - y0};
}

void Display::present(const Area& area) {
    exposed_ = false;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
    if (!surface) return;
    int w = std::min(area.x + area.w, surface->w) - area.x, h = std::min(area.y + area.h, surface->h) - area.y;
    if (w <= 0 || h <= 0) return;
    SDL_LockSurface(surface);
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, frame_.data() + std::ptrdiff_t(area.y) * width_ + area.x,
                      width_ * 4, surface->format->format,
                      static_cast<Uint8*>(surface->pixels) + std::ptrdiff_t(area.y) * surface->pitch +
                          std::ptrdiff_t(area.x) * surface->format->BytesPerPixel,
                      surface->pitch);
    SDL_UnlockSurface(surface);
    SDL_Rect rect{area.x, area.y, w, h};
    SDL_UpdateWindowSurfaceRects(sdl_->window, &rect, 1);
}

Image Display::shownPixels() const {
    Image img;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_->window);
    if (!surface) return img;
    img.width = surface->w;
    img.height = surface->h;
    img.scale = scale_;
    img.rgba.resize(std::size_t(img.width) * img.height * 4);
    SDL_LockSurface(surface);
    SDL_ConvertPixels(img.width, img.height, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGBA32, img.rgba.data(), img.width * 4);
    SDL_UnlockSurface(surface);
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // no alpha on screen
    return img;
}

void Display::noteChangeByClock(Instant now) {
    if (!changeByClock_ || now < *changeByClock_) return;
    dirty_ = true;
    changeByClock_.reset();
}

bool Display::pump(bool force) {
    if (RunLoop::main().drain() > 0) markChanged();
    SDL_Event e;
    while (!closed_ && SDL_PollEvent(&e)) handle(&e);
    if (sdl_->closeRequested) closed_ = true;
    if (closed_) return false;
    if (RunLoop::main().drain() > 0) markChanged();
    updateTextInput();
    noteChangeByClock(Clock::get().now());
    if (force) markChanged();
    if (dirty_ || exposed_) drawFrame();
    return true;
}

void Display::runUntil(Instant deadline) {
    RunLoop& loop = RunLoop::main();
    Clock& clock = Clock::get();
    while (!closed_ && clock.now() < deadline) {
        if (loop.drain() > 0) markChanged();
        if (sdl_->closeRequested) closed_ = true;
        if (closed_) break;
        updateTextInput();
        Instant now = clock.now();
        noteChangeByClock(now);
        bool frameDue = (dirty_ || exposed_) && now - lastFrame_ >= kFrameInterval;
        if (frameDue) drawFrame();
        // Sleep in the event queue until an event, a post (the wake hook), the next timer or,
        // while a frame waits for its turn, the next frame.
        now = clock.now();
        Instant wake = std::min(deadline, now + std::chrono::minutes(1));
        if (auto next = loop.nextTimerDeadline()) wake = std::min(wake, *next);
        if (dirty_ || exposed_) wake = std::min(wake, lastFrame_ + kFrameInterval);
        if (changeByClock_) wake = std::min(wake, *changeByClock_);
        int timeout = 0;
        if (!loop.hasReadyWork() && wake > now)
            timeout = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration_cast<Duration>(wake - now)).count());
        SDL_Event e;
        if (headless_) {
            // No screen, so no events but those pushed here: SDL would poll for them every
            // millisecond, the run loop sleeps until a post or the next timer.
            loop.waitForWork(wake);
            while (!closed_ && SDL_PollEvent(&e)) handle(&e);
        } else if (SDL_WaitEventTimeout(&e, timeout)) {
            handle(&e);
            while (!closed_ && SDL_PollEvent(&e)) handle(&e);
        }
    }
}

}  // namespace platform::ui::display
