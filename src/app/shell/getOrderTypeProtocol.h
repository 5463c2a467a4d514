// What the checkout tells the mall after a paid mall order: getOrderType(true), on which the
// mall empties its cart.
#pragma once

namespace app {

class getOrderTypeProtocol {
  public:
    virtual ~getOrderTypeProtocol() = default;
    virtual void getOrderType(bool paid) = 0;
};

}  // namespace app
