// The paged lists (messages and transaction records) and the transaction details: what each
// load asks for, where its rows go, the no-records answers and their timings, the texts made
// of dates, amounts and fees, and replies that are not what they should be.
#include "AccountFixture.h"

#include <set>

#include "app/account/AccountFormat.h"
#include "app/account/AccountSupport.h"
#include "app/account/MyMessageViewController.h"
#include "app/account/TransactionDetailsViewController.h"
#include "app/account/TransactionRecordsViewController.h"
#include "app/controls/RyRefresh.h"
#include "app/util/AccountKeys.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"

namespace accounttest {
namespace {

using app::MyMessageViewController;
using app::RecordListViewController;
using app::TransactionRecordsViewController;
namespace fmt = app::AccountFormat;

// Fixture for the list and detail screens: it seeds the simulator's database for the signed-in
// merchant and gives drag helpers that set off the header and footer refreshes.
class ListsTest : public AccountTest {
  protected:
    // The id is given by the caller, so each test decides which ids the message list sorts on and
    // pages by. Every message is stored with has_remind '0'.
    void message(int id, const std::string& title, const std::string& detail, const std::string& sendTime) {
        sim_->db().query(
            "INSERT INTO messages (msg_id, mobile, title, detail, send_time, has_remind) VALUES (?1, ?2, ?3, ?4, ?5, "
            "'0')",
            {std::to_string(id), kMerchant, title, detail, sendTime});
    }
    // Title fills both title and trans_name (?2 is used twice). Pay type, status, payer, payee and
    // the time '140509' are fixed. The amount and fee are in hundredths: 12345 is shown as
    // ￥123.45.
    void record(const std::string& title, long long amount, const std::string& date, const char* kind = "2",
                long long feeFen = 0) {
        sim_->db().query(
            "INSERT INTO records (mobile, title, trans_name, amount, pay_type, status, fee, payer, payee, date, time,"
            " kind) VALUES (?1, ?2, ?2, ?3, '刷卡', '成功', ?4, '李四', '张三', ?5, '140509', ?6)",
            {kMerchant, title, std::to_string(amount), std::to_string(feeFen), date, kind});
    }
    // No records, and the next one numbered 1.
    void clearRecords() {
        // The first delete leaves the autoincrement counter where it was.
        sim_->db().query("DELETE FROM records", {});
        // Resetting the counter makes the next record id 1, so record ids follow insertion order
        // and match range(...).
        sim_->db().query("DELETE FROM sqlite_sequence WHERE name = 'records'", {});
    }
    // Takes one field as text from each reply row, keeping the rows' order, so it can be compared
    // with range().
    static std::vector<std::string> ids(const std::vector<Json>& rows, const char* key) {
        std::vector<std::string> out;
        for (auto& r : rows) out.push_back(app::replyText(r, key));
        return out;
    }
    // For example, range(5, 1) gives "5","4","3","2","1". If from < to, the result is empty.
    static std::vector<std::string> range(int from, int to) {  // from down to `to`
        std::vector<std::string> out;
        for (int i = from; i >= to; --i) out.push_back(std::to_string(i));
        return out;
    }
    // mark() comes after openAccount, so since() counts only the loads that the records screen
    // itself sends.
    std::shared_ptr<TransactionRecordsViewController> openRecords() {
        openAccount();
        mark();
        return push<TransactionRecordsViewController>("transactionrecordsVC");
    }
    // A downward drag of 120 points pulls the header. pullUp drags past the whole content height
    // plus 400, so the footer is reached however many rows there are.
    static void pullDown(ui::TableView& t) { t.drag(0, 120); }
    static void pullUp(ui::TableView& t) { t.drag(0, -(t.contentSize().height + 400)); }
};

TEST_F(ListsTest, TextsOfDatesAmountsAndFees) {
    // A 14- or 12-digit stamp becomes year-month-day-hour:minute, and the seconds are dropped.
    EXPECT_EQ(fmt::messageDate("20160325140509"), "2016-03-25-14:05");
    EXPECT_EQ(fmt::messageDate("201603251405"), "2016-03-25-14:05");
    // Any other length or form comes back unchanged, including the empty string.
    for (const char* raw : {"2016032514", "", "2026-12-30 09:00:00", "abcdefghijklmn"})
        EXPECT_EQ(fmt::messageDate(raw), raw);  // not digits of the expected form: shown as they came
    // Eight digits give month-day, and the weekday comes from the calendar: 2016-03-25 was a
    // Friday.
    EXPECT_EQ(fmt::recordDate("20160325").date, "03-25");
    EXPECT_EQ(fmt::recordDate("20160325").weekday, "周五");
    // Seven digits are not a date, so the text passes through with an empty weekday.
    EXPECT_EQ(fmt::recordDate("2016032").date, "2016032");
    EXPECT_EQ(fmt::recordDate("2016032").weekday, "");
    // Month 13 is no valid date, so the weekday stays empty.
    EXPECT_EQ(fmt::recordDate("20161340").weekday, "");  // no such day
    struct Fee {
        app::Text fee;
        const char* shown;
    } fees[] = {{"0.5", "￥0.50"}, {"2", "￥2.00"},          {"12.5", "￥12.5"}, {"150", "￥150."},
                {"", "￥0.00"},    {std::nullopt, "￥0.00"}, {"abc", "￥0.00"}};
    // On failure, the case is named by its fee, or by "(absent)" for nullopt.
    for (const auto& f : fees) EXPECT_EQ(fmt::detailFee(f.fee), f.shown) << f.fee.value_or("(absent)");
    // The amount is in hundredths: 12345 becomes 123.45 and 5 becomes 0.05.
    EXPECT_EQ(fmt::detailAmount("12345"), "￥123.45");
    EXPECT_EQ(fmt::detailAmount("5"), "￥0.05");
    EXPECT_EQ(fmt::detailAmount(std::nullopt), "￥0.00");
    // Date and time are joined by two spaces.
    EXPECT_EQ(fmt::detailDateTime("20160325", "140509"), "2016-03-25  14:05:09");
    // A short date passes through, and an absent time leaves the trailing spaces.
    EXPECT_EQ(fmt::detailDateTime("2016", std::nullopt), "2016  ");
}

TEST_F(ListsTest, MessagesPageBothWaysAndRememberTheNewest) {
    // Only the seeded messages remain, so the ids and page sizes below are exact.
    sim_->db().query("DELETE FROM messages", {});
    // Ids 101 to 125 carry well-formed stamps. Id 124 has an empty title, to show the placeholder.
    for (int id = 101; id <= 125; ++id)
        message(id, id == 124 ? "" : "消息" + std::to_string(id), "内容", "20160325140509");
    // Id 100 is the oldest and has a non-digit date. It arrives only with the second, older page.
    message(100, "旧格式", "内容", "2026-12-30");
    openAccount();
    mark();
    auto screen = push<MyMessageViewController>("MyMessageViewControllerVC");
    ASSERT_TRUE(screen);
    auto& table = *screen->messageTableView;
    auto first = since("MsgList");
    ASSERT_EQ(first.size(), 1u);
    // On the first load both ids are "0", the type is "02" and the page size is "20".
    EXPECT_EQ(first[0].value("firstMsgID"), "0");
    EXPECT_EQ(first[0].value("lastMsgID"), "0");
    EXPECT_EQ(first[0].value("requestType"), "02");
    EXPECT_EQ(first[0].value("msgSize"), "20");
    // The newest comes first: twenty rows, 125 down to 106.
    EXPECT_EQ(ids(screen->tableViewArray(), "msgID"), range(125, 106));
    auto key = app::AccountKeys::oldMsgId(kMerchant);
    // The newest id shown is remembered under a key for each merchant.
    EXPECT_EQ(platform::store::UserDefaults::standard().stringForKey(key), "125");
    auto row0 = rowTexts(table).at(0);
    EXPECT_NE(row0.find("2016-03-25-14:05"), std::string::npos) << row0;
    // Row 1 is id 124, whose empty title shows the NoTitle text.
    EXPECT_NE(rowTexts(table).at(1).find(L("NoTitle")), std::string::npos);

    mark();
    pullUp(table);
    settle();
    auto older = since("MsgList");
    ASSERT_EQ(older.size(), 1u);
    EXPECT_EQ(older[0].value("firstMsgID"), "0");
    // The older page asks from the oldest id shown (106) with type "01". The six rows it returns
    // are appended.
    EXPECT_EQ(older[0].value("lastMsgID"), "106");
    EXPECT_EQ(older[0].value("requestType"), "01");
    auto all = range(125, 100);
    EXPECT_EQ(ids(screen->tableViewArray(), "msgID"), all);
    // The last row is id 100, whose date was not of the digit form.
    EXPECT_NE(rowTexts(table).back().find("2026-12-30"), std::string::npos);  // a short date as it came

    message(126, "新消息", "内容", "20270101090000");
    message(127, "更新的消息", "内容", "20270101100000");
    mark();
    // Scrolling to the top lets the downward drag reach the header.
    table.setContentOffset({0, 0});
    pullDown(table);
    settle();
    auto newer = since("MsgList");
    ASSERT_EQ(newer.size(), 1u);
    // The newer page asks from the newest id shown (125) with type "02". Its rows go in front.
    EXPECT_EQ(newer[0].value("firstMsgID"), "125");
    EXPECT_EQ(newer[0].value("lastMsgID"), "0");
    EXPECT_EQ(newer[0].value("requestType"), "02");
    all.insert(all.begin(), {"127", "126"});
    EXPECT_EQ(ids(screen->tableViewArray(), "msgID"), all);
    // The remembered id moves to the newest now shown.
    EXPECT_EQ(platform::store::UserDefaults::standard().stringForKey(key), "127");
}

// The first page did not come: the list can be pulled to ask again.
TEST_F(ListsTest, AFailedFirstPageOfMessagesCanBePulledAgain) {
    openAccount();
    // The fault drops only MsgList, so the sign-in and other requests are left alone.
    sim::SimFaults dropped = sim::SimFaults::dropped();
    dropped.onlyFor = "MsgList";
    sim_->setFaults(dropped);
    mark();
    auto screen = push<MyMessageViewController>("MyMessageViewControllerVC");
    ASSERT_TRUE(screen);
    // Faults are cleared once the failed first load is sent, so the pull-down that follows can
    // succeed.
    sim_->clearFaults();
    // The dropped load was sent exactly once and put no rows in the list.
    EXPECT_EQ(since("MsgList").size(), 1u);
    EXPECT_TRUE(screen->tableViewArray().empty());
    mark();
    pullDown(*screen->messageTableView);
    settle();
    EXPECT_EQ(since("MsgList").size(), 1u);
    EXPECT_FALSE(screen->tableViewArray().empty());
}

TEST_F(ListsTest, NoMessagesShowTheEmptyPictureThenTheToastAfterOnePointTwoSeconds) {
    sim_->db().query("DELETE FROM messages", {});
    openAccount();
    auto screen = push<MyMessageViewController>("MyMessageViewControllerVC");
    ASSERT_TRUE(screen);
    // The empty picture and its label show at once, before any timer runs.
    EXPECT_TRUE(driver().isShown("emptyLabel"));
    EXPECT_EQ(driver().text("emptyLabel"), "你还没有消息哦！");
    // At 1150 ms there is no toast yet and scrolling is off. By 1250 ms the toast is shown and
    // scrolling is back on.
    driver().runFor(std::chrono::milliseconds(1150));
    EXPECT_NE(lastToast(), L("NOmessage"));
    EXPECT_FALSE(screen->messageTableView->isScrollEnabled());
    driver().runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(lastToast(), L("NOmessage"));
    EXPECT_TRUE(screen->messageTableView->isScrollEnabled());
}

TEST_F(ListsTest, EachSegmentLoadsItsOwnFilter) {
    auto screen = openRecords();
    ASSERT_TRUE(screen);
    auto first = since("RecordList");
    ASSERT_EQ(first.size(), 1u);
    // The first load of the records screen uses filter "0" with both ids "0" and type "02".
    EXPECT_EQ(first[0].value("filter"), "0");
    EXPECT_EQ(first[0].value("firstMsgID"), "0");
    EXPECT_EQ(first[0].value("lastMsgID"), "0");
    EXPECT_EQ(first[0].value("requestType"), "02");
    struct Case {
        const char* segment;
        const char* filter;
        const char* list;
    } cases[] = {{"收入", "2", "SpendingViewController"},
                 {"支出", "1", "IncomedataViewController"},
                 {"理财", "3", "WithdrawalOfRecordViewController"},
                 {"全部", "0", "AllTransactionViewController"}};
    // Each tap sends one load with that segment's filter. The selected index then gives the named
    // list, and only that one of the four lists is visible.
    for (const auto& c : cases) {
        mark();
        ASSERT_TRUE(driver().tapTitle(c.segment));
        settle();
        auto sent = since("RecordList");
        ASSERT_EQ(sent.size(), 1u) << c.segment;
        EXPECT_EQ(sent[0].value("filter"), c.filter);
        EXPECT_EQ(screen->listAt(screen->segment->selectedSegmentIndex())->className(), c.list);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(screen->listAt(i)->view()->isHidden(), screen->listAt(i)->className() != c.list);
    }
    mark();
    // Tapping the segment already chosen sends no load.
    ASSERT_TRUE(driver().tapTitle("全部"));  // already chosen
    settle();
    EXPECT_TRUE(since("RecordList").empty());
}

TEST_F(ListsTest, RecordRowsPageBothWaysAndShowTheirTexts) {
    clearRecords();
    // This makes 22 records. Id 22 has an empty title and id 21 an amount of 5, so its row shows
    // ￥0.05.
    for (int i = 1; i <= 22; ++i) record(i == 22 ? "" : "收款" + std::to_string(i), i == 21 ? 5 : 12345, "20160325");
    auto screen = openRecords();
    ASSERT_TRUE(screen);
    auto& list = *screen->alltableView;
    // A page is twenty rows, 22 to 3. firstMsgId and lastMsgId hold the newest and oldest ids
    // shown.
    EXPECT_EQ(ids(list.tableViewArray(), "recordID"), range(22, 3));
    EXPECT_EQ(list.firstMsgId(), "22");
    EXPECT_EQ(list.lastMsgId(), "3");
    auto texts = rowTexts(*list.tableView);
    // Each row's texts are joined by "|": the title (无标题 when empty), month-day, weekday and
    // amount.
    EXPECT_EQ(texts.at(0), "无标题|03-25|周五|￥123.45");
    EXPECT_EQ(texts.at(1), "收款21|03-25|周五|￥0.05");

    mark();
    pullUp(*list.tableView);
    settle();
    auto older = since("RecordList");
    ASSERT_EQ(older.size(), 1u);
    EXPECT_EQ(older[0].value("firstMsgID"), "0");
    // The older page asks from the oldest id (3) with type "01". Rows 2 and 1 are appended.
    EXPECT_EQ(older[0].value("lastMsgID"), "3");
    EXPECT_EQ(older[0].value("requestType"), "01");
    EXPECT_EQ(ids(list.tableViewArray(), "recordID"), range(22, 1));

    record("新收款", 100, "20270101");
    mark();
    list.tableView->setContentOffset({0, 0});
    pullDown(*list.tableView);
    settle();
    auto newer = since("RecordList");
    ASSERT_EQ(newer.size(), 1u);
    // The newer page asks from 22, the newest id the list held, and record 23 goes in front.
    EXPECT_EQ(newer[0].value("firstMsgID"), "22");
    EXPECT_EQ(newer[0].value("lastMsgID"), "0");
    EXPECT_EQ(ids(list.tableViewArray(), "recordID"), range(23, 1));

    // A row opens its details with its id and time.
    list.tableView->setContentOffset({0, 0});
    // After the newer page, row 1 is id 22. The details screen receives that row's recordID and
    // its time.
    ASSERT_TRUE(list.tableView->selectRowByUser({0, 1}));
    auto details = driver().top<app::TransactionDetailsViewController>();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->recordID, "22");
    EXPECT_EQ(details->time, "140509");
}

// Money in, money out and withdrawals come with pictures of their own, so the rows of one list
// tell apart at a glance.
TEST_F(ListsTest, RecordRowsOfEachKindShowAPictureOfTheirOwn) {
    clearRecords();
    // One record of each kind, so ids 1, 2 and 3 have kinds 2, 1 and 3.
    for (const char* kind : {"2", "1", "3"}) record("记录" + std::string(kind), 100, "20160325", kind);
    auto screen = openRecords();
    ASSERT_TRUE(screen);
    auto& table = *screen->alltableView->tableView;
    ASSERT_EQ(table.numberOfRows(0), 3u);
    // The lambda gives null when the cell is not a records cell or has no image yet.
    auto picture = [&](std::size_t row) {
        auto cell = std::dynamic_pointer_cast<app::TransactionRecordsTableViewCell>(table.cellForRow({0, row}));
        return cell ? cell->typeimage->image() : nullptr;
    };
    // Pictures may appear after the rows do, so the test waits until all three have pixels.
    ASSERT_TRUE(driver().runUntil([&] {
        for (std::size_t row = 0; row < 3; ++row)
            if (!picture(row) || !picture(row)->hasPixels()) return false;
        return true;
    }));
    // The colour of each picture's first pixel goes into a set. Three entries mean three different
    // pictures.
    std::set<std::vector<std::uint8_t>> colours;
    for (std::size_t row = 0; row < 3; ++row) {
        const auto& px = picture(row)->rgba;
        colours.insert({px[0], px[1], px[2]});
    }
    EXPECT_EQ(colours.size(), 3u);
}

TEST_F(ListsTest, LoadsThatOverlapGiveEachRowOnceInOrder) {
    clearRecords();
    for (int i = 1; i <= 5; ++i) record("收款", 100 * i, "20160325");
    auto screen = openRecords();
    ASSERT_TRUE(screen);
    auto& list = *screen->alltableView;
    ASSERT_EQ(ids(list.tableViewArray(), "recordID"), range(5, 1));
    // This record (id 6) is added after the first page, so only a later load can bring it.
    record("新收款", 600, "20160326");
    // The first page asked for again (a segment chosen again), and a pull-down while it loads.
    mark();
    // The three loads are the income list's first page, the all list's first page again, and the
    // pull-down while that reload is still out. Their rows merge with no id repeated.
    ASSERT_TRUE(driver().tapTitle("收入"));
    ASSERT_TRUE(driver().tapTitle("全部"));
    pullDown(*list.tableView);
    settle();
    EXPECT_EQ(since("RecordList").size(), 3u);  // the income list's, the first page, the newer page
    EXPECT_EQ(ids(list.tableViewArray(), "recordID"), range(6, 1));
}

TEST_F(ListsTest, NoRecordsShowThePromptAtOnceAndTheToastAfterNineTenthsOfASecond) {
    clearRecords();
    auto screen = openRecords();
    ASSERT_TRUE(screen);
    auto& list = *screen->alltableView;
    // With no records, the prompt picture and label show as soon as the first load ends.
    EXPECT_FALSE(list.promptImage->isHidden());
    EXPECT_FALSE(list.promptLabel->isHidden());
    // The toast comes between 850 and 950 ms after the empty answer.
    driver().runFor(std::chrono::milliseconds(850));
    EXPECT_NE(lastToast(), L("NoRecord"));
    driver().runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(lastToast(), L("NoRecord"));
    // Switching to another segment and back reloads the all list. That load finds the new record
    // and hides the prompt.
    record("收款", 100, "20160325");
    ASSERT_TRUE(driver().tapTitle("收入"));
    ASSERT_TRUE(driver().tapTitle("全部"));
    settle();
    EXPECT_TRUE(list.promptImage->isHidden());
    EXPECT_EQ(list.tableViewArray().size(), 1u);
}

TEST_F(ListsTest, DetailsShowTheRecordsTexts) {
    clearRecords();
    record("话费充值", 12345, "20160325", "1", 1250);
    openAccount();
    auto details =
        push<app::TransactionDetailsViewController>("detailsVC", [](app::TransactionDetailsViewController& vc) {
            // The configure callback sets the id and time before the screen loads, and the
            // RecordDetail request carries them.
            vc.recordID = "1";
            vc.time = "140509";
        });
    ASSERT_TRUE(details);
    auto sent = since("RecordDetail");
    ASSERT_EQ(sent.size(), 1u);
    // The merchant's number is sent twice, as mobile and as mobileNo.
    EXPECT_EQ(sent[0].value("mobile"), kMerchant);
    EXPECT_EQ(sent[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(sent[0].value("recordID"), "1");
    EXPECT_EQ(sent[0].value("time"), "140509");
    EXPECT_EQ(details->tradeNameLabel->text(), "话费充值");
    EXPECT_EQ(details->transactionAmountLabel->text(), "￥123.45");
    // The stored fee of 1250 hundredths shows as ￥12.5, the same four-character form the fee texts
    // use.
    EXPECT_EQ(details->poundageLabel->text(), "￥12.5");
    EXPECT_EQ(details->payerNameLabel->text(), "李四");
    EXPECT_EQ(details->transactionStatusLabel->text(), "成功");
    EXPECT_EQ(details->methodOfPaymentLabel->text(), "刷卡");
    EXPECT_EQ(details->tradingTimeLabel->text(), "2016-03-25  14:05:09");
    // The message after << is built only when the check fails, so front() is read only when there
    // are problems.
    EXPECT_TRUE(driver().layoutProblems().empty()) << driver().layoutProblems().front();

    // Empty names, and a fee of nothing; then a refusal that leaves the screen as it was.
    answer("RecordDetail", "0000",
           {{"resultBean",
             {{"transName", ""},
              {"payUserName", ""},
              {"receiptsUserName", ""},
              {"amount", 5},
              {"fee", ""},
              {"status", "处理中"},
              {"payType", "余额"},
              {"localDate", "2016"},
              {"localTime", "1405"}}}});
    // Each push loads again and takes the scripted answer. Empty trans and payee names get their
    // placeholder texts, while an empty payer name stays empty.
    details = push<app::TransactionDetailsViewController>("detailsVC");
    EXPECT_EQ(details->tradeNameLabel->text(), L("NoTitle"));
    EXPECT_EQ(details->payeeNameLabel->text(), L("NoAccountOfThePayee"));
    EXPECT_EQ(details->payerNameLabel->text(), "");
    EXPECT_EQ(details->transactionAmountLabel->text(), "￥0.05");
    EXPECT_EQ(details->poundageLabel->text(), "￥0.00");
    EXPECT_EQ(details->tradingTimeLabel->text(), "2016  1405");
    // A refusal code leaves the labels as the screen created them, so the trade name is empty.
    answer("RecordDetail", "9007");
    details = push<app::TransactionDetailsViewController>("detailsVC");
    EXPECT_EQ(details->tradeNameLabel->text(), "");
}

TEST_F(ListsTest, LostAndLateRepliesLeaveTheRowsAndEndTheirPull) {
    auto screen = openRecords();
    ASSERT_TRUE(screen);
    auto& list = *screen->alltableView;
    auto before = ids(list.tableViewArray(), "recordID");
    ASSERT_FALSE(before.empty());

    // The drop affects only RecordList, so the pull-down fails while other requests go through.
    sim::SimFaults dropped = sim::SimFaults::dropped();  // 1009
    dropped.onlyFor = "RecordList";
    sim_->setFaults(dropped);
    pullDown(*list.tableView);
    // The header keeps refreshing while the request is out. Once the failure is handled it stops,
    // and the rows stay as before.
    EXPECT_TRUE(list.header->isRefreshing());
    settle();
    EXPECT_FALSE(list.header->isRefreshing());
    EXPECT_EQ(ids(list.tableViewArray(), "recordID"), before);

    // The reply is held for 90 seconds, but the request ends on its own after 60.
    sim::SimFaults late = sim::SimFaults::delayed(std::chrono::seconds(90));  // 1001 after 60 s
    late.onlyFor = "RecordList";
    sim_->setFaults(late);
    pullUp(*list.tableView);
    EXPECT_TRUE(list.footer->isRefreshing());
    // At 59 seconds the footer is still refreshing, and the run loop is drained so timers due by
    // then run.
    ui_.clock().advance(std::chrono::seconds(59));
    platform::RunLoop::main().drain();
    EXPECT_TRUE(list.footer->isRefreshing());
    // The sixtieth second ends the pull. The rows are unchanged, because the timeout added
    // nothing.
    ui_.clock().advance(std::chrono::seconds(1));
    ASSERT_TRUE(driver().runUntil([&] { return !list.footer->isRefreshing(); }));
    EXPECT_EQ(ids(list.tableViewArray(), "recordID"), before);
    // The held reply is let through and settled after its request has already ended.
    sim_->releaseHeld();
    settle();
}

TEST_F(ListsTest, RepliesOfTheWrongShapeChangeNothingAndCrashNothing) {
    openAccount();
    struct Case {
        const char* name;
        Json data;
    } messageCases[] = {
        {"msgList not a list", {{"msgList", "x"}}},
        {"no data", nullptr},
        {"rows not objects", {{"msgList", {1, "a", nullptr}}}},
        {"numbers for texts",
         {{"msgList", {{{"msgID", 7}, {"msgTitle", 5}, {"msgDetial", 1.5}, {"sendTime", 20160325140509}}}}}},
    };
    // Each case opens a fresh screen, checks that it came up with at most one row, and pops back
    // to the root before the next case.
    for (const auto& c : messageCases) {
        SCOPED_TRACE(c.name);
        answer("MsgList", "0000", c.data);
        auto screen = push<MyMessageViewController>("MyMessageViewControllerVC");
        ASSERT_TRUE(screen);
        EXPECT_LE(screen->tableViewArray().size(), 1u);
        accountNav()->popToRootViewController(false);
    }
    // Numbers where texts are expected are still read: the missing title gives 无标题, 20160325 gives
    // 03-25 and 周五, and 12345 gives ￥123.45.
    answer("RecordList", "0000", {{"resultBean", {{{"recordID", 9}, {"amount", 12345}, {"date", 20160325}}}}});
    auto records = push<TransactionRecordsViewController>("transactionrecordsVC");
    ASSERT_TRUE(records);
    EXPECT_EQ(rowTexts(*records->alltableView->tableView).at(0), "无标题|03-25|周五|￥123.45");
    sim_->clearFaults();

    // A reply that ends the session: back to sign-in.
    answer("RecordList", "0002");
    // A direct load that is answered with "0002" ends the session, and sign-in is put on top.
    records->alltableView->loadData();
    settle();
    EXPECT_EQ(driver().topViewController()->className(), "LoginViewController");
}

}  // namespace
}  // namespace accounttest
