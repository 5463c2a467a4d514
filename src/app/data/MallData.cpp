#include "app/data/MallData.h"

#include <tuple>

namespace app {

MallItem::MallItem(const Dict& data) {
    // A catalogue entry names its fields one way, the merchant's own goods list another; an
    // entry is read under the catalogue's name first, then under the goods list's. The id goes
    // the other way: the goods list's "commodityID" is the id the platform edits, deletes and
    // matches goods by, and a catalogue entry carries "productId" only.
    static const std::tuple<const char*, const char*, Text MallItem::*> fields[] = {
        {"commodityID", "productId", &MallItem::commodityID_},
        {"image", "icon", &MallItem::iconurl_},
        {"name", "title", &MallItem::title_},
        {"marketPrice", "price", &MallItem::price_},
        {"discount", "amount", &MallItem::amount_},
    };
    for (const auto& [key, alternative, member] : fields) {
        Text value = BaseData::textEntry(data, key);
        this->*member = value ? value : BaseData::textEntry(data, alternative);
    }
    sum_ = "1";
}

MallData::MallData(const Dict& goods) {
    if (!goods.is_array()) return;
    for (const Dict& element : goods) mallArr_.emplace_back(element);
}

}  // namespace app
