// The settings drawer and its panels, and the self-filling header view, signed in against the
// simulator: rows, the head photo from the camera to the server and back, the replies the
// drawer reads in every shape, clearing the cache, the feedback limit and the share sheets.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>

#include "ShellFixture.h"

#include "app/gateway/Utils.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/SetupPanels.h"
#include "app/shell/SetupViewController.h"
#include "app/shell/UserInfoView.h"
#include "app/shell/WebViewController.h"
#include "app/util/Common.h"
#include "platform/image/Jpeg.h"
#include "platform/log/Capture.h"
#include "platform/store/Bundle.h"
#include "platform/store/FileManager.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextView.h"
#include "sim/platform/WebPages.h"

namespace shelltest {
namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;
using platform::store::localizedString;

// Relative luminance of an sRGB pixel, and the contrast of two of them (1 to 21).
double luminance(const std::uint8_t* px) {
    // Each channel is scaled to 0 to 1 and made linear. Values up to 0.03928 are divided by 12.92,
    // and larger ones follow the 2.4 power curve, so 0 gives 0 and 255 gives ((1 + 0.055) /
    // 1.055)^2.4 = 1.
    auto channel = [](std::uint8_t v) {
        double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so white gives 1 and black gives 0. Green counts for the
    // most. Only the first three bytes are read; alpha plays no part.
    return 0.2126 * channel(px[0]) + 0.7152 * channel(px[1]) + 0.0722 * channel(px[2]);
}

// How a text reads against what is behind it, from the pixels of its label's box: the commonest
// colour there is the ground, the pixel standing out most from it the ink.
double textContrast(const ui::Image& shot, const ui::Rect& box) {
    // Counts are keyed by the colour packed as 0xRRGGBB, with alpha dropped. Pixels that differ
    // only in transparency are counted as one colour.
    std::map<std::uint32_t, int> counts;
    // Pixels are stored row after row, four bytes each. The y term is widened to size_t before it
    // is multiplied, so the offset is worked out in size_t.
    auto at = [&](int x, int y) { return &shot.rgba[(static_cast<std::size_t>(y) * shot.width + x) * 4]; };
    // The box is in points and the shot in pixels, so edges are multiplied by the shot's scale and
    // truncated. For example, x 10.6 at scale 2 starts at pixel 21.
    int x0 = static_cast<int>(box.x * shot.scale), x1 = static_cast<int>(box.maxX() * shot.scale);
    int y0 = static_cast<int>(box.y * shot.scale), y1 = static_cast<int>((box.y + box.height) * shot.scale);
    // Only the right and bottom ends are clamped, so a box reaching past the shot reads just the
    // pixels it has. x0 and y0 are used as they are, so the box must not start left of or above
    // the shot.
    x1 = std::min(x1, shot.width);
    y1 = std::min(y1, shot.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            auto px = at(x, y);
            ++counts[std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2]];
        }
    // A box with no pixels inside the shot gives 0, which fails any minimum contrast a caller asks
    // for.
    if (counts.empty()) return 0;
    // On a tie, max_element keeps the first entry, and in the map's key order that is the lowest
    // packed colour.
    auto ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first;
    // Unpacks the ground colour into three bytes so that luminance() can read it like a pixel.
    const std::uint8_t g[3] = {std::uint8_t(ground >> 16), std::uint8_t(ground >> 8), std::uint8_t(ground)};
    // Starting at 1, the contrast of a colour with itself, means a box of a single colour gives
    // exactly 1.
    double lg = luminance(g), best = 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            double l = luminance(at(x, y));
            // The contrast ratio is (lighter + 0.05) / (darker + 0.05). White against black gives
            // 1.05 / 0.05 = 21, and equal colours give 1.
            best = std::max(best, (std::max(l, lg) + 0.05) / (std::min(l, lg) + 0.05));
        }
    // This is the highest contrast of any single pixel against the ground, not an average, so one
    // clearly inked pixel is enough to pass.
    return best;
}

// Every test starts signed in as the seeded merchant, with the side-menu container second in the
// presented chain.
class DrawerTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        signIn(kMerchant, kPassword);
        settle();
        // side() reads index 1 of the chain, so this makes sure it exists before any test uses it.
        ASSERT_EQ(driver().presentedChain().size(), 2u);
    }
    // The cast gives null if the second presented controller is not a side-menu container.
    std::shared_ptr<ui::SideMenuController> side() {
        return std::dynamic_pointer_cast<ui::SideMenuController>(driver().presentedChain().at(1));
    }
    // Opens the drawer and waits for its head picture.
    std::shared_ptr<app::SetupViewController> openDrawer() {
        // Opening is animated, and settle() lets the animation and the head picture request
        // started by the drawer finish.
        side()->showLeftViewController(true);
        settle();
        // The result is null if the left controller is not a SetupViewController, so callers check
        // it before use.
        return std::dynamic_pointer_cast<app::SetupViewController>(side()->leftViewController());
    }
    // A 400 x 300 photo file the camera sees.
    std::string photoFile() {
        platform::image::Image img;
        img.width = 400;
        img.height = 300;
        // Appends one RGBA pixel of the same colour for each of the 400 x 300 positions, which is
        // 480000 bytes in all.
        for (int i = 0; i < 400 * 300; ++i) img.rgba.insert(img.rgba.end(), {30, 140, 220, 255});
        // 0.9 is the encoder's quality setting.
        auto jpeg = platform::image::encodeJPEG(img, 0.9);
        auto path = sandbox_.root() / "photo.jpg";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        return path.string();
    }
    // Replaces a simulator operation by one answering `data` (and `code`).
    void answer(const std::string& operation, nlohmann::ordered_json data, const std::string& code = "0000") {
        // data and code are captured by value because the handler runs later, when a request
        // arrives, after this call has returned.
        sim_->addOperation(operation, [data, code](const sim::Envelope&, sim::Reply& reply, sim::PlatformSim&) {
            // Only "0000" counts as success. Any other code is sent with the refusal message.
            reply.setCode(code, code == "0000" ? "成功" : "拒绝");
            // A null data leaves the reply with its code and no data, which is how the refused
            // cases are built.
            if (!data.is_null()) reply.setData(data);
        });
    }
};

// Shown without the side-menu container, the drawer stands at (50, 50) in the given screen at
// once and is drawn pushed in from the right over half a second.
TEST_F(DrawerTest, ShownInAScreenItIsPushedInFromTheRight) {
    // A plain controller with no side menu, so the drawer has to place itself as a child.
    auto parent = std::make_shared<ui::ViewController>();
    app::SetupViewController::showSetupController(parent);
    ASSERT_EQ(parent->childViewControllers().size(), 1u);
    auto drawer = std::dynamic_pointer_cast<app::SetupViewController>(parent->childViewControllers()[0]);
    ASSERT_TRUE(drawer);
    auto v = drawer->view();
    EXPECT_EQ(v->superview(), parent->view());
    const double w = v->frame().width;
    // The target frame is fixed at once: 50 points in from the left and top, and the full screen
    // height tall.
    EXPECT_EQ(v->frame(), (ui::Rect{50, 50, w, ui::Application::shared().screenBounds().height}));
    // At time zero the drawn frame is one full width to the right of its target.
    EXPECT_EQ(v->presentationFrame(platform::now()).x, 50 + w);
    driver().runFor(app::SetupViewController::kPushTransitionDuration / 2);
    // Halfway through, the drawn x is halfway between 50 + w and 50, so the slide is linear in
    // time. The 0.01 margin allows for rounding in floating point.
    EXPECT_NEAR(v->presentationFrame(platform::now()).x, 50 + w / 2, 0.01);
    EXPECT_EQ(v->presentationFrame(platform::now()).y, 50);
    driver().runFor(app::SetupViewController::kPushTransitionDuration / 2);
    // Once the whole duration has passed, the drawn frame and the frame are the same.
    EXPECT_EQ(v->presentationFrame(platform::now()), v->frame());
}

TEST_F(DrawerTest, HeaderAndRowsWithTheirHighlightAndActions) {
    auto drawer = openDrawer();
    ASSERT_TRUE(drawer);
    EXPECT_EQ(drawer->name->text(), sim::SeedMerchant::kName);
    EXPECT_EQ(drawer->phone->text(), kMerchant);
    std::vector<std::string> titles;
    for (auto& row : drawer->setupArr) titles.push_back(row.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"个人设置", "清理缓存", "分享", "操作手册", "常见问题", "版本信息",
                                                "联系我们"}));
    // Opening the drawer asks for the head picture once.
    EXPECT_EQ(sent("GetUserHeadPic").size(), 1u);
    EXPECT_TRUE(driver().layoutProblems().empty()) << ::testing::PrintToString(driver().layoutProblems());

    // A row lights up for one second while its action runs: the version panel over the drawer.
    ASSERT_TRUE(driver().tapTitle("版本信息"));
    // Row 5 of section 0 is the sixth title above, the version row.
    auto cell = std::dynamic_pointer_cast<app::SetupViewCell>(drawer->tableViewSetup->cellForRow({0, 5}));
    // The highlighted colour and image stay while the panel is open, before the one second has
    // run.
    EXPECT_EQ(cell->content->textColor(), ui::Color::hex("14B9D5"));
    EXPECT_EQ(cell->image->imageName(), "setup6");
    EXPECT_EQ(driver().text("appName"), "Marovell");
    EXPECT_EQ(driver().text("version"), app::Common::getCurrentVersion());
    EXPECT_TRUE(side()->isLeftViewShowing());
    EXPECT_TRUE(driver().layoutProblems().empty()) << ::testing::PrintToString(driver().layoutProblems());
    // Once the one second has run, the row goes back to its plain colour and image.
    driver().runFor(std::chrono::seconds(1));
    EXPECT_EQ(cell->content->textColor(), ui::Color::hex("5a5a5a"));
    EXPECT_EQ(cell->image->imageName(), "setupG");
    // Closes the version panel so that the next row can be tapped.
    ASSERT_TRUE(driver().tap("closeButton"));

    // Personal settings: the account tab, the drawer closed.
    ASSERT_TRUE(driver().tapTitle("个人设置"));
    // Index 2 is the account tab.
    EXPECT_EQ(app::MarovellTabBarController::getMarovellTabBarController()->selectedIndex(), 2u);
    EXPECT_FALSE(side()->isLeftViewShowing());

    // The manual and the fee page open on the selected tab, bottom bar hidden, drawer closed.
    struct Case {
        const char* row;
        std::string url;
        std::string title;
    } pages[] = {{"操作手册", sim_->baseUrl() + "/get/help/recharge/index.html", localizedString("Operation")},
                 {"常见问题", sim_->baseUrl() + "/lnr1/download/rate/rate_lnr.html", "费率说明"}};
    for (auto& p : pages) {
        // The drawer is shown again without animation before each row, because the previous page
        // closed it.
        side()->showLeftViewController(false);
        ASSERT_TRUE(driver().tapTitle(p.row)) << p.row;
        auto page = driver().top<app::WebViewController>();
        ASSERT_TRUE(page) << p.row;
        EXPECT_EQ(page->url(), p.url);
        EXPECT_EQ(page->navigationItem().title, p.title);
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
        EXPECT_FALSE(side()->isLeftViewShowing());
        // Popping the page puts the stack back as it was, so each case starts from the same
        // screen.
        page->navigationController()->popViewController(false);
    }
}

TEST_F(DrawerTest, TheHeadersNameAndPhoneNumberReadOnTheirGround) {
    auto drawer = openDrawer();
    ASSERT_TRUE(drawer);
    auto header = drawer->name->superview();
    ASSERT_TRUE(header);
    // The snapshot is of the labels' own superview at scale 2. The label frames are in the same
    // coordinates, and textContrast turns them into pixels.
    auto shot = ui::Renderer::snapshot(*header, 2);
    ASSERT_TRUE(shot.hasPixels());
    for (auto& label : {drawer->name, drawer->phone}) {
        ASSERT_FALSE(label->text().empty());
        // 4.5 is the lowest ratio accepted for the name and the phone number.
        EXPECT_GE(textContrast(shot, label->frame()), 4.5) << label->text();
    }
}

TEST_F(DrawerTest, CameraRefusedShowsTheAlertThatLeadsToTheSettings) {
    auto drawer = openDrawer();
    // Camera access is refused before the tap, so the alert comes up in place of the picker.
    platform::device::Camera::setAuthorizationStatus(platform::device::CameraAuthorization::Denied);
    ASSERT_TRUE(driver().tap(drawer->headImageView));
    EXPECT_EQ(driver().alertText(), "相机权限未开启?\n");
    ASSERT_TRUE(driver().tapAlertButton("去开启"));
    EXPECT_EQ(platform::UrlOpener::shared().openedURLs(),
              std::vector<std::string>{platform::UrlOpener::kOpenSettingsURLString});
    // With access refused, nothing is uploaded.
    EXPECT_TRUE(sent("UserHeadPicUpload").empty());
}

TEST_F(DrawerTest, PhotoGoesUpAsAHundredPixelJpegAndComesBackFromTheServer) {
    // Queues the photo so that the picker's shutter takes it.
    platform::device::Camera::feedImageFiles({photoFile()});
    auto drawer = openDrawer();
    EXPECT_EQ(drawer->headImageView->imageName(), "VW_UserCenter_HeadImage");
    ASSERT_TRUE(driver().tap(drawer->headImageView));
    ASSERT_TRUE(driver().top<ui::ImagePickerController>());
    // The picker crops to 200 x 200, yet the checks below expect 100 x 100 bytes to be sent, so
    // the image is made smaller again before upload.
    EXPECT_EQ(driver().top<ui::ImagePickerController>()->cropSize(), (ui::Size{200, 200}));
    ASSERT_TRUE(driver().tap("shutterButton"));
    // The upload HUD shows and the picker is gone before any reply, checked here before settle().
    EXPECT_EQ(drawer->hud->labelText(), localizedString("Uploading"));
    EXPECT_FALSE(driver().top<ui::ImagePickerController>());
    settle();
    // Waits until an image with pixels is on the view, which happens only after the picture has
    // been fetched and loaded again.
    ASSERT_TRUE(driver().runUntil(
        [&] { return drawer->headImageView->image() && drawer->headImageView->image()->hasPixels(); }));

    auto uploads = sent("UserHeadPicUpload");
    ASSERT_EQ(uploads.size(), 1u);
    // base64Decode gives an empty optional if headPic is not valid base64, so the test stops
    // there.
    auto bytes = app::Utils::base64Decode(uploads[0].request->value("headPic"));
    ASSERT_TRUE(bytes);
    // imgSign is compared with the MD5 of the decoded bytes, not of the base64 text.
    EXPECT_EQ(app::Utils::md5WithData(*bytes), uploads[0].request->value("imgSign"));
    auto sentImage = platform::image::decodeJPEG(*bytes);
    EXPECT_EQ(sentImage.width, 100);
    EXPECT_EQ(sentImage.height, 100);
    // "1004", then the picture fetched again and loaded from the simulator.
    EXPECT_EQ(sent("GetUserHeadPic").size(), 2u);
    EXPECT_EQ(drawer->headImageView->image()->width, 100);
    // Passes if the HUD has been removed from its superview or is no longer shown.
    EXPECT_FALSE(drawer->hud->superview() && drawer->hud->isShown());
}

TEST_F(DrawerTest, RefusedUploadToastsAndTheHudGoes) {
    platform::device::Camera::feedImageFiles({photoFile()});
    // A 1005 result inside a 0000 envelope: the transport succeeds but the upload is refused.
    answer("UserHeadPicUpload", {{"result", {{"resultCode", "1005"}, {"message", "失败"}}}});
    auto drawer = openDrawer();
    ASSERT_TRUE(driver().tap(drawer->headImageView));
    ASSERT_TRUE(driver().tap("shutterButton"));
    settle();
    EXPECT_EQ(lastToast(), "图片上传失败，请重新上传");
    EXPECT_FALSE(drawer->hud->isShown());
    // Still 1, the request made on opening, so a refused upload does not fetch the picture again.
    EXPECT_EQ(sent("GetUserHeadPic").size(), 1u);
    // An upload that gets no answer in time does not leave the HUD up either.
    sim_->setFaults(sim::SimFaults::delayed(std::chrono::seconds(120)));
    ASSERT_TRUE(driver().tap(drawer->headImageView));
    ASSERT_TRUE(driver().tap("shutterButton"));
    ui_.clock().advance(std::chrono::seconds(60));
    ASSERT_TRUE(driver().runUntil([&] { return !drawer->hud->isShown(); }));
    EXPECT_EQ(lastToast(), "请求超时,请稍后重试");
    // Lets the held reply go before the test ends.
    sim_->releaseHeld();
}

TEST_F(DrawerTest, HeadPictureRepliesOfEveryShape) {
    std::string page = sim_->baseUrl() + "/lanorel/protocol-1.html";
    struct Case {
        const char* name;
        nlohmann::ordered_json data;
        const char* shows;  // image name, "" for no picture
    } cases[] = {{"null", {{"pic", nullptr}}, "VW_UserCenter_HeadImage"},
                 {"absent", nlohmann::ordered_json::object(), ""},
                 {"a number", {{"pic", 7}}, ""},
                 {"a list", {{"pic", {1, 2}}}, ""},
                 {"not a picture", {{"pic", {{"headpic", page}}}}, ""},
                 {"headpic a number", {{"pic", {{"headpic", 12}}}}, ""}};
    auto drawer = openDrawer();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("GetUserHeadPic", c.data);
        // The drawer asks again after every stored upload; here it is asked directly.
        drawer->headImageView->setImage(ui::Image::named("before"));
        app::Request::initWithDelegate(drawer)->getPhotoHeadImage();
        settle();
        // A string picture may start a download after settle(), so the test also waits until no
        // HTTP request is in flight.
        driver().runUntil([] { return platform::HttpClient::inFlight() == 0; });
        // A non-empty name means an image is expected, and an empty one means none.
        if (*c.shows) {
            ASSERT_TRUE(drawer->headImageView->image());
            EXPECT_EQ(drawer->headImageView->imageName(), c.shows);
        } else {
            EXPECT_FALSE(drawer->headImageView->image());
        }
    }
}

// A fetch that brings no picture leaves the one shown; an upload ends its HUD whatever it answers.
TEST_F(DrawerTest, AFailedPictureFetchKeepsThePictureAndEveryUploadReplyEndsItsHud) {
    auto drawer = openDrawer();
    const struct {
        const char* name;
        std::function<void()> arrange;
    } fetches[] = {
        {"refused", [&] { answer("GetUserHeadPic", nullptr, "9999"); }},
        {"no connection",
         [&] {
             auto f = sim::SimFaults::dropped();
             f.onlyFor = "GetUserHeadPic";
             sim_->setFaults(f);
         }},
    };
    for (const auto& c : fetches) {
        SCOPED_TRACE(c.name);
        c.arrange();
        drawer->headImageView->setImage(ui::Image::named("before"));
        app::Request::initWithDelegate(drawer)->getPhotoHeadImage();
        settle();
        // Faults are cleared after each fetch so the next case and the upload below run without
        // them.
        sim_->clearFaults();
        ASSERT_TRUE(drawer->headImageView->image());
        // Both a refused fetch and a dropped connection leave the picture exactly as it was.
        EXPECT_EQ(drawer->headImageView->imageName(), "before");
    }

    platform::device::Camera::feedImageFiles({photoFile()});
    // 1003 is a code other than the 1004 and 1005 used above, and it still ends the HUD.
    answer("UserHeadPicUpload", {{"result", {{"resultCode", "1003"}, {"message", "处理中"}}}});
    ASSERT_TRUE(driver().tap(drawer->headImageView));
    ASSERT_TRUE(driver().tap("shutterButton"));
    settle();
    // The HUD has to exist for isShown to mean anything.
    ASSERT_TRUE(drawer->hud);
    EXPECT_FALSE(drawer->hud->isShown());
}

TEST_F(DrawerTest, EndedSessionReturnsToSignInInsteadOfReachingTheDrawer) {
    platform::log::Capture log;
    // The token is read before the sessions end, while the session still holds it.
    const std::string token = app::UserBaseData::current()->token().value_or("");
    expireSessions();
    auto container = side();
    auto drawer = std::dynamic_pointer_cast<app::SetupViewController>(container->leftViewController());
    container->showLeftViewController(true);
    settle();
    // Back to one presented controller: the side-menu container is gone and sign-in is shown.
    EXPECT_EQ(driver().presentedChain().size(), 1u);
    // The drawer never got a picture, so it keeps the built-in one.
    EXPECT_EQ(drawer->headImageView->imageName(), "VW_UserCenter_HeadImage");
    EXPECT_FALSE(driver().toasts().empty());
    // No log line written during this test contains the ended session's token.
    for (auto& line : log.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(DrawerTest, ClearingEmptiesTheCachesWithoutFollowingLinksAndSaysWhenSomethingStayed) {
    auto caches = platform::store::Sandbox::current()->caches();
    fs::create_directories(caches / "web" / "pages");
    std::ofstream(caches / "web" / "pages" / "a.html") << "a";
    std::ofstream(sandbox_.root() / "keep.txt") << "k";
    // The link inside the caches points at a file outside them, so if clearing followed links,
    // keep.txt would be gone.
    fs::create_symlink(sandbox_.root() / "keep.txt", caches / "web" / "link");
    auto& defaults = platform::store::UserDefaults::standard();
    // This default is expected to be removed by clearing, along with the files.
    defaults.setObject(true, "intro_screen_viewed");
    platform::log::Capture log;
    openDrawer();
    ASSERT_TRUE(driver().tapTitle("清理缓存"));
    // The panel is found as the superview of its "backview".
    auto panel = std::dynamic_pointer_cast<app::ClearUpView>(driver().find("backview")->superview());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(driver().tap("clearUpButton"));
    ASSERT_TRUE(driver().runUntil([&] { return !driver().alertText().empty(); }));
    EXPECT_EQ(driver().alertText(), "\n" + localizedString("CleanComplete"));
    // Everything under caches is removed, the caches folder itself stays, and only its contents
    // go.
    EXPECT_TRUE(fs::is_empty(caches));
    EXPECT_TRUE(fs::exists(sandbox_.root() / "keep.txt"));
    EXPECT_FALSE(defaults.objectForKey("intro_screen_viewed"));
    // Four matches the entries made under caches above: web, web/pages, a.html and the link.
    EXPECT_TRUE(log.contains("files :4"));
    ASSERT_TRUE(driver().tapAlertButton("确认"));

    // A path that cannot be removed is reported, not passed over as cleaned.
    fs::create_directories(caches / "stuck");
    std::ofstream(caches / "stuck" / "b.db") << "b";
    // The remover is swapped: it refuses the "stuck" folder and reports "busy", and passes any
    // other path to the usual file removal.
    panel->setRemover([](const fs::path& p, std::string* error) {
        if (p.filename() == "stuck") {
            if (error) *error = "busy";
            return false;
        }
        return platform::store::FileManager::removeItemAtPath(p, error);
    });
    ASSERT_TRUE(driver().tap("clearUpButton"));
    ASSERT_TRUE(driver().runUntil([&] { return !driver().alertText().empty(); }));
    // A single refused path is enough to make the message report that the clean-up was incomplete.
    EXPECT_EQ(driver().alertText(), "\n" + localizedString("CleanIncomplete"));
    ASSERT_TRUE(driver().tapAlertButton("确认"));
    // The panel stays until closed.
    ASSERT_TRUE(driver().tap("closeClearUpButton"));
    // The clear button is gone only after the panel's own close button is tapped, not after the
    // alert.
    EXPECT_FALSE(driver().find("clearUpButton"));
}

TEST_F(DrawerTest, FeedbackCountsAndStopsAtThreeHundred) {
    auto drawer = openDrawer();
    // Opens the feedback panel over the drawer.
    app::FeedBackView::showVersionView(drawer);
    auto text = driver().find<ui::TextView>("feedbackText");
    ASSERT_TRUE(text);
    // Before typing, the counter shows the limit on its own.
    EXPECT_EQ(driver().text("numLabel"), "300");
    EXPECT_TRUE(driver().layoutProblems().empty()) << ::testing::PrintToString(driver().layoutProblems());
    std::string many;
    // 150 Latin letters and 149 of the CJK character, counted in UTF-16 units. Each is one unit,
    // so 299. Counted in UTF-8 bytes the same text is 150 + 149 × 3 = 597.
    for (int i = 0; i < 299; ++i) many += i % 2 ? "好" : "a";
    ASSERT_TRUE(driver().type("feedbackText", many));
    EXPECT_EQ(driver().text("numLabel"), "299/300");
    EXPECT_TRUE(text->isEditable());
    ASSERT_TRUE(driver().type("feedbackText", "评"));
    // The 300th unit reaches the limit, and the view stops being editable.
    EXPECT_EQ(driver().text("numLabel"), "300/300");
    EXPECT_FALSE(text->isEditable());
    // At the limit, even deleting is refused while the view is not editable.
    EXPECT_FALSE(text->deleteBackward());
    EXPECT_FALSE(driver().type("feedbackText", "x"));
    // The text is still exactly 300 units after the refused "x".
    EXPECT_EQ(platform::ui::utf16Length(text->text()), 300u);
    ASSERT_TRUE(driver().tap("commedUP"));
    // Tapping "commedUP" removes the panel.
    EXPECT_FALSE(driver().find("feedbackText"));
}

TEST_F(DrawerTest, ContactDialsAndOpensTheSiteOnlyAfterThePanelIsGone) {
    openDrawer();
    ASSERT_TRUE(driver().tapTitle("联系我们"));
    EXPECT_EQ(driver().text("telephone"), std::string("客服热线: ") + kHotline);
    // The address shown is the one the button opens.
    EXPECT_EQ(driver().text("website"), localizedString("CompanyWebsite") + ":\n" + sim_->baseUrl() + "/company");
    ASSERT_TRUE(driver().tap("telephoneButton"));
    EXPECT_EQ(platform::UrlOpener::shared().openedURLs(), std::vector<std::string>{std::string("tel://") + kHotline});
    ASSERT_TRUE(driver().tap("gotoWebviewButton"));
    // The panel is already gone when the page is on top.
    EXPECT_FALSE(driver().find("gotoWebviewButton"));
    auto page = driver().top<app::WebViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), localizedString("CompanyWebsite"));
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    EXPECT_FALSE(side()->isLeftViewShowing());
    // Waits for the redirect to finish before reading the final address.
    ASSERT_TRUE(driver().runUntil([&] { return !page->webview->isLoading(); }));
    EXPECT_EQ(page->webview->url(), sim_->baseUrl() + sim::kCompanyHomePage);
}

TEST_F(DrawerTest, ShareSheetsOfferTheChannelsAndTheApplication) {
    platform::log::Capture log;
    auto drawer = openDrawer();
    ASSERT_TRUE(driver().tapTitle("分享"));
    auto shares = ui::SocialShare::history();
    // One share call is recorded for the share row.
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].appKey, "94f510b6284b92d2bb7537bb");
    EXPECT_EQ(shares[0].text, "岚诺通,新版本更新啦,快来下载吧,http://127.0.0.1/download");
    EXPECT_EQ(shares[0].imageName, "icon");
    EXPECT_EQ(shares[0].channels,
              (std::vector<std::string>{"wxsession", "wxtimeline", "qq", "qzone", "alipaysession"}));
    EXPECT_TRUE(ui::SocialShare::isLogOpen());
    // Tapping a channel's button records the share as direct on the same history entry and writes
    // a log line.
    ASSERT_TRUE(driver().tap("share_wxtimeline"));
    EXPECT_TRUE(ui::SocialShare::history()[0].direct);
    EXPECT_TRUE(log.contains("share to sns name is wxtimeline"));

    // The system share sheet, shown directly, is separate from the channel sheet above.
    app::ShareView::showShareView(drawer);
    auto sheets = ui::ActivityViewController::shown();
    ASSERT_EQ(sheets.size(), 1u);
    auto& items = sheets[0]->activityItems();
    // Three items: the app name, the icon and an empty text.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "Marovell");
    EXPECT_EQ(items[1].image->name, "icon");
    EXPECT_EQ(items[2].text, "");
    EXPECT_EQ(sheets[0]->excludedActivityTypes(),
              (std::vector<ui::ActivityType>{ui::ActivityType::Print, ui::ActivityType::CopyToPasteboard,
                                             ui::ActivityType::Mail}));
}

TEST_F(DrawerTest, HeaderViewShowsBalancesInYuanThenTheRealName) {
    // Amounts are stored in hundredths: balance 12345 shows as 123.45 and cash 100 shows as 1.00.
    sim_->db().query("UPDATE merchants SET balance = 12345, cash_balance = 100, real_name = '张三丰' WHERE mobile = ?1",
                     {kMerchant});
    auto header = app::UserInfoView::loadFromNib({0, 0, 375, 150});
    // Before any reply, the sums are 0.00 and the name is the session's seeded one.
    EXPECT_EQ(header->userSum->text(), "0.00");
    EXPECT_EQ(header->userName->text(), sim::SeedMerchant::kName);
    settle();
    EXPECT_EQ(header->userSum->text(), "123.45");
    EXPECT_EQ(header->withdrawSum->text(), "1.00");
    ASSERT_EQ(sent("UserInfoQuery").size(), 1u);
    // The real name from UserInfoQuery replaces the session name once its reply is in.
    EXPECT_EQ(header->userName->text(), "张三丰");
    EXPECT_EQ(header->userIcon->cornerRadius(), 25.0);

    // Refused: nothing more asked, the sums stay.
    answer("MezraAcctEnquiry", nullptr, "9999");
    auto refused = app::UserInfoView::loadFromNib({0, 0, 375, 150});
    settle();
    EXPECT_EQ(refused->userSum->text(), "0.00");
    EXPECT_EQ(sent("UserInfoQuery").size(), 1u);

    // Details without their record: the name is left empty and nothing breaks.
    sim_->addOperation("MezraAcctEnquiry", [](const sim::Envelope&, sim::Reply& reply, sim::PlatformSim&) {
        // The reply carries only cashAvailableAmt, at its root and with no data. The balance stays
        // 0.00, and 7 hundredths shows as 0.07.
        reply.root.set("cashAvailableAmt", "7");
    });
    // An empty data object: the details have no record, so the name is set empty.
    answer("UserInfoQuery", nlohmann::ordered_json::object());
    auto bare = app::UserInfoView::loadFromNib({0, 0, 375, 150});
    settle();
    EXPECT_EQ(bare->userSum->text(), "0.00");
    EXPECT_EQ(bare->withdrawSum->text(), "0.07");
    EXPECT_EQ(bare->userName->text(), "");
    // No picture is stored in the session from the empty details.
    EXPECT_FALSE(app::UserBaseData::current()->pic());
}

}  // namespace
}  // namespace shelltest
