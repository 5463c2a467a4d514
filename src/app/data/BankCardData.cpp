/*
 * Builds card records from a reply. Each BankCardItem fills its members from a key-to-member
 * table. BankCardData takes the top-level code and message, then makes one item per element of the
 * list nested under "data".
 */
#include "app/data/BankCardData.h"

namespace app {

BankCardItem::BankCardItem(const Dict& data) {
    // payMode has no entry in this table, so it stays absent until it is set.
    static const std::pair<const char*, Text BankCardItem::*> fields[] = {
        {"accountNo", &BankCardItem::accountNo_},
        {"bankCity", &BankCardItem::bankCity_},
        {"bankCityId", &BankCardItem::bankCityId_},
        {"bankName", &BankCardItem::bankName_},
        {"bankProvince", &BankCardItem::bankProvince_},
        {"bankProviceId", &BankCardItem::bankProviceId_},
        {"branchBankId", &BankCardItem::branchBankId_},
        {"branchBankName", &BankCardItem::branchBankName_},
        {"cardIdx", &BankCardItem::cardIdx_},
        {"flagInfo", &BankCardItem::flagInfo_},
        {"name", &BankCardItem::name_},
        {"remark", &BankCardItem::remark_},
        {"iconUrl", &BankCardItem::iconUrl_},
    };
    copyTexts(*this, data, fields);
}

BankCardData::BankCardData(const Dict& data) : BaseData(data) {
    const Dict* body = replyObject(data, "data");
    const Dict* list = body ? replyArray(*body, "resultBean") : nullptr;
    // A missing "data" object or "resultBean" array leaves the list empty but keeps the code and
    // message.
    if (!list) return;
    for (const Dict& element : *list) bankCardArr_.emplace_back(element);
}

}  // namespace app
