/*
 * Turns a picked contact into the number a top-up uses.
 */
#include "app/services/TopUpSupport.h"

#include <algorithm>

namespace app {

std::optional<std::string> phoneNumberFromContact(const platform::device::Person& person) {
    if (person.phoneNumbers.empty()) return std::nullopt;
    std::string number = person.phoneNumbers.front();
    std::erase(number, '-');
    // For example, "+86 123-4567-8901" becomes "+86 12345678901" (15 characters), which keeps
    // "12345678901".
    if (number.starts_with("+86 ")) number = number.substr(number.size() > 11 ? number.size() - 11 : 0);
    if (number.empty()) return std::nullopt;
    return number;
}

}  // namespace app
