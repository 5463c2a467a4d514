/*
 * Builds the settings drawer's pop-up panels in code and the system share sheet. Each create()
 * makes the panel, takes its card from makeCard, adds labels and buttons wired to the panel's own
 * handlers, and then calls finishCreation with that card. Each showVersionView passes a new panel
 * to show with the presenter. The contact panel opens the web site only after it has closed. Clear
 * cache does its work on the global queue and reports the outcome back on the main thread.
 */
#include "app/shell/SetupPanels.h"

#include <future>

#include "app/config/AppConfig.h"
#include "app/controls/SmallControls.h"
#include "app/data/UserBaseData.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/WebViewController.h"
#include "app/startup/AppDelegate.h"
#include "app/util/Common.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/Bundle.h"
#include "platform/store/FileManager.h"
#include "platform/store/Sandbox.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {

constexpr const char* kLog = "setup";
// Colours shared by every panel card: labels use kText, filled buttons get a kBlue background and
// outlined buttons get kBlue titles.
const ui::Color kText = ui::Color::hex("333333");
const ui::Color kBlue = ui::Color::hex("47a8ef");

// Adds a centred kText label to the card and returns it, so callers can keep it or adjust it
// further; bold selects the bold system font at the same size.
std::shared_ptr<ui::Label> addLabel(ui::View& card, ui::Rect frame, const std::string& name, const std::string& text,
                                    double size, bool bold = false) {
    auto l = std::make_shared<ui::Label>(frame, text);
    l->setName(name);
    l->setFont(bold ? ui::Font::boldSystem(size) : ui::Font::system(size));
    l->setTextColor(kText);
    l->setTextAlignment(ui::TextAlignment::Center);
    card.addSubview(l);
    return l;
}

std::shared_ptr<ui::Button> addButton(ui::View& card, ui::Rect frame, const std::string& name, const std::string& title,
                                      bool filled) {
    auto b = std::make_shared<ui::Button>(frame, title);
    b->setName(name);
    b->setTitleFont(ui::Font::system(16));
    // Filled buttons are white on blue with rounded corners; the others are outlined with a thin
    // grey border and blue titles.
    if (filled) {
        b->setBackgroundColor(kBlue);
        b->setTitleColor(ui::Color::white());
        b->setCornerRadius(5);
    } else {
        b->setTitleColor(kBlue);
        b->setBorder(0.5, ui::Color::hex("dddddd"));
    }
    card.addSubview(b);
    return b;
}

// A value of the configuration dictionary of the last agreement reply, or the empty text.
std::string configValue(const char* key) {
    auto app = AppDelegate::shared();
    // Each step is checked before it is used, so a missing delegate, no configuration yet, or a
    // configuration that is not an object all give the empty text.
    if (!app || !app->getConfigDic() || !app->getConfigDic()->is_object()) return {};
    const auto& dict = *app->getConfigDic();
    auto it = dict.find(key);
    // Only string values are returned; a key that holds a number or an object also gives the empty
    // text.
    return it != dict.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::shared_ptr<const AppConfig> config() {
    // Falls back to one shared default configuration, created on first need, so callers can read
    // config()->web fields without a null check.
    if (auto c = AppConfig::current()) return c;
    static const auto defaults = std::make_shared<const AppConfig>();
    return defaults;
}

// Pushes `page` onto the navigation of the screen shown on the selected tab, the drawer closed.
void pushOnSelectedTab(const std::shared_ptr<ui::ViewController>& page) {
    auto tab = MarovellTabBarController::getMarovellTabBarController();
    if (!tab || !page) return;
    // The drawer is closed first, with animation, so the pushed page does not end up behind it.
    if (auto side = std::dynamic_pointer_cast<ui::SideMenuController>(tab->parentCtrl()))
        side->showRootViewController(true);
    auto selected = tab->selectedViewController();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(selected);
    // When the selected tab is not a navigation controller, the selected screen itself is asked
    // for its navigation controller; if there is none, nothing is pushed.
    auto visible = nav ? nav->visibleViewController() : selected;
    page->setHidesBottomBarWhenPushed(true);
    if (auto target = visible ? visible->navigationController() : nullptr) target->pushViewController(page, true);
}

}  // namespace

// ---- Version -------------------------------------------------------------------------------

std::shared_ptr<VersionView> VersionView::create() {
    // Order of the build: card, icon and labels, the button target, the texts from the bundle and
    // configuration, and finishCreation last.
    auto panel = std::make_shared<VersionView>();
    panel->backview = panel->makeCard({280, 224}, "backview");
    auto& card = *panel->backview;
    panel->icon = std::make_shared<ui::ImageView>(ui::Rect{110, 20, 60, 60});
    panel->icon->setName("icon");
    panel->icon->setCornerRadius(12);
    panel->icon->setClipsToBounds(true);
    card.addSubview(panel->icon);
    panel->appName = addLabel(card, {10, 88, 260, 26}, "appName", "", 18, true);
    panel->version = addLabel(card, {10, 116, 260, 22}, "version", "", 15);
    panel->cRight = addLabel(card, {10, 140, 260, 22}, "cRight", "", 13);
    panel->cRight->setTextColor(ui::Color::gray(0.5));
    auto ok = addButton(card, {20, 172, 240, 40}, "closeButton", "确定", true);
    ok->addTarget(panel, &VersionView::close, ui::ControlEvent::TouchUpInside);
    // What the nib's loading fills in.
    auto& bundle = platform::store::Bundle::main();
    panel->icon->setImage(ui::Image::named("icon"));
    panel->appName->setText(bundle.infoString("CFBundleDisplayName"));
    panel->version->setText(Common::getCurrentVersion());
    panel->cRight->setText(configValue("shortCompary"));
    // The whole info dictionary is logged each time this panel is built.
    platform::log::info(kLog) << "bundle info " << bundle.infoDictionary().dump();
    panel->finishCreation(panel->backview);
    return panel;
}

void VersionView::showVersionView(const std::shared_ptr<ui::ViewController>& presenter) { show(create(), presenter); }

// ---- Contact -------------------------------------------------------------------------------

std::shared_ptr<ContractView> ContractView::create() {
    auto panel = std::make_shared<ContractView>();
    panel->backview = panel->makeCard({280, 236}, "backview");
    auto& card = *panel->backview;
    addLabel(card, {10, 16, 260, 26}, "contactTitle", "联系我们", 18, true);
    // The hot line is read from the current configuration once, when the panel is built; a later
    // configuration does not update the label.
    panel->telephoneLabel = addLabel(card, {20, 50, 240, 22}, "telephone", "客服热线: " + config()->web.hotline, 15);
    // The site "访问官网" opens.
    const std::string site = config()->web.companySite;
    std::string siteText = localizedString("CompanyWebsite") + ":\n" +
                           (site.rfind("http", 0) == 0 || site.empty() ? site : " http://" + site);
    panel->website = addLabel(card, {20, 76, 240, 44}, "website", siteText, 14);
    panel->website->setNumberOfLines(0);
    auto open = addButton(card, {20, 130, 115, 40}, "gotoWebviewButton", "访问官网", false);
    auto call = addButton(card, {145, 130, 115, 40}, "telephoneButton", "拨打电话", false);
    auto closeButton = addButton(card, {20, 182, 240, 40}, "closeButton", "关闭", true);
    open->addTarget(panel, &ContractView::gotoWebview, ui::ControlEvent::TouchUpInside);
    call->addTarget(panel, &ContractView::telephone, ui::ControlEvent::TouchUpInside);
    closeButton->addTarget(panel, &ContractView::closeContractView, ui::ControlEvent::TouchUpInside);
    panel->finishCreation(panel->backview);
    return panel;
}

void ContractView::showVersionView(const std::shared_ptr<ui::ViewController>& presenter) { show(create(), presenter); }

void ContractView::gotoWebview(ui::Control&) {
    // The close callback captures the panel so it stays alive until the page is pushed, which
    // happens only after the panel has gone.
    auto self = shared_from_this();
    close([self] {
        auto page =
            std::dynamic_pointer_cast<WebViewController>(ui::Storyboard::instantiate("Main", "WebViewController"));
        // If the storyboard gives no page, or one of another type, the panel still closes and
        // nothing opens.
        if (!page) return;
        page->setUrl(config()->web.companySite);
        page->setTitle(localizedString("CompanyWebsite"));
        pushOnSelectedTab(page);
    });
}

void ContractView::telephone(ui::Control&) { platform::UrlOpener::shared().openURL("tel://" + config()->web.hotline); }

// ---- Clear cache ---------------------------------------------------------------------------

std::shared_ptr<ClearUpView> ClearUpView::create() {
    auto panel = std::make_shared<ClearUpView>();
    panel->backview = panel->makeCard({280, 168}, "backview");
    auto& card = *panel->backview;
    addLabel(card, {10, 18, 260, 26}, "clearTitle", "清理缓存", 18, true);
    addLabel(card, {10, 54, 260, 44}, "clearText", "将删除缓存的图片和网页,\n不影响您的账户数据", 14)
        ->setNumberOfLines(0);
    auto cancel = addButton(card, {20, 112, 115, 40}, "closeClearUpButton", "取消", false);
    auto clear = addButton(card, {145, 112, 115, 40}, "clearUpButton", "清理", true);
    cancel->addTarget(panel, &ClearUpView::closeClearUpView, ui::ControlEvent::TouchUpInside);
    clear->addTarget(panel, &ClearUpView::clearUp, ui::ControlEvent::TouchUpInside);
    panel->finishCreation(panel->backview);
    return panel;
}

void ClearUpView::showVersionView(const std::shared_ptr<ui::ViewController>& presenter) { show(create(), presenter); }

void ClearUpView::clearUp(ui::Control&) {
    // A remover set through setRemover takes precedence; otherwise each path goes to the file
    // manager's removal.
    Remover remover = remover_ ? remover_ : Remover(platform::store::FileManager::removeItemAtPath);
    // Only a weak pointer reaches the worker, so the panel may close during the clean-up; the
    // message box is then skipped.
    std::weak_ptr<ClearUpView> weak = std::static_pointer_cast<ClearUpView>(shared_from_this());
    // The caches folder is resolved on the calling thread, before the work moves to the global
    // queue.
    auto caches = platform::store::Sandbox::current()->caches();
    platform::GlobalQueue::async([weak, remover, caches] {
        auto& defaults = platform::store::UserDefaults::standard();
        // Removing this key makes the intro screen count as not yet seen; a failed write is only
        // logged.
        defaults.removeObjectForKey("intro_screen_viewed");
        if (!defaults.synchronize()) platform::log::warning(kLog) << "settings not written";
        auto paths = platform::store::FileManager::subpathsOfDirectory(caches);
        platform::log::info(kLog) << "files :" << paths.size();
        std::size_t failed = 0;
        for (auto& p : paths) {
            std::string error;
            // A listed path that no longer exists is skipped and not counted as a failure, for
            // example a file inside a folder that was already removed.
            if (platform::store::FileManager::fileExistsAtPath(p) && !remover(p, &error)) {
                ++failed;
                platform::log::warning(kLog) << "not removed: " << p.filename().string() << ": " << error;
            }
        }
        // The message box comes on the main thread; this thread waits until it is shown.
        auto shown = std::make_shared<std::promise<void>>();
        auto done = shown->get_future();
        // The failure count is captured by value: two failures give the CleanIncomplete message
        // and zero gives CleanComplete.
        platform::postMain([weak, failed, shown] {
            platform::log::info(kLog) << (failed ? "清理未完成" : "清理成功");
            if (auto me = weak.lock()) {
                // Whatever could not be removed is said, not reported as cleaned.
                Common::showMsgBox("", localizedString(failed ? "CleanIncomplete" : "CleanComplete"), me->parentCtrl());
            }
            // The promise is fulfilled whether or not the panel still exists, so the worker is
            // released in both cases.
            shown->set_value();
        });
        // Dropping this thread's reference leaves the posted closure as the only owner of the
        // promise.
        shown.reset();
        // The worker stays on this task until the message has been handled on the main thread.
        done.wait();
    });
}

// ---- Feedback ------------------------------------------------------------------------------

std::shared_ptr<FeedBackView> FeedBackView::create() {
    auto panel = std::make_shared<FeedBackView>();
    panel->viewBack = panel->makeCard({300, 300}, "viewBack");
    auto& card = *panel->viewBack;
    addLabel(card, {10, 4, 280, 24}, "feedbackTitle", "意见反馈", 16, true);
    ui::Rect cf = card.frame();
    // The text area spans the card's width minus 5 points on each side and half its height; on the
    // 300 by 300 card it is 290 wide and 150 tall, starting at y 30.
    panel->textView = PLWTextView::initWithFrame({5, 30, cf.width - 10, cf.height * 0.5});
    panel->textView->setName("feedbackText");
    panel->textView->setBackgroundColor(ui::Color::white());
    // The panel is the text view's delegate, so each edit arrives in textViewDidChange.
    panel->textView->setDelegate(std::static_pointer_cast<FeedBackView>(panel->shared_from_this()));
    panel->textView->setFont(ui::Font::system(14));
    panel->textView->setTextColor(ui::Color::black());
    panel->textView->setTextAlignment(ui::TextAlignment::Left);
    panel->textView->setPlaceholder("请输入大于10少于300百字的评价");
    card.addSubview(panel->textView);
    ui::Rect tf = panel->textView->frame();
    // The counter sits right-aligned just below the text area's bottom-right corner; it shows
    // "300" until the first edit and the "n/300" form after that.
    panel->numLabel = std::make_shared<ui::Label>(ui::Rect{tf.maxX() - 90, tf.maxY() + 6, 80, 21}, "300");
    panel->numLabel->setName("numLabel");
    panel->numLabel->setTextAlignment(ui::TextAlignment::Right);
    panel->numLabel->setBackgroundColor(ui::Color::white());
    panel->numLabel->setFont(ui::Font::system(14));
    card.addSubview(panel->numLabel);
    panel->commedUP = addButton(card, {20, 244, 260, 40}, "commedUP", "提交", true);
    panel->commedUP->addTarget(panel, &FeedBackView::commedUPSure, ui::ControlEvent::TouchUpInside);
    panel->finishCreation(panel->viewBack);
    return panel;
}

void FeedBackView::showVersionView(const std::shared_ptr<ui::ViewController>& presenter) { show(create(), presenter); }

void FeedBackView::textViewDidChange(ui::TextView& view) {
    // Length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    std::size_t length = ui::utf16Length(view.text());
    numLabel->setText(std::to_string(length) + "/" + std::to_string(kLimit));
    // Example: 299 units show "299/300" and editing stays on; reaching 300 shows "300/300" and
    // turns editing off.
    if (length >= kLimit) {
        view.setEditable(false);
    } else {
        view.setEditable(true);
        platform::log::info(kLog) << length;
    }
}

// ---- Share sheet ---------------------------------------------------------------------------

void ShareView::showShareView(const std::shared_ptr<ui::ViewController>& presenter) {
    // Without a presenter nothing is shown.
    if (!presenter) return;
    auto session = UserBaseData::current();
    // Items in order: the display name as text, the image named "icon", and the download address
    // as text.
    auto sheet = std::make_shared<ui::ActivityViewController>(
        std::vector<ui::ActivityItem>{{platform::store::Bundle::main().infoString("CFBundleDisplayName"), nullptr},
                                      {"", ui::Image::named("icon")},
                                      {session->download().value_or(""), nullptr}});
    sheet->setExcludedActivityTypes(
        {ui::ActivityType::Print, ui::ActivityType::CopyToPasteboard, ui::ActivityType::Mail});
    presenter->presentViewController(sheet, true);
}

}  // namespace app
