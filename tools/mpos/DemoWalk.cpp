/*
 * Starts the application for one walk and records that walk's pictures and steps. DemoApp's
 * constructor binds the main thread and may give the walk a virtual clock on an emptied main loop.
 * It then puts in a fresh session record that carries the earlier one's allowed reader kinds,
 * installs the shell and builds the window the driver works on. DemoWalk sends both kinds of shot
 * through one picture routine: settle, linger, wait for alerts, write the screenshot, then fold
 * the outcome into ok_. The free helpers type into fields, find the tabs' navigation, ask for
 * orders and write pictures and documents.
 */
#include "DemoWalk.h"

#include <fstream>

#include "app/data/OrderData.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Shell.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/store/Sandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

namespace ui = platform::ui;
using Driver = ui::testing::UiDriver;

namespace {

// The waits in this file end on this, so pictures and the teardown come after the replies to what
// was sent.
bool nothingInFlight() { return platform::HttpClient::inFlight() == 0; }

}  // namespace

DemoApp::DemoApp(const std::string& outDir, DemoClock clock) : clockKind_(clock) {
    platform::RunLoop::bindMainThread();
    // Only a walk with its own clock empties the main loop and installs a virtual clock; with the
    // process clock, what the loop holds and the clock already installed stay.
    if (clockKind_ == DemoClock::own) {
        platform::RunLoop::main().clear();
        // Dated as the process's clock reads now, so every part's records and receipts show one day.
        clock_ = std::make_shared<platform::VirtualClock>(platform::wallNow());
        scoped_ = std::make_unique<platform::ScopedClock>(clock_);
    }
    // The record in place is kept so the destructor can put it back; the new record takes over
    // only its device, the allowed reader kinds.
    before_ = app::UserBaseData::current();
    session_ = std::make_shared<app::UserBaseData>();
    session_->setDevice(before_->device());
    app::UserBaseData::setCurrent(session_);
    // Made before any shot so screenshots have a folder to go to; nothing changes when it already
    // exists.
    std::filesystem::create_directories(outDir);
    app::installShell();
    window_ = app::makeMainWindow();
    // Made last because the driver works on the window built just above.
    driver_ = std::make_unique<Driver>(window_);
}

// The root screen goes first, so the walk's screens are down before the resets of the devices they
// used run.
DemoApp::~DemoApp() {
    window_->setRootViewController(nullptr);
    for (auto& reset : resets_) reset();
    ui::Application::shared().reset();
    ui::Storyboard::reset();
    app::Request::setSessionEndHandler(nullptr);
    // No real-time limit is given here, so the teardown waits as the default limits allow for the
    // last replies.
    platform::runMainUntil(nothingInFlight);
    // Only with its own clock is the loop emptied again and the earlier record restored; with the
    // process clock the walk's record stays current for later parts.
    if (clockKind_ == DemoClock::own) {
        platform::RunLoop::main().clear();
        app::UserBaseData::setCurrent(before_);
    }
}

DemoWalk::DemoWalk(std::ostream& out, std::string dir, Driver& d, Style style)
    : out_(out), dir_(std::move(dir)), d_(d), style_(std::move(style)) {}

void DemoWalk::shot(const std::string& name) {
    picture(
        name,
        [this] {
            // Read when the line is printed, after settling and lingering, so it names the screen
            // on top at the moment of the picture; "?" when there is none.
            auto top = d_.topViewController();
            return style_.screen + " " + (top ? top->className() : "?");
        },
        true);
}

void DemoWalk::shot(const std::string& name, const std::string& what) {
    picture(
        name, [&what] { return what; }, false);
}

void DemoWalk::picture(const std::string& name, const std::function<std::string()>& what, bool namesTop) {
    // Order matters: exchanges end, toasts and HUDs get their linger, and alerts finish moving
    // before the screenshot, so the picture shows the settled screen.
    if (style_.settleFirst) settled();
    if (style_.linger.count() > 0) d_.runFor(style_.linger);
    d_.runUntilAlertsInPlace();
    std::string path = (std::filesystem::path(dir_) / name).string();
    bool written = d_.screenshot(path);
    auto problems = d_.layoutProblems();
    // For example, with prefix "mall: " a written picture prints "== mall: <text> -> <dir>/<name>,
    // texts clear".
    out_ << "== " << style_.prefix << what() << (written ? " -> " + path : " (not written)")
         << (problems.empty() && style_.sayTextsClear ? ", texts clear" : "") << "\n";
    for (auto& p : problems) out_ << "   layout: " << p << "\n";
    // A picture not written always fails the walk; cut or overlapping texts fail it only when
    // layoutFails is set, and are printed either way.
    ok_ = ok_ && written && (problems.empty() || !style_.layoutFails);
    // A line that names the screen on top holds only when the picture shows that screen (not,
    // say, a drawer still hidden under the screen sliding away from it).
    if (namesTop) {
        auto top = d_.topViewController();
        // The controller being on top is not enough: its view must be loaded and actually drawn in
        // the picture.
        bool shown = top && top->isViewLoaded() && d_.isDrawn(top->view());
        if (!shown) out_ << "   FAILED: the picture does not show " << (top ? top->className() : "a screen") << "\n";
        ok_ = ok_ && shown;
    }
}

bool DemoWalk::step(const std::string& what, bool done) {
    // Every step prints a line; a single failed step keeps ok() false from then on.
    out_ << "== " << style_.prefix << what << ": " << (done ? "ok" : "FAILED") << "\n";
    ok_ = ok_ && done;
    return done;
}

// Uses the driver's default limits, unlike the free settled below.
bool DemoWalk::settled() { return d_.runUntil(nothingInFlight); }

// Also waits for `done`, with a real-time guard of three minutes; returns what runUntil returns.
bool settled(Driver& d, const std::function<bool()>& done) {
    platform::RunLimits limits;
    limits.realLimit = std::chrono::minutes(3);
    return d.runUntil([&] { return done() && nothingInFlight(); }, limits);
}

void enterSeedMerchant(Driver& d) {
    // Types into the sign-in screen's named fields and taps sign-in without waiting for the reply.
    d.type("accountTextField", sim::SeedMerchant::kMobile);
    d.type("passwordTextField", sim::SeedMerchant::kPassword);
    d.tap("LogintoButton");
}

void fill(Driver& d, const std::string& field, const std::string& text) {
    // Cleared first so the text replaces what the field held instead of adding to it.
    d.clear(field);
    d.type(field, text);
}

void fillForm(Driver& d, const std::vector<std::pair<const char*, std::string>>& fields) {
    // Editing ends once, after the last field has been filled.
    for (auto& [name, text] : fields) fill(d, name, text);
    d.endEditing();
}

std::shared_ptr<ui::NavigationController> tabNavigation(std::size_t index) {
    auto tab = app::MarovellTabBarController::getMarovellTabBarController();
    // at() throws std::out_of_range for an index past the tabs; null when there is no tab bar or
    // the tab is not a navigation controller.
    return tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(index)) : nullptr;
}

std::shared_ptr<ui::NavigationController> selectedTabNavigation() {
    auto tab = app::MarovellTabBarController::getMarovellTabBarController();
    return tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->selectedViewController()) : nullptr;
}

OrderReply::OrderReply(unsigned payType) : payType_(payType) {}

std::shared_ptr<app::OrderData> OrderReply::order() const {
    // Built from the whole reply, then given the seeded merchant's number and the pay type asked
    // for, which the reply itself does not supply here.
    auto order = std::make_shared<app::OrderData>(reply);
    order->setOrderAccount(sim::SeedMerchant::kMobile);
    order->setOrderPayType(payType_);
    return order;
}

std::shared_ptr<OrderReply> requestOrder(const std::string& fen, unsigned payType, const std::string& desc,
                                         const char* payTool) {
    auto reply = std::make_shared<OrderReply>(payType);
    // Pay tool: `payTool` when given, else "03" for pay type 3, "02" for 2 and "01" for anything
    // else; so type 1 sends "01", and type 1 with "11" sends "11".
    app::Request::initWithDelegate(reply)->applyOrderMobileNo({.mobileNo = sim::SeedMerchant::kMobile,
                                                               .merchantId = "0001000001",
                                                               .productId = "0000000000",
                                                               .orderAmt = fen,
                                                               .orderDesc = desc,
                                                               .payTool = payTool        ? payTool
                                                                          : payType == 3 ? "03"
                                                                          : payType == 2 ? "02"
                                                                                         : "01"});
    return reply;
}

platform::image::Image twoColourPicture(int width, int height, const std::function<bool(int x, int y)>& shape,
                                        Rgb inside, Rgb ground) {
    platform::image::Image img;
    img.width = width;
    img.height = height;
    // Row-major RGBA, top row first, alpha always 255; a 2×1 picture gives 8 bytes, and `shape` is
    // called once per pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb& c = shape(x, y) ? inside : ground;
            img.rgba.insert(img.rgba.end(), {c.r, c.g, c.b, 255});
        }
    return img;
}

std::filesystem::path writeDocument(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto path = platform::store::Sandbox::current()->documents() / name;
    std::filesystem::create_directories(path.parent_path());
    // The stream truncates any existing file of that name; `name` may hold subfolders, which the
    // line above creates.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace mpos
