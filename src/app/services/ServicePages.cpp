/*
 * Builds the simple service pages. The announcement pages read their title and announcement text
 * from the menu item handed over by the service home. The two web pages load addresses that
 * PartnerSettings builds from the "services" section of the app configuration. Values are read
 * through tolerant helpers, so a missing or wrongly typed entry gives empty text or the default
 * setting rather than an error.
 */
#include "app/services/ServicePages.h"

#include <cctype>
#include <cstdio>

#include "app/config/AppConfig.h"
#include "app/controls/SmallControls.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;
using Json = nlohmann::ordered_json;

namespace {

// Returns empty text when item is not an object, or when the key is missing or not a string.
std::string text(const Json& item, const char* key) {
    if (!item.is_object()) return {};
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A text setting; a missing value or one of another type gives `fallback`.
std::string textOr(const Json& section, const char* key, const std::string& fallback) {
    auto it = section.find(key);
    return it != section.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// An empty object counts as no item.
bool hasItem(const Json& item) { return item.is_object() && !item.empty(); }

// The notes area of the announcement pages: a light band under the bar.
std::shared_ptr<ui::View> notesArea(ui::View& view) {
    auto notes = std::make_shared<ui::View>(ui::Rect{0, 0, view.frame().width, 40});
    notes->setName("notes");
    notes->setBackgroundColor(ui::Color::hex("fff7e0"));
    notes->setClipsToBounds(true);
    view.addSubview(notes);
    return notes;
}

// Rolls the item's announcement, empty when there is none, across the whole notes band.
void rollAnnouncement(const Json& item, const std::shared_ptr<ui::View>& notes) {
    ROllLabel::rollLabelTitle(text(item, "announce"), ui::Color::black(), ui::Color::clear(), ui::Font::system(17),
                              notes, {0, 0, notes->frame().width, notes->frame().height});
}

// Example: "abc" becomes "abc/"; an empty site stays empty, so no lone slash is added.
std::string withSlash(std::string site) {
    if (!site.empty() && site.back() != '/') site += '/';
    return site;
}

}  // namespace

// Without a configuration every field keeps its default. A partner entry that is not an object
// counts as empty, so each of its values falls back. Both sites end in a slash once read.
PartnerSettings PartnerSettings::current() {
    PartnerSettings s;
    auto config = AppConfig::current();
    if (!config) return s;
    const auto& services = config->section("services");
    auto partner = [&](const char* name) {
        auto it = services.find(name);
        return it != services.end() && it->is_object() ? *it : Json::object();
    };
    Json ad = partner("advertiser");
    Json lending = partner("lending");
    s.advertiserName = textOr(ad, "name", s.advertiserName);
    s.advertiserSite = withSlash(textOr(ad, "site", s.advertiserSite));
    s.lendingSite = withSlash(textOr(lending, "site", s.lendingSite));
    s.lendingSourceId = textOr(lending, "sourceId", s.lendingSourceId);
    return s;
}

std::string PartnerSettings::lendingUrl() const {
    // The referral id is a setting of letters and digits; anything else is percent-encoded.
    std::string id;
    // Example: "ab c" gives "ab%20c". The four-byte buffer holds the percent sign, two hex digits
    // and the terminator.
    for (unsigned char c : lendingSourceId) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            id += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            id += buf;
        }
    }
    return lendingSite + kLendingLanding + "?regsourceid=" + id;
}

void WaterElectricityCoalViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::hex("f5f5f5"));
    notes = notesArea(*view());
    // The fixed title is set before the roll; with an item, the item's title replaces it
    // afterwards.
    if (!hasItem(item)) setTitle("水电煤");
    rollAnnouncement(item, notes);
    if (hasItem(item)) setTitle(text(item, "title"));
}

void LotteryViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::hex("f5f5f5"));
    notes = notesArea(*view());
    // With no item, a centred fixed label fills the band.
    if (!hasItem(item)) {
        auto l = std::make_shared<ui::Label>(ui::Rect{0, 0, notes->frame().width, notes->frame().height}, "彩票");
        l->setName("lotteryText");
        l->setTextAlignment(ui::TextAlignment::Center);
        notes->addSubview(l);
    }
    rollAnnouncement(item, notes);
    if (hasItem(item)) setTitle(text(item, "title"));
}

void NoteViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::white());
    std::string announce = text(item, "announce");
    double w = view()->frame().width - 40;
    // At least 24 points tall, otherwise the measured height of the wrapped text at width w (the
    // view's width less 40).
    double h = std::max(24.0, ui::TextMetrics::measure(announce, ui::Font::system(16), w).height);
    noteTextView = std::make_shared<ui::Label>(ui::Rect{20, 20, w, h}, announce);
    noteTextView->setName("noteTextView");
    noteTextView->setFont(ui::Font::system(16));
    noteTextView->setNumberOfLines(0);
    view()->addSubview(noteTextView);
    setTitle(text(item, "title"));
}

ADIMageViewController::ADIMageViewController() { setHidesBottomBarWhenPushed(true); }

void ADIMageViewController::viewDidLoad() {
    // Read each time the page loads, so a changed configuration shows on the next visit.
    auto settings = PartnerSettings::current();
    view()->setBackgroundColor(ui::Color::gray(0.5));
    setTitle(settings.advertiserName);
    // The height is the view's less 64, never below zero.
    webView = std::make_shared<ui::WebView>(
        ui::Rect{0, 0, view()->frame().width, std::max(0.0, view()->frame().height - 64)});
    webView->setName("webView");
    webView->setDelegate(std::dynamic_pointer_cast<ADIMageViewController>(shared_from_this()));
    webView->setBounces(false);
    view()->addSubview(webView);
    webView->loadRequest(settings.advertiserUrl());

    // Pops to the root of the stack, not just one screen.
    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 50, 50}, "回首页");
    back->setName("goBacktoAD");
    back->setTitleColor(ui::Color::white());
    back->setTitleFont(ui::Font::system(15));
    std::weak_ptr<ADIMageViewController> weak = std::static_pointer_cast<ADIMageViewController>(shared_from_this());
    back->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->goBacktoAD();
    });
    auto item = std::make_shared<ui::BarButtonItem>();
    item->customView = back;
    item->action = [weak] {
        if (auto me = weak.lock()) me->goBacktoAD();
    };
    navigationItem().leftBarButtonItem = item;
}

void ADIMageViewController::goBacktoAD() {
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

PaipaiDaiViewController::PaipaiDaiViewController() { setHidesBottomBarWhenPushed(true); }

void PaipaiDaiViewController::viewDidLoad() {
    setTitle("拍拍贷");
    // The height is the view's less 60, never below zero; the address is built from the lending
    // settings on each load.
    web = std::make_shared<ui::WebView>(
        ui::Rect{0, 0, view()->frame().width, std::max(0.0, view()->frame().height - 60)});
    web->setName("web");
    web->setBounces(false);
    view()->addSubview(web);
    web->loadRequest(PartnerSettings::current().lendingUrl());
}

}  // namespace app
