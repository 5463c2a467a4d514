// The settings drawer, left of the side-menu container: the merchant's head photo, name and
// mobile number above seven rows (personal settings, clear cache, share, operation manual,
// common questions, version, contact). A tap on the head photo takes a photo with the camera
// and uploads it; the header shows the server's copy once stored.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gateway/ResponseData.h"
#include "platform/core/Clock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class GestureRecognizer;
class ImageView;
class Label;
class ProgressHUD;
}  // namespace platform::ui

namespace app {

class Request;

// A row of the drawer: its icon and its text.
class SetupViewCell : public platform::ui::TableViewCell {
  public:
    static constexpr const char* kReuseIdentifier = "SetupViewCell";
    // The cell as the nib "SetupViewCell" lays it out.
    static std::shared_ptr<SetupViewCell> loadFromNib();

    std::string kind() const override { return "SetupViewCell"; }
    std::string displayText() const override;
    void layoutSubviews() override;
    // Does nothing.
    void changeBtn() {}

    // Outlets.
    std::shared_ptr<platform::ui::ImageView> image;
    std::shared_ptr<platform::ui::Label> content;
    platform::ui::IndexPath indexPath;

    SetupViewCell();
};

class SetupViewController : public platform::ui::ViewController,
                            public ResponseData,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate,
                            public platform::ui::ImagePickerControllerDelegate,
                            public platform::ui::ShareSheetDelegate,
                            public platform::ui::GestureRecognizerDelegate {
  public:
    static constexpr const char* kShareText = "岚诺通,新版本更新啦,快来下载吧,";
    static constexpr const char* kUploadFailed = "图片上传失败，请重新上传";
    static constexpr const char* kManualPage = "get/help/recharge/index.html";
    static constexpr platform::Duration kHighlight = std::chrono::seconds(1);
    static constexpr platform::ui::Size kCropBox{200, 200};
    static constexpr platform::ui::Size kPhotoSize{100, 100};
    static constexpr platform::Duration kPushTransitionDuration = std::chrono::milliseconds(500);

    struct Row {
        std::string title;
        std::string image;
        std::string imageDid;
        std::function<void()> action;
    };

    std::string className() const override { return "SetupViewController"; }

    // Shows the drawer inside `parent` (without the side-menu container), at (50, 50), pushed in
    // from the right over kPushTransitionDuration.
    static void showSetupController(const std::shared_ptr<platform::ui::ViewController>& parent);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Called before the view lays out its subviews.
    void viewWillLayoutSubviews();

    // Runs the action of the row at `indexPath`, without the highlight.
    void getIndex(const platform::ui::IndexPath& indexPath);
    // The tap on the head photo.
    void upLoadPhotoHeadImage(platform::ui::GestureRecognizer& gesture);
    // The image drawn into a bitmap of `size` at scale 1.
    static std::shared_ptr<const platform::ui::Image> scaleToSize(const platform::ui::Image& image,
                                                                  platform::ui::Size size);
    void hideImagePicker();

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Table.
    std::size_t numberOfRows(platform::ui::TableView&, std::size_t) override { return setupArr.size(); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

    // Camera picker and share sheet.
    void imagePickerControllerDidFinishPicking(platform::ui::ImagePickerController& picker,
                                               const platform::ui::PickedImage& picked) override;
    bool isDirectShareInIconActionSheet() override { return true; }
    void didFinishShare(const platform::ui::ShareResponse& response) override;

    std::vector<Row> setupArr;
    std::shared_ptr<platform::ui::TableView> tableViewSetup;
    std::shared_ptr<platform::ui::ImageView> headImageView;
    std::shared_ptr<platform::ui::Label> name;
    std::shared_ptr<platform::ui::Label> phone;
    std::shared_ptr<platform::ui::ImagePickerController> imagePicker;
    std::vector<std::uint8_t> imagedata;
    std::shared_ptr<const platform::ui::Image> photoimage;
    std::shared_ptr<platform::ui::ProgressHUD> hud;
    const platform::ui::Rect& originFrame() const { return originFrame_; }

  private:
    // The head-photo view: the default head image with the mask laid over it.
    std::shared_ptr<platform::ui::ImageView> makeHeadImageView();
    void buildRows();
    void openPage(const std::string& url, const std::string& title);
    void share();
    // The root tab bar and its side-menu container.
    std::shared_ptr<platform::ui::ViewController> container() const;

    std::shared_ptr<Request> requst_;
    std::shared_ptr<Request> requstGet_;
    platform::ui::Rect originFrame_;
};

}  // namespace app
