// The photo library's picker screen where the library is a folder: its pictures as a grid of
// thumbnails, newest first, under a title and beside a cancel button. Tapping a picture, or
// cancelling, dismisses the screen and then tells `done` the picked file (none on cancel).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class PhotoLibraryPickerController : public ViewController {
  public:
    using Completion = std::function<void(const std::optional<std::string>& file)>;
    // Thumbnails a side, in points; three to a row.
    static constexpr double kThumbnailSide = 100;
    // The screen shows at most this many of the newest pictures.
    static constexpr std::size_t kMostPictures = 60;

    explicit PhotoLibraryPickerController(Completion done) : done_(std::move(done)) {}
    std::string className() const override { return "PhotoLibraryPickerController"; }

    // The pictures shown, in order (their buttons are named "libraryPhoto0", "libraryPhoto1", ...).
    const std::vector<std::filesystem::path>& files() const { return files_; }
    // Picks the picture at `index`; false when there is none.
    bool pick(std::size_t index);
    void cancel();

    void loadView() override;

  private:
    void finish(std::optional<std::string> file);

    Completion done_;
    std::vector<std::filesystem::path> files_;
};

}  // namespace platform::ui
