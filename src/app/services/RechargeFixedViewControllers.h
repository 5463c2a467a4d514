// Two small order forms of the service home: the account transfer (the balance to another
// merchant, named by mobile number) and the recharge of one fixed account (by card, account or
// quick pay). Both create the order as a mall order and hand it to the checkout.
#pragma once

#include <memory>
#include <string>

#include "app/services/ServiceOrderForm.h"

namespace app {

// The goods every order of these two forms is made of.
inline constexpr const char* kFixedOrderCommodityIds = "29533";

class TransferAccountViewController : public ServiceOrderForm {
  public:
    std::string className() const override { return "TransferAccountViewController"; }
    void viewDidLoad() override;
    void pushToOrder(platform::ui::Control& sender);

    // The menu entry the service home opened the form for.
    nlohmann::ordered_json item;

  protected:
    void completeOrder(OrderData& order) override { order.setMallOrder(true); }
};

class RechargeFixedViewController : public ServiceOrderForm {
  public:
    // The account every recharge of this form pays (section "services", entry "fixedAccount" of
    // the configuration: "brand" for the title, "mobileNo" for the account).
    struct FixedAccount {
        std::string brand = "岚诺通";
        std::string mobileNo = "13800138001";
    };
    static FixedAccount fixedAccount();

    std::string className() const override { return "RechargeFixedViewController"; }
    void viewDidLoad() override;
    void pushToOrder(platform::ui::Control& sender);

    nlohmann::ordered_json item;

  protected:
    void completeOrder(OrderData& order) override { order.setMallOrder(true); }
};

}  // namespace app
