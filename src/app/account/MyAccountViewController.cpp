/*
 * Shows the account hub: a dark header with the head picture and name over a grouped menu table
 * whose rows come from kRows and kRowsPerSection. When the session has no mobile number, each
 * appearance presents the login screen. Otherwise it sends three requests whose replies arrive in
 * responseWithDict, which updates the fields that cellForRow reads and reloads the table.
 * didSelectRow maps a row to a pushed screen, a quick-pay code query or the log-out alert. The
 * code query's reply opens CodeView, which reports back through getRespDesc.
 */
#include "app/account/MyAccountViewController.h"

#include "app/account/AccountFormat.h"
#include "app/account/AccountSupport.h"
#include "app/account/BankCardListViewController.h"
#include "app/account/IdentityViewControllers.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/WebViewController.h"
#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Shared by the header background and the navigation bar tint so the bar and header read as one
// block.
const ui::Color kHeaderColor = ui::Color::rgb(39, 44, 54);

// One menu row; a null image hides the row's icon, as for the log-out row.
struct MenuRow {
    const char* title;  // a localisation key, or the text itself when `fixed`
    bool fixed;
    const char* image;
};

// The menu, section by section; the real-name row (2, 0) takes its text from the state.
const MenuRow kRows[6][2] = {
    {{"账户余额", true, "account_amount"}, {"可提现余额", true, "account_available"}},
    {{"TransactionRecords", false, "account_trading"}, {}},
    {{"", true, "account_Real"}, {"MyMessage", false, "account_news"}},
    {{"MarovellCode", false, "account_quick"}, {"ChangePassword", false, "account_lock"}},
    {{"费率说明", true, "account_rate"}, {"MyCreditCardMachine", false, "account_my"}},
    {{"退出登录", true, nullptr}, {}},
};
// Rows per section; in one-row sections the second kRows entry stays empty and is never read.
constexpr std::size_t kRowsPerSection[6] = {2, 1, 2, 2, 2, 1};

// Appends the yuan sign to an amount, so "12.50" gives "12.50元". No value or an empty string gives
// an empty label.
std::string amountText(const std::optional<std::string>& yuan) {
    return yuan && !yuan->empty() ? *yuan + "元" : std::string();
}

}  // namespace

// Cell of the account-balance row: an icon, a title and a right-aligned orange amount, placed in
// layoutSubviews.
MyAccount2TableViewCell::MyAccount2TableViewCell()
    : ui::TableViewCell(ui::CellStyle::Default, "MyAccount2TableViewCell") {
    logoImageView = std::make_shared<ui::ImageView>();
    logoImageView->setName("logoImageView");
    titleLabel = makeLabel({}, "", 15, ui::Color::hex("333333"), "titleLabel");
    titleLabel2 = makeLabel({}, "", 15, ui::Color::hex("ff6600"), "titleLabel2", ui::TextAlignment::Right);
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{logoImageView, titleLabel, titleLabel2})
        contentView()->addSubview(v);
}

void MyAccount2TableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double w = bounds().width;
    logoImageView->setFrame({15, 12.5, 20, 20});
    titleLabel->setFrame({46, 12, 120, 21});
    // The amount label ends 35 points from the right edge: on a 375-wide cell it spans x 175 to
    // 340.
    titleLabel2->setFrame({w - 200, 12, 165, 21});
}

MyAccountTableViewCell::MyAccountTableViewCell() : ui::TableViewCell(ui::CellStyle::Default, "MyAccountCell") {
    logoImageView = std::make_shared<ui::ImageView>();
    logoImageView->setName("logoImageView");
    titleLabel = makeLabel({}, "", 14, ui::Color::hex("333333"), "titleLabel");
    titleLabel->setAdjustsFontSizeToFitWidth(true);
    titleLabel2 = makeLabel({}, "", 14, ui::Color::hex("ff6600"), "titleLabel2", ui::TextAlignment::Right);
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{logoImageView, titleLabel, titleLabel2})
        contentView()->addSubview(v);
}

void MyAccountTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double w = bounds().width;
    logoImageView->setFrame({15, 12.5, 20, 20});
    // The log-out row sets centredTitle, so its title fills the cell and is centred; other rows
    // keep the left title beside the icon. The alignment is set on every layout because the same
    // reused cell can serve either kind.
    if (centredTitle) {
        titleLabel->setFrame({0, 0, w, bounds().height});
        titleLabel->setTextAlignment(ui::TextAlignment::Center);
    } else {
        titleLabel->setFrame({46, 15, 233, 15});
        titleLabel->setTextAlignment(ui::TextAlignment::Left);
    }
    titleLabel2->setFrame({w - 200, 12, 165, 21});
}

// On each layout pass, the header keeps kHeaderHeight at full width and the table fills the rest,
// its height clamped at zero on a short view. The closure does nothing until viewDidLoad has made
// the table.
void MyAccountViewController::loadView() {
    auto v = std::make_shared<ScreenView>(ui::Application::shared().screenBounds());
    std::weak_ptr<MyAccountViewController> weak = std::static_pointer_cast<MyAccountViewController>(shared_from_this());
    // A weak capture, since the view holds this closure and the controller holds the view.
    v->onLayout = [weak](ui::View& view) {
        auto me = weak.lock();
        if (!me || !me->myAccountTableView) return;
        double w = view.bounds().width;
        me->headImageViewBG->setFrame({0, 0, w, kHeaderHeight});
        me->myAccountTableView->setFrame({0, kHeaderHeight, w, std::max(0.0, view.bounds().height - kHeaderHeight)});
    };
    setView(v);
}

// Made once and reused by viewDidLoad and by the head-picture reply. The overlay is the image
// view's only subview, which viewDidLoad relies on when it sizes subviews().front().
const std::shared_ptr<ui::ImageView>& MyAccountViewController::makeHeadImageView() {
    if (!headImageView_) {
        headImageView_ = std::make_shared<ui::ImageView>(ui::Rect{}, ui::Image::named("VW_UserCenter_HeadImage"));
        headImageView_->setName("headImageView");
        auto overlay = std::make_shared<ui::ImageView>(ui::Rect{}, ui::Image::named("sidebar_icon_OKOK"));
        overlay->setName("headImageOverlay");
        overlay->setUserInteractionEnabled(false);
        headImageView_->addSubview(overlay);
    }
    return headImageView_;
}

void MyAccountViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<MyAccountViewController>(shared_from_this());
    setTitle(localized("MyAccount"));
    if (auto nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setBarTintColor(kHeaderColor);
    }
    view()->setBackgroundColor(ui::Color::hex("efeff4"));
    double w = view()->frame().width;

    // The header: head picture, name, and the label beside them.
    headImageViewBG = std::make_shared<ui::View>(ui::Rect{0, 0, w, kHeaderHeight});
    headImageViewBG->setName("headImageViewBG");
    headImageViewBG->setBackgroundColor(kHeaderColor);
    headiconView = std::make_shared<ui::View>(ui::Rect{20, 20, 70, 70});
    headiconView->setName("headiconView");
    headiconView->setCornerRadius(35);
    headiconView->setClipsToBounds(true);
    headicon = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 70, 70}, ui::Image::named("wode_logo"));
    headicon->setName("headicon");
    // The logo sits under the head picture and stays hidden, so the head picture added after it is
    // what shows.
    headicon->setHidden(true);
    headiconView->addSubview(headicon);
    auto& head = makeHeadImageView();
    head->setFrame(headiconView->bounds());
    head->subviews().front()->setFrame(head->bounds());
    headiconView->addSubview(head);
    // A button over the same 70-point square as the round picture frame; no action is attached to
    // it here.
    headiconButton = std::make_shared<ui::Button>(ui::Rect{20, 20, 70, 70});
    headiconButton->setName("headiconButton");
    usernameLabel = makeLabel({105, 28, w - 125, 26}, "", 18, ui::Color::white(), "usernameLabel");
    moneyLabel = makeLabel({105, 60, w - 125, 20}, "", 13, ui::Color::gray(0.8), "moneyLabel");
    withdrawalLabel = makeLabel({105, 82, w - 125, 18}, "", 13, ui::Color::gray(0.8), "withdrawalLabel");
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             headiconView, headiconButton, usernameLabel, moneyLabel, withdrawalLabel})
        headImageViewBG->addSubview(v);

    // The menu and its footer with the log-out button.
    myAccountTableView =
        std::make_shared<ui::TableView>(ui::Rect{0, kHeaderHeight, w, 400}, ui::TableViewStyle::Grouped);
    myAccountTableView->setName("myAccountTableView");
    myAccountTableView->setDataSource(self);
    myAccountTableView->setDelegate(self);
    myAccountTableView->registerCell("MyAccount2TableViewCell",
                                     [] { return std::make_shared<MyAccount2TableViewCell>(); });
    myAccountTableView->registerCell("MyAccountCell", [] { return std::make_shared<MyAccountTableViewCell>(); });
    OutFootView = std::make_shared<ui::View>(ui::Rect{0, 0, w, 70});
    OutFootView->setName("OutFootView");
    OutFootView->setBackgroundColor(ui::Color::hex("efeff4"));
    tuichu = makeButton({20, 15, w - 40, 40}, "退出登录", "tuichu", ui::Color::white(), ui::Color::black());
    // The footer button runs OutActButton, while the section-5 row calls showLogOutAlert directly.
    tuichu->addTarget(self, &MyAccountViewController::OutActButton, ui::ControlEvent::TouchUpInside);
    OutFootView->addSubview(tuichu);
    myAccountTableView->setTableFooterView(OutFootView);
    view()->addSubview(myAccountTableView);
    // Added after the table so the header lies above it where the two overlap.
    view()->addSubview(headImageViewBG);

    requst = Request::initWithDelegate(self);

    // The left bar button opens the settings drawer.
    auto more = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    more->setName("showSetupButton");
    more->setBackgroundImage(ui::Image::named("serve_more"));
    more->setCornerRadius(17.5);
    // showSetup runs from both the bar item's action and the button's own touch.
    auto item = std::make_shared<ui::BarButtonItem>();
    item->customView = more;
    std::weak_ptr<MyAccountViewController> weak = self;
    item->action = [weak] {
        if (auto me = weak.lock()) me->showSetup();
    };
    more->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->showSetup();
    });
    navigationItem().leftBarButtonItem = item;
    myAccountTableView->reloadData();
}

// With no signed-in mobile number, the login navigation controller is presented and no request is
// sent. Otherwise it requests the user info, the balance (with "00" and the session token) and the
// head picture. The replies come to responseWithDict in any order.
void MyAccountViewController::viewWillAppear(bool) {
    if (auto tab = tabBarController()) tab->childLayoutChanged();
    auto session = UserBaseData::current();
    std::string mobile = session ? session->mobileNo().value_or("") : "";
    if (mobile.empty()) {
        if (auto login = ui::Storyboard::instantiate("Main", "MarovellNavigationController"))
            presentViewController(login, true);
        return;
    }
    requst->userInfo(mobile);
    requst->getVirtualAccountBalance("00", session->token().value_or(""));
    requst->getPhotoHeadImage();
}

void MyAccountViewController::showSetup() {
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    // The drawer opens only when the tab bar controller's parent is a SideMenuController; in any
    // other case nothing happens.
    auto side = tab ? std::dynamic_pointer_cast<ui::SideMenuController>(tab->parentCtrl()) : nullptr;
    if (side) side->showLeftViewController(true);
}

void MyAccountViewController::OutAct() {
    platform::log::info("account") << "退出了";
    showLogOutAlert();
}

void MyAccountViewController::showLogOutAlert() {
    auto self = std::static_pointer_cast<MyAccountViewController>(shared_from_this());
    auto alert = std::make_shared<ui::AlertView>("", localized("ExitLogin"), self, localized("cancel"),
                                                 std::vector<std::string>{localized("sure")});
    alert->show();
}

// Only button index 1 leads on, through the tab bar controller's gotoLoginViewCtrl; every other
// index does nothing.
void MyAccountViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int index) {
    if (index != 1) return;
    if (auto tab = MarovellTabBarController::getMarovellTabBarController()) tab->gotoLoginViewCtrl();
}

// Shows a popup's message as an alert titled with the text and a single sure button; this is how
// CodeView's messages reach the person.
void MyAccountViewController::getRespDesc(const std::string& text) {
    auto self = std::static_pointer_cast<MyAccountViewController>(shared_from_this());
    auto alert = std::make_shared<ui::AlertView>(text, "", self, "", std::vector<std::string>{localized("sure")});
    alert->show();
}

// Maps the verification state to the real-name row's text and to whether a tap opens the form. No
// state, or a value with no case, gives a default-built row.
MyAccountViewController::RealNameRow MyAccountViewController::realNameRow(const std::optional<std::string>& state,
                                                                          const std::string& remark) {
    if (!state) return {};
    const std::string& s = *state;
    // An empty state counts the same as "0".
    if (s == "0" || s.empty()) return {localized("ImproveInformationForUnauthorized"), true};
    if (s == "1") return {localized("ImproveInformationForLackOfPhotos"), true};
    // While under review or once certified, the row is shown but a tap does nothing.
    if (s == "2") return {localized("ImproveInformationForReviewing"), false};
    if (s == "3") return {localized("ImproveInformationForCertified"), false};
    // With remark "blurred", the text becomes the localised rejection text followed by
    // "-[blurred]"; an empty remark leaves the text bare.
    if (s == "4") {
        std::string text = localized("ImproveInformationForNotThrough");
        return {remark.empty() ? text : text + "-[" + remark + "]", true};
    }
    // The server has a verification to repeat: the row leads to it.
    if (s == "5") return {localized("ImproveInformationForCross"), true};
    return {};
}

std::size_t MyAccountViewController::numberOfRows(ui::TableView&, std::size_t section) {
    // Any section index past the six in kRowsPerSection gives no rows.
    return section < 6 ? kRowsPerSection[section] : 0;
}

std::shared_ptr<ui::TableViewCell> MyAccountViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    const MenuRow& row = kRows[ip.section][ip.row];
    // The account-balance row has its own cell type and shows availableAmtStr. It is neither
    // highlighted on a tap nor marked with an arrow.
    if (ip.section == 0 && ip.row == 0) {
        auto cell =
            std::static_pointer_cast<MyAccount2TableViewCell>(table.dequeueReusableCell("MyAccount2TableViewCell"));
        cell->titleLabel->setText(row.title);
        cell->titleLabel2->setText(amountText(availableAmtStr));
        cell->logoImageView->setImage(ui::Image::named(row.image));
        cell->setSelectionStyle(ui::CellSelectionStyle::None);
        cell->setAccessoryType(ui::CellAccessory::None);
        return cell;
    }
    auto cell = std::static_pointer_cast<MyAccountTableViewCell>(table.dequeueReusableCell("MyAccountCell"));
    std::string title = row.fixed ? row.title : localized(row.title);
    // The real-name row's text comes from the verification state, so it changes once the user-info
    // reply arrives and reloads the table.
    if (ip.section == 2 && ip.row == 0) title = realNameRow(state, stateRemake).text;
    cell->titleLabel->setText(title);
    // Only row (0, 1) shows an amount here, the withdrawable balance. Every other row clears the
    // label, which a reused cell may still hold.
    cell->titleLabel2->setText(ip.section == 0 ? amountText(cashAvailableAmtStr) : std::string());
    cell->logoImageView->setImage(row.image ? ui::Image::named(row.image) : nullptr);
    cell->logoImageView->setHidden(!row.image);
    cell->centredTitle = ip.section == 5;
    cell->setAccessoryType(ui::CellAccessory::DisclosureIndicator);
    // Only the withdrawable-balance row highlights when tapped.
    cell->setSelectionStyle(ip.section == 0 ? ui::CellSelectionStyle::Default : ui::CellSelectionStyle::None);
    // Laid out at once so the centredTitle choice takes effect on a reused cell.
    cell->layoutSubviews();
    return cell;
}

std::shared_ptr<ui::View> MyAccountViewController::viewForFooter(ui::TableView& table, std::size_t) {
    // A clear 5-point spacer under every section.
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, 414, 5});
    v->setBackgroundColor(ui::Color::clear());
    return v;
}

// Ignores a null controller, as from a failed storyboard lookup, and hides the tab bar on the
// pushed screen.
void MyAccountViewController::push(const std::shared_ptr<ui::ViewController>& vc) {
    if (!vc) return;
    vc->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(vc, true);
}

void MyAccountViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    // Screens come from this controller's own storyboard, or from "Main" when it has none.
    std::string storyboard = storyboardName().empty() ? "Main" : storyboardName();
    auto sb = [&storyboard](const char* id) { return ui::Storyboard::instantiate(storyboard, id); };
    // The key is section times 10 plus row, so section 2 row 1 gives 21, the messages screen. Row
    // (0, 0), the account balance, has no case and does nothing.
    switch (ip.section * 10 + ip.row) {
        case 1: {  // withdrawal
            auto vc = std::dynamic_pointer_cast<WithdrawalViewController>(sb("WithdrawalVC"));
            if (!vc) return;
            // Type 2 makes the card list a withdrawal of the balance to a card; the real name goes
            // along with it.
            vc->destinationType = 2;
            vc->name = realNameStr;
            vc->setTitle(localized("Withdrawal"));
            push(vc);
            return;
        }
        case 10:
            push(sb("transactionrecordsVC"));
            return;
        case 20: {
            // A tap goes through only when the current state makes the row selectable, so not
            // while under review or once certified.
            if (!realNameRow(state, stateRemake).selectable) return;
            auto vc = std::dynamic_pointer_cast<PerfectInformationViewController>(sb("informationVC"));
            if (!vc) return;
            vc->IDstr = ID;
            vc->realNameStr = realNameStr;
            push(vc);
            return;
        }
        case 21:
            push(sb("MyMessageViewControllerVC"));
            return;
        case 30:
            // No screen is pushed; the reply, handled under kGetQuickPayPSAM, opens the CodeView
            // popup.
            requst->quickPayCodeState();
            return;
        case 31:
            push(sb("MyChangePasswordVC"));
            return;
        case 40:
            push(std::make_shared<HelpViewController>());
            return;
        case 41:
            push(sb("MyCreditCardMachineVC"));
            return;
        case 50:
            showLogOutAlert();
            return;
        default:
            return;
    }
}

void MyAccountViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    using namespace RequestType;
    if (requestType == kGetUserHeadPic) {
        // The reply is read whatever its code: a null picture shows the default image; an
        // address loads; no address leaves the view without a picture.
        const Dict* data = replyPath(dict, {"data"});
        // A missing data object or pic key leaves pic null, which counts as no address, unlike a
        // pic present as JSON null.
        const Dict* pic = nullptr;
        if (data) {
            auto it = data->find("pic");
            if (it != data->end()) pic = &*it;
        }
        auto& head = makeHeadImageView();
        if (pic && pic->is_null()) {
            head->setImage(ui::Image::named("VW_UserCenter_HeadImage"));
        } else {
            std::string url = pic ? replyText(*pic, "headpic") : "";
            // The old picture is cleared first so a failed or missing load does not leave an
            // earlier head picture in place.
            head->setImage(nullptr);
            if (!url.empty()) ui::RemoteImage::shared().setImageWithURL(head, url);
        }
        myAccountTableView->reloadData();
        return;
    }
    // The other replies are used only when they succeed; a failed one leaves the shown values as
    // they were.
    if (!replySucceeded(dict)) return;
    if (requestType == kUserInfoQuery) {
        const Dict* bean = replyPath(dict, {"data", "resultBean"});
        // A reply without a resultBean yields a UserInfo built from an empty object, so the name,
        // ID and remark fall back to empty strings.
        info = std::make_shared<UserInfo>(bean ? *bean : Dict::object());
        realNameStr = info->realName().value_or("");
        state = info->authenFlag();
        stateRemake = info->remark().value_or("");
        ID = info->certPid().value_or("");
        usernameLabel->setText(realNameStr);
        // The real-name row shows the state now, whichever reply comes last.
        myAccountTableView->reloadData();
    } else if (requestType == kMezraAcctEnquiry) {
        // A missing amount counts as 0, so the balance rows then show the formatted zero with the
        // yuan sign.
        availableAmtStr = AccountFormat::yuan(AccountFormat::number(dict, "availableAmt").value_or(0));
        cashAvailableAmtStr = AccountFormat::yuan(AccountFormat::number(dict, "cashAvailableAmt").value_or(0));
        myAccountTableView->reloadData();
    } else if (requestType == kGetQuickPayPSAM) {
        const Dict* data = replyPath(dict, {"data"});
        const Dict* result = replyPath(dict, {"data", "result"});
        std::string code = result ? replyText(*result, "resultCode") : "";
        // Result code "8895" yields the localised NoRecord text, which CodeView::showVersionView
        // takes as the cue for input mode. Otherwise the bound code from data's psamid is shown
        // read-only, or an empty text if data is missing.
        std::string text = code == "8895" ? localized("NoRecord") : data ? replyText(*data, "psamid") : "";
        // The hub is the owner, so the popup's messages come back to getRespDesc.
        CodeView::showVersionView(shared_from_this(), text);
    }
}

}  // namespace app
