/*
 * Runs a screen where the signed-in merchant lists, adds, edits and deletes their own goods on a
 * two-column grid, with a form laid over it. Pages come from getMallListmobile: the first load
 * asks with both ids "0", the header refresh passes FristId and the footer passes LastId, and
 * applyList merges each page into editMerchandiseArr, rebuilds mallData from it and resets both
 * ids in afterSuccess. The one form serves adding (addType set) and editing the item at indexRow,
 * and photoType marks that an edit took a new photo. Replies reach the controller through weak
 * references, and only a respCode of "0000" changes the lists.
 */
#include "app/mall/EditMallViewController.h"

#include <algorithm>

#include "app/account/AccountSupport.h"
#include "app/controls/RyRefresh.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/mall/MallCells.h"
#include "app/mall/MallSupport.h"
#include "app/shell/FeedbackHUD.h"
#include "platform/image/Png.h"
#include "platform/log/Log.h"
#include "platform/store/Bundle.h"
#include "platform/text/Hex.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;
using mall::Json;

namespace {

constexpr const char* kLog = "mall.edit";

std::string L(const char* key) { return platform::store::localizedString(key); }

// No session, or a session without a number, gives an empty string, which every request below then
// sends as the mobile number.
std::string signedInMobile() {
    auto user = UserBaseData::current();
    return user ? user->mobileNo().value_or("") : std::string();
}

// Every reply handler below returns early unless this holds, leaving the lists as they were.
bool isSuccess(const Json& reply) { return mall::textOf(mall::entry(reply, "respCode")) == "0000"; }

}  // namespace

EditMallViewController::EditMallViewController() { setHidesBottomBarWhenPushed(true); }

void EditMallViewController::loadView() {
    ui::Rect screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width, screen.height - 64});
    v->setBackgroundColor(ui::Color::hex("f0f0f0"));
    setView(v);
}

void EditMallViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<EditMallViewController>(shared_from_this());
    std::weak_ptr<EditMallViewController> weak = self;
    setTitle("商品管理");
    // A caller may hand in mallData and editMerchandiseArr before the view loads; only the missing
    // ones are created, so handed-in goods are kept.
    if (!mallData) mallData = std::make_shared<MallData>();
    if (!editMerchandiseArr) editMerchandiseArr = std::make_shared<Json>(Json::array());
    addType = false;
    double w = view()->bounds().width, h = view()->bounds().height;

    editMallCollectionView = std::make_shared<ui::CollectionView>(view()->bounds());
    editMallCollectionView->setName("editMallCollectionView");
    ui::FlowLayout layout;
    layout.sectionInset = {5, 15, 15, 15};
    editMallCollectionView->setLayout(layout);
    editMallCollectionView->setDataSource(self);
    editMallCollectionView->setDelegate(self);
    editMallCollectionView->registerCell(MallCollectionViewCell::kIdentifier,
                                         [] { return std::make_shared<MallCollectionViewCell>(); });
    // The header calls headerRereshing and the footer footerRereshing; endRefreshing later finds
    // both again by scanning the grid's subviews.
    editMallCollectionView->addSubview(
        ui::RefreshComponent::create<RyRefreshHeader>(self, &EditMallViewController::headerRereshing));
    editMallCollectionView->addSubview(
        ui::RefreshComponent::create<RyRefreshAutoStateFooter>(self, &EditMallViewController::footerRereshing));
    view()->addSubview(editMallCollectionView);

    // The form, over the grid.
    editBackgroundView = std::make_shared<ui::View>(view()->bounds());
    editBackgroundView->setName("editBackgroundView");
    editBackgroundView->setBackgroundColor(ui::Color::black().withAlpha(0.4));
    auto form = std::make_shared<ui::View>(ui::Rect{20, 40, w - 40, 390});
    form->setName("editForm");
    form->setBackgroundColor(ui::Color::white());
    form->setCornerRadius(6);
    editBackgroundView->addSubview(form);
    double fw = w - 40;
    // Centres the 150-point photo in the form: on a 375-point screen fw is 335 and x is 92.5.
    editMerchandiseImageView = std::make_shared<ui::ImageView>(ui::Rect{(fw - 150) / 2, 15, 150, 150});
    editMerchandiseImageView->setName("editMerchandiseImageView");
    editMerchandiseImageView->setUserInteractionEnabled(true);
    editMerchandiseImageView->setBorder(0.5, ui::Color::hex("cccccc"));
    editMerchandiseImageView->addGestureRecognizer(
        std::make_shared<ui::GestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto me = weak.lock()) me->changeMerchandiseImage();
        }));
    form->addSubview(editMerchandiseImageView);
    // Captures form and fw by reference, so it is only called within this method.
    auto field = [&](double y, const std::string& name, const std::string& placeholder) {
        auto f = std::make_shared<ui::TextField>(ui::Rect{15, y, fw - 30, 40});
        f->setName(name);
        f->setPlaceholder(placeholder);
        f->setFont(ui::Font::system(15));
        f->setBorder(0.5, ui::Color::hex("cccccc"));
        form->addSubview(f);
        return f;
    };
    // The placeholder's limit of nine is enforced in editClickAction, which refuses names of 10 or
    // more UTF-16 units.
    editMerchandiseName = field(180, "editMerchandiseName", "商品名称（最多9个字）");
    editMerchandisePrice = field(230, "editMerchandisePrice", "价格（元）");
    editMerchandisePrice->setKeyboardType(ui::KeyboardType::DecimalPad);
    // Save and close share one row, each (fw - 45) / 2 wide with 15 points at both edges and
    // between: with fw 335 each is 145, save at x 15 and close at x 175.
    auto save = makeButton({15, 290, (fw - 45) / 2, 40}, "保存", "editClickAction", accentColor(), ui::Color::white());
    save->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->editClickAction();
    });
    form->addSubview(save);
    auto close = makeButton({30 + (fw - 45) / 2, 290, (fw - 45) / 2, 40}, "关闭", "editCloseAction",
                            ui::Color::gray(0.6), ui::Color::white());
    close->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->editCloseAction();
    });
    form->addSubview(close);
    // The form stays hidden until addMerchant or editItem shows it, and editCloseAction or a
    // started save hides it again.
    editBackgroundView->setHidden(true);
    view()->addSubview(editBackgroundView);
    (void)h;

    auto add = std::make_shared<ui::BarButtonItem>();
    add->title = "添加";
    add->action = [weak] {
        if (auto me = weak.lock()) me->addMerchant();
    };
    navigationItem().rightBarButtonItem = add;
    auto back = std::make_shared<ui::BarButtonItem>();
    back->title = "返回";
    back->action = [weak] {
        if (auto me = weak.lock()) me->returnToMall();
    };
    navigationItem().leftBarButtonItem = back;
    // Handed no goods (the mall had not listed the merchant's own yet): the first page is asked
    // for, as when the last item is removed, rather than showing an empty editor.
    if (mallData->mallArr().empty()) setUpCollection();
}

void EditMallViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The end ids are taken again from whatever mallData holds each time the screen appears; an
    // empty list keeps the previous ids.
    if (!mallData->mallArr().empty()) {
        FristId = mallData->mallArr().front().commodityID().value_or("");
        LastId = mallData->mallArr().back().commodityID().value_or("");
    }
    editMallCollectionView->reloadData();
}

void EditMallViewController::toast(const std::string& text) { FeedbackHUD::showHUDAddedTo(view(), text); }

// ---- paging ----

void EditMallViewController::headerRereshing() { list(Page::Newer, FristId, "0", "02"); }

// The footer's page is appended at the end in applyList, the header's is put in front.
void EditMallViewController::footerRereshing() { list(Page::Older, "0", LastId, "01"); }

void EditMallViewController::setUpCollection() {
    // The HUD hides itself after ten seconds at the latest; applyList hides it sooner on a failed
    // reply or a first page.
    auto hud = FeedbackHUD::showHUDAddedTo(view(), true, "正在加载商品数据.");
    hud->hide(true, std::chrono::seconds(10));
    list(Page::First, "0", "0", "02");
}

void EditMallViewController::list(Page page, const std::string& firstId, const std::string& lastId,
                                  const std::string& requestType) {
    std::weak_ptr<EditMallViewController> weak = std::static_pointer_cast<EditMallViewController>(shared_from_this());
    // The page kind is captured so applyList knows how to merge; a reply arriving after the
    // controller is gone is dropped.
    requestWithBlock([weak, page](const Json& reply, RequestTypeCode) {
        if (auto me = weak.lock()) me->applyList(page, reply);
    })->getMallListmobile(signedInMobile(), firstId, lastId, "20", requestType);
}

void EditMallViewController::endRefreshing() {
    // Stops header and footer alike, whichever of them started.
    for (auto& v : editMallCollectionView->subviews())
        if (auto r = std::dynamic_pointer_cast<ui::RefreshComponent>(v)) r->endRefreshing();
}

void EditMallViewController::applyList(Page page, const Json& reply) {
    // A failed reply only ends the spinners: both lists and the end ids stay as they were.
    if (!isSuccess(reply)) {
        ui::ProgressHUD::hideHUDForView(view(), true);
        endRefreshing();
        return;
    }
    const Json& found = mall::entry(mall::entry(reply, "data"), "list");
    // A reply without an array under data.list counts as an empty page: a first page then empties
    // the grid, while a newer or older page leaves it unchanged.
    Json l = found.is_array() ? found : Json::array();
    if (page == Page::Older) {
        for (auto& e : l) editMerchandiseArr->push_back(e);
    } else if (page == Page::Newer) {
        // The newer page goes in front of the held records: held [A, B] and page [X] give [X, A,
        // B].
        Json merged = l;
        for (auto& e : *editMerchandiseArr) merged.push_back(e);
        *editMerchandiseArr = std::move(merged);
    } else {
        ui::ProgressHUD::hideHUDForView(view(), true);
        // A first page replaces the held records instead of merging with them.
        editMerchandiseArr = std::make_shared<Json>(std::move(l));
    }
    // mallData is rebuilt from the raw records after every page, so a change made only to mallData
    // items would vanish here; applyEdited and applyDeleted update both for that reason.
    mallData = std::make_shared<MallData>(*editMerchandiseArr);
    endRefreshing();
    platform::log::info(kLog) << "获取数据回调";
    afterSuccess();
}

void EditMallViewController::afterSuccess() {
    // With no goods the previous ids stay, so the next refresh still asks from them.
    if (!mallData->mallArr().empty()) {
        FristId = mallData->mallArr().front().commodityID().value_or("");
        LastId = mallData->mallArr().back().commodityID().value_or("");
    }
    editMallCollectionView->reloadData();
}

// ---- the grid ----

std::size_t EditMallViewController::numberOfItems(ui::CollectionView&, std::size_t) {
    // Without mallData the grid shows no items.
    return mallData ? mallData->mallArr().size() : 0;
}

std::shared_ptr<ui::CollectionViewCell> EditMallViewController::cellForItem(ui::CollectionView& grid,
                                                                            const ui::IndexPath& ip) {
    auto cell =
        std::static_pointer_cast<MallCollectionViewCell>(grid.dequeueReusableCell(MallCollectionViewCell::kIdentifier));
    if (!cell) cell = std::make_shared<MallCollectionViewCell>();
    // A row past the list's end, as after a removal before a reload, gets the cell unfilled.
    if (ip.row >= mallData->mallArr().size()) return cell;
    const MallItem& item = mallData->mallArr()[ip.row];
    if (item.iconurl())
        ui::RemoteImage::shared().setImageWithURL(cell->MerchandiseImage, *item.iconurl(), ui::Image::named("tick"));
    else
        cell->MerchandiseImage->setImage(ui::Image::named("tick"));
    cell->MerchandiseNameLbl->setText(item.title().value_or(""));
    cell->MerchandisePrice->setText(item.price().value_or(""));
    cell->deleteBtn->setHidden(false);
    // Cells are reused, so the earlier target is removed first; otherwise one tap would fire once
    // for every time the cell was filled.
    cell->deleteBtn->removeAllActions();
    std::weak_ptr<EditMallViewController> weak = std::static_pointer_cast<EditMallViewController>(shared_from_this());
    cell->deleteBtn->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& button) {
        if (auto me = weak.lock()) me->deleteBtn(button);
    });
    return cell;
}

std::optional<ui::Size> EditMallViewController::sizeForItem(ui::CollectionView&, const ui::IndexPath&) {
    // Two columns: half the screen width less 20 points, so a 375-point screen gives items 167.5
    // wide and 270 high.
    return ui::Size{ui::Application::shared().screenBounds().width / 2 - 20, 270};
}

// ---- the form ----

// A photo belongs to the form it was taken on: every form opens, and closes unsaved, without one.
void EditMallViewController::addMerchant() {
    // addType routes the next save to the add request; photoType stays off because an added item
    // sends its photo in any case.
    addType = true;
    photoType = false;
    editBackgroundView->setHidden(false);
    // The kNoCover image is what editClickAction tests to demand a photo before saving.
    editMerchandiseImageView->setImage(ui::Image::named(kNoCover));
    editMerchandiseName->setText("");
    editMerchandisePrice->setText("");
}

void EditMallViewController::editItem(std::size_t position) {
    // A position past the list is ignored; indexRow records which item a later save updates.
    if (position >= mallData->mallArr().size()) return;
    indexRow = position;
    photoType = false;
    editBackgroundView->setHidden(false);
    const MallItem& item = mallData->mallArr()[position];
    if (item.iconurl())
        ui::RemoteImage::shared().setImageWithURL(editMerchandiseImageView, *item.iconurl());
    else
        editMerchandiseImageView->setImage(ui::Image::named(kNoCover));
    editMerchandiseName->setText(item.title().value_or(""));
    editMerchandisePrice->setText(item.price().value_or(""));
}

void EditMallViewController::editCloseAction() {
    editBackgroundView->setHidden(true);
    addType = false;
    photoType = false;
}

void EditMallViewController::changeMerchandiseImage() {
    // photoType only matters for an edit, where it decides whether the change request carries an
    // image.
    if (!addType) photoType = true;
    // Without a camera an alert is shown and no picker opens.
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) {
        auto alert = ui::AlertController::create("Error", "你没有摄像头");
        alert->addAction({"Drat!", ui::AlertActionStyle::Cancel, {}});
        presentViewController(alert, true);
        return;
    }
    auto picker = std::make_shared<ui::ImagePickerController>();
    picker->setSourceType(ui::ImagePickerSourceType::Camera);
    picker->setShowsCameraControls(true);
    picker->setAllowsEditing(true);
    picker->setDelegate(std::static_pointer_cast<EditMallViewController>(shared_from_this()));
    presentViewController(picker, true);
}

void EditMallViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    photoType = false;
    picker.dismissViewController(true);
}

void EditMallViewController::imagePickerControllerDidFinishPicking(ui::ImagePickerController& picker,
                                                                   const ui::PickedImage& picked) {
    // The picker allows editing, so the edited image is preferred and the original only stands in
    // when no edit was made.
    auto source = picked.editedImage ? picked.editedImage : picked.originalImage;
    if (source && source->hasPixels()) {
        // A square as high as the photo view.
        int side = std::max(1, static_cast<int>(editMerchandiseImageView->frame().height));
        auto image = std::make_shared<ui::Image>(platform::image::scaled(*source, side, side));
        image->name = "takePhoneImg";
        // The photo is held in takePhoneImg until a save, where iconHex encodes it.
        takePhoneImg = image;
        editMerchandiseImageView->setImage(takePhoneImg);
    }
    picker.dismissViewController(true);
}

std::string EditMallViewController::iconHex() const {
    // With no photo taken the icon goes out as an empty string.
    if (!takePhoneImg) return {};
    auto png = platform::image::encodePNG(*takePhoneImg);
    return platform::text::toHex(platform::ByteView(png.data(), png.size()), platform::text::HexCase::lower);
}

void EditMallViewController::editClickAction() {
    std::string t = editMerchandisePrice->text();
    std::string name = editMerchandiseName->text();
    std::optional<std::string> a;
    // The checks run in order and only the first failing one shows its toast; a is assigned only
    // when all earlier checks passed, e.g. a ten-unit name stops here before the price is read.
    if (editMerchandiseImageView->imageName() == kNoCover)
        toast(L("AddGoodsPicture"));
    else if (name.empty())
        toast(L("EnterGoodsName"));
    else if (ui::utf16Length(name) >= 10)
        toast(L("MaximumOfNineWords"));
    else if (!(a = mall::acceptedAmount(t)))
        toast(L("CorrectCommodityPrices"));
    // A stays empty unless every check passed, so a refused form sends nothing and stays open.
    if (a) {
        std::weak_ptr<EditMallViewController> weak =
            std::static_pointer_cast<EditMallViewController>(shared_from_this());
        if (addType) {
            // The form is hidden and addType cleared before the reply comes, so a failed add loses
            // the typed values.
            addType = false;
            editBackgroundView->setHidden(true);
            requestWithBlock([weak](const Json& reply, RequestTypeCode) {
                auto me = weak.lock();
                if (!me) return;
                if (!isSuccess(reply)) {
                    ui::ProgressHUD::hideHUDForView(me->view(), true);
                    return;
                }
                me->applyAdded();
            })->addMallDataMobileNo(signedInMobile(), iconHex(), name, *a, "2");
        } else if (indexRow < mallData->mallArr().size() &&
                   !mallData->mallArr()[indexRow].commodityID().value_or("").empty()) {
            // The edit is captured by value, so the reply updates the item that was saved even if
            // indexRow changes meanwhile.
            Edit edit{mallData->mallArr()[indexRow].commodityID().value_or(""), name, *a};
            std::optional<std::string> icon;
            // Without a new photo icon stays empty and the change request carries no image.
            if (photoType) {
                icon = iconHex();
                photoType = false;
            }
            requestWithBlock([weak, edit](const Json& reply, RequestTypeCode) {
                auto me = weak.lock();
                if (!me) return;
                if (!isSuccess(reply)) {
                    ui::ProgressHUD::hideHUDForView(me->view(), true);
                    return;
                }
                me->applyEdited(edit, reply);
            })->changeMallDataMobileNo(signedInMobile(), edit.commodityID, icon, edit.title, edit.price, "1");
            // The form closes at once, before the reply says whether the change was taken.
            editBackgroundView->setHidden(true);
        } else if (indexRow < mallData->mallArr().size()) {
            // The goods list gave this item no id: nothing names it to the platform.
            toast(L("GoodsWithoutId"));
        }
    }
    // The grid is reloaded on every tap, also when a check refused the form.
    editMallCollectionView->reloadData();
}

void EditMallViewController::applyAdded() {
    platform::log::info(kLog) << "添加回调";
    // The added item is not put into the lists here: with goods shown only the spinners stop, and
    // with none the first page is fetched.
    if (!mallData->mallArr().empty())
        endRefreshing();
    else
        setUpCollection();
    afterSuccess();
}

void EditMallViewController::applyEdited(const Edit& edit, const Json& reply) {
    // A reply without a new icon URL leaves the old one in place.
    std::string icon = mall::textOf(mall::entry(mall::entry(reply, "data"), "iconUrl"));
    // Every item carrying the id is updated, duplicates included.
    for (auto& item : mallData->mallArr()) {
        if (item.commodityID().value_or("") != edit.commodityID) continue;
        if (!icon.empty()) item.setIconurl(icon);
        item.setPrice(edit.price);
        item.setTitle(edit.title);
    }
    for (auto& e : *editMerchandiseArr) {
        if (!e.is_object() || mall::textOf(mall::entry(e, "commodityID")) != edit.commodityID) continue;
        // Under the keys the screens write and the keys the goods records are read from.
        if (!icon.empty()) e["iconurl"] = e["image"] = icon;
        e["price"] = e["marketPrice"] = edit.price;
        e["title"] = e["name"] = edit.title;
    }
    afterSuccess();
}

// ---- deleting ----

void EditMallViewController::deleteBtn(ui::View& button) {
    // Walks up from the button to its enclosing cell; a button outside any cell does nothing.
    std::shared_ptr<ui::View> v = button.superview();
    std::shared_ptr<ui::CollectionViewCell> cell;
    while (v && !(cell = std::dynamic_pointer_cast<ui::CollectionViewCell>(v))) v = v->superview();
    if (!cell) return;
    auto ip = editMallCollectionView->indexPathForCell(*cell);
    // A cell the grid no longer places, or a row past the list, does nothing.
    if (!ip || ip->row >= mallData->mallArr().size()) return;
    std::string id = mallData->mallArr()[ip->row].commodityID().value_or("");
    // A goods item without an id names nothing the platform could delete.
    if (id.empty()) return toast(L("GoodsWithoutId"));
    std::weak_ptr<EditMallViewController> weak = std::static_pointer_cast<EditMallViewController>(shared_from_this());
    requestWithBlock([weak, id](const Json& reply, RequestTypeCode) {
        auto me = weak.lock();
        if (!me) return;
        if (!isSuccess(reply)) {
            ui::ProgressHUD::hideHUDForView(me->view(), true);
            return;
        }
        me->applyDeleted(id);
    })->DeleteMallDataMobileNo(signedInMobile(), id);
}

void EditMallViewController::applyDeleted(const std::string& commodityID) {
    auto& items = mallData->mallArr();
    // The id is removed from both lists so the rebuild in applyList cannot bring the item back.
    std::erase_if(items, [&](const MallItem& item) { return item.commodityID().value_or("") == commodityID; });
    Json kept = Json::array();
    for (auto& e : *editMerchandiseArr)
        if (mall::textOf(mall::entry(e, "commodityID")) != commodityID) kept.push_back(e);
    *editMerchandiseArr = std::move(kept);
    platform::log::info(kLog) << "剩余 " << items.size();
    // When the last item goes, the first page is asked for again.
    if (items.empty()) setUpCollection();
    afterSuccess();
}

void EditMallViewController::returnToMall() {
    // Pops to the navigation root, not just one level back.
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

}  // namespace app
