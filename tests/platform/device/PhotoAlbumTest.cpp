// The photo album: a saved picture is a PNG in the sandbox's album folder; a refused save
// reports its error and keeps nothing; completions come on the main loop. On a desktop: the
// album of the application's name in the user's pictures folder, that folder as the library,
// and an album that cannot be written failing the save.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/image/Png.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Sandbox.h"

using namespace platform::device;

namespace {

// Builds a 4 x 4 opaque red picture. The loop steps one pixel (four bytes) at a time and sets byte
// 0 (red) and byte 3 (alpha) to 255, while green and blue keep the zero that resize gave them: 64
// bytes for 16 pixels.
platform::image::Image redSquare() {
    platform::image::Image img;
    img.width = img.height = 4;
    img.rgba.resize(4 * 4 * 4);
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) img.rgba[i] = img.rgba[i + 3] = 255;
    return img;
}

}  // namespace

// There are four saves in all. The first succeeds. Then come a save refused by a set failure, a
// save of an empty picture, and a good save after the reset. Only the good saves leave files.
TEST(PhotoAlbum, SavesPngsInOrderAndReportsRefusals) {
    // The completions are posted to the main loop, so this thread must be the main one for drain()
    // to run them here.
    platform::RunLoop::bindMainThread();
    platform::store::ScopedSandbox sandbox;
    PhotoAlbum::reset();
    std::vector<std::optional<std::string>> results;
    auto record = [&](const std::optional<std::string>& error) { results.push_back(error); };

    PhotoAlbum::writeImageToSavedPhotosAlbum(redSquare(), record);
    EXPECT_TRUE(results.empty());  // the completion comes from the main loop
    // drain() runs the queued completion. An empty optional means the save succeeded.
    platform::RunLoop::main().drain();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
    auto files = PhotoAlbum::savedFiles();
    ASSERT_EQ(files.size(), 1u);
    // The file lands in the sandbox's Media/DCIM folder, which ScopedSandbox roots in a place of
    // its own.
    EXPECT_EQ(files[0].parent_path(), sandbox.root() / "Media" / "DCIM");
    auto bytes = platform::store::readFile(files[0]);
    ASSERT_TRUE(bytes);
    // Decoding the stored bytes and comparing the pixels proves that the PNG keeps the picture
    // exactly.
    auto back =
        platform::image::decodePNG(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    EXPECT_EQ(back.rgba, redSquare().rgba);

    // The next save answers with this text instead of saving. The reset two lines down clears it,
    // so only the save just after is refused.
    PhotoAlbum::setFailure("用户拒绝访问相册");
    PhotoAlbum::writeImageToSavedPhotosAlbum(redSquare(), record);
    PhotoAlbum::reset();
    // A default Image has no pixels, so the save answers with an error (results[2] is set) and
    // keeps nothing.
    PhotoAlbum::writeImageToSavedPhotosAlbum(platform::image::Image{}, record);  // no pixels
    PhotoAlbum::writeImageToSavedPhotosAlbum(redSquare(), record);
    // One drain delivers all three answers, in the order of the calls.
    platform::RunLoop::main().drain();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[1], "用户拒绝访问相册");
    EXPECT_TRUE(results[2]);
    EXPECT_FALSE(results[3]);
    files = PhotoAlbum::savedFiles();
    // Two files remain: the first save and the last one. The refused save and the empty save added
    // nothing, and the reset left the earlier file in the list.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].filename(), "IMG_0002.png");
}

namespace {

// Sets an environment variable for the test's lifetime (none: unset).
class ScopedEnv {
  public:
    // The old value is read before it is overwritten, so the destructor can restore it. A variable
    // that was absent is unset again rather than set to an empty string.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    // Only the pointer is kept, so the name passed in must outlive the object. Every caller passes
    // a string literal.
    const char* name_;
    std::optional<std::string> old_;
};

class DesktopPhotos : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's folders.
        dir_ = std::filesystem::temp_directory_path() / ("mpos-pictures-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // Resetting both here keeps a folder installed by one test from carrying over to the next.
        PhotoAlbum::reset();
        PhotoLibrary::reset();
        std::filesystem::remove_all(dir_);
    }
    // Saves a picture; the album's answer.
    std::optional<std::string> save() {
        // The answer starts as a text, not as an empty optional, because empty means success. A
        // completion that never ran would otherwise pass as a good save.
        std::optional<std::string> answer = "no answer";
        PhotoAlbum::writeImageToSavedPhotosAlbum(redSquare(), [&](const std::optional<std::string>& e) { answer = e; });
        platform::RunLoop::main().drain();
        return answer;
    }

    std::filesystem::path dir_;
};

TEST_F(DesktopPhotos, ThePicturesFolderComesFromTheUsersFolderSettings) {
    const auto home = dir_ / "home";
    // HOME points into the test folder, so "$HOME/…" values and the ~/.config fallback both
    // resolve inside dir_.
    ScopedEnv homeVar("HOME", home.string());
    const struct {
        const char* name;
        std::optional<std::string> configHome;  // none: ~/.config
        std::optional<std::string> settings;    // the user-dirs.dirs text; none: no file
        std::filesystem::path expected;
    } cases[] = {
        {"under the home folder", std::nullopt,
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
        {"an absolute folder", (dir_ / "config").string(), "# written by the tool\nXDG_PICTURES_DIR=\"/srv/photos\"\n",
         "/srv/photos"},
        {"switched off (the home folder itself)", std::nullopt, "XDG_PICTURES_DIR=\"$HOME/\"\n", home / "Pictures"},
        {"a value the tool does not write", std::nullopt, "XDG_PICTURES_DIR=relative\n", home / "Pictures"},
        {"no settings file", (dir_ / "empty").string(), std::nullopt, home / "Pictures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets or unsets XDG_CONFIG_HOME, and restores it when the iteration ends.
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        // The settings file goes where the lookup reads it: XDG_CONFIG_HOME when it is set,
        // otherwise home/.config.
        const auto folder = c.configHome ? std::filesystem::path(*c.configHome) : home / ".config";
        // Clearing the folder first keeps an earlier case's user-dirs.dirs from being read again.
        // For example, the "no settings file" case must find no file at all.
        std::filesystem::remove_all(folder);
        if (c.settings) {
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "user-dirs.dirs") << *c.settings;
        }
        EXPECT_EQ(PhotoAlbum::userPicturesFolder(), c.expected);
    }
    // With XDG_CONFIG_HOME unset and no ~/.config, the pictures folder falls back to
    // home/Pictures. The album folder is that folder plus the name passed in.
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    std::filesystem::remove_all(home / ".config");
    EXPECT_EQ(PhotoAlbum::userAlbumFolder("Marovell"), home / "Pictures" / "Marovell");
}

TEST_F(DesktopPhotos, SavedPicturesGoToTheAppsAlbumAndTheLibraryListsTheFolder) {
    const auto pictures = dir_ / "Pictures";
    // The folder holds a picture with an upper-case extension, a text file and a PNG inside a
    // hidden folder. The JPG is dated a day back, so the new save sorts ahead of it.
    std::filesystem::create_directories(pictures / ".thumbnails");
    std::ofstream(pictures / "holiday.JPG") << "x";
    std::ofstream(pictures / "notes.txt") << "x";
    std::ofstream(pictures / ".thumbnails" / "hidden.png") << "x";
    std::filesystem::last_write_time(pictures / "holiday.JPG",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    std::string error;
    // The "pictures" backend is given the folder. The name given here is the album's subfolder
    // inside it.
    ASSERT_TRUE(installPhotoFolders({"pictures", pictures.string()}, "Marovell", error)) << error;
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoAuthorization::Authorized);

    EXPECT_FALSE(save());
    EXPECT_EQ(PhotoAlbum::folder(), pictures / "Marovell");
    ASSERT_EQ(PhotoAlbum::savedFiles(), std::vector<std::filesystem::path>{pictures / "Marovell" / "IMG_0001.png"});
    // The library: the pictures of the folder and its albums, newest first; no hidden ones.
    EXPECT_EQ(PhotoLibrary::pictureFiles(),
              (std::vector<std::filesystem::path>{pictures / "Marovell" / "IMG_0001.png", pictures / "holiday.JPG"}));
    // The argument caps how many files come back.
    EXPECT_EQ(PhotoLibrary::pictureFiles(1).size(), 1u);

    // Back to the simulated album and library.
    ASSERT_TRUE(installPhotoFolders({"simulated", ""}, "Marovell", error));
    // Once the simulated backend is installed, the library has no folder and lists nothing.
    EXPECT_FALSE(PhotoLibrary::folder());
    EXPECT_TRUE(PhotoLibrary::pictureFiles().empty());
    // An unknown backend name fails and reports the names it accepts.
    EXPECT_FALSE(installPhotoFolders({"gallery", ""}, "Marovell", error));
    EXPECT_EQ(error, "unknown photos backend \"gallery\" (simulated or pictures)");
}

TEST_F(DesktopPhotos, AnAlbumThatCannotBeWrittenFailsTheSaveAndKeepsNothing) {
    // A file where the pictures folder should be: no album can be made in it.
    std::ofstream(dir_ / "Pictures") << "not a folder";
    std::string error;
    // Installing succeeds even though the path is a file. The failure shows up only when something
    // is written.
    ASSERT_TRUE(installPhotoFolders({"pictures", (dir_ / "Pictures").string()}, "Marovell", error));
    // The save answers with the album's own error text rather than the empty optional of success.
    EXPECT_EQ(save(), "无法写入相册");
    EXPECT_TRUE(PhotoAlbum::savedFiles().empty());
    EXPECT_TRUE(PhotoLibrary::pictureFiles().empty());
}

}  // namespace
