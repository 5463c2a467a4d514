// The merchant's own goods on the payment platform: the list page by page, a new goods item
// with a camera photo, a name and a price, changes to one and its removal. The mall hands over
// its goods lists; edits and removals change them too. Every reply is applied with what its
// request sent (the goods item's id and the values typed then), so a reload or more typing
// in between cannot move a change to another goods item.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/data/MallData.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ImageView;
class TextField;
}  // namespace platform::ui

namespace app {

class EditMallViewController : public platform::ui::ViewController,
                               public platform::ui::CollectionViewDataSource,
                               public platform::ui::CollectionViewDelegate,
                               public platform::ui::ImagePickerControllerDelegate {
  public:
    static constexpr const char* kNoCover = "no_cover";

    EditMallViewController();
    std::string className() const override { return "EditMallViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void addMerchant();
    void changeMerchandiseImage();
    void editClickAction();
    void editCloseAction();
    void returnToMall();
    void deleteBtn(platform::ui::View& button);
    void headerRereshing();
    void footerRereshing();
    void setUpCollection();
    // Opens the form for the goods item at `position`.
    void editItem(std::size_t position);

    std::size_t numberOfItems(platform::ui::CollectionView&, std::size_t) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view,
                                                                  const platform::ui::IndexPath& ip) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&,
                                                  const platform::ui::IndexPath&) override;
    void didSelectItem(platform::ui::CollectionView&, const platform::ui::IndexPath& ip) override { editItem(ip.row); }

    void imagePickerControllerDidFinishPicking(platform::ui::ImagePickerController& picker,
                                               const platform::ui::PickedImage& picked) override;
    void imagePickerControllerDidCancel(platform::ui::ImagePickerController& picker) override;

    // Set by the mall before the push.
    std::shared_ptr<MallData> mallData;
    std::shared_ptr<nlohmann::ordered_json> editMerchandiseArr;

    std::string FristId, LastId;
    std::size_t indexRow = 0;
    bool addType = false;
    bool photoType = false;
    std::shared_ptr<const platform::ui::Image> takePhoneImg;

    std::shared_ptr<platform::ui::CollectionView> editMallCollectionView;
    std::shared_ptr<platform::ui::View> editBackgroundView;
    std::shared_ptr<platform::ui::ImageView> editMerchandiseImageView;
    std::shared_ptr<platform::ui::TextField> editMerchandiseName, editMerchandisePrice;

  private:
    enum class Page { First, Newer, Older };
    struct Edit {
        std::string commodityID;
        std::string title, price;
    };
    void list(Page page, const std::string& firstId, const std::string& lastId, const std::string& requestType);
    void applyList(Page page, const nlohmann::ordered_json& reply);
    void applyAdded();
    void applyDeleted(const std::string& commodityID);
    void applyEdited(const Edit& edit, const nlohmann::ordered_json& reply);
    void afterSuccess();
    void endRefreshing();
    void toast(const std::string& text);
    std::string iconHex() const;
};

}  // namespace app
