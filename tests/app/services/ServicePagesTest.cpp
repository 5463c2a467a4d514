// The service area's small pages: titles and notices from the menu entry, the partners' pages
// from the configured hosts, and the diagnostic page's channel line.
#include <gtest/gtest.h>

#include "app/services/ServicePages.h"
#include "app/shell/Placeholders.h"
#include "platform/ui/Label.h"
#include "tests/app/services/ServicesFixture.h"

namespace servicestest {
namespace {

using Pages = ServicesTest;

// Every text shown inside `view`.
std::vector<std::string> textsIn(const std::shared_ptr<ui::View>& view) {
    std::vector<std::string> out;
    // Walks the whole subtree under `view` and keeps only non-empty display texts, so views
    // without text add nothing and the equality checks below compare exactly the shown strings.
    ui::forEachView(view, [&](const std::shared_ptr<ui::View>& v) {
        if (auto t = v->displayText(); !t.empty()) out.push_back(t);
    });
    return out;
}

TEST_F(Pages, AnnouncementPagesTakeTitleAndNoticeFromTheEntry) {
    auto h = openHome();
    ASSERT_TRUE(h);
    auto nav = servicesNav();
    const Json entry = {
        {"image", "serve_Waterr"}, {"title", "水电煤缴费"}, {"announce", "本周六停机维护"}, {"channelID", "0005"}};

    auto utilities = std::make_shared<app::WaterElectricityCoalViewController>();
    // The entry's "title" and "announce" become the page title and its single notice once the
    // controller is pushed and its view loads.
    utilities->item = entry;
    nav->pushViewController(utilities, false);
    EXPECT_EQ(utilities->title(), "水电煤缴费");
    EXPECT_EQ(textsIn(utilities->notes), std::vector<std::string>{"本周六停机维护"});
    // A page with no entry falls back to the fixed title "水电煤" once view() forces its view to
    // load.
    auto bare = std::make_shared<app::WaterElectricityCoalViewController>();
    bare->view();
    EXPECT_EQ(bare->title(), "水电煤");

    auto lottery = std::make_shared<app::LotteryViewController>();
    lottery->view();
    // The lottery page, also without an entry, leaves the title empty and shows "彩票" among its
    // notes instead.
    EXPECT_EQ(lottery->title(), "");
    auto lotteryTexts = textsIn(lottery->notes);
    EXPECT_NE(std::find(lotteryTexts.begin(), lotteryTexts.end(), "彩票"), lotteryTexts.end());

    auto note = std::make_shared<app::NoteViewController>();
    note->item = entry;
    nav->pushViewController(note, false);
    EXPECT_EQ(note->title(), "水电煤缴费");
    EXPECT_EQ(note->noteTextView->text(), "本周六停机维护");
    // gtest evaluates the streamed message only on failure, so front() is never reached on an
    // empty list.
    EXPECT_TRUE(driver().layoutProblems().empty()) << driver().layoutProblems().front();
}

TEST_F(Pages, PartnerPagesLoadFromTheConfiguredHostsAndGoHomeToTheRoot) {
    auto h = openHome();
    ASSERT_TRUE(h);
    auto nav = servicesNav();
    // This extra page sits under the partner page and makes the stack three deep, so 回首页 must pop
    // more than one level for the size to reach 1.
    nav->pushViewController(std::make_shared<app::NoteViewController>(), false);
    auto ad = std::make_shared<app::ADIMageViewController>();
    nav->pushViewController(ad, false);
    settle();
    EXPECT_EQ(ad->title(), "商户生活");
    EXPECT_EQ(ad->webView->url(), sim_->baseUrl() + "/index.php?m=content&c=index&a=show&catid=9&id=7&s=soravin");
    EXPECT_FALSE(ad->webView->bounces());
    ASSERT_TRUE(driver().tapTitle("回首页"));
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(driver().topViewController(), h);

    // A referral id outside letters and digits cannot change the address's query.
    Json raw = app::AppConfig::current()->raw;
    // The id "a&b=c" must come out percent-encoded ("&" as %26, "=" as %3D) so the address keeps a
    // single regsourceid parameter. The parse error string is not checked here.
    raw["services"]["lending"]["sourceId"] = "a&b=c";
    std::string error;
    app::AppConfig::install(app::AppConfig::fromJson(raw, error));
    EXPECT_EQ(app::PartnerSettings::current().lendingUrl(),
              sim_->baseUrl() + "/landingcpsnew.html?regsourceid=a%26b%3Dc");
}

TEST_F(Pages, TheDiagnosticPageOpensWithTheChannelIdentifier) {
    signIn(shelltest::kDiagAccount, shelltest::kDiagPassword);
    settle();
    ASSERT_TRUE(driver().top<app::BrantekTestViewController>());
    auto line = driver().find<ui::Label>("appuserLbe");
    ASSERT_TRUE(line);
    EXPECT_NE(line->text().find("zolwex"), std::string::npos);
    auto texts = driver().visibleTexts();
    // No visible text may contain key_, even though the channel line still shows "zolwex".
    EXPECT_EQ(std::find_if(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(key_) != std::string::npos; }),
              texts.end());
}

}  // namespace
}  // namespace servicestest
