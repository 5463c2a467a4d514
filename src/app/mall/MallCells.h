// The cells of the mall's lists: a goods item of a grid (picture, name, price and a delete
// button the goods editor uses) and a row of the in-mall cart, its confirmation and the order
// list (index, picture, name, unit price, quantity and line total).
#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/TableView.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

class MallCollectionViewCell : public platform::ui::CollectionViewCell {
  public:
    static constexpr const char* kIdentifier = "MallCollectionViewCellID";
    MallCollectionViewCell();
    void layoutSubviews() override;

    std::shared_ptr<platform::ui::ImageView> MerchandiseImage;
    std::shared_ptr<platform::ui::Label> MerchandiseNameLbl;
    std::shared_ptr<platform::ui::Label> MerchandisePrice;
    std::shared_ptr<platform::ui::Button> deleteBtn;  // hidden unless a screen shows it
};

class ShopCartTableViewCell : public platform::ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "ShopCartTableViewCell";
    ShopCartTableViewCell();
    void layoutSubviews() override;

    std::shared_ptr<platform::ui::ImageView> bg;  // black border 0.5 wide
    std::shared_ptr<platform::ui::ImageView> actor;
    std::shared_ptr<platform::ui::Label> indexLabel, name, price1, price2, totalprice, num;
    std::shared_ptr<platform::ui::Button> del;
};

}  // namespace app
