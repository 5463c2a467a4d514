// Request-type codes: the integer naming an operation for the delegate's switch; never sent,
// only echoed with the reply. 0-57 envelope operations (17, 18, 19 name none), 58-64 mall.
#pragma once

namespace app {

using RequestTypeCode = int;

namespace RequestType {
// ---- Envelope operations ----
constexpr RequestTypeCode kUserLogin = 0;
// Each code is matched in the delegate's switch and is all that comes back with a reply besides
// the dictionary, so two operations sharing a value could not be told apart.
constexpr RequestTypeCode kUserRegister = 1;
constexpr RequestTypeCode kGetMobileMac = 2;
constexpr RequestTypeCode kUserAgreement = 3;
constexpr RequestTypeCode kRetrievePassword = 4;
constexpr RequestTypeCode kUserUpdatePwd = 5;
constexpr RequestTypeCode kUserInfoQuery = 6;
constexpr RequestTypeCode kRequestOrder = 7;
constexpr RequestTypeCode kCommodityList = 8;
constexpr RequestTypeCode kAddCommodity = 9;
constexpr RequestTypeCode kDeleteCommodity = 10;
constexpr RequestTypeCode kEditCommodity = 11;
constexpr RequestTypeCode kMezraAcctEnquiry = 12;
// Three codes, this one, 20 and 21, use the same operation name; only the code a request was sent
// with tells their replies apart.
constexpr RequestTypeCode kUserIdentityPicUpload2 = 13;
constexpr RequestTypeCode kUserHeadPicUpload = 14;
constexpr RequestTypeCode kGetUserHeadPic = 15;
constexpr RequestTypeCode kUserUpdateInfo = 16;
// The envelope block jumps from 16 to 20; 17, 18 and 19 name no operation, so none of these
// constants reaches a switch with those values.
constexpr RequestTypeCode kIDCardFrontUpload = 20;  // "UserIdentityPicUpload2", imgApplyType "02"
constexpr RequestTypeCode kIDCardBackUpload = 21;   // "UserIdentityPicUpload2", imgApplyType "03"
constexpr RequestTypeCode kMsgList = 22;
constexpr RequestTypeCode kGetBankCardList2 = 23;
constexpr RequestTypeCode kProvincesCode = 24;  // "CitiesCode" without a province
constexpr RequestTypeCode kCitiesCode = 25;     // "CitiesCode" of one province
constexpr RequestTypeCode kGetBankHeadQuarter = 26;
constexpr RequestTypeCode kGetBankBranch = 27;
constexpr RequestTypeCode kBankCardBind = 28;
constexpr RequestTypeCode kBankCardUnBind = 29;
constexpr RequestTypeCode kRecordList = 30;
constexpr RequestTypeCode kRecordDetail = 31;
constexpr RequestTypeCode kMyPos = 32;
constexpr RequestTypeCode kBankCardBalance = 33;
constexpr RequestTypeCode kMezraCardPay = 34;
constexpr RequestTypeCode kMezraCardPayforStore = 35;
constexpr RequestTypeCode kMezraAcctPay = 36;
constexpr RequestTypeCode kCodePay = 37;
constexpr RequestTypeCode kCodeOrderPic = 38;
constexpr RequestTypeCode kMezraCash = 39;
constexpr RequestTypeCode kClientUpdate2 = 40;
constexpr RequestTypeCode kGetQuickBankCard = 41;
constexpr RequestTypeCode kUnbindQuickBankCard = 42;
constexpr RequestTypeCode kQuickBankCardQuery = 43;
constexpr RequestTypeCode kQuickBankCardApply = 44;
constexpr RequestTypeCode kQuickBankCardConfirm = 45;
constexpr RequestTypeCode kQuickBankCardMsg = 46;
constexpr RequestTypeCode kUserSignatureUpload = 47;
constexpr RequestTypeCode kChannel = 48;
constexpr RequestTypeCode kQueryCreditInfo = 49;
constexpr RequestTypeCode kGetBankCardInfoValid = 50;
constexpr RequestTypeCode kGetBankCardInfoValidState = 51;
constexpr RequestTypeCode kBankCardInfoValid = 52;
constexpr RequestTypeCode kBindQuickPayPSAM = 53;
constexpr RequestTypeCode kGetQuickPayPSAM = 54;
constexpr RequestTypeCode kTradeFlow = 55;
constexpr RequestTypeCode kBindTerminal = 56;
// The last envelope code: every code up to 57 names an envelope operation, every code from 58 up a
// mall JSON operation.
constexpr RequestTypeCode kGetFeerate = 57;
// ---- end of envelope operations ----
// ---- Mall JSON operations ----
constexpr RequestTypeCode kMallAdverts = 58;     // "MALL0004.json?"
// The mall codes run on from 58 without a gap, but not in the order of their MALL numbers: 59 is
// MALL0002 and 61 is MALL0001.
constexpr RequestTypeCode kMallProducts = 59;    // "MALL0002.json?"
constexpr RequestTypeCode kMallOrders = 60;      // "MALL0006.json?"
constexpr RequestTypeCode kMallCategories = 61;  // "MALL0001.json?"
constexpr RequestTypeCode kMallDetail = 62;      // "MALL0003.json?"
constexpr RequestTypeCode kMallAmount = 63;      // "MALL0007.json?"
// 64 is the highest code defined; a larger value names no operation.
constexpr RequestTypeCode kMallTotalOrder = 64;  // "MALL0008.json?"

}  // namespace RequestType

}  // namespace app
