// A search bar (a rounded text field with a magnifier) and the controller that shows a table
// of search results over a screen while its bar holds text. The bar reports editing to its
// delegate; the display controller follows the same events after the delegate, so a screen
// that filters in searchBarTextDidChange sees its results table reloaded with the new results.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace platform::ui {

class SearchBar;
class TextField;
class ViewController;

class SearchBarDelegate {
  public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    // After every change the person makes to the text.
    virtual void searchBarTextDidChange(SearchBar&, const std::string& searchText) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
};

enum class SearchBarEvent { BeganEditing, TextChanged, EndedEditing };

class SearchBar : public View {
  public:
    static constexpr double kHeight = 44;

    // Search bars are made through create(), which connects the field's events.
    static std::shared_ptr<SearchBar> create(Rect frame = {});
    explicit SearchBar(Rect frame = {});

    std::string kind() const override { return "SearchBar"; }

    // The field the person types into (named "searchField").
    const std::shared_ptr<TextField>& textField() const { return field_; }
    const std::string& text() const;
    // Sets the text as code does: neither the delegate nor the observers hear of it.
    void setText(std::string text);
    const std::string& placeholder() const;
    void setPlaceholder(std::string placeholder);
    // Not retained.
    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    // Ends editing (the keyboard goes); false when the bar was not editing.
    bool resignFirstResponder();
    // The keyboard's search key.
    void searchButton();

    // Observers besides the delegate (the display controller), told after it.
    int addObserver(std::function<void(SearchBar&, SearchBarEvent)> observer);
    void removeObserver(int id);

    void layoutSubviews() override;
    void draw(Canvas& canvas) const override;

  private:
    void notify(SearchBarEvent e);

    std::shared_ptr<TextField> field_;
    std::weak_ptr<SearchBarDelegate> delegate_;
    std::vector<std::pair<int, std::function<void(SearchBar&, SearchBarEvent)>>> observers_;
    int nextObserver_ = 1;
};

// Shows `searchResultsTableView` over the contents controller's view, below the bar, while the
// bar holds text; the table's data source and delegate are the screen's (not retained). The
// results are reloaded after every change of the text.
class SearchDisplayController {
  public:
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar,
                            const std::shared_ptr<ViewController>& contentsController);
    ~SearchDisplayController();
    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    const std::shared_ptr<SearchBar>& searchBar() const { return bar_; }
    const std::shared_ptr<TableView>& searchResultsTableView() const { return results_; }
    void setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> d) { results_->setDataSource(std::move(d)); }
    void setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> d) { results_->setDelegate(std::move(d)); }

    // Active from the bar's first editing until editing ends with an empty text.
    bool isActive() const { return active_; }
    void setActive(bool active);
    // True while the results table shows.
    bool isShowingResults() const;

  private:
    void onEvent(SearchBar& bar, SearchBarEvent e);
    void place();

    std::shared_ptr<SearchBar> bar_;
    std::weak_ptr<ViewController> contents_;
    std::shared_ptr<TableView> results_;
    int observer_ = 0;
    bool active_ = false;
};

}  // namespace platform::ui
