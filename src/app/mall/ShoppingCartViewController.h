// The cart: its lines become one order on the payment platform, paid at the checkout. The
// lines carry their prices in fen as the mall lists them; the screen adds them up once, lets
// the merchant choose the way to pay and the buy type, and may take a changed amount.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/ChooseView.h"
#include "app/data/MallData.h"
#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ImageView;
class Label;
class SegmentedControl;
class TextField;
}  // namespace platform::ui

namespace app {

class Request;

class ShoppingCartTableViewCell : public platform::ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "ShoppingCartTableViewCell";
    ShoppingCartTableViewCell();
    void layoutSubviews() override;
    std::shared_ptr<platform::ui::ImageView> shopCartMerchandiseImage;
    std::shared_ptr<platform::ui::Label> shopCartMerchandiseName, shopCartMerchandisePrice, shopCartMerchandiseSum;
};

class ShoppingCartViewController : public platform::ui::ViewController,
                                   public ResponseData,
                                   public ChooseViewDelegate,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
  public:
    ShoppingCartViewController();
    std::string className() const override { return "ShoppingCartViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void pushToOrder();
    void getBuyType();
    void helpClick();
    void chooseView(ChooseView& view, int index) override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    std::size_t numberOfRows(platform::ui::TableView&, std::size_t) override { return CartArr.size(); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return 90.0;
    }

    // Set before the screen loads.
    std::vector<MallItem> CartArr;
    std::string mobileNo;

    std::int64_t Sumprice = 0;
    std::vector<std::string> commodityIDArr;
    std::string commodityIDs, orderDesc, payTool = "01", merchantId = "0002000002", productId = "0000000000";
    unsigned payType = 1;
    std::shared_ptr<OrderData> orderData;

    std::shared_ptr<platform::ui::TextField> finalPrice;
    std::shared_ptr<platform::ui::Label> totalPrice;
    std::shared_ptr<platform::ui::TableView> sTableView;
    std::shared_ptr<platform::ui::View> bottomView;
    std::shared_ptr<platform::ui::SegmentedControl> segmentCl;

  private:
    void computePrice();

    std::shared_ptr<Request> request_;
    bool ordering_ = false;
};

}  // namespace app
