/*
 * Runs the real-name verification flow. PerfectInformationViewController checks the name and ID
 * number locally, sends them, and on success pushes the first photo step from the Main storyboard.
 * Each photo step is the same IdentityPhotoViewController driven by an IdentityPhotoStep record.
 * It takes a camera photo, encodes it to JPEG and uploads it through the step's Request member. On
 * a successful reply it pushes the step named in next or, for the last step, pops to the root. The
 * sending_ and uploading_ flags block a second send until the reply arrives.
 */
#include "app/account/IdentityViewControllers.h"

#include "app/account/AccountSupport.h"
#include "app/gateway/Request.h"
#include "app/shell/CameraPicker.h"
#include "app/shell/FeedbackHUD.h"
#include "platform/image/Jpeg.h"
#include "platform/log/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Upper bound on the uploading HUD: it hides after this time even if no reply has come, while
// responseWithDict hides it sooner.
constexpr platform::Duration kUploadHudLimit = std::chrono::seconds(5);

// A titled field box down the form.
std::shared_ptr<ui::TextField> addField(ui::View& parent, double y, const std::string& title, const std::string& name,
                                        const std::string& placeholder) {
    // The box spans the parent's width and is 50 points high. The field starts at x 100 and is w -
    // 115 wide, leaving 15 points on the right, so a 375-wide parent gives a 260-point field.
    // Boxes placed at y 20 and 71 leave a 1-point gap between them.
    double w = parent.frame().width;
    auto box = std::make_shared<ui::View>(ui::Rect{0, y, w, 50});
    box->setBackgroundColor(ui::Color::white());
    box->addSubview(makeLabel({15, 15, 80, 20}, title, 15, ui::Color::hex("333333")));
    auto field = std::make_shared<ui::TextField>(ui::Rect{100, 0, w - 115, 50});
    field->setName(name);
    field->setPlaceholder(placeholder);
    field->setFont(ui::Font::system(15));
    box->addSubview(field);
    parent.addSubview(box);
    return field;
}

}  // namespace

bool PerfectInformationViewController::validateRealNameCNorUK(const std::string& name) {
    // Counts Unicode code points, not bytes, so each CJK character counts once. "张三" is 2 points
    // and passes, while any Latin letter, digit or space falls outside the range and fails, as do
    // an empty name and a 17-character one.
    auto cps = ui::codePoints(name);
    if (cps.empty() || cps.size() > 16) return false;
    for (char32_t c : cps)
        if (c < 0x4E00 || c > 0x9FA5) return false;
    return true;
}

void PerfectInformationViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<PerfectInformationViewController>(shared_from_this());
    setTitle("实名认证");
    view()->setBackgroundColor(backgroundGrey());
    accountTextField = addField(*view(), 20, "真实姓名", "accountTextField", "请输入真实姓名");
    // The tag lets textFieldDidEndEditing pick out the name field. The ID field gets no delegate,
    // so only the name is checked on leaving a field.
    accountTextField->setTag(kNameTag);
    accountTextField->setDelegate(self);
    // Prefilled from the values the hub set before the push.
    accountTextField->setText(realNameStr);
    IdTextField = addField(*view(), 71, "身份证号", "IdTextField", "请输入身份证号码");
    IdTextField->setKeyboardType(ui::KeyboardType::ASCIICapable);
    IdTextField->setText(IDstr);
    double w = view()->frame().width;
    comfirtButton = makeButton({20, 151, w - 40, 44}, "下一步", "comfirtButton", accentColor(), ui::Color::white());
    comfirtButton->addAction(ui::ControlEvent::TouchUpInside, [weak = std::weak_ptr(self)](ui::Control&) {
        if (auto me = weak.lock()) me->TakingPictures();
    });
    view()->addSubview(comfirtButton);
    requst = Request::initWithDelegate(self);
}

void PerfectInformationViewController::textFieldDidEndEditing(ui::TextField& field) {
    // Empty text also fails validation, so leaving the name field blank shows the hint too.
    if (field.tag() != kNameTag || validateRealNameCNorUK(field.text())) return;
    FeedbackHUD::showHUDAddedTo(view(), "请输入正确的姓名");
    field.setText("");
}

void PerfectInformationViewController::TakingPictures() {
    // Blocks a second request while one is in flight; responseWithDict clears the flag.
    if (sending_) return;
    std::string name = accountTextField->text();
    std::string id = IdTextField->text();
    if (name.empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("InputName"));
    if (id.empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("InputID"));
    // Length in UTF-16 units, so only 15 or 18 characters pass.
    std::size_t length = ui::utf16Length(id);
    if (length != 15 && length != 18) return FeedbackHUD::showHUDAddedTo(view(), localized("InputCorrectID"));
    sending_ = true;
    // An ID without a lowercase x is sent as typed, with a loading HUD. One with an x, such as
    // "11010119900101123x", has every x turned into X and shown back in the field before it is
    // sent.
    if (id.find('x') == std::string::npos) {
        IdTextField->resignFirstResponder(true);
        requst->realNameAuthentication(name, id);
        hud = FeedbackHUD::showHUDAddedTo(view(), true, localized("MBPLoading"));
        return;
    }
    for (char& c : id)
        if (c == 'x') c = 'X';
    IdTextField->setText(id);
    platform::log::info("account") << "id corrected to upper-case X";
    requst->realNameAuthentication(name, id);
}

// Clears the in-flight flag first so a failed reply lets the person try again. On success, both
// the kept HUD and any other progress HUD on the view are hidden before the head-photo step is
// pushed.
void PerfectInformationViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode) {
    sending_ = false;
    if (hud) hud->hide(true);
    hud.reset();
    if (!replySucceeded(dict)) return FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
    ui::ProgressHUD::hideHUDForView(view(), true);
    if (auto nav = navigationController())
        nav->pushViewController(ui::Storyboard::instantiate("Main", "touxiangVC"), true);
}

namespace {

// The three steps chain through their next identifiers: head photo, then ID front, then ID back.
// The back step's null next makes responseWithDict pop to the root. Only the back step lays its
// title on the navigation bar.
const IdentityPhotoStep kHeadStep{
    "HeadPhotoViewController", "UpHeadIcon", "headphotoimageview", "请拍摄本人正面头像", &Request::upPhotoImage,
    "IDcardPositiveVC",        false};
const IdentityPhotoStep kFrontStep{"TakingIDcardPositiveViewController",
                                   "UploadIdPositive",
                                   "IDcardPositiveImageView",
                                   "请拍摄身份证正面(人像面)",
                                   &Request::upIDcardPositive,
                                   "IDcardReverseVC",
                                   false};
const IdentityPhotoStep kBackStep{"TakingIDcardReverseViewController",
                                  "UploadIdOpposite",
                                  "IDcardReverseImageView",
                                  "请拍摄身份证反面(国徽面)",
                                  &Request::upIDcardReverse,
                                  nullptr,
                                  true};

}  // namespace

HeadPhotoViewController::HeadPhotoViewController() : IdentityPhotoViewController(kHeadStep) {}
TakingIDcardPositiveViewController::TakingIDcardPositiveViewController() : IdentityPhotoViewController(kFrontStep) {}
TakingIDcardReverseViewController::TakingIDcardReverseViewController() : IdentityPhotoViewController(kBackStep) {}

IdentityPhotoViewController::IdentityPhotoViewController(const IdentityPhotoStep& step) : step_(step) {}

void PhotoOptionsSheet::show(ui::ViewController& presenter) {
    auto sheet = ui::AlertController::create("", "", ui::AlertStyle::ActionSheet);
    // The last entry of kChoices becomes the cancel action and the others default actions, all
    // with empty handlers.
    for (std::size_t i = 0; i < std::size(kChoices); ++i) {
        bool last = i + 1 == std::size(kChoices);
        sheet->addAction({kChoices[i], last ? ui::AlertActionStyle::Cancel : ui::AlertActionStyle::Default, {}});
    }
    presenter.presentViewController(sheet, true);
}

// Lays out one step from step_: the hint label, a white photo frame of the crop size centred
// horizontally, the photo button and the next button. The next button's title is for continuing
// when step_.next is set and for finishing otherwise. The Request made here uses the controller as
// its reply delegate.
void IdentityPhotoViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<IdentityPhotoViewController>(shared_from_this());
    std::weak_ptr<IdentityPhotoViewController> weak = self;
    if (!step_.titleOnBar) setTitle(localized(step_.titleKey));
    view()->setBackgroundColor(backgroundGrey());
    double w = view()->frame().width;
    view()->addSubview(makeLabel({20, 16, w - 40, 22}, step_.hint, 15, ui::Color::hex("666666"), "hintLabel",
                                 ui::TextAlignment::Center));
    photoView = std::make_shared<ui::ImageView>(ui::Rect{(w - kCropWidth) / 2, 50, kCropWidth, kCropHeight});
    photoView->setName(step_.imageViewName);
    photoView->setBackgroundColor(ui::Color::white());
    photoView->setBorder(1, ui::Color::hex("d5d5d5"));
    view()->addSubview(photoView);
    photoButton = makeButton({20, 345, w - 40, 44}, "拍照", "photoButton", ui::Color::white(), accentColor());
    photoButton->setBorder(1, accentColor());
    photoButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->gotoPhoto();
    });
    nextButton = makeButton({20, 401, w - 40, 44}, step_.next ? "下一步" : "完成", "nextButton", accentColor(),
                            ui::Color::white());
    nextButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->next();
    });
    view()->addSubview(photoButton);
    view()->addSubview(nextButton);
    requst = Request::initWithDelegate(self);
}

void IdentityPhotoViewController::viewWillAppear(bool) {
    // For a bar-title step, a fresh label is made on every appearance and set as the title view.
    // viewWillDisappear removes it so it does not stay on the navigation bar that other screens
    // share.
    if (!step_.titleOnBar) return;
    titlenew = makeLabel({0, 0, view()->frame().width, 44}, localized(step_.titleKey), 17, ui::Color::white(),
                         "titlenew", ui::TextAlignment::Center);
    navigationItem().titleView = titlenew;
    if (auto nav = navigationController()) nav->navigationBar()->layoutSubviews();
}

void IdentityPhotoViewController::viewWillDisappear(bool) {
    if (!step_.titleOnBar) return;
    navigationItem().titleView.reset();
    if (titlenew) titlenew->removeFromSuperview();
}

void IdentityPhotoViewController::gotoPhoto() {
    // The crop size is passed so the photo is delivered at kCropWidth x kCropHeight. imagePicker
    // is handed to the helper, and hideImagePicker dismisses whatever it holds.
    presentCameraPicker(*this, imagePicker, std::static_pointer_cast<IdentityPhotoViewController>(shared_from_this()),
                        {kCropWidth, kCropHeight});
}

void IdentityPhotoViewController::imagePickerControllerDidFinishPicking(ui::ImagePickerController&,
                                                                        const ui::PickedImage& picked) {
    // The edited image is preferred over the original. The photo, its JPEG and the view change
    // together only when encoding gives bytes, so a failed pick keeps the previous photo. The
    // picker is dismissed either way.
    auto image = picked.editedImage ? picked.editedImage : picked.originalImage;
    if (image && image->hasPixels()) {
        auto jpeg = platform::image::encodeJPEG(*image, kJpegQuality);
        if (!jpeg.empty()) {
            photoimage = image;
            imagedata = std::move(jpeg);
            photoView->setImage(photoimage);
        }
    }
    hideImagePicker();
}

void IdentityPhotoViewController::imagePickerControllerDidCancel(ui::ImagePickerController&) { hideImagePicker(); }

void IdentityPhotoViewController::hideImagePicker() {
    if (imagePicker) imagePicker->dismissViewController(true);
    // Cleared after dismissal so a later call does not dismiss the same picker again.
    imagePicker.reset();
}

void IdentityPhotoViewController::next() {
    if (uploading_) return;
    if (imagedata.empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("UploadPicturesFirst"));
    // Calls the step's upload member on the Request, for example upIDcardPositive for the front
    // step; the reply returns to responseWithDict.
    uploading_ = true;
    ((*requst).*(step_.upload))(imagedata);
    auto hud = FeedbackHUD::showHUDAddedTo(view(), true, localized("Uploading"));
    hud->hide(true, kUploadHudLimit);
}

void IdentityPhotoViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode) {
    // The flag is cleared on every reply so a failed upload can be retried with the same or a new
    // photo.
    uploading_ = false;
    ui::ProgressHUD::hideHUDForView(view(), true);
    if (!replySucceeded(dict)) return FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
    auto nav = navigationController();
    if (!nav) return;
    if (step_.next)
        nav->pushViewController(ui::Storyboard::instantiate("Main", step_.next), true);
    else
        nav->popToRootViewController(true);
}

}  // namespace app
