// The receipt shown after a card payment: the slip's heading, the transaction type and time,
// the card, the receiving account, the amount, the serial, the card-holder's signature and a
// small map around the phone's position. "Save" keeps it as a picture in the photo album;
// "Complete" and a saved picture lead back to the root screen. Main thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/data/OrderData.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ImageView;
class Label;
class MapView;
class ScrollView;
}  // namespace platform::ui

namespace app {

// A row of the receipt's detail table.
class OrderReceiptCell : public platform::ui::TableViewCell {
  public:
    OrderReceiptCell();
    std::shared_ptr<platform::ui::Label> descLabel;
    std::shared_ptr<platform::ui::Label> resultLabel;
    std::shared_ptr<platform::ui::View> bgview;
    void layoutSubviews() override;
};

class OrderReceiptViewController : public platform::ui::ViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
  public:
    // The height of the receipt and of its content, in points.
    static constexpr double kReceiptHeight = 504.0;
    static constexpr double kRowHeight = 48.0;
    // The map spans this many metres north to south and east to west.
    static constexpr double kMapSpanMeters = 1304.672;

    std::string className() const override { return "OrderReceiptViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<OrderData>& order() const { return order_; }
    void setOrder(std::shared_ptr<OrderData> order) { order_ = std::move(order); }
    const std::string& printInfo() const { return printInfo_; }
    void setPrintInfo(std::string p) { printInfo_ = std::move(p); }
    const std::shared_ptr<const platform::ui::Image>& signImg() const { return signImg_; }
    void setSignImg(std::shared_ptr<const platform::ui::Image> img) { signImg_ = std::move(img); }
    // Rows of the detail table: (description, value).
    void setTableData(std::vector<std::pair<std::string, std::string>> rows) { tableData_ = std::move(rows); }

    // "Complete": back to the root screen.
    void showInfo();
    // "Save": the receipt as a picture in the photo album.
    void leftBarButtonTapped();
    void imageDidFinishSaving(const std::optional<std::string>& error);
    // The value of the first print-text item whose key contains `key`; empty when none.
    std::string getValueFromPrintInfoByKey(const std::string& key) const;

    std::size_t numberOfRows(platform::ui::TableView&, std::size_t) override { return tableData_.size(); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }

    // Outlets.
    std::shared_ptr<platform::ui::ScrollView> scrollView;
    std::shared_ptr<platform::ui::Label> orderReceiptTitleLabel;
    std::shared_ptr<platform::ui::Label> orderReceiptAddLabel;
    std::shared_ptr<platform::ui::Label> transTypeLabel;
    std::shared_ptr<platform::ui::Label> transTimeLabel;
    std::shared_ptr<platform::ui::Label> paymentAccountLabel;
    std::shared_ptr<platform::ui::Label> receiveAccountLabel;
    std::shared_ptr<platform::ui::Label> transAmountLabel;
    std::shared_ptr<platform::ui::Label> transSerialLabel;
    std::shared_ptr<platform::ui::Label> transSiteNoLabel;
    std::shared_ptr<platform::ui::ImageView> signImgView;
    std::shared_ptr<platform::ui::MapView> mapView;
    std::shared_ptr<platform::ui::TableView> receiptTbl;

  private:
    void layoutReceipt();

    std::shared_ptr<OrderData> order_;
    std::string printInfo_;
    std::shared_ptr<const platform::ui::Image> signImg_;
    std::vector<std::pair<std::string, std::string>> tableData_;
};

}  // namespace app
