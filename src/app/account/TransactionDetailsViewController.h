// One transaction of the records: asks RecordDetail for the record and fills eight labels and
// its picture from the reply.
#pragma once

#include <memory>
#include <string>

#include "app/data/TransactionDetailsData.h"
#include "app/gateway/ResponseData.h"
#include "platform/core/Clock.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

class Request;

class TransactionDetailsViewController : public platform::ui::ViewController, public ResponseData {
  public:
    static constexpr platform::Duration kLoadingHud = std::chrono::seconds(2);

    std::string className() const override { return "TransactionDetailsViewController"; }
    void viewDidLoad() override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Set by the list before the push.
    std::string recordID;
    std::string time;

    std::shared_ptr<Request> request;
    std::shared_ptr<TransactionDetailsData> detailsData;
    std::shared_ptr<platform::ui::ImageView> typeimage;
    std::shared_ptr<platform::ui::Label> tradeNameLabel, payerNameLabel, payeeNameLabel, transactionAmountLabel,
        poundageLabel, transactionStatusLabel, methodOfPaymentLabel, tradingTimeLabel;
};

}  // namespace app
