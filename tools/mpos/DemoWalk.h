// What the demo's screen walks share: the application started signed out on a window of its
// own (DemoApp), the printed steps and pictures of a walk (DemoWalk), and the small hands a
// walk uses: typing into fields, the tabs' navigation, an order asked of the platform, files
// left in the documents folder for the camera and the photo library.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/gateway/ResponseData.h"
#include "platform/image/Image.h"
#include "platform/ui/testing/UiDriver.h"

namespace app {
class OrderData;
class UserBaseData;
}  // namespace app

namespace platform {
class ScopedClock;
class VirtualClock;
}  // namespace platform

namespace platform::ui {
class NavigationController;
class Window;
}  // namespace platform::ui

namespace mpos {

enum class DemoClock {
    // A virtual clock of its own, from an emptied main loop, so countdowns and pauses take no
    // real time; the session record in place before is put back at the end.
    own,
    // The process's clock; the walk's session record stays for the parts after it.
    process,
};

// The application for one walk: a fresh session record that keeps what the start-up learned
// (the allowed reader kinds), the pictures' folder, the shell installed and the main window on
// the sign-in screen, with a driver to tap and type on it. Going away, it takes the window
// down, runs the walk's own resets, forgets the screens and the session-end handler and lets
// the last exchanges finish.
class DemoApp {
  public:
    DemoApp(const std::string& outDir, DemoClock clock);
    ~DemoApp();
    DemoApp(const DemoApp&) = delete;
    DemoApp& operator=(const DemoApp&) = delete;

    platform::ui::testing::UiDriver& driver() { return *driver_; }
    const std::shared_ptr<app::UserBaseData>& session() const { return session_; }
    // Run at the end, once the window is down (resets of the simulated devices the walk fed).
    void atEnd(std::function<void()> reset) { resets_.push_back(std::move(reset)); }

  private:
    DemoClock clockKind_;
    std::shared_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<platform::ScopedClock> scoped_;
    std::shared_ptr<app::UserBaseData> before_;
    std::shared_ptr<app::UserBaseData> session_;
    std::shared_ptr<platform::ui::Window> window_;
    std::unique_ptr<platform::ui::testing::UiDriver> driver_;
    std::vector<std::function<void()>> resets_;
};

// The steps of a walk and its pictures, each printed as a line; ok() stays true while every
// step held, every picture was written and (unless the style says otherwise) no text on one
// was cut or overlapping.
class DemoWalk {
  public:
    struct Style {
        // The words before the screen's class name on a picture's line ("account screen").
        std::string screen = "screen";
        // Before each step's text and each described picture's ("mall: ").
        std::string prefix;
        // Before a picture: wait for the exchanges, then let toasts and HUDs go for `linger`.
        bool settleFirst = true;
        std::chrono::milliseconds linger{0};
        // Whether a text cut or overlapping on a picture fails the walk (it is printed anyway).
        bool layoutFails = true;
        // Whether a picture's line says so when no text on it is cut or overlapping.
        bool sayTextsClear = true;
    };

    DemoWalk(std::ostream& out, std::string dir, platform::ui::testing::UiDriver& d, Style style);

    // A picture of the screen as `name` in the walk's folder, on a line naming the top screen;
    // the step fails when the picture does not show that screen.
    void shot(const std::string& name);
    // The same, on a line saying `what` it shows.
    void shot(const std::string& name, const std::string& what);
    // Prints the step as done or failed; returns `done`.
    bool step(const std::string& what, bool done);
    // Runs the main loop until no exchange is in flight.
    bool settled();
    bool ok() const { return ok_; }
    std::ostream& out() { return out_; }

  private:
    void picture(const std::string& name, const std::function<std::string()>& what, bool namesTop);

    std::ostream& out_;
    std::string dir_;
    platform::ui::testing::UiDriver& d_;
    Style style_;
    bool ok_ = true;
};

// Runs the main loop until `done` holds and no exchange is in flight, for 30 s of real time at
// most; false when that ran out.
bool settled(platform::ui::testing::UiDriver& d, const std::function<bool()>& done);

// The seeded merchant's mobile number and password typed on the sign-in screen, and the sign-in
// tapped; the caller waits for the reply in its own way.
void enterSeedMerchant(platform::ui::testing::UiDriver& d);

// The field emptied key by key, then `text` typed into it.
void fill(platform::ui::testing::UiDriver& d, const std::string& field, const std::string& text);
// Each field filled so, then editing ended.
void fillForm(platform::ui::testing::UiDriver& d, const std::vector<std::pair<const char*, std::string>>& fields);

// The navigation controller of the tab bar's tab `index`, or of the selected tab.
std::shared_ptr<platform::ui::NavigationController> tabNavigation(std::size_t index);
std::shared_ptr<platform::ui::NavigationController> selectedTabNavigation();

// An order asked of the platform as the service screens ask for one, and its reply once it came.
class OrderReply : public app::ResponseData {
  public:
    explicit OrderReply(unsigned payType);
    void responseWithDict(const nlohmann::ordered_json& dict, app::RequestTypeCode) override { reply = dict; }
    bool arrived() const { return !reply.is_null(); }
    // The reply's order, for the seeded merchant's number and the pay type asked for.
    std::shared_ptr<app::OrderData> order() const;

    nlohmann::ordered_json reply;

  private:
    unsigned payType_;
};
// Asks for an order of `fen` for the seeded merchant's number (pay type 1: by card; 2: from the
// account balance; 3: quick pay), created for the pay type's own pay tool unless `payTool` names
// another (the code collection's "11"); the reply comes on the main loop.
std::shared_ptr<OrderReply> requestOrder(const std::string& fen, unsigned payType, const std::string& desc,
                                         const char* payTool = nullptr);

// A picture of two colours: `inside` where the shape holds the pixel, `ground` elsewhere.
struct Rgb {
    std::uint8_t r, g, b;
};
platform::image::Image twoColourPicture(int width, int height, const std::function<bool(int x, int y)>& shape,
                                        Rgb inside, Rgb ground);
// Writes `bytes` as `name` in the sandbox's documents folder (made when missing); returns the path.
std::filesystem::path writeDocument(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace mpos
