// The four pickers of the add-card form: bank, province, city and branch. Each loads its list
// once, shows it, and on a tap stores the chosen name and id under its user-defaults keys,
// posts its notification with them, and closes. The province, city and branch pickers search
// their names by substring or by the initials of their pinyin; results keep each name with its
// own id, so two entries of one name are told apart.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/gateway/ResponseData.h"
#include "platform/core/Clock.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace app {

class Request;

// What differs between the four.
struct PickerTraits {
    const char* className;
    const char* titleKey;
    const char* hudText;  // a text, or a localisation key when hudLocalised
    bool hudLocalised;
    platform::Duration hudTime;
    void (*send)(Request&);  // the list request
    RequestTypeCode code;
    const char* nameKey;  // reply entries
    const char* idKey;
    const char* defaultsNameKey;
    const char* defaultsIdKey;
    const char* notification;
    const char* notificationNameKey;
    const char* notificationIdKey;
    bool search;
    bool secondPass;  // the province picker appends plain substring matches once more
    bool logo;        // the bank picker shows each bank's logo
    const char* cellIdentifier;
    const char* labelName;
};

class PlacePickerViewController : public platform::ui::ViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public platform::ui::SearchBarDelegate,
                                  public ResponseData {
  public:
    static constexpr double kRowHeight = 50;

    struct Entry {
        std::string name;
        std::string id;
        std::string logo;
        std::string initials;   // pinyin initials, lower case
        std::string lowerName;  // ASCII letters folded to lower case
        bool chinese = false;
    };

    explicit PlacePickerViewController(const PickerTraits& traits) : traits_(traits) {}
    std::string className() const override { return traits_.className; }

    // The search of `text` over `entries` (province picker: with the second pass).
    static std::vector<Entry> search(const std::vector<Entry>& entries, const std::string& text, bool secondPass);
    static Entry makeEntry(std::string name, std::string id, std::string logo = {});

    void loadView() override;
    void viewDidLoad() override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    std::size_t numberOfRows(platform::ui::TableView& table, std::size_t) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }
    std::optional<double> heightForFooter(platform::ui::TableView&, std::size_t) override { return 50.0; }
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar& bar) override;

    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<Entry>& searchResults() const { return results_; }

    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<platform::ui::SearchBar> searchBar;
    std::unique_ptr<platform::ui::SearchDisplayController> searchDisplayController;
    std::shared_ptr<Request> request;

  private:
    bool isResults(const platform::ui::TableView& table) const;

    PickerTraits traits_;
    std::vector<Entry> entries_;
    std::vector<Entry> results_;
};

class BankListViewController : public PlacePickerViewController {
  public:
    BankListViewController();
};
class AccountOfProvincesViewController : public PlacePickerViewController {
  public:
    AccountOfProvincesViewController();
};
class AccountOfCityViewController : public PlacePickerViewController {
  public:
    AccountOfCityViewController();
};
class BankOfBranchViewController : public PlacePickerViewController {
  public:
    BankOfBranchViewController();
};

}  // namespace app
