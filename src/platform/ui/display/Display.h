// The window backend: one window on the desktop (X11 or Wayland, through SDL2) showing the key
// window's view tree as the renderer draws it, at a scale of pixels per point. The mouse, a
// finger on a touch screen, the wheel and the keyboard (with the input method's composition)
// reach the tree as touches and typing. The main run loop runs inside it: it sleeps in the
// display's event queue until an event, a post or the next timer, and draws a frame only after
// something ran that may have changed what is shown (and shows it only when the pixels differ).
// A frame that only views moving or changing by the clock call for (a carousel's page sliding
// in) draws the areas that clip them, not the whole window.
// Main thread only; one display at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform::ui {
class Window;
}

namespace platform::ui::display {

struct DisplaySettings {
    // Pixels per point; 0: the largest step of a quarter that fits the screen's usable area.
    double scale = 0;
    std::string title = "mpos";
};

class Display {
  public:
    // Frames are drawn at most this often.
    static constexpr Duration kFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 60);

    // Opens the window at the size of the application's screen; none (with `error` saying
    // why) when there is no display to open it on.
    static std::unique_ptr<Display> open(const DisplaySettings& settings, std::string& error);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // The scale the window was opened at and its size in pixels.
    double scale() const { return scale_; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    // The name of the video driver in use ("x11", "wayland", "offscreen").
    std::string driver() const;
    // The display's id of the window (SDL's), and the X11 window id when on X11 (0 otherwise).
    std::uint32_t windowId() const;
    unsigned long x11Window() const;

    // Runs the main run loop with the window until it is closed (or close() is called).
    void run() { runUntil(Instant::max()); }
    // The same, ending at `deadline` on the clock too (the window stays open).
    void runUntil(Instant deadline);
    // Ends run() at its next turn (any thread).
    void close();
    bool isClosed() const { return closed_; }

    // One turn without waiting, for tests: handles every queued event, then draws a frame if
    // anything may have changed (or `force`). Returns false once the window was closed.
    bool pump(bool force = false);
    // Draws the key window now; true when the pixels shown changed.
    bool drawFrame();
    // What the window shows now (RGBA, opaque).
    Image shownPixels() const;
    long framesShown() const { return framesShown_; }
    long framesDrawn() const { return framesDrawn_; }

    // Called after each frame that changed what the window shows.
    void setFrameObserver(std::function<void()> observer) { frameObserver_ = std::move(observer); }
    // Called with the name of each pressed function key ("F1" to "F12"), which the view tree
    // never takes; a key held down counts once.
    void setFunctionKeyObserver(std::function<void(const std::string&)> observer) {
        functionKeyObserver_ = std::move(observer);
    }
    // Called with false when another window takes the front from this one, and with true when
    // this one takes it back, right after the application was told (the first time the window
    // takes the front is not reported).
    // The desktop's double-click settings are read again just before.
    void setFocusObserver(std::function<void(bool front)> observer) { focusObserver_ = std::move(observer); }
    // Called with each press of the primary button as the window takes it, before it is judged:
    // where it was pressed, in pixels, and the desktop's time of it (milliseconds on the
    // desktop's clock), when the desktop said.
    void setPressObserver(std::function<void(int x, int y, std::optional<std::uint32_t> desktopMs)> observer) {
        pressObserver_ = std::move(observer);
    }

  private:
    Display() = default;
    void handle(const void* event);
    void updateTextInput();
    Point toPoints(int x, int y) const { return {x / scale_, y / scale_}; }
    std::shared_ptr<Window> keyWindow() const;
    // A part of the window, in pixels.
    struct Area {
        int x, y, w, h;
    };
    std::optional<Area> pixelArea(const Rect& points) const;
    void present(const Area& area);
    void noteChangeByClock(Instant now);
    // Something ran that may have changed any part of what is shown.
    void markChanged() {
        dirty_ = true;
        wholeFrame_ = true;
    }

    struct Sdl;
    std::unique_ptr<Sdl> sdl_;
    double scale_ = 1;
    int width_ = 0;
    int height_ = 0;
    bool headless_ = false;  // a driver without a screen (offscreen, dummy)
    bool closed_ = false;
    bool dirty_ = true;
    bool wholeFrame_ = true;  // the next frame draws the whole window
    bool exposed_ = true;
    Instant lastFrame_{};
    std::optional<Instant> changeByClock_;  // the next time a view shown changes on its own
    // The window's area where the views that move or change by the clock are drawn; none when
    // any of them may change the whole window.
    std::optional<Rect> clockArea_;
    long framesShown_ = 0;
    long framesDrawn_ = 0;
    std::vector<std::uint32_t> frame_;  // cairo ARGB32, what was drawn last
    std::vector<std::uint32_t> spare_;  // the buffer the next whole frame is drawn into
    std::function<void()> frameObserver_;
    std::function<void(const std::string&)> functionKeyObserver_;
    std::function<void(bool front)> focusObserver_;
    std::function<void(int x, int y, std::optional<std::uint32_t> desktopMs)> pressObserver_;
};

}  // namespace platform::ui::display
