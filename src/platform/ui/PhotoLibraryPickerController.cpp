/*
 * Shows up to kMostPictures library pictures as a three-column grid of thumbnail buttons under a
 * title and a cancel button, or a "none" label when there are no pictures. Tapping picture i calls
 * pick(i), and the cancel button calls cancel. Both end in finish, which dismisses the screen and
 * then calls the completion with the file, or with nullopt on cancel.
 */
#include "platform/ui/PhotoLibraryPickerController.h"

#include <algorithm>

#include "platform/device/PhotoLibrary.h"
#include "platform/image/Jpeg.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

namespace {

// `picture` shrunk to fit a square of `side` pixels, keeping its shape.
std::shared_ptr<const Image> thumbnail(const std::filesystem::path& file, int side) {
    // A file that does not decode gives no thumbnail, and its cell keeps its plain gray
    // background.
    auto picture = image::decodeImageFile(file.string());
    if (!picture.hasPixels()) return nullptr;
    // s is capped at 1, so pictures are only ever shrunk: 400×300 fitted to 200 gives s = min(0.5,
    // 0.667) = 0.5, so 200×150.
    double s = std::min(1.0, std::min(double(side) / picture.width, double(side) / picture.height));
    // A very thin picture still keeps at least one pixel on each side.
    auto small = image::scaled(picture, std::max(1, int(picture.width * s)), std::max(1, int(picture.height * s)));
    // The caller asks for twice kThumbnailSide pixels, and the image is marked with scale 2 to
    // match.
    small.scale = 2;
    return std::make_shared<const Image>(std::move(small));
}

}  // namespace

void PhotoLibraryPickerController::loadView() {
    const Rect screen = Application::shared().screenBounds();
    auto v = std::make_shared<View>(screen);
    v->setBackgroundColor(Color::white());
    auto title = std::make_shared<Label>(Rect{80, 20, screen.width - 160, 44}, "照片");
    title->setName("libraryTitle");
    title->setFont(Font::system(17));
    title->setTextAlignment(TextAlignment::Center);
    v->addSubview(title);
    auto cancel = std::make_shared<Button>(Rect{screen.width - 75, 22, 65, 40}, "取消");
    cancel->setName("libraryCancel");
    cancel->setTitleColor(Color::rgb(0, 122, 255));
    v->addSubview(cancel);
    auto grid = std::make_shared<ScrollView>(Rect{0, 64, screen.width, screen.height - 64});
    grid->setName("libraryGrid");
    v->addSubview(grid);
    setView(v);

    std::weak_ptr<PhotoLibraryPickerController> weak =
        std::static_pointer_cast<PhotoLibraryPickerController>(shared_from_this());
    cancel->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->cancel();
    });
    files_ = device::PhotoLibrary::pictureFiles(kMostPictures);
    if (files_.empty()) {
        auto none = std::make_shared<Label>(Rect{20, 40, screen.width - 40, 30}, "没有照片");
        none->setName("libraryEmpty");
        none->setTextAlignment(TextAlignment::Center);
        none->setTextColor(Color::gray(0.5));
        grid->addSubview(none);
        return;
    }
    // Three cells and four equal gaps fill the width: a width of 320 gives (320 − 300) / 4 = 5.
    const double gap = (screen.width - 3 * kThumbnailSide) / 4;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        // With gap 5, picture 4 falls in column 1 and row 1, at x = y = 5 + 105 = 110.
        const double x = gap + double(i % 3) * (kThumbnailSide + gap), y = gap + double(i / 3) * (kThumbnailSide + gap);
        auto cell = std::make_shared<Button>(Rect{x, y, kThumbnailSide, kThumbnailSide});
        cell->setName("libraryPhoto" + std::to_string(i));
        cell->setBackgroundColor(Color::gray(0.9));
        cell->setImage(thumbnail(files_[i], int(kThumbnailSide * 2)));
        // i is captured by value, so each button picks its own picture.
        cell->addAction(ControlEvent::TouchUpInside, [weak, i](Control&) {
            if (auto me = weak.lock()) me->pick(i);
        });
        grid->addSubview(cell);
    }
    // Rows round up: 7 pictures make 3 rows, and the content height is 5 + 3 × 105 = 320.
    const std::size_t rows = (files_.size() + 2) / 3;
    grid->setContentSize({screen.width, gap + double(rows) * (kThumbnailSide + gap)});
}

bool PhotoLibraryPickerController::pick(std::size_t index) {
    if (index >= files_.size()) return false;
    finish(files_[index].string());
    return true;
}

void PhotoLibraryPickerController::cancel() { finish(std::nullopt); }

void PhotoLibraryPickerController::finish(std::optional<std::string> file) {
    // keep holds the controller through the dismissal. done_ is moved out and then cleared
    // explicitly, because a moved-from std::function is left unspecified. This way the completion
    // runs at most once if finish is reached again.
    auto keep = shared_from_this();
    auto done = std::move(done_);
    done_ = nullptr;
    dismissViewController(true);
    if (done) done(file);
}

}  // namespace platform::ui
