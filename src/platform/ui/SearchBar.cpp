/*
 * Builds a search bar around a text field it owns and turns the field's editing events into bar
 * events, sent first to the delegate and then to observers in the order added; the keyboard's
 * return-on-exit becomes searchButton. The display controller is one such observer: on each event
 * it decides whether its results table should show and, if so, lays it over the contents
 * controller's view just below the bar and reloads it. Since the delegate runs first, results
 * filtered in searchBarTextDidChange are ready for that reload.
 */
#include "platform/ui/SearchBar.h"

#include <algorithm>

#include "platform/ui/Canvas.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

namespace {
constexpr double kFieldInset = 8;
constexpr double kIconSide = 14;
}  // namespace

std::shared_ptr<SearchBar> SearchBar::create(Rect frame) {
    // A zero or negative height takes the standard 44.
    if (frame.height <= 0) frame.height = kHeight;
    auto bar = std::make_shared<SearchBar>(frame);
    std::weak_ptr<SearchBar> weak = bar;
    // The actions hold the bar weakly, so the field, which the bar owns, does not keep the bar
    // alive; an event after the bar is gone is dropped.
    auto on = [weak](SearchBarEvent e) {
        return [weak, e](Control&) {
            if (auto me = weak.lock()) me->notify(e);
        };
    };
    bar->field_->addAction(ControlEvent::EditingDidBegin, on(SearchBarEvent::BeganEditing));
    bar->field_->addAction(ControlEvent::EditingChanged, on(SearchBarEvent::TextChanged));
    bar->field_->addAction(ControlEvent::EditingDidEnd, on(SearchBarEvent::EndedEditing));
    bar->field_->addAction(ControlEvent::EditingDidEndOnExit, [weak](Control&) {
        if (auto me = weak.lock()) me->searchButton();
    });
    bar->layoutSubviews();
    return bar;
}

SearchBar::SearchBar(Rect frame) : View(frame), field_(std::make_shared<TextField>()) {
    setBackgroundColor(Color::hex("c9c9ce"));
    field_->setName("searchField");
    field_->setBackgroundColor(Color::white());
    field_->setCornerRadius(5);
    field_->setFont(Font::system(14));
    addSubview(field_);
}

const std::string& SearchBar::text() const { return field_->text(); }
void SearchBar::setText(std::string text) { field_->setText(std::move(text)); }
const std::string& SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(std::string placeholder) { field_->setPlaceholder(std::move(placeholder)); }

bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(true); }

void SearchBar::searchButton() {
    if (auto d = delegate()) d->searchBarSearchButtonClicked(*this);
}

int SearchBar::addObserver(std::function<void(SearchBar&, SearchBarEvent)> observer) {
    observers_.emplace_back(nextObserver_, std::move(observer));
    // Ids start at 1 and grow with each call; removing an unknown id changes nothing.
    return nextObserver_++;
}

void SearchBar::removeObserver(int id) {
    std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
}

void SearchBar::notify(SearchBarEvent e) {
    // Keeps the bar alive through the callbacks; shared_from_this needs the bar owned by a
    // shared_ptr, as create() makes it.
    auto self = std::static_pointer_cast<SearchBar>(shared_from_this());
    if (auto d = delegate()) {
        switch (e) {
            case SearchBarEvent::BeganEditing:
                d->searchBarTextDidBeginEditing(*this);
                break;
            case SearchBarEvent::TextChanged:
                d->searchBarTextDidChange(*this, text());
                break;
            case SearchBarEvent::EndedEditing:
                d->searchBarTextDidEndEditing(*this);
                break;
        }
    }
    auto observers = observers_;  // an observer may remove itself
    for (auto& [id, fn] : observers) fn(*this, e);
}

void SearchBar::layoutSubviews() {
    Rect b = bounds();
    // The field starts right of the magnifier at 8 + 14 + 12 = 34, so a 320 by 44 bar gives it
    // {34, 8, 278, 28}.
    double left = kFieldInset + kIconSide + 12;
    field_->setFrame({left, kFieldInset, std::max(0.0, b.width - left - kFieldInset), b.height - 2 * kFieldInset});
}

void SearchBar::draw(Canvas& canvas) const {
    // The white rounded box behind the magnifier and the field, and the magnifier itself.
    Rect b = bounds();
    canvas.fillRect({kFieldInset, kFieldInset, b.width - 2 * kFieldInset, b.height - 2 * kFieldInset}, Color::white(),
                    5);
    // The magnifier's centre: 8 + 6 + 7 - 2 = 19 across, and 20 down in a 44-point bar.
    double cx = kFieldInset + 6 + kIconSide / 2 - 2, cy = b.height / 2 - 2;
    canvas.arc({cx, cy}, kIconSide / 2 - 3, 0, 6.2832, Color::gray(0.55), 1.5);
    canvas.line({cx + 3.5, cy + 3.5}, {cx + 7, cy + 7}, Color::gray(0.55), 1.5);
}

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar,
                                                 const std::shared_ptr<ViewController>& contentsController)
    : bar_(std::move(searchBar)), contents_(contentsController), results_(std::make_shared<TableView>()) {
    results_->setName("searchResultsTableView");
    results_->setHidden(true);
    // The observer captures this unowned; the destructor removes it, so a bar outliving the
    // controller never calls into a destroyed one.
    observer_ = bar_->addObserver([this](SearchBar& bar, SearchBarEvent e) { onEvent(bar, e); });
}

SearchDisplayController::~SearchDisplayController() {
    bar_->removeObserver(observer_);
    results_->removeFromSuperview();
}

void SearchDisplayController::setActive(bool active) {
    active_ = active;
    place();
}

bool SearchDisplayController::isShowingResults() const { return results_->superview() && !results_->isHidden(); }

void SearchDisplayController::onEvent(SearchBar& bar, SearchBarEvent e) {
    switch (e) {
        case SearchBarEvent::BeganEditing:
            active_ = true;
            break;
        case SearchBarEvent::TextChanged:
            active_ = true;
            break;
        case SearchBarEvent::EndedEditing:
            // Ending an edit with text left keeps the results up; with the text cleared the
            // controller goes inactive.
            active_ = !bar.text().empty();
            break;
    }
    place();
}

void SearchDisplayController::place() {
    auto contents = contents_.lock();
    // Failing any condition only hides the table; it stays in the host's view.
    bool show = active_ && !bar_->text().empty() && contents && contents->isViewLoaded();
    if (!show) {
        results_->setHidden(true);
        return;
    }
    const auto& host = contents->view();
    // Below the bar, as the bar stands on the screen now (it may scroll with a table).
    Rect barFrame = bar_->frameInWindow();
    Rect hostFrame = host->frameInWindow();
    // The bar's bottom measured from the host's top in window coordinates: a 44-point bar at y 64
    // over a host at y 64 puts the table at 44; a bar scrolled above the host clamps to 0.
    double top = std::clamp(barFrame.y + barFrame.height - hostFrame.y, 0.0, host->frame().height);
    results_->setFrame({0, top, host->frame().width, host->frame().height - top});
    // Added once, but brought to front on every placement, since later subviews may cover it.
    if (results_->superview() != host) host->addSubview(results_);
    host->bringSubviewToFront(*results_);
    results_->setHidden(false);
    // Placement follows every event, so each text change reloads the results.
    results_->reloadData();
}

}  // namespace platform::ui
