// The people picker over the simulated contacts: the people listed, and what the delegate hears
// for a tapped person, a chosen number and a cancel.
#include <gtest/gtest.h>

#include "platform/device/Contacts.h"
#include "platform/ui/PeoplePickerNavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiDriver.h"
#include "platform/ui/testing/UiTestScope.h"

namespace platform::ui {
namespace {

using device::Contacts;
using device::Person;

// Delegate that records each callback as a line of text; dismissOnPerson lets a test keep the
// picker open after a person is tapped, so a number can still be chosen.
struct Heard : PeoplePickerNavigationControllerDelegate {
    std::vector<std::string> events;
    bool dismissOnPerson = true;
    void peoplePickerNavigationController(PeoplePickerNavigationController& picker, const Person& p) override {
        events.push_back("person " + p.name);
        if (dismissOnPerson) picker.dismissViewController(true);
    }
    void peoplePickerNavigationController(PeoplePickerNavigationController&, const Person& p, PersonProperty,
                                          int identifier) override {
        // The identifier is taken as an index into the person's phone numbers.
        events.push_back("number " + p.phoneNumbers.at(std::size_t(identifier)));
    }
};

class PeoplePickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 张三 has two numbers and 李四 none; TearDown resets the contacts so no other test sees them.
        Contacts::setPeople({{"张三", {"+86 138-0013-8000", "010 8888 6666"}}, {"李四", {}}});
        screen_ = std::make_shared<ViewController>();
        ui_.window()->setRootViewController(screen_);
    }
    void TearDown() override { Contacts::reset(); }
    // Presents a fresh picker over screen_ with the given delegate, so each call starts from the
    // same screen.
    std::shared_ptr<PeoplePickerNavigationController> present(const std::shared_ptr<Heard>& heard) {
        auto picker = std::make_shared<PeoplePickerNavigationController>();
        picker->setPeoplePickerDelegate(heard);
        screen_->presentViewController(picker, true);
        return picker;
    }

    testing::UiTestScope ui_;
    testing::UiDriver driver_;
    std::shared_ptr<ViewController> screen_;
};

TEST_F(PeoplePickerTest, ListsThePeopleAndTellsTheDelegateWhatWasChosen) {
    auto heard = std::make_shared<Heard>();
    heard->dismissOnPerson = false;
    auto picker = present(heard);
    EXPECT_EQ(driver_.topViewController(), picker);
    ASSERT_EQ(picker->people().size(), 2u);
    EXPECT_TRUE(driver_.findByTitle("李四"));
    EXPECT_TRUE(driver_.layoutProblems().empty()) << driver_.layoutProblems().front();

    // A person without numbers: the delegate decides, the picker stays.
    ASSERT_TRUE(driver_.tapTitle("李四"));
    EXPECT_EQ(driver_.topViewController(), picker);
    // Person 0 is 张三 and number 1 his second, heard as "010 8888 6666"; 李四 has no number 0 and
    // there is no person 2, so both calls fail and the delegate hears nothing more.
    EXPECT_TRUE(picker->selectProperty(0, PersonProperty::PhoneNumber, 1));
    EXPECT_FALSE(picker->selectProperty(1, PersonProperty::PhoneNumber, 0));  // no such number
    EXPECT_FALSE(picker->selectPerson(2));
    EXPECT_EQ(heard->events, (std::vector<std::string>{"person 李四", "number 010 8888 6666"}));

    heard->dismissOnPerson = true;
    // With dismissOnPerson back on, the delegate closes the picker and screen_ is on top again.
    ASSERT_TRUE(driver_.tapTitle("张三"));
    EXPECT_EQ(driver_.topViewController(), screen_);
}

TEST_F(PeoplePickerTest, CancelDismissesUnlessTheDelegateKeepsIt) {
    // Answering the cancel callback leaves the picker up; the plain Heard below has no such
    // answer, and the cancel then dismisses it.
    struct Keeps : Heard {
        void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController&) override {
            events.push_back("cancel");
        }
    };
    auto keeps = std::make_shared<Keeps>();
    auto picker = present(keeps);
    ASSERT_TRUE(driver_.tap("peoplePickerCancel"));
    EXPECT_EQ(keeps->events, std::vector<std::string>{"cancel"});
    EXPECT_EQ(driver_.topViewController(), picker);
    // Dismissed without animation, so the next present starts from screen_.
    picker->dismissViewController(false);

    auto plain = std::make_shared<Heard>();
    present(plain);
    ASSERT_TRUE(driver_.tap("peoplePickerCancel"));
    EXPECT_TRUE(plain->events.empty());
    EXPECT_EQ(driver_.topViewController(), screen_);
}

}  // namespace
}  // namespace platform::ui
