// The card-reader list: binding by serial, choosing the reader for payments, and deletes that
// act on the reader they were sent for, whether the server takes them or not.
#include "AccountFixture.h"

#include "app/account/MyCreditCardMachineViewController.h"
#include "app/util/AccountKeys.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ProgressHUD.h"

namespace accounttest {
namespace {

using app::MyCreditCardMachineViewController;
using platform::store::UserDefaults;

// Fixture for the reader list; its helpers read the screen's backing array, its table cells and
// the stored serial, and seed the simulator's terminal table.
class ReadersTest : public AccountTest {
  protected:
    // mark() comes before the push, so the list request sent while the screen opens counts toward
    // since(); the first test expects exactly one such request.
    std::shared_ptr<MyCreditCardMachineViewController> openReaders() {
        openAccount();
        mark();
        return push<MyCreditCardMachineViewController>("MyCreditCardMachineVC");
    }
    // Reads the screen's backing array rather than the table, so it shows what the screen holds
    // even before the table redraws.
    std::vector<std::string> rows(MyCreditCardMachineViewController& screen) {
        std::vector<std::string> out;
        for (auto& m : screen.blueToothNumberSaveArray) out.push_back(m.deviceId);
        return out;
    }
    // The rows carrying the tick of the reader payments use.
    std::vector<std::string> ticked(MyCreditCardMachineViewController& screen) {
        std::vector<std::string> out;
        // Only section 0 is read; a row whose cell comes back null is skipped and so counts as
        // unticked.
        auto& table = *screen.myCreditCardMachineTableView;
        for (std::size_t row = 0; row < table.numberOfRows(0); ++row)
            if (auto cell = table.cellForRow({0, row}); cell && cell->accessoryType() == ui::CellAccessory::Checkmark)
                out.push_back(screen.blueToothNumberSaveArray[row].deviceId);
        return out;
    }
    // Empty when the key is absent, which is how the last test checks that no reader is left
    // chosen.
    std::optional<std::string> serialNumber() {
        return UserDefaults::standard().stringForKey(app::AccountKeys::kSerialNumber);
    }
    // A failed ASSERT inside this void helper leaves only the helper, so the calling test goes on
    // to its next check.
    void bindTyped(const std::string& serial) {
        ASSERT_TRUE(driver().tapTitle("添加"));
        ASSERT_TRUE(driver().alert());
        driver().type("serialField", serial);
        ASSERT_TRUE(driver().tapAlertButton("绑定"));
    }
    // Writes straight into the simulator's terminal table for the merchant, so it must run before
    // openReaders for the reader to be listed.
    void addReader(const std::string& serial) {
        sim_->db().query("INSERT INTO terminals VALUES (?1, '825700000000009', ?2)", {serial, kMerchant});
    }
};

TEST_F(ReadersTest, ListsBindsByTenCharacterSerialAndChoosesTheReader) {
    auto screen = openReaders();
    ASSERT_TRUE(screen);
    // Opening the screen sends a BindTerminal with optType 1 and empty deviceId and psamId, which
    // lists the merchant's readers.
    auto list = since("BindTerminal");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value("optType"), "1");
    EXPECT_EQ(list[0].value("deviceId"), "");
    EXPECT_EQ(list[0].value("psamId"), "");
    EXPECT_EQ(list[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(rows(*screen), std::vector<std::string>{"KT00000001"});
    EXPECT_EQ(screen->myCreditCardMachineTableView->numberOfRows(0), 1u);

    struct Case {
        const char* serial;
        const char* toast;
    } refused[] = {{"", "请输入正确的蓝牙系列号"},
                   {"KT12345", "请输入正确的蓝牙系列号"},
                   {"KT123456", "绑定码输入长度有误"},
                   {"KT1234567", "绑定码输入长度有误"},
                   {"KT123456789", "绑定码输入长度有误"}};
    // Serials under eight characters get one toast; eight, nine and eleven get the length toast;
    // only the ten-character serial below binds.
    mark();
    for (const auto& c : refused) {
        bindTyped(c.serial);
        EXPECT_EQ(lastToast(), c.toast) << c.serial;
    }
    EXPECT_TRUE(since("BindTerminal").empty());

    bindTyped("KT12345678");
    // The HUD is checked before settle(), while the bind request is still unanswered.
    ASSERT_FALSE(driver().huds().empty());
    EXPECT_EQ(driver().huds().front()->labelText(), "正在绑定...");
    settle();
    auto bind = since("BindTerminal");
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_EQ(bind[0].value("optType"), "2");
    EXPECT_EQ(bind[0].value("deviceId"), "KT12345678");
    EXPECT_EQ(bind[0].value("psamId"), "825700012345678");
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"KT00000001", "KT12345678"}));
    EXPECT_EQ(serialNumber(), "KT12345678");  // the last reader listed
    EXPECT_EQ(ticked(*screen), std::vector<std::string>{"KT12345678"});

    // A tap chooses the reader before the alert asks where to go.
    screen->myCreditCardMachineTableView->selectRowByUser({0, 0});
    EXPECT_EQ(serialNumber(), "KT00000001");
    EXPECT_EQ(ticked(*screen), std::vector<std::string>{"KT00000001"});
    ASSERT_TRUE(driver().alert());
    EXPECT_EQ(driver().alert()->message(), "选择型号为:KT00000001的蓝牙");
    // Going to swipe selects tab 0 and keeps the reader chosen by the tap.
    ASSERT_TRUE(driver().tapAlertButton("去刷卡"));
    settle();
    EXPECT_EQ(app::MarovellTabBarController::getMarovellTabBarController()->selectedIndex(), 0u);
    EXPECT_EQ(serialNumber(), "KT00000001");
}

TEST_F(ReadersTest, ABindTheServerRefusesShowsItsWordsAndChangesNothing) {
    auto screen = openReaders();
    ASSERT_TRUE(screen);
    // Setting a chosen reader first gives the unchanged-serial check at the end something to
    // prove.
    UserDefaults::standard().setObject(std::string("KT00000001"), app::AccountKeys::kSerialNumber);
    answer("BindTerminal", "0000",
           {{"optType", "2"}, {"tsf", Json::array()}, {"result", {{"resultCode", "7782"}, {"message", "设备未入库"}}}});
    bindTyped("KT12345678");
    settle();
    EXPECT_EQ(lastToast(), "设备未入库");
    EXPECT_EQ(rows(*screen), std::vector<std::string>{"KT00000001"});
    EXPECT_EQ(serialNumber(), "KT00000001");
}

// Only the platform's four refusal codes refuse a bind; any other result code binds.
TEST_F(ReadersTest, ABindAnsweredWithAnotherResultCodeBinds) {
    auto screen = openReaders();
    ASSERT_TRUE(screen);
    // The reply's tsf lists only the new reader, so the rows afterwards follow the reply's list,
    // and KT00000001 is no longer shown.
    answer(
        "BindTerminal", "0000",
        {{"optType", "2"},
         {"tsf", Json::array({{{"psamId", "825700012345678"}, {"deviceId", "KT12345678"}, {"mobileNo", kMerchant}}})},
         {"result", {{"resultCode", "1000"}, {"message", "绑定成功"}}}});
    bindTyped("KT12345678");
    settle();
    // Clears the simulator's faults once the bind has settled.
    sim_->clearFaults();
    EXPECT_EQ(rows(*screen), std::vector<std::string>{"KT12345678"});
    EXPECT_EQ(serialNumber(), "KT12345678");
}

TEST_F(ReadersTest, ARefusedDeleteBringsItsRowBackAndKeepsTheChosenReader) {
    addReader("KT22222222");
    auto screen = openReaders();
    ASSERT_TRUE(screen);
    ASSERT_EQ(rows(*screen), (std::vector<std::string>{"KT00000001", "KT22222222"}));
    UserDefaults::standard().setObject(std::string("KT00000001"), app::AccountKeys::kSerialNumber);

    // Result code 0001 refuses the delete, and its message is expected as the toast.
    answer("BindTerminal", "0000",
           {{"optType", "3"}, {"result", {{"resultCode", "0001"}, {"message", "设备交易中,不能删除"}}}});
    // The mark sits after the screen has opened, so only the delete's request is counted.
    mark();
    ASSERT_TRUE(screen->myCreditCardMachineTableView->commitDeleteByUser({0, 0}));
    EXPECT_EQ(rows(*screen), std::vector<std::string>{"KT22222222"});  // gone at once
    settle();
    auto del = since("BindTerminal");
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].value("optType"), "3");
    EXPECT_EQ(del[0].value("deviceId"), "KT00000001");
    // The refused row comes back in its old place, ahead of KT22222222.
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"KT00000001", "KT22222222"}));
    EXPECT_EQ(lastToast(), "设备交易中,不能删除");
    EXPECT_EQ(serialNumber(), "KT00000001");
    EXPECT_FALSE(driver().alert());  // no "删除成功"
}

TEST_F(ReadersTest, DeletesActOnTheReadersTheyWereSentFor) {
    addReader("KT22222222");
    auto screen = openReaders();
    ASSERT_TRUE(screen);
    // The chosen reader is the one swiped first, so the serial must be cleared once both deletes
    // succeed.
    UserDefaults::standard().setObject(std::string("KT22222222"), app::AccountKeys::kSerialNumber);
    mark();
    // Both swipes before either reply.
    ASSERT_TRUE(screen->myCreditCardMachineTableView->commitDeleteByUser({1, 0}));
    ASSERT_TRUE(screen->myCreditCardMachineTableView->commitDeleteByUser({0, 0}));
    settle();
    // A set is used because the test does not fix the order in which the two delete requests go
    // out.
    std::set<std::string> deleted;
    for (auto& e : since("BindTerminal")) deleted.insert(e.value("deviceId"));
    EXPECT_EQ(deleted, (std::set<std::string>{"KT00000001", "KT22222222"}));
    EXPECT_TRUE(rows(*screen).empty());
    EXPECT_EQ(screen->myCreditCardMachineTableView->numberOfRows(0), 0u);
    EXPECT_FALSE(serialNumber());  // no reader left
    ASSERT_TRUE(driver().alert());
    EXPECT_EQ(driver().alert()->message(), "删除成功");
}

}  // namespace
}  // namespace accounttest
