/*
 * Runs the settings drawer: a table of seven fixed rows under a header that shows the user's
 * picture, name and phone number. Each row's action opens a panel, a web page, the share sheet or
 * another tab. showSetupController creates the drawer from the storyboard and slides it into a
 * parent; loadView and viewDidLoad build the table and header, then request the head picture.
 * Tapping the picture opens the camera picker; the chosen image is scaled, encoded and uploaded
 * through requst_. responseWithDict handles both the fetch reply and the upload reply and hides
 * the progress HUD for each.
 */
#include "app/shell/SetupViewController.h"

#include "app/config/AppConfig.h"
#include "app/data/ReplyValue.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/CameraPicker.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/SetupPanels.h"
#include "app/shell/WebViewController.h"
#include "platform/core/RunLoop.h"
#include "platform/image/Jpeg.h"
#include "platform/log/Log.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ContainerView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {

constexpr const char* kLog = "setup";
// Image names for the default head picture and for the round frame drawn over it.
constexpr const char* kHeadImage = "VW_UserCenter_HeadImage";
constexpr const char* kHeadMask = "VW_UserCenter_HeadMask";
const ui::Color kRowText = ui::Color::hex("5a5a5a");
const ui::Color kHeaderBlue = ui::Color::hex("1f6fb2");
const ui::Color kHeaderBand = ui::Color::hex("e8f3fc");
// Colour a selected row's title keeps until the highlight delay ends.
const ui::Color kRowHighlight = ui::Color::hex("14B9D5");

// The member `key` of a JSON object, or null.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key) {
    // A static null lets callers chain lookups without checks: member(member(dict, "data"),
    // "result") on a reply without "data" gives null rather than an exception.
    static const nlohmann::ordered_json kNull;
    if (!object.is_object()) return kNull;
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

}  // namespace

SetupViewCell::SetupViewCell() : TableViewCell(ui::CellStyle::Default, kReuseIdentifier) {}

// Builds the cell's subviews in code; layoutSubviews sets their positions later, except for the
// image's starting frame.
std::shared_ptr<SetupViewCell> SetupViewCell::loadFromNib() {
    auto cell = std::make_shared<SetupViewCell>();
    cell->image = std::make_shared<ui::ImageView>(ui::Rect{20, 13, 24, 24});
    cell->image->setName("image");
    cell->content = std::make_shared<ui::Label>();
    cell->content->setName("content");
    cell->content->setFont(ui::Font::system(16));
    cell->contentView()->addSubview(cell->image);
    cell->contentView()->addSubview(cell->content);
    return cell;
}

std::string SetupViewCell::displayText() const { return content ? content->text() : std::string(); }

void SetupViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    double h = frame().height;
    // The 24-point icon is centred vertically, so a 50-point row puts it at y 13, the same as its
    // starting frame. The label starts at x 58, leaves 12 points on the right and never gets a
    // negative width.
    if (image) image->setFrame({20, (h - 24) / 2, 24, 24});
    if (content) content->setFrame({58, 0, std::max(0.0, frame().width - 70), h});
}

void SetupViewController::showSetupController(const std::shared_ptr<ui::ViewController>& parent) {
    if (!parent) return;
    auto drawer = ui::Storyboard::instantiate("Main", "SetupViewController");
    if (!drawer) return;
    auto& v = drawer->view();
    // The drawer keeps its storyboard size and is placed 50 points in from the parent's left and
    // top; viewWillAppear and viewWillLayoutSubviews later hold it there.
    v->setFrame({50, 50, v->frame().width, v->frame().height});
    // The drawer is pushed in from the right where it stands (the transition moves only its drawing).
    v->addPushTransition(ui::TransitionSubtype::FromRight, kPushTransitionDuration);
    // The drawer is added as a child controller before its view joins the parent's view hierarchy.
    parent->addChildViewController(drawer);
    parent->view()->addSubview(v);
}

void SetupViewController::loadView() {
    std::weak_ptr<SetupViewController> weak = std::static_pointer_cast<SetupViewController>(shared_from_this());
    // The layout callback holds the controller weakly, so the view it owns does not keep the
    // controller alive. Each layout pass first restores the drawer's frame, then stretches the
    // table over the view.
    auto v = std::make_shared<ui::ContainerView>(ui::Application::shared().screenBounds(), "SetupView", [weak] {
        auto me = weak.lock();
        if (!me) return;
        me->viewWillLayoutSubviews();
        if (me->tableViewSetup) me->tableViewSetup->setFrame(me->view()->bounds());
    });
    v->setBackgroundColor(ui::Color::white());
    tableViewSetup = std::make_shared<ui::TableView>(v->bounds());
    tableViewSetup->setName("tableViewSetup");
    tableViewSetup->setSeparatorStyle(ui::SeparatorStyle::None);
    v->addSubview(tableViewSetup);
    setView(v);
}

std::shared_ptr<ui::ImageView> SetupViewController::makeHeadImageView() {
    if (headImageView) return headImageView;
    // Created once and cached; later calls return the same view.
    headImageView = std::make_shared<ui::ImageView>(ui::Rect{20, 40, 60, 60}, ui::Image::named(kHeadImage));
    headImageView->setName("headImageView");
    // Round like the frame laid over it.
    headImageView->setCornerRadius(30);
    headImageView->setClipsToBounds(true);
    // The mask frames whatever picture is shown: pinned to all four edges.
    auto mask = std::make_shared<ui::ImageView>(headImageView->bounds(), ui::Image::named(kHeadMask));
    mask->setName("headMask");
    headImageView->addSubview(mask);
    return headImageView;
}

void SetupViewController::buildRows() {
    std::weak_ptr<SetupViewController> weak = std::static_pointer_cast<SetupViewController>(shared_from_this());
    // Wraps each row action so it holds the controller only weakly. The rows live in setupArr, a
    // member, and a strong capture would let the controller keep itself alive. An action that runs
    // after the controller is gone does nothing.
    auto with = [weak](auto fn) {
        return [weak, fn] {
            if (auto me = weak.lock()) fn(*me);
        };
    };
    // Each row gives the title, the normal icon, the highlighted icon and the action, in that
    // order.
    setupArr = {
        {"个人设置", "setupA", "setup11", with([](SetupViewController& me) {
             auto tab = MarovellTabBarController::getMarovellTabBarController();
             // This row switches to tab index 2 and closes the drawer.
             if (tab) tab->setSelectedIndex(2);
             if (auto side = std::dynamic_pointer_cast<ui::SideMenuController>(me.container()))
                 side->showRootViewController(true);
         })},
        {"清理缓存", "setupB", "setup3",
         with([](SetupViewController& me) { ClearUpView::showVersionView(me.shared_from_this()); })},
        {"分享", "setupC", "setup1", with([](SetupViewController& me) { me.share(); })},
        {"操作手册", "setupD", "setup7", with([](SetupViewController& me) {
             me.openPage(WebViewController::helpPage(kManualPage), localizedString("Operation"));
         })},
        {"常见问题", "setupE", "setup2", with([](SetupViewController& me) {
             me.openPage(WebViewController::productPage(HelpViewController::kRatePage), "费率说明");
         })},
        {"版本信息", "setupG", "setup6",
         with([](SetupViewController& me) { VersionView::showVersionView(me.shared_from_this()); })},
        {"联系我们", "setupL", "setup5",
         with([](SetupViewController& me) { ContractView::showVersionView(me.shared_from_this()); })},
    };
}

void SetupViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<SetupViewController>(shared_from_this());
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    // requst_ sends the picture upload and requstGet_ fetches the picture; both replies arrive in
    // responseWithDict, told apart by request type.
    requst_ = Request::initWithDelegate(self);
    requstGet_ = Request::initWithDelegate(self);
    buildRows();
    // The current frame is the one restored whenever the view is found at x 0.
    originFrame_ = view()->frame();
    tableViewSetup->registerCell(SetupViewCell::kReuseIdentifier, [] { return SetupViewCell::loadFromNib(); });

    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, view()->bounds().width, 120});
    header->setName("setupHeader");
    // A deep blue under the white name and a pale band under the grey phone number, each at
    // 5:1 contrast or more.
    header->setBackgroundColor(kHeaderBlue);
    // The band fills the header's lower 44 points, from y 76 to 120, behind the phone label.
    auto band = std::make_shared<ui::View>(ui::Rect{0, 76, view()->bounds().width, 44});
    band->setName("setupHeaderBand");
    band->setBackgroundColor(kHeaderBand);
    header->addSubview(band);
    auto head = makeHeadImageView();
    head->setUserInteractionEnabled(true);
    // A tap on the picture opens the camera picker; the image view only receives the tap because
    // user interaction was enabled just above.
    auto tap = ui::GestureRecognizer::tap(self, &SetupViewController::upLoadPhotoHeadImage);
    tap->setDelegate(self);
    head->addGestureRecognizer(tap);
    header->addSubview(head);
    auto session = UserBaseData::current();
    name = std::make_shared<ui::Label>(ui::Rect{90, 50, 100, 30});
    name->setName("name");
    // An absent or empty user name shows "未认证"; a missing phone number shows an empty label.
    name->setText(session->userName() && !session->userName()->empty() ? *session->userName() : "未认证");
    name->setTextColor(ui::Color::white());
    name->setFont(ui::Font::system(13));
    header->addSubview(name);
    phone = std::make_shared<ui::Label>(ui::Rect{90, 70, 200, 30});
    phone->setName("phone");
    phone->setText(session->mobileNo().value_or(""));
    phone->setFont(ui::Font::system(13));
    phone->setTextColor(kRowText);
    header->addSubview(phone);
    tableViewSetup->setTableHeaderView(header);
    tableViewSetup->setDataSource(self);
    tableViewSetup->setDelegate(self);
    tableViewSetup->reloadData();
    // The picture is requested last, when headImageView already exists for the reply to fill.
    requstGet_->getPhotoHeadImage();
}

void SetupViewController::viewWillAppear(bool) {
    auto& v = view();
    // A frame away from x 0 is remembered as the drawer's place, and a frame at x 0 is put back to
    // it. Example: opened at x 50 and moved to x 0 by a layout, the drawer returns to x 50.
    if (v->frame().x != 0) {
        originFrame_ = v->frame();
    } else {
        v->setFrame(originFrame_);
    }
}

void SetupViewController::viewWillLayoutSubviews() {
    if (isViewLoaded() && view()->frame().x == 0) view()->setFrame(originFrame_);
}

std::shared_ptr<ui::TableViewCell> SetupViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    // A reused cell may still show another row's highlight, so every field is set again here.
    auto cell = std::dynamic_pointer_cast<SetupViewCell>(table.dequeueReusableCell(SetupViewCell::kReuseIdentifier));
    if (!cell) cell = SetupViewCell::loadFromNib();
    // at() throws for a row beyond the seven defined rows instead of reading past the end.
    const Row& row = setupArr.at(ip.row);
    cell->image->setImage(ui::Image::named(row.image));
    cell->content->setText(row.title);
    cell->content->setTextColor(kRowText);
    cell->setSelectionStyle(ui::CellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clear());
    cell->indexPath = ip;
    return cell;
}

void SetupViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    // The reload resets every visible cell to its normal colour and icon, so only the tapped row
    // ends up highlighted.
    table.reloadData();
    auto cell = std::dynamic_pointer_cast<SetupViewCell>(table.cellForRow(ip));
    // The range check comes after the cell lookup; a row out of range stops here with nothing
    // changed except the reload.
    if (ip.row >= setupArr.size()) return;
    Row row = setupArr[ip.row];
    if (cell) {
        cell->content->setTextColor(kRowHighlight);
        cell->image->setImage(ui::Image::named(row.imageDid));
    }
    // The action runs while the highlight is showing; the restore is scheduled after it.
    if (row.action) row.action();
    std::weak_ptr<SetupViewCell> weakCell = cell;
    // After kHighlight the cell, if it still exists, goes back to kRowText and its normal icon;
    // the icon name is captured by value from the copied row.
    platform::RunLoop::main().after(kHighlight, [weakCell, image = row.image] {
        if (auto c = weakCell.lock()) {
            c->content->setTextColor(kRowText);
            c->image->setImage(ui::Image::named(image));
        }
    });
}

void SetupViewController::getIndex(const ui::IndexPath& ip) {
    // Runs a row's action without the highlight; a row out of range or without an action is
    // ignored.
    if (ip.row < setupArr.size() && setupArr[ip.row].action) setupArr[ip.row].action();
}

std::shared_ptr<ui::ViewController> SetupViewController::container() const {
    // The drawer's host is the tab bar controller's parent; with no tab bar controller the result
    // is null.
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    return tab ? tab->parentCtrl() : nullptr;
}

void SetupViewController::openPage(const std::string& url, const std::string& title) {
    auto page = std::dynamic_pointer_cast<WebViewController>(ui::Storyboard::instantiate("Main", "WebViewController"));
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    // If there is no storyboard page (or it has another type) or no tab bar controller, nothing
    // opens.
    if (!page || !tab) return;
    page->setUrl(url);
    page->navigationItem().title = title;
    page->setTitle(title);
    auto selected = tab->selectedViewController();
    // The selected tab is read before the drawer closes; here the drawer closes without animation.
    if (auto side = std::dynamic_pointer_cast<ui::SideMenuController>(container())) side->showRootViewController(false);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(selected);
    auto visible = nav ? nav->visibleViewController() : selected;
    page->setHidesBottomBarWhenPushed(true);
    // If the visible screen has no navigation controller, the page is not shown.
    if (auto target = visible ? visible->navigationController() : nullptr) target->pushViewController(page, true);
}

void SetupViewController::share() {
    ui::SocialShare::openLog(true);
    auto config = AppConfig::current();
    // With no configuration, or a "sharing" section that is not an object, both the key and the
    // download page are empty and the shared text is kShareText alone.
    const auto& sharing = config ? config->section("sharing") : nlohmann::ordered_json::object();
    std::string key = sharing.is_object() ? sharing.value("serviceAppKey", "") : "";
    std::string download = sharing.is_object() ? sharing.value("downloadPage", "") : "";
    // Five fixed share targets are offered; the controller is also the share delegate, so the
    // result arrives in didFinishShare.
    ui::SocialShare::presentShareSheet(shared_from_this(), key, std::string(kShareText) + download,
                                       ui::Image::named("icon"),
                                       {ui::SocialShare::kWechatSession, ui::SocialShare::kWechatTimeline,
                                        ui::SocialShare::kQQ, ui::SocialShare::kQzone, ui::SocialShare::kAlipaySession},
                                       std::static_pointer_cast<SetupViewController>(shared_from_this()));
}

void SetupViewController::didFinishShare(const ui::ShareResponse& response) {
    // Only a 200 reply whose data is a non-empty object is logged, and only its first key is
    // named.
    if (response.responseCode == 200 && response.data.is_object() && !response.data.empty())
        platform::log::info(kLog) << "share to sns name is " << response.data.begin().key();
}

void SetupViewController::upLoadPhotoHeadImage(ui::GestureRecognizer&) {
    // Opens the camera picker with this controller as its delegate, so the chosen image arrives in
    // imagePickerControllerDidFinishPicking.
    presentCameraPicker(*this, imagePicker, std::static_pointer_cast<SetupViewController>(shared_from_this()),
                        kCropBox);
}

std::shared_ptr<const ui::Image> SetupViewController::scaleToSize(const ui::Image& image, ui::Size size) {
    // Width and height are truncated to whole pixels; 100.7 becomes 100.
    return std::make_shared<const ui::Image>(
        platform::image::scaled(image, static_cast<int>(size.width), static_cast<int>(size.height)));
}

void SetupViewController::imagePickerControllerDidFinishPicking(ui::ImagePickerController&,
                                                                const ui::PickedImage& picked) {
    // The edited (cropped) image is preferred. If neither image is present, the picker stays open
    // and nothing is uploaded.
    auto cropped = picked.editedImage ? picked.editedImage : picked.originalImage;
    if (!cropped) return;
    photoimage = scaleToSize(*cropped, kPhotoSize);
    // Encoded at JPEG quality 1.0, the highest; both photoimage and imagedata stay on the
    // controller.
    imagedata = platform::image::encodeJPEG(*photoimage, 1.0);
    // The HUD stays up until responseWithDict handles the reply.
    hud = FeedbackHUD::showHUDAddedTo(view(), true, localizedString("Uploading"));
    requst_->upPhotoHeadImage(imagedata);
    // The picker is dismissed once the upload has started, not when it finishes.
    hideImagePicker();
}

void SetupViewController::hideImagePicker() {
    if (imagePicker) imagePicker->dismissViewController(true);
}

void SetupViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    const auto& data = member(dict, "data");
    if (requestType == RequestType::kGetUserHeadPic) {
        // The HUD is hidden before any early return, so it never outlasts a fetch reply.
        if (hud) hud->hide(true);
        // No picture came (refused, no connection): the picture shown stays.
        if (!replySucceeded(dict)) return;
        const auto& pic = member(data, "pic");
        // Only a "pic" that is present and explicitly null restores the default picture; a missing
        // "pic" goes on to the loader below.
        if (data.is_object() && data.contains("pic") && pic.is_null()) {
            headImageView->setImage(ui::Image::named(kHeadImage));
            return;
        }
        // Whatever else `pic` holds, only a text address can be loaded; anything else shows nothing.
        ui::RemoteImage::shared().setImageWithURL(headImageView, replyText(pic, "headpic"));
    } else if (requestType == RequestType::kUserHeadPicUpload) {
        // Whatever the answer, the upload is over.
        if (hud) hud->hide(true);
        std::string code = replyText(member(data, "result"), "resultCode");
        // The result code is checked before the reply's success flag: "1004" fetches the picture
        // again, "1005" shows kUploadFailed, and only other codes fall back to the success check.
        if (code == "1004") {
            requstGet_->getPhotoHeadImage();
        } else if (code == "1005") {
            FeedbackHUD::showHUDAddedTo(view(), kUploadFailed);
        } else if (!replySucceeded(dict)) {
            // No answer to the upload (a time-out, no connection) says why.
            FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
        }
    }
}

}  // namespace app
