#include "app/data/MallData.h"

namespace app {

MallItem::MallItem(const Dict& data) {
    static const std::pair<const char*, Text MallItem::*> fields[] = {
        {"productId", &MallItem::commodityID_}, {"image", &MallItem::iconurl_},   {"name", &MallItem::title_},
        {"marketPrice", &MallItem::price_},     {"discount", &MallItem::amount_},
    };
    copyTexts(*this, data, fields);
    sum_ = "1";
}

MallData::MallData(const Dict& goods) {
    if (!goods.is_array()) return;
    for (const Dict& element : goods) mallArr_.emplace_back(element);
}

}  // namespace app
