// User-defaults keys the account area shares with the rest of the application: the bound
// reader's serial, the newest message id per merchant, and the pickers' last choices, which
// the branch and card-binding operations send.
#pragma once

#include <string>

namespace app::AccountKeys {

// The advertised name and serial of the chosen Bluetooth reader ("KT…" Itavo, "RW…" Dacoria).
inline constexpr const char* kSerialNumber = "SerialNumber";
// The ids of the province, city, bank and branch last picked, with their names beside them.
inline constexpr const char* kProvincesID = "provincesID";
inline constexpr const char* kCityID = "cityID";
inline constexpr const char* kBankID = "bankID";
inline constexpr const char* kBranchID = "branchID";
inline constexpr const char* kProvincesName = "provincesName";
inline constexpr const char* kCityName = "cityName";
inline constexpr const char* kBankName = "bankName";
inline constexpr const char* kBranchName = "branchName";

// "%@oldMsgId" with the merchant's mobile number in front: the newest message id seen.
inline std::string oldMsgId(const std::string& mobileNo) { return mobileNo + "oldMsgId"; }

}  // namespace app::AccountKeys
