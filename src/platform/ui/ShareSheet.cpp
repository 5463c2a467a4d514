/*
 * Keeps one process-wide registry behind the social-sharing client and the activity sheet, and
 * builds both sheets from the same bottom-panel layout. presentShareSheet creates a
 * ShareSheetController, whose constructor appends a ShareRecord and keeps its index. A tapped row
 * calls share(), which writes the channel into that record through update(), dismisses the sheet
 * and reports code 200 to the delegate. ActivityViewController offers every activity type not
 * excluded, and each one about to appear is appended to the registry's list. reset() returns the
 * whole registry to its defaults at once.
 */
#include "platform/ui/ShareSheet.h"

#include <algorithm>
#include <mutex>

#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace platform::ui {

namespace {

// Tag for every log line written here, and only while openLog(true) is in effect.
constexpr const char* kLog = "share";

// State shared by every static of SocialShare and ActivityViewController; only the one instance in
// registry() exists.
struct Registry {
    bool log = false;
    std::string appKey;
    // An ordered object, so registeredChannels() lists channels in the order they were first
    // registered.
    nlohmann::ordered_json channels = nlohmann::ordered_json::object();
    // Indices handed out by record() are positions in this vector.
    std::vector<ShareRecord> sheets;
    std::vector<std::shared_ptr<ActivityViewController>> activities;
};

// Function-local static: built on first use, so no start-up order is needed.
Registry& registry() {
    static Registry r;
    return r;
}

// The names the sheet shows for its channels.
std::string channelTitle(const std::string& channel) {
    if (channel == SocialShare::kWechatSession) return "微信好友";
    if (channel == SocialShare::kWechatTimeline) return "微信朋友圈";
    if (channel == SocialShare::kQQ) return "QQ";
    if (channel == SocialShare::kQzone) return "QQ空间";
    if (channel == SocialShare::kAlipaySession) return "支付宝好友";
    if (channel == SocialShare::kSina) return "新浪微博";
    // A channel without a known title shows under its own name.
    return channel;
}

// A sheet at the bottom of a dimmed screen: a row of buttons per choice and a cancel button.
std::shared_ptr<View> makeSheet(const std::string& heading,
                                const std::vector<std::pair<std::string, std::string>>& choices,
                                std::vector<std::shared_ptr<Button>>& buttons, std::shared_ptr<Button>& cancel) {
    Rect screen = Application::shared().screenBounds();
    auto v = std::make_shared<View>(screen);
    v->setBackgroundColor(Color::black().withAlpha(0.4));
    const double rowH = 50, pad = 10;
    // Title strip 44, one 50-point row per choice, a 10 gap, the 50 cancel row and 10 below it:
    // with 3 choices 44 + 150 + 10 + 50 + 10 = 264, so the panel's top sits at screen.height -
    // 264.
    double height = 44 + rowH * static_cast<double>(choices.size()) + pad + rowH + pad;
    auto panel = std::make_shared<View>(Rect{0, screen.height - height, screen.width, height});
    panel->setBackgroundColor(Color::hex("f2f2f2"));
    panel->setName("sheetPanel");
    v->addSubview(panel);
    auto title = std::make_shared<Label>(Rect{15, 0, screen.width - 30, 44}, heading);
    title->setTextAlignment(TextAlignment::Center);
    title->setFont(Font::system(14));
    title->setTextColor(Color::gray(0.45));
    panel->addSubview(title);
    double y = 44;
    // Each pair is (view name, shown text); buttons are appended in this order, so the caller's
    // index i matches its i-th choice.
    for (auto& [name, text] : choices) {
        // One point shorter than the row, leaving a 1-point line of the panel's colour between
        // rows.
        auto b = std::make_shared<Button>(Rect{0, y, screen.width, rowH - 1}, text);
        b->setName(name);
        b->setBackgroundColor(Color::white());
        b->setTitleColor(Color::hex("333333"));
        panel->addSubview(b);
        buttons.push_back(b);
        y += rowH;
    }
    // After the loop y is 44 + 50 per choice, so the cancel row starts one pad below the last
    // choice.
    cancel = std::make_shared<Button>(Rect{0, y + pad, screen.width, rowH}, "取消");
    cancel->setName("sheetCancel");
    cancel->setBackgroundColor(Color::white());
    cancel->setTitleColor(Color::hex("333333"));
    panel->addSubview(cancel);
    return v;
}

}  // namespace

void SocialShare::openLog(bool on) { registry().log = on; }
bool SocialShare::isLogOpen() { return registry().log; }

void SocialShare::registerChannel(const std::string& channel, const nlohmann::ordered_json& settings) {
    // Registering a channel again replaces its settings and keeps its place in the order.
    registry().channels[channel] = settings;
}

nlohmann::ordered_json SocialShare::registeredChannels() { return registry().channels; }

void SocialShare::setAppKey(const std::string& appKey) { registry().appKey = appKey; }

std::string SocialShare::appKey() { return registry().appKey; }

// Returns the new record's position, 0 for the first record after reset().
std::size_t SocialShare::record(ShareRecord r) {
    registry().sheets.push_back(std::move(r));
    return registry().sheets.size() - 1;
}

void SocialShare::update(std::size_t index, const std::function<void(ShareRecord&)>& change) {
    // The change is made in place on the stored record; an index past the end changes nothing.
    if (index < registry().sheets.size()) change(registry().sheets[index]);
}

// Returns a copy, so later shares do not change a list already taken.
std::vector<ShareRecord> SocialShare::history() { return registry().sheets; }

void SocialShare::reset() {
    // Assigning a fresh Registry clears the log flag, app key, channels, share history and shown
    // activity sheets together.
    registry() = Registry{};
    ActivityViewController::reset();
}

std::shared_ptr<ShareSheetController> SocialShare::presentShareSheet(const std::shared_ptr<ViewController>& presenter,
                                                                     const std::string& appKey, const std::string& text,
                                                                     std::shared_ptr<const Image> image,
                                                                     const std::vector<std::string>& channels,
                                                                     std::weak_ptr<ShareSheetDelegate> delegate) {
    // No controller is made without a presenter.
    if (!presenter) return nullptr;
    // The constructor already records the share, so a refused presentation below still leaves its
    // entry in history().
    auto sheet = std::make_shared<ShareSheetController>(appKey, text, std::move(image), channels, std::move(delegate));
    if (!presenter->presentViewController(sheet, true)) return nullptr;
    if (isLogOpen()) log::info(kLog) << "share sheet with " << channels.size() << " channels";
    return sheet;
}

ShareSheetController::ShareSheetController(std::string appKey, std::string text, std::shared_ptr<const Image> image,
                                           std::vector<std::string> channels,
                                           std::weak_ptr<ShareSheetDelegate> delegate)
    : appKey_(std::move(appKey)),
      text_(std::move(text)),
      image_(std::move(image)),
      channels_(std::move(channels)),
      delegate_(std::move(delegate)) {
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    // A new record starts with no channel tapped and direct false; without an image its image name
    // is empty.
    record_ = SocialShare::record({appKey_, text_, image_ ? image_->name : std::string(), channels_, {}, false});
}

void ShareSheetController::loadView() {
    std::vector<std::pair<std::string, std::string>> choices;
    // Row names are "share_" plus the channel, e.g. "share_qq", shown under channelTitle's name.
    for (auto& c : channels_) choices.emplace_back("share_" + c, channelTitle(c));
    std::vector<std::shared_ptr<Button>> buttons;
    std::shared_ptr<Button> cancelButton;
    setView(makeSheet("分享到", choices, buttons, cancelButton));
    // Actions hold only a weak pointer, so the buttons do not keep the controller alive;
    // shared_from_this needs the controller owned by a shared_ptr.
    std::weak_ptr<ShareSheetController> weak = std::static_pointer_cast<ShareSheetController>(shared_from_this());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // buttons follow channels_ one to one, because makeSheet appends them in the order of
        // choices.
        std::string channel = channels_[i];
        buttons[i]->addAction(ControlEvent::TouchUpInside, [weak, channel](Control&) {
            // A tap arriving after the controller is gone does nothing.
            if (auto me = weak.lock()) me->share(channel);
        });
    }
    cancelButton->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->cancel();
    });
}

bool ShareSheetController::share(const std::string& channel) {
    // A channel not offered returns false with nothing recorded, dismissed or reported.
    if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end()) return false;
    // Holds a strong reference so the controller lives through its dismissal and the delegate
    // call.
    auto self = shared_from_this();
    auto d = delegate_.lock();
    // Without a live delegate the share is recorded as not direct.
    bool direct = d && d->isDirectShareInIconActionSheet();
    // The lambda runs at once inside update, so capturing by reference is enough.
    SocialShare::update(record_, [&](ShareRecord& r) {
        r.sharedTo = channel;
        r.direct = direct;
    });
    if (SocialShare::isLogOpen()) log::info(kLog) << "shared to " << channel;
    // The sheet is dismissed before the delegate hears of the share.
    dismissViewController(true);
    ShareResponse response{200, nlohmann::ordered_json::object()};
    // E.g. sharing to "qq" gives data {"qq": ""} with response code 200.
    response.data[channel] = "";
    if (d) d->didFinishShare(response);
    return true;
}

// Cancelling only dismisses: the delegate is not called and the record keeps an empty sharedTo.
void ShareSheetController::cancel() { dismissViewController(true); }

const char* activityName(ActivityType type) {
    switch (type) {
        case ActivityType::PostToWeibo:
            return "微博";
        case ActivityType::Message:
            return "信息";
        case ActivityType::Mail:
            return "邮件";
        case ActivityType::Print:
            return "打印";
        case ActivityType::CopyToPasteboard:
            return "拷贝";
        case ActivityType::AssignToContact:
            return "指定给联系人";
        case ActivityType::SaveToCameraRoll:
            return "存储图像";
    }
    // Reached only by a value outside the listed enumerators.
    return "";
}

ActivityViewController::ActivityViewController(std::vector<ActivityItem> items) : items_(std::move(items)) {
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

std::vector<ActivityType> ActivityViewController::offeredActivities() const {
    std::vector<ActivityType> out;
    // The sheet's fixed order; excluding Print and Mail leaves the other five in this order, and a
    // type excluded twice is dropped once.
    for (auto t : {ActivityType::PostToWeibo, ActivityType::Message, ActivityType::Mail, ActivityType::Print,
                   ActivityType::CopyToPasteboard, ActivityType::AssignToContact, ActivityType::SaveToCameraRoll}) {
        if (std::find(excluded_.begin(), excluded_.end(), t) == excluded_.end()) out.push_back(t);
    }
    return out;
}

void ActivityViewController::loadView() {
    std::vector<std::pair<std::string, std::string>> choices;
    for (auto t : offeredActivities())
        choices.emplace_back(std::string("activity_") + activityName(t), activityName(t));
    std::vector<std::shared_ptr<Button>> buttons;
    std::shared_ptr<Button> cancelButton;
    setView(makeSheet("共享", choices, buttons, cancelButton));
    std::weak_ptr<ActivityViewController> weak = std::static_pointer_cast<ActivityViewController>(shared_from_this());
    // Every row and the cancel button only dismiss the sheet; no activity is carried out.
    auto close = [weak](Control&) {
        if (auto me = weak.lock()) me->dismissViewController(true);
    };
    for (auto& b : buttons) b->addAction(ControlEvent::TouchUpInside, close);
    cancelButton->addAction(ControlEvent::TouchUpInside, close);
}

void ActivityViewController::viewWillAppear(bool) {
    // Appended on each appearance, so a sheet that appears twice is listed twice in shown().
    registry().activities.push_back(std::static_pointer_cast<ActivityViewController>(shared_from_this()));
}

// Returns a copy of the list of shared pointers.
std::vector<std::shared_ptr<ActivityViewController>> ActivityViewController::shown() { return registry().activities; }

void ActivityViewController::reset() { registry().activities.clear(); }

}  // namespace platform::ui
