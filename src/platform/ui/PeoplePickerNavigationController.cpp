/*
 * Builds a full-screen contacts list and routes the person's choices to a delegate held only
 * weakly. loadView reads the contacts into people_ once, then builds a bar with a title and a
 * cancel button and, below it, a table that this controller fills and hears taps from. A tapped
 * row goes through didSelectRow to selectPerson. selectProperty, selectPerson and cancel keep the
 * picker alive while the delegate runs, so the delegate may dismiss it from inside the call.
 */
#include "platform/ui/PeoplePickerNavigationController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace platform::ui {

void PeoplePickerNavigationControllerDelegate::peoplePickerNavigationControllerDidCancel(
    PeoplePickerNavigationController& picker) {
    // Cancel with a delegate that does not override this handler ends in the same animated
    // dismissal as cancel with no delegate at all.
    picker.dismissViewController(true);
}

void PeoplePickerNavigationController::loadView() {
    people_ = device::Contacts::people();
    Rect screen = Application::shared().screenBounds();
    auto v = std::make_shared<View>(screen);
    v->setBackgroundColor(Color::white());
    auto bar = std::make_shared<View>(Rect{0, 0, screen.width, 64});
    bar->setBackgroundColor(Color::hex("f7f7f7"));
    auto title = std::make_shared<Label>(Rect{80, 28, screen.width - 160, 24}, "通讯录");
    title->setName("peoplePickerTitle");
    title->setFont(Font::boldSystem(17));
    title->setTextAlignment(TextAlignment::Center);
    bar->addSubview(title);
    auto cancelButton = std::make_shared<Button>(Rect{screen.width - 70, 25, 60, 30}, "取消");
    cancelButton->setName("peoplePickerCancel");
    cancelButton->setTitleColor(Color::hex("007aff"));
    bar->addSubview(cancelButton);
    v->addSubview(bar);
    // The table starts under the 64-point bar and takes the rest of the screen's height.
    table_ = std::make_shared<TableView>(Rect{0, 64, screen.width, screen.height - 64});
    table_->setName("peoplePickerTable");
    table_->setRowHeight(56);
    v->addSubview(table_);
    setView(v);

    // shared_from_this needs the controller to be owned by a shared_ptr before loadView runs. The
    // button's action captures only a weak pointer: the controller owns the view, which owns the
    // button and its action, so a strong capture would form a cycle.
    auto self = std::static_pointer_cast<PeoplePickerNavigationController>(shared_from_this());
    std::weak_ptr<PeoplePickerNavigationController> weak = self;
    cancelButton->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->cancel();
    });
    // Both roles are set before reloadData, so the first fill already reads the people loaded
    // above.
    table_->setDataSource(self);
    table_->setDelegate(self);
    table_->reloadData();
}

std::shared_ptr<TableViewCell> PeoplePickerNavigationController::cellForRow(TableView&, const IndexPath& ip) {
    auto cell = std::make_shared<TableViewCell>(CellStyle::Subtitle);
    // A row past the list still gets a cell, an empty one, so no index reaches past people_.
    if (ip.row >= people_.size()) return cell;
    const auto& person = people_[ip.row];
    cell->textLabel()->setText(person.name);
    std::string numbers;
    // Numbers are joined by two spaces, so {"1", "2"} gives "1  2"; a person with no numbers gets
    // an empty detail line.
    for (const auto& n : person.phoneNumbers) numbers += (numbers.empty() ? "" : "  ") + n;
    cell->detailTextLabel()->setText(numbers);
    return cell;
}

bool PeoplePickerNavigationController::selectPerson(std::size_t row) {
    if (row >= people_.size()) return false;
    // The delegate may dismiss the picker and so drop the last reference to it.
    auto self = shared_from_this();
    // The delegate gets a copy, not a reference into people_.
    device::Person person = people_[row];
    if (auto d = delegate_.lock()) d->peoplePickerNavigationController(*this, person);
    return true;
}

bool PeoplePickerNavigationController::selectProperty(std::size_t row, PersonProperty property, int identifier) {
    // The identifier must index one of the person's phone numbers: with two numbers, 0 and 1 pass,
    // while -1 and 2 return false.
    if (row >= people_.size() || identifier < 0 ||
        static_cast<std::size_t>(identifier) >= people_[row].phoneNumbers.size())
        return false;
    auto self = shared_from_this();
    device::Person person = people_[row];
    if (auto d = delegate_.lock()) d->peoplePickerNavigationController(*this, person, property, identifier);
    return true;
}

void PeoplePickerNavigationController::cancel() {
    auto self = shared_from_this();
    if (auto d = delegate_.lock())
        d->peoplePickerNavigationControllerDidCancel(*this);
    else
        dismissViewController(true);
}

}  // namespace platform::ui
