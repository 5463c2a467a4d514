// The merchant's messages, newest first, in pages of 20: the first page when the screen opens,
// newer ones on a pull-down, older ones on a pull-up. The newest id shown is stored under
// "<mobile number>oldMsgId", which the tab bar's message poll reads too.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/account/PagedList.h"
#include "platform/core/Timer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

class RyRefreshHeader;
class RyRefreshAutoStateFooter;

class MessageCell : public platform::ui::TableViewCell {
  public:
    MessageCell();
    void layoutSubviews() override;
    std::shared_ptr<platform::ui::Label> messageTitleLabel, messageTextLabel, dateLabel;
    std::shared_ptr<platform::ui::ImageView> logoImageView;

  private:
    std::string measuredText_;
    double measuredHeight_ = -1;
};

class MyMessageViewController : public platform::ui::ViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
  public:
    static constexpr platform::Duration kNoRecordsDelay = std::chrono::milliseconds(1200);
    static constexpr platform::Duration kLoadingHud = std::chrono::seconds(1);
    // The body's width and font in a row, which set the row's height.
    static constexpr double kTextWidth = 290;
    static constexpr double kTextFontSize = 14;

    std::string className() const override { return "MyMessageViewController"; }

    // The row height of a message body, for row `row`.
    static double rowHeight(const std::string& body, std::size_t row);

    void loadView() override;
    void viewDidLoad() override;

    void loadData();
    void dropDown();
    void OnPull();
    // Shows (false) or hides (true) the empty-state picture and text.
    void promptData(bool hidden);
    void showMBP();

    std::size_t numberOfRows(platform::ui::TableView&, std::size_t) override { return list_.rows().size(); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override {
        table.deselectRow(ip, true);
    }

    const std::vector<Dict>& tableViewArray() const { return list_.rows(); }
    const std::optional<std::string>& firstMsgId() const { return list_.firstId(); }
    const std::optional<std::string>& lastMsgId() const { return list_.lastId(); }

    std::string oldMsgId;
    std::shared_ptr<platform::ui::TableView> messageTableView;
    std::shared_ptr<RyRefreshHeader> header;
    std::shared_ptr<RyRefreshAutoStateFooter> footer;
    std::shared_ptr<platform::ui::ImageView> emptyImage;
    std::shared_ptr<platform::ui::Label> emptyLabel;
    std::shared_ptr<platform::Timer> timer;

    // What the reply of a load of `kind` does to the list.
    void reply(LoadKind kind, const Dict& dict);

  private:
    void load(LoadKind kind);

    PagedList list_{"msgID"};
};

}  // namespace app
