// A screen the checkout hands its order on to: the quick-pay card list of an order of any pay
// type but card and account.
#pragma once

#include <memory>

#include "app/data/OrderData.h"

namespace app {

class OrderDataReceiver {
  public:
    virtual ~OrderDataReceiver() = default;
    virtual void setOrderData(std::shared_ptr<OrderData> order) = 0;
};

}  // namespace app
