/*
 * Builds the views of the mall's two list cells. Each constructor creates named subviews and adds
 * them to the content view, and each layoutSubviews places them from the cell's current bounds.
 * The grid cell sizes its square picture from the cell's size. The cart row uses fixed offsets
 * inside the 140-point rows that MallViewController gives it, and the screens fill the public
 * subviews directly.
 */
#include "app/mall/MallCells.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Makes a named label with a system font of the given size and a text colour; callers set its
// text, and layoutSubviews sets its frame.
std::shared_ptr<ui::Label> label(const std::string& name, double size, ui::Color colour) {
    auto l = std::make_shared<ui::Label>();
    l->setName(name);
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    return l;
}

}  // namespace

MallCollectionViewCell::MallCollectionViewCell() : ui::CollectionViewCell(kIdentifier) {
    MerchandiseImage = std::make_shared<ui::ImageView>();
    MerchandiseImage->setName("MerchandiseImage");
    MerchandiseNameLbl = label("MerchandiseNameLbl", 14, ui::Color::hex("333333"));
    MerchandisePrice = label("MerchandisePrice", 14, ui::Color::hex("e8453c"));
    deleteBtn = std::make_shared<ui::Button>(ui::Rect{}, "删除");
    deleteBtn->setName("deleteBtn");
    deleteBtn->setTitleFont(ui::Font::system(13));
    deleteBtn->setTitleColor(ui::Color::white());
    deleteBtn->setBackgroundColor(ui::Color::hex("e8453c"));
    deleteBtn->setCornerRadius(3);
    deleteBtn->setHidden(true);
    // Later subviews draw above earlier ones, so where frames meet, the delete button sits over
    // the picture and the labels.
    for (std::shared_ptr<ui::View> v : std::initializer_list<std::shared_ptr<ui::View>>{
             MerchandiseImage, MerchandiseNameLbl, MerchandisePrice, deleteBtn})
        contentView()->addSubview(v);
}

void MallCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    double w = bounds().width, h = bounds().height;
    // The picture is square: the smaller of the width less 10 and the height less 50, and never
    // negative. A 160 by 190 cell gives side 140, centred at x 10, with the name at y 148 and the
    // price at y 168.
    double side = std::max(0.0, std::min(w - 10, h - 50));
    MerchandiseImage->setFrame({(w - side) / 2, 5, side, side});
    MerchandiseNameLbl->setFrame({6, side + 8, w - 12, 20});
    // The price stops 60 short of the right edge, which leaves room for the 44-wide delete button
    // placed at w - 50.
    MerchandisePrice->setFrame({6, side + 28, w - 60, 18});
    deleteBtn->setFrame({w - 50, side + 27, 44, 20});
}

ShopCartTableViewCell::ShopCartTableViewCell() : ui::TableViewCell(ui::CellStyle::Default, kIdentifier) {
    bg = std::make_shared<ui::ImageView>();
    bg->setName("bg");
    bg->setBorder(0.5, ui::Color::black());
    actor = std::make_shared<ui::ImageView>();
    actor->setName("actor");
    indexLabel = label("indexLabel", 14, ui::Color::hex("333333"));
    name = label("name", 15, ui::Color::hex("333333"));
    price1 = label("price1", 13, ui::Color::gray(0.5));
    price2 = label("price2", 14, ui::Color::hex("e8453c"));
    num = label("num", 14, ui::Color::hex("333333"));
    totalprice = label("totalprice", 14, ui::Color::hex("e8453c"));
    del = std::make_shared<ui::Button>();
    del->setName("del");
    for (std::shared_ptr<ui::View> v : std::initializer_list<std::shared_ptr<ui::View>>{
             bg, actor, indexLabel, name, price1, price2, num, totalprice, del})
        contentView()->addSubview(v);
}

void ShopCartTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double w = bounds().width;
    // The bordered background is inset 5 points on every side of the row.
    bg->setFrame({5, 5, w - 10, bounds().height - 10});
    indexLabel->setFrame({12, 12, 30, 20});
    actor->setFrame({12, 36, 80, 80});
    name->setFrame({104, 14, w - 116, 22});
    price1->setFrame({104, 40, 0, 0});
    price2->setFrame({104, 44, 100, 20});
    num->setFrame({w - 62, 44, 50, 20});
    totalprice->setFrame({104, 80, w - 116, 20});
    del->setFrame({w - 40, 100, 0, 0});
}

}  // namespace app
