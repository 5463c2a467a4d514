// QR-code collection: the merchant picks a bound card, a wallet and an amount of 10 to 1000 yuan,
// and the screen creates the order. On the scan path ("saoyisao") the order goes to scan-to-pay,
// which reads the code the customer's wallet shows; on the code path ("fukuai") it goes to the
// payment-code screen, which shows a code for the customer to scan.
//
// Main thread. One order at a time: a confirm while the order is being created sends nothing.
#pragma once

#include <memory>
#include <string>

#include "app/data/BankCardData.h"
#include "app/data/OrderData.h"
#include "app/data/UserInfo.h"
#include "app/gateway/ResponseData.h"
#include "platform/ui/ScanViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

class Request;

class JingDongFViewController : public platform::ui::ViewController,
                                public platform::ui::TextFieldDelegate,
                                public ResponseData {
  public:
    static constexpr const char* kScanType = "saoyisao";
    static constexpr const char* kCodeType = "fukuai";
    static constexpr const char* kAmountRange = "请输入10~1000的金额";
    static constexpr const char* kNoCards = "您还未绑定任何银行卡,请绑定";
    static constexpr double kMaxAmount = 1000;
    static constexpr double kMinAmount = 10;
    static constexpr platform::Duration kLoadingHud = std::chrono::seconds(1);
    // Wallet buttons' tags.
    static constexpr int kJingDongTag = 11, kWeixinTag = 22, kZfbTag = 33, kBaiduTag = 44;

    std::string className() const override { return "JingDongFViewController"; }

    // The scan view of the scan path on a screen of `screen` size: the frame's centre 60 points
    // above the view's centre and its sides 30 points in from the screen's edges (40 and 20 on
    // screens at most 480 points high), the outside dimmed to 0.6, 16-point corner marks of
    // 2-point lines, no outline, and the grid animation.
    static platform::ui::ScanViewStyle scanStyle(platform::ui::Rect screen);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void bankBtnClik(platform::ui::Control& sender);
    void paywayAction(platform::ui::Control& sender);
    void comfirtAction(platform::ui::Control& sender);

    // The amount field's keystroke rule (at most `max` yuan, two decimals): whether the change
    // passes; the field may be given a text of its own instead.
    bool moneyTextField(platform::ui::TextField& field, platform::ui::TextRange range, const std::string& replacement,
                        double max);
    bool textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                         const std::string& replacement) override {
        return moneyTextField(field, range, replacement, kMaxAmount);
    }
    void textFieldDidBeginEditing(platform::ui::TextField& field) override;

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Input, set by the opener: kScanType or kCodeType.
    std::string type;

    // State.
    std::string merchantId, productId;
    std::shared_ptr<OrderData> orderData;
    std::shared_ptr<UserInfo> info;
    std::shared_ptr<BankCardData> bankCardData;
    int index = 0;
    bool isOrdering() const { return ordering_; }

    // Outlets.
    std::shared_ptr<platform::ui::Button> comfirt, bankBtn;
    std::shared_ptr<platform::ui::TextField> money;
    std::shared_ptr<platform::ui::Label> nameLab, kindLab;
    std::shared_ptr<platform::ui::ImageView> bankImage;
    std::shared_ptr<platform::ui::View> maskView;
    std::shared_ptr<platform::ui::Button> JingDongbtn, weixinbtn, zfbbtn, baidubtn;
    std::shared_ptr<platform::ui::Button> JingDongSelect, weixinSelect, zfbSelect, baiduSelect;

  private:
    void cardChosen(const std::string& row);
    void showCards(const nlohmann::ordered_json& dict);
    void orderReplied(const nlohmann::ordered_json& dict);

    std::shared_ptr<Request> requst;
    bool ordering_ = false;
    // The amount field's text when the order in flight was sent.
    std::string orderedMoney_;
};

}  // namespace app
