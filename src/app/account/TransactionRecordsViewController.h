// The transaction records: four lists behind a segment control (all, income, spending,
// investments), each paging through RecordList with its own filter; a tapped row opens the
// transaction's details.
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
class SegmentedControl;
}  // namespace platform::ui

namespace app {

class RyRefreshHeader;
class RyRefreshAutoStateFooter;

class TransactionRecordsTableViewCell : public platform::ui::TableViewCell {
  public:
    TransactionRecordsTableViewCell();
    void layoutSubviews() override;
    std::shared_ptr<platform::ui::Label> titleNameLabel, dataLabel, amountLabel, weekend;
    std::shared_ptr<platform::ui::ImageView> typeimage;
};

// One list; the four differ only in their filter and in whether they load on their own.
class RecordListViewController : public platform::ui::ViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 55;
    static constexpr platform::Duration kNoRecordsDelay = std::chrono::milliseconds(900);
    static constexpr platform::Duration kLoadingHud = std::chrono::milliseconds(800);

    RecordListViewController(std::string className, std::string filter, bool loadsItself);
    std::string className() const override { return className_; }
    const std::string& filter() const { return filter_; }

    void loadView() override;
    void viewDidLoad() override;

    void loadData();
    void dropDown();
    void OnPull();
    void showMBP();
    // Shows (false) or hides (true) the no-records picture and text.
    void promptData(bool hidden);

    std::size_t numberOfRows(platform::ui::TableView&, std::size_t) override { return list_.rows().size(); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

    const std::vector<Dict>& tableViewArray() const { return list_.rows(); }
    const std::optional<std::string>& firstMsgId() const { return list_.firstId(); }
    const std::optional<std::string>& lastMsgId() const { return list_.lastId(); }

    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<RyRefreshHeader> header;
    std::shared_ptr<RyRefreshAutoStateFooter> footer;
    std::shared_ptr<platform::ui::ImageView> promptImage;
    std::shared_ptr<platform::ui::Label> promptLabel;
    std::shared_ptr<platform::Timer> timer;

    // What the reply of a load of `kind` does to the list.
    void reply(LoadKind kind, const Dict& dict);

  private:
    void load(LoadKind kind);

    std::string className_;
    std::string filter_;
    bool loadsItself_;
    PagedList list_{"recordID"};
};

class AllTransactionViewController : public RecordListViewController {
  public:
    AllTransactionViewController() : RecordListViewController("AllTransactionViewController", "0", true) {}
};
class SpendingViewController : public RecordListViewController {
  public:
    SpendingViewController() : RecordListViewController("SpendingViewController", "2", false) {}
};
class IncomedataViewController : public RecordListViewController {
  public:
    IncomedataViewController() : RecordListViewController("IncomedataViewController", "1", false) {}
};
class WithdrawalOfRecordViewController : public RecordListViewController {
  public:
    WithdrawalOfRecordViewController() : RecordListViewController("WithdrawalOfRecordViewController", "3", false) {}
};

class TransactionRecordsViewController : public platform::ui::ViewController {
  public:
    static constexpr double kListTop = 46;

    std::string className() const override { return "TransactionRecordsViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    // The segment control's value change: shows the chosen list and reloads its first page.
    void segmentACT();

    std::shared_ptr<RecordListViewController> alltableView, incometableView, spendingtableView, withdrawaltableView;
    std::shared_ptr<platform::ui::SegmentedControl> segment;

    // The list of segment `index`.
    std::shared_ptr<RecordListViewController> listAt(int index) const;
};

}  // namespace app
