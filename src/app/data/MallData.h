// The mall's goods, from a goods list (an array of goods dictionaries).
#pragma once

#include <string>
#include <vector>

#include "app/data/ReplyValue.h"

namespace app {

class MallItem {
  public:
    MallItem() = default;
    // One goods dictionary; the cart quantity starts at "1".
    explicit MallItem(const Dict& data);

    MPOS_PROPERTY(Text, commodityID, setCommodityID)  // "commodityID", else "productId"
    MPOS_PROPERTY(Text, iconurl, setIconurl)          // "image", else "icon"
    MPOS_PROPERTY(Text, title, setTitle)              // "name", else "title"
    MPOS_PROPERTY(Text, price, setPrice)              // "marketPrice", else "price"
    MPOS_PROPERTY(Text, amount, setAmount)            // "discount", else "amount"
    MPOS_PROPERTY(Text, sum, setSum)
    MPOS_PROPERTY(Dict, dic, setDic)  // the order line, set by the mall

  private:
    Text commodityID_;
    Text iconurl_;
    Text title_;
    Text price_;
    Text amount_;
    Text sum_;
    Dict dic_;
};

class MallData : public BaseData {
  public:
    MallData() = default;
    // Takes the array of goods; anything else adds no goods. The code and message stay empty.
    explicit MallData(const Dict& goods);

    std::vector<MallItem>& mallArr() { return mallArr_; }
    const std::vector<MallItem>& mallArr() const { return mallArr_; }

  private:
    std::vector<MallItem> mallArr_;
};

}  // namespace app
