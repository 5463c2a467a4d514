// Reply bytes through the reply reader into every reply record, and mall bytes through the
// mall's reply filter: whatever arrives, the records come out with empty values, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/data/BankCardData.h"
#include "app/data/MallData.h"
#include "app/data/OrderData.h"
#include "app/data/QuickBankData.h"
#include "app/data/TransactionDetailsData.h"
#include "app/data/UserBaseData.h"
#include "app/data/UserInfo.h"
#include "app/gateway/Request.h"
#include "app/gateway/XML.h"

namespace {

void buildRecords(const app::Dict& reply) {
    app::OrderData order(reply);
    app::BankCardData cards(reply);
    app::QuickBankData quick(reply);
    app::UserBaseData user(reply);
    const app::Dict* data = app::replyObject(reply, "data");
    const app::Dict& bean = data && data->contains("resultBean") ? (*data)["resultBean"] : reply;
    app::TransactionDetailsData details(bean);
    app::UserInfo info(bean);
    app::MallData goods(bean);
    for (const auto& item : goods.mallArr()) (void)item.title();
    for (const auto& card : cards.bankCardArr()) (void)card.accountNo();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    buildRecords(app::XML::deXMLWithData(bytes));
    if (auto mall = app::Request::toJSONData(std::string_view(reinterpret_cast<const char*>(data), size))) {
        const app::Dict* body = app::replyObject(*mall, "REP_BODY");
        if (body) app::MallData products((*body).value("mallProducts", app::Dict()));
    }
    return 0;
}
