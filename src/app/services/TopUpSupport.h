// What the phone and mobile-data top-ups share: the number a contact gives, the pay tools and
// ids their orders go out under, and the texts they show.
#pragma once

#include <optional>
#include <string>

#include "platform/device/Contacts.h"

namespace app {

// The top-ups' orders: phone credit and mobile-data plans, each under its own merchant id and
// the one product id.
inline constexpr const char* kPhoneTopUpMerchantId = "0001000001";
inline constexpr const char* kDataTopUpMerchantId = "0001000006";
inline constexpr const char* kTopUpProductId = "0000000000";
// Pay tools of an order: card through a reader, account balance, quick pay.
inline constexpr const char* kPayToolCard = "01";
inline constexpr const char* kPayToolAccount = "02";
inline constexpr const char* kPayToolQuickPay = "03";

// Told when a picked contact has no number to use.
inline constexpr const char* kNoContactNumber = "请选择正确的手机号码";

// The number a picked person gives: the first of the person's numbers with every "-" removed,
// and of one that then starts with "+86 " only its last 11 characters. Other characters, blanks
// included, stay. Nothing when the person has no number (or only an empty one).
std::optional<std::string> phoneNumberFromContact(const platform::device::Person& person);

}  // namespace app
