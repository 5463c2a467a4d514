// Identity verification: the name and ID checks, then the three photos taken with the camera,
// each uploaded as a JPEG whose MD5 is its imgSign, and nothing of them kept on the device.
#include "AccountFixture.h"

#include <fstream>

#include "app/account/IdentityViewControllers.h"
#include "app/gateway/Utils.h"
#include "platform/device/Camera.h"
#include "platform/image/Jpeg.h"
#include "platform/image/Png.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/Sandbox.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TextField.h"

namespace accounttest {
namespace {

using app::PerfectInformationViewController;
using platform::device::Camera;
using platform::device::CameraAuthorization;

constexpr const char* kNewMobile = sim::NewMerchant::kMobile;
// An 18-character ID ending in a lower-case x. The screen must send that letter upper-case.
constexpr const char* kId = "11010119900307003x";

class IdentityTest : public AccountTest {
  protected:
    // A picture file the camera sees: 400 x 600 pixels in bands of colour.
    std::string cameraPicture() {
        platform::image::Image img;
        img.width = 400;
        img.height = 600;
        img.rgba.resize(std::size_t(img.width) * img.height * 4);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                auto* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
                p[0] = static_cast<std::uint8_t>(y / 3);
                p[1] = static_cast<std::uint8_t>(x / 2);
                p[2] = 128;
                p[3] = 255;
            }
        auto path = (platform::store::Sandbox::current()->documents() / "camera.png").string();
        // The documents directory may not exist yet, and the file write would fail without it.
        std::filesystem::create_directories(platform::store::Sandbox::current()->documents());
        auto png = platform::image::encodePNG(img);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return path;
    }

    // Signs in as the new merchant and taps the real-name row. Returns null if the hub or the
    // identity screen did not show.
    std::shared_ptr<PerfectInformationViewController> openIdentity() {
        auto hub = openAccount(kNewMobile, sim::NewMerchant::kPassword);
        if (!hub) return nullptr;
        hub->myAccountTableView->selectRowByUser({2, 0});
        return driver().top<PerfectInformationViewController>();
    }

    // Takes a photo on the step on top and uploads it; returns the upload the simulator saw.
    sim::Envelope takeAndUpload() {
        auto& d = driver();
        auto step = d.top<app::IdentityPhotoViewController>();
        EXPECT_TRUE(step);
        if (!step) return {};
        EXPECT_TRUE(d.tap("photoButton"));
        auto picker = d.top<ui::ImagePickerController>();
        EXPECT_TRUE(picker);
        if (!picker) return {};
        // The picker crops to 200 x 280. The uploaded JPEG must have those same dimensions.
        EXPECT_EQ(picker->cropSize().width, 200);
        EXPECT_EQ(picker->cropSize().height, 280);
        EXPECT_TRUE(d.tap("shutterButton"));
        EXPECT_EQ(d.topViewController(), step);
        // Marks after the shutter, so since() counts this step's upload only.
        mark();
        EXPECT_TRUE(d.tap("nextButton"));
        EXPECT_FALSE(d.tap("nextButton"));  // covered by the uploading HUD: nothing more is sent
        settle();
        auto sent = since("UserIdentityPicUpload2");
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? sim::Envelope{} : sent[0];
    }
};

// A name is valid only with 1 to 16 Chinese characters. Seventeen are refused, and so are digits,
// Latin letters, a space, the empty name and 48 ASCII characters.
TEST_F(IdentityTest, NamesAreOneToSixteenChineseCharacters) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {{"张三", true},     {"张3", false},  {"Zhang", false}, {"", false}, {std::string(16 * 3, 'x'), false},
                 {"欧阳娜娜", true}, {"张 三", false}};
    std::string sixteen, seventeen;
    for (int i = 0; i < 16; ++i) sixteen += "张";
    seventeen = sixteen + "张";
    EXPECT_TRUE(PerfectInformationViewController::validateRealNameCNorUK(sixteen));
    EXPECT_FALSE(PerfectInformationViewController::validateRealNameCNorUK(seventeen));
    for (const auto& c : cases)
        EXPECT_EQ(PerfectInformationViewController::validateRealNameCNorUK(c.name), c.valid) << c.name;

    auto screen = openIdentity();
    ASSERT_TRUE(screen);
    auto& d = driver();
    // An invalid name is refused as editing ends: a toast is shown and the field is cleared. A
    // valid name stays.
    d.type("accountTextField", "张3");
    d.endEditing();
    EXPECT_EQ(lastToast(), "请输入正确的姓名");
    EXPECT_EQ(d.text("accountTextField"), "");
    d.type("accountTextField", "王五");
    d.endEditing();
    EXPECT_EQ(d.text("accountTextField"), "王五");
}

// Four refused cases show the order of checks: name, then an empty ID, then the length. IDs of 16
// and 17 characters are refused.
TEST_F(IdentityTest, ChecksComeInOrderAndALowerXIsSentUpperCase) {
    auto screen = openIdentity();
    ASSERT_TRUE(screen);
    auto& d = driver();
    mark();
    struct Case {
        const char* name;
        const char* id;
        std::string toast;
    } cases[] = {
        {"", "", L("InputName")},
        {"王五", "", L("InputID")},
        {"王五", "1101011990030700", L("InputCorrectID")},
        {"王五", "11010119900307003", L("InputCorrectID")},
    };
    for (const auto& c : cases) {
        fill("accountTextField", c.name);
        fill("IdTextField", c.id);
        d.endEditing();
        ASSERT_TRUE(d.tap("comfirtButton"));
        EXPECT_EQ(lastToast(), c.toast) << c.id;
    }
    EXPECT_TRUE(since("UserUpdateInfo").empty());

    fill("accountTextField", "王五");
    fill("IdTextField", kId);
    d.endEditing();
    ASSERT_TRUE(d.tap("comfirtButton"));
    // The lower-case x is turned upper-case in the field itself as soon as submit is tapped,
    // before any request is made.
    EXPECT_EQ(d.text("IdTextField"), "11010119900307003X");
    EXPECT_TRUE(d.huds().empty());  // no loading HUD on this road
    settle();
    auto sent = since("UserUpdateInfo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("realName"), "王五");
    EXPECT_EQ(sent[0].value("certPid"), "11010119900307003X");
    EXPECT_EQ(sent[0].value("certType"), "01");
    EXPECT_EQ(d.topViewController()->className(), "HeadPhotoViewController");
}

// First the name and ID step is passed, so the photo steps start on the head photo.
TEST_F(IdentityTest, ThreePhotosAreUploadedAsCroppedJpegsAndNothingIsKept) {
    auto screen = openIdentity();
    ASSERT_TRUE(screen);
    auto& d = driver();
    fill("accountTextField", "王五");
    fill("IdTextField", "110101199003070035");
    d.endEditing();
    ASSERT_TRUE(d.tap("comfirtButton"));
    settle();
    ASSERT_EQ(d.topViewController()->className(), "HeadPhotoViewController");

    // Without a photo, and without the camera's permission.
    mark();
    // Next with no photo yet is refused. Then, with camera access denied, the photo button offers
    // to open the settings page.
    ASSERT_TRUE(d.tap("nextButton"));
    EXPECT_EQ(lastToast(), L("UploadPicturesFirst"));
    Camera::setAuthorizationStatus(CameraAuthorization::Denied);
    ASSERT_TRUE(d.tap("photoButton"));
    ASSERT_TRUE(d.alert());
    EXPECT_EQ(d.alert()->title(), "相机权限未开启?");
    ASSERT_TRUE(d.tapAlertButton("去开启"));
    EXPECT_EQ(platform::UrlOpener::shared().openedURLs().back(), platform::UrlOpener::kOpenSettingsURLString);
    EXPECT_TRUE(since("UserIdentityPicUpload2").empty());

    Camera::setAuthorizationStatus(CameraAuthorization::Authorized);
    std::string picture = cameraPicture();
    // The camera returns the same picture for each of the three steps.
    Camera::feedImageFiles({picture, picture, picture});
    struct Step {
        const char* applyType;
        const char* next;
    } steps[] = {{"01", "TakingIDcardPositiveViewController"},
                 {"02", "TakingIDcardReverseViewController"},
                 {"03", "MyAccountViewController"}};
    // Each step uploads with its own apply type and then moves to the next screen, the last going
    // back to the hub.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.applyType);
        auto upload = takeAndUpload();
        EXPECT_EQ(upload.value("imgApplyType"), step.applyType);
        EXPECT_EQ(upload.value("mobileNo"), kNewMobile);
        auto jpeg = app::Utils::base64Decode(upload.value("img"));
        ASSERT_TRUE(jpeg);
        ASSERT_GT(jpeg->size(), 3u);
        // An upload is checked as a real JPEG: it starts with the bytes FF D8, decodes to the 200
        // x 280 crop, and its imgSign is the MD5 of exactly the decoded bytes.
        EXPECT_EQ((*jpeg)[0], 0xFF);
        EXPECT_EQ((*jpeg)[1], 0xD8);
        auto decoded = platform::image::decodeJPEG(*jpeg);
        EXPECT_EQ(decoded.width, 200);
        EXPECT_EQ(decoded.height, 280);
        EXPECT_EQ(upload.value("imgSign"), app::Utils::md5WithData(*jpeg));
        EXPECT_EQ(d.topViewController()->className(), step.next);
        // No photo is left behind in the defaults after any step.
        EXPECT_FALSE(platform::store::UserDefaults::standard().objectForKey("headerImage"));
    }
    // After the third upload, the merchant's verification flag in the simulator's database is "2".
    auto flag = sim_->db().query("SELECT authen_flag FROM merchants WHERE mobile = ?1", {kNewMobile});
    EXPECT_EQ(flag->front()[0].value_or(""), "2");  // under review

    // The log holds neither the ID number nor any photo.
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.find("110101199003070035"), std::string::npos) << line;
        EXPECT_EQ(line.find("/9j/"), std::string::npos) << line;  // Base64 of a JPEG's start
    }
}

// The head and ID-back steps carry an options sheet of four choices; each choice only closes it.
TEST_F(IdentityTest, TheHeadAndIdBackStepsOfferAnOptionsSheetThatOnlyCloses) {
    ASSERT_TRUE(openAccount());
    auto& d = driver();
    // Each opens its step, then the sheet; returns the step.
    const std::vector<std::function<std::shared_ptr<ui::ViewController>()>> opens = {
        [&]() -> std::shared_ptr<ui::ViewController> {
            auto step = push<app::HeadPhotoViewController>("touxiangVC");
            if (step) step->handleTap();
            return step;
        },
        [&]() -> std::shared_ptr<ui::ViewController> {
            auto step = push<app::TakingIDcardReverseViewController>("IDcardReverseVC");
            if (step) step->handleTap();
            return step;
        }};
    for (const auto& open : opens) {
        // Every choice is tried on a freshly pushed step, so a choice cannot leave state behind
        // for the next one.
        for (const char* choice : app::PhotoOptionsSheet::kChoices) {
            SCOPED_TRACE(choice);
            mark();
            auto step = open();
            ASSERT_TRUE(step);
            auto sheet = d.alert();
            ASSERT_TRUE(sheet);
            EXPECT_EQ(sheet->preferredStyle(), ui::AlertStyle::ActionSheet);
            std::vector<std::string> titles;
            for (const auto& a : sheet->actions()) titles.push_back(a.title);
            // The sheet always has these four actions, with the last one styled as Cancel.
            EXPECT_EQ(titles, (std::vector<std::string>{"拍照", "从相册选择", "查看示例", "取消"}));
            EXPECT_EQ(sheet->actions().back().style, ui::AlertActionStyle::Cancel);
            // Whatever the choice, the sheet closes, the step stays on top, and no request is
            // sent.
            ASSERT_TRUE(d.tapAlertButton(choice));
            settle();
            EXPECT_FALSE(d.alert());
            EXPECT_EQ(d.topViewController(), step);  // no camera, no page
            EXPECT_TRUE(operations().empty());
            accountNav()->popViewController(false);
            settle();
        }
    }
}

}  // namespace
}  // namespace accounttest
