// The segmented control and the search bar with its results table.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using testing::UiTestScope;

// A four-segment control whose ValueChanged action records the selected index, so the test can
// tell which changes raised an event.
class Segments : public ViewController {
  public:
    void viewDidLoad() override {
        // Inset 5 points from both edges of the view, 30 points tall.
        control = SegmentedControl::create({"全部", "收入", "支出", "理财"}, {5, 70, view()->frame().width - 10, 30});
        // The first selection is made before the action is added, so it can never be recorded in
        // `changes`.
        control->setSelectedSegmentIndex(0);
        control->addAction(ControlEvent::ValueChanged,
                           [this](Control&) { changes.push_back(control->selectedSegmentIndex()); });
        view()->addSubview(control);
    }
    std::shared_ptr<SegmentedControl> control;
    std::vector<int> changes;
};

TEST(SegmentedControl, TapsSelectAndReportOnlyChanges) {
    UiTestScope ui;
    auto screen = std::make_shared<Segments>();
    ui.window()->setRootViewController(screen);
    auto& d = ui.driver();
    // Index 1; the second tap on the same segment raises nothing, and then 理财 adds index 3, which
    // gives {1, 3}.
    ASSERT_TRUE(d.tapTitle("收入"));
    ASSERT_TRUE(d.tapTitle("收入"));  // already selected: no event
    ASSERT_TRUE(d.tapTitle("理财"));
    screen->control->setSelectedSegmentIndex(0);  // by code: no event
    EXPECT_EQ(screen->changes, (std::vector<int>{1, 3}));
    EXPECT_EQ(screen->control->selectedSegmentIndex(), 0);
    EXPECT_TRUE(screen->control->segments()[0]->isSelected());
    EXPECT_FALSE(screen->control->segments()[3]->isSelected());

    // A disabled control takes no tap: no event, and the selection stays at 0.
    screen->control->setEnabled(false);
    d.tapTitle("支出");
    EXPECT_EQ(screen->changes.size(), 2u);
    EXPECT_EQ(screen->control->selectedSegmentIndex(), 0);
    // The message after << is built only when the check fails, which is when the list has an entry
    // for front() to return.
    EXPECT_TRUE(d.layoutProblems().empty()) << d.layoutProblems().front();
}

// A list of names under a search bar; the results are the names holding the text.
class Names : public ViewController, public TableViewDataSource, public TableViewDelegate, public SearchBarDelegate {
  public:
    void viewDidLoad() override {
        table = std::make_shared<TableView>(view()->bounds());
        // The table, the bar and the search controller take shared pointers, so the object's own
        // shared_ptr, cast back to Names, is what gets passed.
        auto self = std::dynamic_pointer_cast<Names>(shared_from_this());
        table->setDataSource(self);
        table->setDelegate(self);
        bar = SearchBar::create({0, 0, view()->frame().width, SearchBar::kHeight});
        bar->setDelegate(self);
        table->setTableHeaderView(bar);
        view()->addSubview(table);
        // The search controller is set up with this object as the data source and delegate of its
        // results table too; rows() tells the two tables apart.
        search = std::make_unique<SearchDisplayController>(bar, self);
        search->setSearchResultsDataSource(self);
        search->setSearchResultsDelegate(self);
        table->reloadData();
    }
    std::size_t numberOfRows(TableView& t, std::size_t) override { return rows(t).size(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, const IndexPath& ip) override {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel()->setText(rows(t)[ip.row]);
        return cell;
    }
    void didSelectRow(TableView& t, const IndexPath& ip) override { chosen.push_back(rows(t)[ip.row]); }
    // An empty text gives no results; otherwise each name holding the text as a substring is kept.
    // For example, "b" gives beijing and baoding, and "ba" gives baoding alone.
    void searchBarTextDidChange(SearchBar&, const std::string& text) override {
        results.clear();
        for (auto& n : names)
            if (!text.empty() && n.find(text) != std::string::npos) results.push_back(n);
        // Every text is kept, including the empty one that a clear sends.
        seenByDelegate.push_back(text);
    }
    void searchBarSearchButtonClicked(SearchBar& b) override { b.resignFirstResponder(); }

    const std::vector<std::string>& rows(TableView& t) {
        // The results list is used only for the search controller's own results table; before
        // `search` exists, and for the main table, it is the full list.
        return search && &t == search->searchResultsTableView().get() ? results : names;
    }

    std::vector<std::string> names{"beijing", "baoding", "shanghai", "guangzhou"};
    std::vector<std::string> results, chosen, seenByDelegate;
    std::shared_ptr<TableView> table;
    std::shared_ptr<SearchBar> bar;
    std::unique_ptr<SearchDisplayController> search;
};

TEST(SearchBar, ResultsFollowEveryKeystrokeAndTakeTheTaps) {
    UiTestScope ui;
    auto screen = std::make_shared<Names>();
    ui.window()->setRootViewController(screen);
    auto& d = ui.driver();
    EXPECT_FALSE(screen->search->isShowingResults());

    ASSERT_TRUE(d.type("searchField", "ba"));
    // Typing sends one change per character, so "ba" reaches the delegate as "b" and then "ba".
    EXPECT_EQ(screen->seenByDelegate, (std::vector<std::string>{"b", "ba"}));
    ASSERT_TRUE(screen->search->isShowingResults());
    auto& results = screen->search->searchResultsTableView();
    // One row is the filtered count for "ba", which shows the results table was reloaded after the
    // delegate filtered.
    EXPECT_EQ(results->numberOfRows(0), 1u);  // reloaded after the delegate filtered
    EXPECT_EQ(results->frame().y, SearchBar::kHeight);

    ASSERT_TRUE(d.tapTitle("baoding"));
    EXPECT_EQ(screen->chosen, std::vector<std::string>{"baoding"});

    // The search key only ends editing; an emptied text hides the results.
    screen->bar->textField()->returnKey();
    EXPECT_FALSE(screen->bar->textField()->isFirstResponder());
    // Clearing sends "" to the delegate and hides the results, so the next tap lands on the main
    // table's rows.
    ASSERT_TRUE(d.clear("searchField"));
    EXPECT_FALSE(screen->search->isShowingResults());
    EXPECT_EQ(screen->seenByDelegate.back(), "");
    ASSERT_TRUE(d.tapTitle("shanghai"));  // the full list again
    EXPECT_EQ(screen->chosen.back(), "shanghai");
}

}  // namespace
}  // namespace platform::ui
