/*
 * Lists the Bluetooth card readers bound to the merchant and lets them be bound, deleted and
 * chosen for payments. Each exchange goes through send with a Sent record, whose optType is "1"
 * for the list, "2" for bind and "3" for delete; the reply reaches apply together with that
 * record. A delete removes its row at once. pendingDeletes_ and deleted_ keep that reader out of
 * any list rebuilt from a reply in the meantime, and a refused delete puts the row back. The
 * chosen reader is the serial stored under AccountKeys::kSerialNumber, shown with a tick, and each
 * change to it is reported to PosManager.
 */
#include "app/account/MyCreditCardMachineViewController.h"

#include <algorithm>

#include "app/account/AccountSupport.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/util/AccountKeys.h"
#include "app/util/Common.h"
#include "platform/core/RunLoop.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMetrics.h"
#include "readers/PosManager.h"

namespace app {

namespace ui = platform::ui;

CardMachineTableViewCell::CardMachineTableViewCell()
    : ui::TableViewCell(ui::CellStyle::Default, "CardMachineTableViewCell") {
    CardMachineImageView = std::make_shared<ui::ImageView>(ui::Rect{}, ui::Image::named("22"));
    CardMachineImageView->setName("CardMachineImageView");
    CardMachineLabel = makeLabel({}, "", 16, ui::Color::hex("333333"), "CardMachineLabel");
    contentView()->addSubview(CardMachineImageView);
    contentView()->addSubview(CardMachineLabel);
}

void CardMachineTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // The logo is 30 square on the left; the label starts at 60 and leaves 20 free on the right.
    CardMachineImageView->setFrame({15, 10, 30, 30});
    CardMachineLabel->setFrame({60, 14, bounds().width - 80, 22});
}

// These are the result codes that refuse a bind or delete. apply treats any of them as meaning
// nothing changed.
bool MyCreditCardMachineViewController::isRefusal(const std::string& resultCode) {
    return resultCode == "7781" || resultCode == "7782" || resultCode == "7783" || resultCode == "0001";
}

// The tab bar is hidden while this screen is pushed.
MyCreditCardMachineViewController::MyCreditCardMachineViewController() { setHidesBottomBarWhenPushed(true); }

void MyCreditCardMachineViewController::loadView() {
    auto v = std::make_shared<ScreenView>(ui::Application::shared().screenBounds());
    std::weak_ptr<MyCreditCardMachineViewController> weak =
        std::static_pointer_cast<MyCreditCardMachineViewController>(shared_from_this());
    // Each layout pass fits the table to the view's bounds. The weak capture keeps the view from
    // owning its controller.
    v->onLayout = [weak](ui::View& view) {
        if (auto me = weak.lock(); me && me->myCreditCardMachineTableView)
            me->myCreditCardMachineTableView->setFrame(view.bounds());
    };
    setView(v);
}

void MyCreditCardMachineViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<MyCreditCardMachineViewController>(shared_from_this());
    setTitle(localized("MyCreditCardMachine"));
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
    myCreditCardMachineTableView = std::make_shared<ui::TableView>(view()->bounds());
    myCreditCardMachineTableView->setName("myCreditCardMachineTableView");
    myCreditCardMachineTableView->setDataSource(self);
    myCreditCardMachineTableView->setDelegate(self);
    Common::setExtraCellLineHidden(*myCreditCardMachineTableView);
    view()->addSubview(myCreditCardMachineTableView);
    // One HUD is created here; showHUDWithString and endHUD add it to and remove it from the view
    // for each request.
    hud = std::make_shared<ui::ProgressHUD>(view()->bounds());

    auto add = std::make_shared<ui::BarButtonItem>();
    add->title = "添加";
    std::weak_ptr<MyCreditCardMachineViewController> weak = self;
    add->action = [weak] {
        if (auto me = weak.lock()) me->addNumber();
    };
    navigationItem().rightBarButtonItem = add;

    // Asks for the bound list straight away, with optType "1" and no ids; apply handles the reply.
    send(Sent{"1", std::nullopt, 0, ""}, "", "");
    showHUDWithString("正在核对您的蓝牙");
}

void MyCreditCardMachineViewController::showHUDWithString(const std::string& text) {
    hud->setLabelText(text);
    hud->setFrame(view()->bounds());
    view()->addSubview(hud);
    hud->show(true);
}

void MyCreditCardMachineViewController::endHUD() {
    hud->hide(true);
    hud->removeFromSuperview();
}

void MyCreditCardMachineViewController::send(const Sent& sent, const std::string& deviceId, const std::string& psamId) {
    std::weak_ptr<MyCreditCardMachineViewController> weak =
        std::static_pointer_cast<MyCreditCardMachineViewController>(shared_from_this());
    // The Sent is captured by value in the block, so apply sees the request that produced each
    // reply even when several are in flight.
    requestWithBlock([weak, sent](const Dict& reply, RequestTypeCode) {
        if (auto me = weak.lock()) me->apply(sent, reply);
    })->getBuleToothDeviceNumberWithInteger(sent.optType, deviceId, psamId, "");
}

void MyCreditCardMachineViewController::addNumber() {
    auto alert = ui::AlertController::create("欢迎使用", "请绑定您的蓝牙刷卡器");
    alert->addTextField([](ui::TextField& f) {
        f.setPlaceholder("请输入蓝牙刷卡头编号(KT开头)");
        f.setName("serialField");
    });
    std::weak_ptr<MyCreditCardMachineViewController> weak =
        std::static_pointer_cast<MyCreditCardMachineViewController>(shared_from_this());
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    alert->addAction({"取消", ui::AlertActionStyle::Cancel, [weak](const ui::AlertAction&) {
                          // Cancel reloads the table by posting to the main loop.
                          platform::postMain([weak] {
                              if (auto me = weak.lock()) me->myCreditCardMachineTableView->reloadData();
                          });
                      }});
    alert->addAction({"绑定", ui::AlertActionStyle::Default, [weak, weakAlert](const ui::AlertAction&) {
                          auto me = weak.lock();
                          auto a = weakAlert.lock();
                          // Binds whatever the alert's first text field holds. Nothing happens if
                          // the screen or the alert is already gone.
                          if (me && a && !a->textFields().empty()) me->bind(a->textFields().front()->text());
                      }});
    presentViewController(alert, true);
}

void MyCreditCardMachineViewController::bind(const std::string& serial) {
    // Length is counted in UTF-16 units. Seven or fewer gets one message; any other length besides
    // kSerialLength gets a different one.
    std::size_t length = ui::utf16Length(serial);
    if (length <= 7) return FeedbackHUD::showHUDAddedTo(view(), "请输入正确的蓝牙系列号");
    if (length != kSerialLength) return FeedbackHUD::showHUDAddedTo(view(), "绑定码输入长度有误");
    // Ten characters of one unit each are ten bytes only when ASCII; the last eight characters.
    std::string lastEight = ui::toUtf8(ui::codePoints(serial), 2);
    send(Sent{"2", std::nullopt, 0, serial}, serial, std::string(kPsamPrefix) + lastEight);
    showHUDWithString("正在绑定...");
}

std::shared_ptr<ui::TableViewCell> MyCreditCardMachineViewController::cellForRow(ui::TableView& table,
                                                                                 const ui::IndexPath& ip) {
    auto cell =
        std::static_pointer_cast<CardMachineTableViewCell>(table.dequeueReusableCell("CardMachineTableViewCell"));
    if (!cell) cell = std::make_shared<CardMachineTableViewCell>();
    const std::string& deviceId = blueToothNumberSaveArray[ip.row].deviceId;
    cell->CardMachineLabel->setText(deviceId);
    // The reader payments use carries a tick.
    bool chosen = platform::store::UserDefaults::standard().stringForKey(AccountKeys::kSerialNumber) == deviceId;
    cell->setAccessoryType(chosen ? ui::CellAccessory::Checkmark : ui::CellAccessory::None);
    return cell;
}

void MyCreditCardMachineViewController::commitEditingStyle(ui::TableView& table, ui::EditingStyle style,
                                                           const ui::IndexPath& ip) {
    // Only deletes of a row still in the list are handled.
    if (style != ui::EditingStyle::Delete || ip.row >= blueToothNumberSaveArray.size()) return;
    // The removed reader and its row index are kept in the Sent, so a refused delete can put the
    // reader back where it was.
    Sent sent{"3", blueToothNumberSaveArray[ip.row], ip.row, blueToothNumberSaveArray[ip.row].deviceId};
    // The row disappears at once. pendingDeletes_ stops a list reply that arrives before this
    // delete's own reply from bringing the row back.
    blueToothNumberSaveArray.erase(blueToothNumberSaveArray.begin() + static_cast<long>(ip.row));
    pendingDeletes_.push_back(sent.removed->deviceId);
    table.deleteRows({ip}, true);
    send(sent, sent.removed->deviceId, sent.removed->psamId);
    showHUDWithString("正在删除...");
}

void MyCreditCardMachineViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    if (ip.row >= blueToothNumberSaveArray.size()) return;
    std::string deviceId = blueToothNumberSaveArray[ip.row].deviceId;
    // The tapped reader becomes the one payments use; the reload moves the tick to it.
    platform::store::UserDefaults::standard().setObject(deviceId, AccountKeys::kSerialNumber);
    // A Bluetooth search still under way for the reader used before ends: it must not take
    // the one chosen now.
    readers::PosManager::current()->boundReaderChanged();
    table.reloadData();
    auto alert = ui::AlertController::create("", "选择型号为:" + deviceId + "的蓝牙");
    alert->addAction({"去刷卡", ui::AlertActionStyle::Default, [](const ui::AlertAction&) {
                          platform::postMain([] {
                              // "Go to swipe" selects the tab bar's first tab.
                              if (auto tab = MarovellTabBarController::getMarovellTabBarController())
                                  tab->setSelectedIndex(0);
                          });
                      }});
    alert->addAction({"取消", ui::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

// Runs after a successful bind or delete. The last reader in the list becomes the chosen one; if
// none are left, the choice is cleared.
void MyCreditCardMachineViewController::storeLastReader() {
    auto& defaults = platform::store::UserDefaults::standard();
    if (blueToothNumberSaveArray.empty())
        defaults.removeObjectForKey(AccountKeys::kSerialNumber);
    else
        defaults.setObject(blueToothNumberSaveArray.back().deviceId, AccountKeys::kSerialNumber);
    // As for a reader chosen: a search for the one used before ends.
    readers::PosManager::current()->boundReaderChanged();
}

void MyCreditCardMachineViewController::apply(const Sent& sent, const Dict& reply) {
    endHUD();
    // Reply layout: data.tsf holds the bound readers, and data.result holds the outcome code and
    // message.
    const Dict* data = replyPath(reply, {"data"});
    const Dict* tsf = data ? replyArray(*data, "tsf") : nullptr;
    const Dict* result = replyPath(reply, {"data", "result"});
    std::string resultCode = result ? replyText(*result, "resultCode") : "";
    std::string message = result ? replyText(*result, "message") : "";
    // The platform refuses with one of its four codes; an exchange that failed (time-out, no
    // connection, an unreadable reply) bound or deleted nothing either.
    bool refused = sent.optType != "1" && (!replySucceeded(reply) || isRefusal(resultCode));
    // Once its reply arrives, a delete is no longer pending. If it was accepted, the reader stays
    // hidden from later lists that still include it.
    if (sent.removed) {
        std::erase(pendingDeletes_, sent.removed->deviceId);
        if (!refused) deleted_.push_back(sent.removed->deviceId);
    }
    // A reader bound again after being deleted is shown again.
    if (sent.optType == "2" && !refused) std::erase(deleted_, sent.deviceId);
    auto gone = [this](const std::string& id) {
        return std::find(pendingDeletes_.begin(), pendingDeletes_.end(), id) != pendingDeletes_.end() ||
               std::find(deleted_.begin(), deleted_.end(), id) != deleted_.end();
    };
    // A missing or empty list leaves the rows unchanged. Otherwise the rows are rebuilt from the
    // reply, minus readers that are gone.
    if (tsf && !tsf->empty()) {
        blueToothNumberSaveArray.clear();
        for (const auto& e : *tsf) {
            MyCreditCardMachineModel m{replyText(e, "psamId"), replyText(e, "deviceId"), replyText(e, "mobileNo")};
            if (!gone(m.deviceId)) blueToothNumberSaveArray.push_back(std::move(m));
        }
    }
    if (sent.optType == "1") {
        // The list reply: answered or not, the table shows what is known.
        if (replySucceeded(reply) && (!tsf || tsf->empty()))
            Common::showMsgBox("", "您还未绑定蓝牙,请绑定", shared_from_this());
        myCreditCardMachineTableView->reloadData();
        return;
    }
    if (refused) {
        if (sent.removed) {
            // The reader is still bound: its row comes back where it was.
            bool present = false;
            for (const auto& m : blueToothNumberSaveArray) present = present || m.deviceId == sent.removed->deviceId;
            if (!present) {
                // The index is clamped. For example, a reader removed from row 3 of a list that is
                // now two long goes back at row 2, the end.
                std::size_t at = std::min(sent.removedAt, blueToothNumberSaveArray.size());
                blueToothNumberSaveArray.insert(blueToothNumberSaveArray.begin() + static_cast<long>(at),
                                                *sent.removed);
            }
            myCreditCardMachineTableView->reloadData();
        }
        // A failed exchange shows the reply's own message; a refusal shows the result's message.
        std::string why = !replySucceeded(reply) ? replyMessage(reply) : message;
        if (!why.empty()) FeedbackHUD::showHUDAddedTo(view(), why);
        return;
    }
    // On success, a delete is confirmed to the merchant, and then the chosen reader is set from
    // the list as it now stands.
    if (sent.optType == "3") Common::showMsgBox("", "删除成功", shared_from_this());
    storeLastReader();
    myCreditCardMachineTableView->reloadData();
}

}  // namespace app
