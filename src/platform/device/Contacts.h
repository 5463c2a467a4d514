// The person's contacts as the people picker lists them: people with a name and their phone
// numbers in the order the address book keeps them. Simulated: tests and tools put the people
// in; nothing is read from or written to a real address book.
#pragma once

#include <string>
#include <vector>

namespace platform::device {

struct Person {
    std::string name;
    std::vector<std::string> phoneNumbers;  // as written in the address book, in its order
};

class Contacts {
  public:
    // The people the picker offers, in this order.
    static std::vector<Person> people();
    static void setPeople(std::vector<Person> people);
    // No people.
    static void reset();
};

}  // namespace platform::device
