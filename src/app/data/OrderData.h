// An order ready for payment: built from the order-creation reply, completed by the screens.
#pragma once

#include <string>

#include "app/data/ReplyValue.h"

namespace app {

class OrderData : public BaseData {
  public:
    OrderData() = default;
    // The reply's code and message, then the order's own entries from the top level.
    explicit OrderData(const Dict& data);

    MPOS_PROPERTY(Text, orderId, setOrderId)
    MPOS_PROPERTY(Text, orderAmt, setOrderAmt)  // fen, as digits
    MPOS_PROPERTY(Text, orderDesc, setOrderDesc)
    MPOS_PROPERTY(Text, realAmt, setRealAmt)
    MPOS_PROPERTY(Text, merchantId, setMerchantId)
    MPOS_PROPERTY(Text, productId, setProductId)
    // Set by the screens.
    MPOS_PROPERTY(Text, orderAccount, setOrderAccount)
    MPOS_PROPERTY(unsigned, orderPayType, setOrderPayType)  // 1 card, 2 account, 3 quick pay
    MPOS_PROPERTY(bool, mallOrder, setMallOrder)

  private:
    Text orderId_;
    Text orderAmt_;
    Text orderDesc_;
    Text realAmt_;
    Text merchantId_;
    Text productId_;
    Text orderAccount_;
    unsigned orderPayType_ = 0;
    bool mallOrder_ = false;
};

}  // namespace app
