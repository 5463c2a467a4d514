/*
 * Builds one transaction's details from a reply's "resultBean" dictionary by copying ten text
 * entries into their members through a key-to-member table. detailArr is left empty.
 */
#include "app/data/TransactionDetailsData.h"

namespace app {

TransactionDetailsData::TransactionDetailsData(const Dict& data) : BaseData(data) {
    // The table is static, so it is built once. Each entry is read through BaseData::textEntry,
    // and a key the reply lacks leaves its member absent.
    static const std::pair<const char*, Text TransactionDetailsData::*> fields[] = {
        {"transName", &TransactionDetailsData::tradeName_},
        {"payUserName", &TransactionDetailsData::payerName_},
        {"receiptsUserName", &TransactionDetailsData::payeeName_},
        {"amount", &TransactionDetailsData::transactionAmount_},
        {"fee", &TransactionDetailsData::poundage_},
        {"status", &TransactionDetailsData::transactionStatus_},
        {"payType", &TransactionDetailsData::methodOfPayment_},
        {"localTime", &TransactionDetailsData::tradingTime_},
        {"localDate", &TransactionDetailsData::tradingDate_},
        {"icon", &TransactionDetailsData::typeimage_},
    };
    copyTexts(*this, data, fields);
}

}  // namespace app
