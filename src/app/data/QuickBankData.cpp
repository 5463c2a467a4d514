/*
 * Builds quick-pay card records. Unlike the other lists, the code and message come from the nested
 * "result" object, so the base is default-constructed.
 */
#include "app/data/QuickBankData.h"

namespace app {

QuickBankItem::QuickBankItem(const Dict& data) {
    static const std::pair<const char*, Text QuickBankItem::*> fields[] = {
        {"bindID", &QuickBankItem::bindID_},
        {"cardNo", &QuickBankItem::cardNo_},
        {"bankName", &QuickBankItem::bankName_},
        {"iconUrl", &QuickBankItem::iconUrl_},
    };
    copyTexts(*this, data, fields);
}

QuickBankData::QuickBankData(const Dict& data) {
    const Dict* body = replyObject(data, "data");
    if (!body) return;
    // Without "result" the code and message stay absent, but the cards are still read.
    if (const Dict* result = replyObject(*body, "result")) {
        setRespCode(BaseData::textEntry(*result, "resultCode"));
        setRespDesc(BaseData::textEntry(*result, "message"));
    }
    if (const Dict* list = replyArray(*body, "resultBean"))
        for (const Dict& element : *list) bankCardArr_.emplace_back(element);
}

}  // namespace app
