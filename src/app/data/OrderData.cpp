/*
 * Fills an order from the top level of the reply. BaseData takes the code and message, then the
 * table maps each key to its member. The fields the screens set keep their defaults.
 */
#include "app/data/OrderData.h"

namespace app {

OrderData::OrderData(const Dict& data) : BaseData(data) {
    static const std::pair<const char*, Text OrderData::*> fields[] = {
        {"orderId", &OrderData::orderId_},       {"orderAmt", &OrderData::orderAmt_},
        {"orderDesc", &OrderData::orderDesc_},   {"realAmt", &OrderData::realAmt_},
        {"merchantId", &OrderData::merchantId_}, {"productId", &OrderData::productId_},
    };
    copyTexts(*this, data, fields);
}

}  // namespace app
