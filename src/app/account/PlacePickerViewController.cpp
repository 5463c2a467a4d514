/*
 * A single controller drives the bank, province, city and branch pickers, each configured by a
 * PickerTraits record. viewDidLoad builds the table and, when the traits ask for it, a search bar.
 * It then sends the traits' request, and a successful reply of the matching type fills entries_.
 * Typing in the search bar recomputes results_, which the search results table shows; isResults
 * tells the two tables apart in every data-source call. Picking a row saves its name and id in
 * UserDefaults, posts the traits' notification with them, and pops the screen.
 */
#include "app/account/PlacePickerViewController.h"

#include "app/account/AccountSupport.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/AccountKeys.h"
#include "app/util/Common.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"

namespace app {

namespace ui = platform::ui;
using namespace std::chrono_literals;

namespace {

// Only the bytes 'A' to 'Z' change, so multi-byte characters such as Chinese pass through
// untouched.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Each record fills PickerTraits in its field order; the name and id keys read from reply rows and
// the UserDefaults keys written on selection differ per picker.
const PickerTraits kBankTraits{"BankListViewController",
                               "BankList",
                               "加载中，请稍等",
                               false,
                               2s,
                               [](Request& r) { r.GetBankHeadQuarter(); },
                               RequestType::kGetBankHeadQuarter,
                               "bankNameShort",
                               "bankId",
                               AccountKeys::kBankName,
                               AccountKeys::kBankID,
                               "banktongzhi",
                               "bankName",
                               "bankId",
                               false,
                               false,
                               true,
                               "banklistcell",
                               "bankNameLabel"};
const PickerTraits kProvinceTraits{"AccountOfProvincesViewController",
                                   "ProvincesList",
                                   "MBPLoading",
                                   true,
                                   1s,
                                   [](Request& r) { r.BankofProvinces(); },
                                   RequestType::kProvincesCode,
                                   "provinceName",
                                   "provinceCode",
                                   AccountKeys::kProvincesName,
                                   AccountKeys::kProvincesID,
                                   "tongzhi",
                                   "provinceName",
                                   "provinceId",
                                   true,
                                   true,
                                   false,
                                   "provincesTableViewCell",
                                   "provincesNameLabel"};
const PickerTraits kCityTraits{
    "AccountOfCityViewController",
    "CityList",
    "MBPLoading",
    true,
    1s,
    [](Request& r) {
        // The province code is read from UserDefaults (kProvincesID) each time the request is
        // sent. If none is stored, an empty code is sent.
        r.BankofCity(platform::store::UserDefaults::standard().stringForKey(AccountKeys::kProvincesID).value_or(""));
    },
    RequestType::kCitiesCode,
    "cityName",
    "cityCode",
    AccountKeys::kCityName,
    AccountKeys::kCityID,
    "citytongzhi",
    "cityName",
    "cityId",
    true,
    false,
    false,
    "CityTableViewCell",
    "cityNameLabel"};
const PickerTraits kBranchTraits{"BankOfBranchViewController",
                                 "BranchList",
                                 "MBPLoading",
                                 true,
                                 1s,
                                 [](Request& r) { r.GetBranch(); },
                                 RequestType::kGetBankBranch,
                                 "bankName",
                                 "bankId",
                                 AccountKeys::kBranchName,
                                 AccountKeys::kBranchID,
                                 "branchtongzhi",
                                 "branchName",
                                 "branchId",
                                 true,
                                 false,
                                 false,
                                 "BranchTableViewCell",
                                 "branchNameLabel"};

// A row: the name (and, for banks, the logo beside it).
class PickerCell : public ui::TableViewCell {
  public:
    // The logo image view exists only when `logo` is set. Layout then moves the label from x 15 to
    // x 65 to leave room for the 40-point round logo.
    PickerCell(const std::string& identifier, const std::string& labelName, bool logo)
        : ui::TableViewCell(ui::CellStyle::Default, identifier), logo_(logo) {
        label = makeLabel({}, "", 16, ui::Color::hex("333333"), labelName);
        label->setAdjustsFontSizeToFitWidth(true);
        contentView()->addSubview(label);
        if (logo_) {
            image = std::make_shared<ui::ImageView>();
            image->setName("bankLogoImageView");
            image->setCornerRadius(20);
            image->setClipsToBounds(true);
            contentView()->addSubview(image);
        }
    }
    void layoutSubviews() override {
        ui::TableViewCell::layoutSubviews();
        double x = logo_ ? 65 : 15;
        if (image) image->setFrame({15, 5, 40, 40});
        label->setFrame({x, 14, bounds().width - x - 15, 22});
    }
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<ui::ImageView> image;

  private:
    bool logo_;
};

}  // namespace

BankListViewController::BankListViewController() : PlacePickerViewController(kBankTraits) {}
AccountOfProvincesViewController::AccountOfProvincesViewController() : PlacePickerViewController(kProvinceTraits) {}
AccountOfCityViewController::AccountOfCityViewController() : PlacePickerViewController(kCityTraits) {}
BankOfBranchViewController::BankOfBranchViewController() : PlacePickerViewController(kBranchTraits) {}

// Match keys are computed once per entry: pinyin initials only for names containing Chinese, and a
// lowercase copy for every name.
PlacePickerViewController::Entry PlacePickerViewController::makeEntry(std::string name, std::string id,
                                                                      std::string logo) {
    Entry e;
    e.chinese = platform::text::containsChinese(name);
    e.initials = e.chinese ? platform::text::pinyinInitials(name) : std::string();
    e.lowerName = lowerAscii(name);
    e.name = std::move(name);
    e.id = std::move(id);
    e.logo = std::move(logo);
    return e;
}

// Empty text yields no results. Text without Chinese is matched against an entry's initials when
// its name has Chinese, and against its lowercase name otherwise. With `secondPass`,
// lowercase-name matches are appended after that. Text with Chinese is matched only as a substring
// of the lowercase name. Example: typing "Z" becomes "z", which matches a Chinese name whose
// initials contain "z".
std::vector<PlacePickerViewController::Entry> PlacePickerViewController::search(const std::vector<Entry>& entries,
                                                                                const std::string& text,
                                                                                bool secondPass) {
    std::vector<Entry> out;
    if (text.empty()) return out;
    std::string lower = lowerAscii(text);
    if (!platform::text::containsChinese(text)) {
        for (const auto& e : entries) {
            const std::string& haystack = e.chinese ? e.initials : e.lowerName;
            if (haystack.find(lower) != std::string::npos) out.push_back(e);
        }
        if (secondPass)
            for (const auto& e : entries)
                if (e.lowerName.find(lower) != std::string::npos) out.push_back(e);
        return out;
    }
    for (const auto& e : entries)
        if (e.lowerName.find(lower) != std::string::npos) out.push_back(e);
    return out;
}

void PlacePickerViewController::loadView() {
    auto v = std::make_shared<ScreenView>(ui::Application::shared().screenBounds());
    std::weak_ptr<PlacePickerViewController> weak =
        std::static_pointer_cast<PlacePickerViewController>(shared_from_this());
    v->onLayout = [weak](ui::View& view) {
        auto me = weak.lock();
        // The table is reloaded only when the view's bounds actually moved it.
        if (!me || !me->tableView || me->tableView->frame() == view.bounds()) return;
        me->tableView->setFrame(view.bounds());
        me->tableView->reloadData();
    };
    setView(v);
}

void PlacePickerViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<PlacePickerViewController>(shared_from_this());
    setTitle(localized(traits_.titleKey));
    tableView = std::make_shared<ui::TableView>(view()->bounds());
    tableView->setName("pickerTableView");
    tableView->setSeparatorStyle(ui::SeparatorStyle::None);
    tableView->setDataSource(self);
    tableView->setDelegate(self);
    Common::setExtraCellLineHidden(*tableView);
    if (traits_.search) {
        searchBar = ui::SearchBar::create({0, 0, view()->frame().width, ui::SearchBar::kHeight});
        searchBar->setName("searchBar");
        searchBar->setPlaceholder("输入名称或拼音首字母");
        // The search results table takes this controller as its data source and delegate too, so
        // every table callback checks isResults.
        searchDisplayController = std::make_unique<ui::SearchDisplayController>(searchBar, self);
        searchDisplayController->setSearchResultsDataSource(self);
        searchDisplayController->setSearchResultsDelegate(self);
        searchDisplayController->searchResultsTableView()->setSeparatorStyle(ui::SeparatorStyle::None);
        searchBar->setDelegate(self);
        tableView->setTableHeaderView(searchBar);
    }
    view()->addSubview(tableView);
    tableView->reloadData();
    request = Request::initWithDelegate(self);
    // The request is sent once per screen. The HUD hides after the traits' hudTime even with no
    // reply, and a successful reply hides it sooner.
    traits_.send(*request);
    auto hud =
        FeedbackHUD::showHUDAddedTo(view(), true, traits_.hudLocalised ? localized(traits_.hudText) : traits_.hudText);
    hud->hide(true, traits_.hudTime);
}

void PlacePickerViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Replies of another type, or failed ones, are ignored. The list stays empty and the HUD waits
    // out its timer.
    if (requestType != traits_.code || !replySucceeded(dict)) return;
    ui::ProgressHUD::hideHUDForView(view(), true);
    if (const Dict* list = replyList(dict, {"data"}, "resultBean")) {
        for (const auto& e : *list) {
            if (!e.is_object()) continue;
            std::string id = replyText(e, traits_.idKey);
            // Rows with no id are dropped. The logo URL is read only for pickers that show logos.
            if (id.empty()) continue;
            entries_.push_back(
                makeEntry(replyText(e, traits_.nameKey), id, traits_.logo ? replyText(e, "iconUrl") : ""));
        }
    }
    tableView->reloadData();
}

bool PlacePickerViewController::isResults(const ui::TableView& table) const {
    // Identity comparison: the results table is the object owned by the search display controller.
    return searchDisplayController && &table == searchDisplayController->searchResultsTableView().get();
}

std::size_t PlacePickerViewController::numberOfRows(ui::TableView& table, std::size_t) {
    return isResults(table) ? results_.size() : entries_.size();
}

std::shared_ptr<ui::TableViewCell> PlacePickerViewController::cellForRow(ui::TableView& table,
                                                                         const ui::IndexPath& ip) {
    const Entry& e = isResults(table) ? results_[ip.row] : entries_[ip.row];
    // A fresh cell is built for every row rather than dequeued. layoutSubviews is called so the
    // label and logo frames are set before the table shows the cell.
    auto cell = std::make_shared<PickerCell>(traits_.cellIdentifier, traits_.labelName, traits_.logo);
    cell->label->setText(e.name);
    if (cell->image && !e.logo.empty()) ui::RemoteImage::shared().setImageWithURL(cell->image, e.logo);
    cell->layoutSubviews();
    return cell;
}

void PlacePickerViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    const auto& list = isResults(table) ? results_ : entries_;
    // The row index is checked against the list in use, since results_ can change between display
    // and tap.
    if (ip.row >= list.size()) return;
    Entry e = list[ip.row];
    auto& defaults = platform::store::UserDefaults::standard();
    defaults.setObject(e.name, traits_.defaultsNameKey);
    defaults.setObject(e.id, traits_.defaultsIdKey);
    // A failed save only shows a notice; the notification is still posted and the screen still
    // pops.
    if (!defaults.synchronize()) FeedbackHUD::showHUDAddedTo(view(), "选择未能保存");
    Dict choice = {{traits_.notificationNameKey, e.name}, {traits_.notificationIdKey, e.id}};
    platform::events::NotificationCenter::defaultCenter().post(traits_.notification, choice);
    if (auto nav = navigationController()) nav->popViewController(true);
}

void PlacePickerViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    // Every keystroke searches the full entries_ list again, so deleting characters widens the
    // results.
    results_ = search(entries_, text, traits_.secondPass);
}

void PlacePickerViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) { bar.resignFirstResponder(); }

}  // namespace app
