/*
 * Builds the signed-in side-menu container around a fresh tab bar and keeps the last loaded tab
 * bar reachable. viewDidLoad must run before any poll, since it creates the request whose replies
 * return to responseWithDict. Only the first successful message-list reply after a load stores the
 * newest id per mobile number and schedules reminders.
 */
#include "app/shell/MarovellTabBarController.h"

#include "app/data/ReplyValue.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/DeviceCategory.h"
#include "platform/events/LocalNotifications.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;

namespace {
// Empty once every owner of the tab bar has released it; g_last then answers instead.
std::weak_ptr<MarovellTabBarController> g_current;
// Kept so the accessor answers after the container is gone, until the next sign-in.
std::shared_ptr<MarovellTabBarController> g_last;
}  // namespace

std::shared_ptr<MarovellTabBarController> MarovellTabBarController::getMarovellTabBarController() {
    if (auto t = g_current.lock()) return t;
    return g_last;
}

// Both controllers are created before the cast is checked, so a failed cast drops the drawer and
// returns null.
std::shared_ptr<ui::SideMenuController> MarovellTabBarController::makeSignedInContainer() {
    auto tab = std::dynamic_pointer_cast<MarovellTabBarController>(
        ui::Storyboard::instantiate("Main", "MarovellTabBarController"));
    auto drawer = ui::Storyboard::instantiate("Main", "SetupViewController");
    if (!tab) return nullptr;
    auto side = std::make_shared<ui::SideMenuController>(tab, drawer);
    // Gives the tab bar its way back to the container, which gotoLoginViewCtrl uses to dismiss it.
    tab->setParentCtrl(side);
    return side;
}

void MarovellTabBarController::viewDidLoad() {
    TabBarController::viewDidLoad();
    const char* selected[] = {"tab_serve_press", "tab_shop_press", "tab_account_press"};
    auto& vcs = viewControllers();
    // Only the first three children get selected images; any extra keep their defaults.
    for (std::size_t i = 0; i < vcs.size() && i < 3; ++i) {
        auto& item = vcs[i]->tabBarItem();
        item.selectedImage = ui::Image::named(selected[i]);
        item.selectedTitleColor = ui::Color::hex("14b9d5");
    }
    auto self = std::static_pointer_cast<MarovellTabBarController>(shared_from_this());
    g_current = self;
    g_last = self;
    setDelegate(self);
    setSelectedIndex(0);
    // Re-armed on each load, so the first message-list reply after it is handled.
    fristTime_ = true;
    if (!DeviceCategory::isIOS6()) tabBar()->setTintColor(ui::Color::hex("47a8ef"));
    tabBar()->setSelectedTitleColor(ui::Color::hex("47a8ef"));
    requst_ = Request::initWithDelegate(self);
}

void MarovellTabBarController::gotoLoginViewCtrl() {
    // The merchant is forgotten at once, so the next request cannot carry the old number or
    // token; the company fields and the reader kinds stay.
    UserBaseData::current()->clearSignIn();
    // With the container gone the session is still cleared, but nothing is dismissed.
    if (auto parent = parentCtrl()) parent->dismissViewController(true);
}

void MarovellTabBarController::tabBarControllerDidSelect(ui::TabBarController&, ui::ViewController&) {
    if (UserBaseData::current()->isSignedIn()) {
        loadRequest();
        return;
    }
    if (auto login = ui::Storyboard::instantiate("Main", "MarovellNavigationController")) {
        presentViewController(login, true);
    }
}

void MarovellTabBarController::loadRequest() {
    const auto& mobile = UserBaseData::current()->mobileNo();
    // The stored id is looked up per number, e.g. "123oldMsgId"; without a number the key is just
    // "oldMsgId", and with no stored id the poll starts from "0".
    auto first = platform::store::UserDefaults::standard().stringForKey(oldMsgIdKey(mobile.value_or("")));
    requst_->msgList(first.value_or("0"), "0", "02");
}

void MarovellTabBarController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // A failed reply of any type shows its message and leaves fristTime_ set, so a later
    // successful poll is still processed.
    if (!replySucceeded(dict)) {
        FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
        return;
    }
    if (requestType != RequestType::kMsgList || !fristTime_) return;
    dataDic_ = dict.contains("data") ? dict["data"] : nlohmann::ordered_json();
    // Missing or non-object data yields an empty list.
    nlohmann::ordered_json list =
        dataDic_.is_object() && dataDic_.contains("msgList") ? dataDic_["msgList"] : nlohmann::ordered_json::array();
    // A single message may come as one object rather than a list of one.
    if (list.is_object()) list = nlohmann::ordered_json::array({list});
    if (list.is_array() && !list.empty()) {
        // Yields empty text for a non-object item, a missing key or a non-string value, so a
        // numeric 1 in hasRemind does not schedule anything.
        auto text = [](const nlohmann::ordered_json& item, const char* key) {
            return item.is_object() && item.contains(key) && item[key].is_string() ? item[key].get<std::string>()
                                                                                   : std::string();
        };
        // The newest id as text (a number keeps its digits); with none, the stored id stays, so
        // later polls ask from it (or from "0") rather than from an empty id.
        auto newest = BaseData::textEntry(list.front(), "msgID");
        newMsgId_ = newest.value_or("");
        auto fire = platform::wallNow() + kReminderDelay;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (text(*it, "hasRemind") != "1") continue;
            platform::events::LocalNotifications::shared().scheduleLocalNotification(
                {fire, text(*it, "msgTitle"), platform::events::kDefaultSoundName, nullptr});
        }
        if (!newMsgId_.empty()) {
            const auto& mobile = UserBaseData::current()->mobileNo();
            platform::store::UserDefaults::standard().setObject(newMsgId_, oldMsgIdKey(mobile.value_or("")));
        }
    }
    fristTime_ = false;
}

}  // namespace app
