// The account lists at scale: the messages and the transaction records with 1,000 rows each,
// laid out and drawn once per frame while the list scrolls by 12 points a frame; and the
// branch picker's search over 5,000 names, one keystroke at a time (the search and the reload
// of the results table). A frame at 60 Hz lasts 16.7 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/account/MyMessageViewController.h"
#include "app/account/PlacePickerViewController.h"
#include "app/account/TransactionRecordsViewController.h"
#include "platform/log/Log.h"
#include "platform/store/Sandbox.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace {

namespace ui = platform::ui;
using Json = nlohmann::ordered_json;

Json messages(int count) {
    Json list = Json::array();
    for (int i = count; i >= 1; --i)
        list.push_back({{"msgID", std::to_string(i)},
                        {"msgTitle", "系统消息" + std::to_string(i)},
                        {"msgDetial", i % 3 == 0 ? "本周日凌晨系统维护两小时,届时暂停交易,给您带来不便敬请谅解。"
                                                 : "自下月起刷卡费率调整为0.6%。"},
                        {"sendTime", "20270101090000"}});
    return {{"respCode", "0000"}, {"data", {{"result", {{"resultCode", "0000"}}}, {"msgList", list}}}};
}

Json records(int count) {
    Json list = Json::array();
    for (int i = count; i >= 1; --i)
        list.push_back({{"recordID", std::to_string(i)},
                        {"time", "140509"},
                        {"title", i % 2 ? "刷卡收款" : "余额提现"},
                        {"date", "20160325"},
                        {"amount", std::to_string(100 * i + 45)}});
    return {{"respCode", "0000"}, {"data", {{"resultBean", list}}}};
}

// Scrolls `table` down by one frame's step (back to the top at the end) and draws the window.
void frame(ui::Window& window, ui::TableView& table, double& y) {
    double max = std::max(0.0, table.contentSize().height - table.frame().height);
    y = y + 12 > max ? 0 : y + 12;
    table.setContentOffset({0, y});
    auto image = ui::Renderer::snapshot(window, 1);
    benchmark::DoNotOptimize(image.rgba.data());
}

void BM_MessagesScrollFrame(benchmark::State& state) {
    platform::log::setMinimumLevel(platform::log::Level::error);
    platform::store::ScopedSandbox sandbox;
    ui::testing::UiTestScope ui;
    auto screen = std::make_shared<app::MyMessageViewController>();
    ui.window()->setRootViewController(screen);
    screen->reply(app::LoadKind::FirstPage, messages(static_cast<int>(state.range(0))));
    double y = 0;
    for (auto _ : state) frame(*ui.window(), *screen->messageTableView, y);
    state.counters["rows"] = static_cast<double>(screen->messageTableView->numberOfRows(0));
}
BENCHMARK(BM_MessagesScrollFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RecordsScrollFrame(benchmark::State& state) {
    platform::log::setMinimumLevel(platform::log::Level::error);
    platform::store::ScopedSandbox sandbox;
    ui::testing::UiTestScope ui;
    auto screen = std::make_shared<app::AllTransactionViewController>();
    ui.window()->setRootViewController(screen);
    screen->reply(app::LoadKind::FirstPage, records(static_cast<int>(state.range(0))));
    double y = 0;
    for (auto _ : state) frame(*ui.window(), *screen->tableView, y);
    state.counters["rows"] = static_cast<double>(screen->tableView->numberOfRows(0));
}
BENCHMARK(BM_RecordsScrollFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// 5,000 branch names of 50 banks in 100 cities; each keystroke of "gsyhbj" (工商银行北京…)
// filters them and reloads the results table.
void BM_BranchSearchKeystroke(benchmark::State& state) {
    platform::log::setMinimumLevel(platform::log::Level::error);
    platform::store::ScopedSandbox sandbox;
    ui::testing::UiTestScope ui;
    const char* banks[] = {"工商银行", "建设银行", "农业银行", "中国银行", "招商银行"};
    const char* cities[] = {"北京", "上海", "广州", "深圳", "长沙", "厦门", "重庆", "成都", "杭州", "南京"};
    Json list = Json::array();
    for (int i = 0; i < 5000; ++i)
        list.push_back(
            {{"bankName", std::string(banks[i % 5]) + cities[(i / 5) % 10] + "第" + std::to_string(i) + "支行"},
             {"bankId", std::to_string(100000000000LL + i)}});
    auto screen = std::make_shared<app::BankOfBranchViewController>();
    ui.window()->setRootViewController(screen);
    screen->responseWithDict({{"respCode", "0000"}, {"data", {{"resultBean", list}}}},
                             app::RequestType::kGetBankBranch);
    const std::string keys = "gsyhbj";
    std::size_t at = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        std::string text = keys.substr(0, at % keys.size() + 1);
        ++at;
        screen->searchBar->setText(text);
        screen->searchBarTextDidChange(*screen->searchBar, text);
        screen->searchDisplayController->setActive(true);
        found = screen->searchResults().size();
    }
    state.counters["names"] = static_cast<double>(screen->entries().size());
    state.counters["lastFound"] = static_cast<double>(found);
}
BENCHMARK(BM_BranchSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
