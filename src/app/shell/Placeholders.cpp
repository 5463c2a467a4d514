/*
 * Supplies a titled screen that shows only its heading and a fixed notice, a diagnostics screen
 * listing build and configuration values, and the reader screen built on the titled one. addLines
 * lays the diagnostic labels out one under another by measured height.
 */
#include "app/shell/Placeholders.h"

#include <cstdio>

#include "app/config/AppConfig.h"
#include "app/gateway/XML.h"
#include "app/util/AccountKeys.h"
#include "app/util/Common.h"
#include "platform/store/Bundle.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMetrics.h"
#include "readers/PosManager.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Stacks labels down the view: one line per text.
void addLines(ui::View& v, double top, const std::vector<std::pair<std::string, std::string>>& lines) {
    // Each label is created with zero height, then sized to its measured text at the view width
    // minus 40; y then moves by that height plus 10, e.g. from 20 with heights 18 and 36 the
    // labels start at 20 and 48, and the next at 94.
    double y = top;
    for (auto& [name, text] : lines) {
        auto l = std::make_shared<ui::Label>(ui::Rect{20, y, v.frame().width - 40, 0}, text);
        l->setName(name);
        l->setFont(ui::Font::system(15));
        l->setNumberOfLines(0);
        double h = ui::TextMetrics::measure(text, l->font(), v.frame().width - 40).height;
        l->setFrame({20, y, v.frame().width - 40, h});
        v.addSubview(l);
        y += h + 10;
    }
}

}  // namespace

PlaceholderViewController::PlaceholderViewController(std::string name, std::string title) : name_(std::move(name)) {
    setTitle(std::move(title));
    // The tab shows the same text as the screen title.
    tabBarItem().title = this->title();
}

void PlaceholderViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::hex("f5f5f5"));
    auto heading = std::make_shared<ui::Label>(ui::Rect{20, 40, view()->frame().width - 40, 36}, title());
    heading->setName("placeholderTitle");
    heading->setFont(ui::Font::boldSystem(22));
    heading->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(heading);
    auto note = std::make_shared<ui::Label>(ui::Rect{20, 90, view()->frame().width - 40, 24}, "此功能暂未开放");
    note->setName("placeholderNote");
    note->setFont(ui::Font::system(15));
    note->setTextColor(ui::Color::gray(0.45));
    note->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(note);
}

void BrantekTestViewController::viewDidLoad() {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
    setTitle("诊断信息");
    view()->setBackgroundColor(ui::Color::white());
    auto& bundle = platform::store::Bundle::main();
    // Without a current configuration the key and server lines show only their captions.
    auto config = AppConfig::current();
    addLines(*view(), 20,
             {{"appuserLbe", std::string("渠道标识: ") + XML::kAppUser},
              {"signingKeyLabel", "签名密钥指纹: " + (config ? config->signingKeyFingerprint() : std::string())},
              {"serverLabel", "服务器地址: " + (config ? config->platform.url() : std::string())},
              {"nameLabel", "应用名称: " + bundle.infoString("CFBundleDisplayName")},
              {"versionLabel", "版本: " + Common::getCurrentVersion()}});
}

MyCreditCardMachineVC::MyCreditCardMachineVC() : PlaceholderViewController("MyCreditCardMachineVC", "我的读卡器") {
    // Pushed reader screens hide the tab bar.
    setHidesBottomBarWhenPushed(true);
}

void MyCreditCardMachineVC::bindReader(const std::string& serialNumber) {
    // The serial number is stored before the reader manager is told of the change.
    platform::store::UserDefaults::standard().setObject(serialNumber, AccountKeys::kSerialNumber);
    readers::PosManager::current()->boundReaderChanged();
}

}  // namespace app
