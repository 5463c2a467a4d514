// The people picker: a full-screen list of the person's contacts (name and phone numbers) with
// a cancel button. Choosing a person, or one of a person's phone numbers, or cancelling tells
// the delegate; the picker stays on screen until the delegate dismisses it, except that a
// cancel with no delegate dismisses it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/device/Contacts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class PeoplePickerNavigationController;

// What of a person was chosen.
enum class PersonProperty { PhoneNumber };

class PeoplePickerNavigationControllerDelegate {
  public:
    virtual ~PeoplePickerNavigationControllerDelegate() = default;
    // A person chosen from the list.
    virtual void peoplePickerNavigationController(PeoplePickerNavigationController&, const device::Person&) {}
    // One value of a person chosen: `identifier` is its index among the person's values of
    // that property.
    virtual void peoplePickerNavigationController(PeoplePickerNavigationController&, const device::Person&,
                                                  PersonProperty, int identifier) {}
    // By default the picker dismisses itself.
    virtual void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController& picker);
};

class PeoplePickerNavigationController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  public:
    std::string className() const override { return "PeoplePickerNavigationController"; }

    // Not retained.
    void setPeoplePickerDelegate(std::weak_ptr<PeoplePickerNavigationControllerDelegate> d) {
        delegate_ = std::move(d);
    }
    std::shared_ptr<PeoplePickerNavigationControllerDelegate> peoplePickerDelegate() const { return delegate_.lock(); }

    // The people listed, read from the contacts when the view loads.
    const std::vector<device::Person>& people() const { return people_; }
    // The person's choices; false for a row or value that does not exist.
    bool selectPerson(std::size_t row);
    bool selectProperty(std::size_t row, PersonProperty property, int identifier);
    void cancel();

    void loadView() override;

    std::size_t numberOfRows(TableView&, std::size_t) override { return people_.size(); }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& ip) override;
    void didSelectRow(TableView&, const IndexPath& ip) override { selectPerson(ip.row); }

  private:
    std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate_;
    std::vector<device::Person> people_;
    std::shared_ptr<TableView> table_;
};

}  // namespace platform::ui
