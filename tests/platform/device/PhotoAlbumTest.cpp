// The photo album: a saved picture is a PNG in the sandbox's album folder; a refused save
// reports its error and keeps nothing; completions come on the main loop.
#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/image/Png.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Sandbox.h"

using namespace platform::device;

namespace {

platform::image::Image redSquare() {
    platform::image::Image img;
    img.width = img.height = 4;
    img.rgba.resize(4 * 4 * 4);
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) img.rgba[i] = img.rgba[i + 3] = 255;
    return img;
}

}  // namespace

TEST(PhotoAlbum, SavesPngsInOrderAndReportsRefusals) {
    platform::RunLoop::bindMainThread();
    platform::store::ScopedSandbox sandbox;
    PhotoAlbum::reset();
    std::vector<std::optional<std::string>> results;
    auto record = [&](const std::optional<std::string>& error) { results.push_back(error); };

    PhotoAlbum::writeImageToSavedPhotosAlbum(redSquare(), record);
    EXPECT_TRUE(results.empty());  // the completion comes from the main loop
    platform::RunLoop::main().drain();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
    auto files = PhotoAlbum::savedFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent_path(), sandbox.root() / "Media" / "DCIM");
    auto bytes = platform::store::readFile(files[0]);
    ASSERT_TRUE(bytes);
    auto back =
        platform::image::decodePNG(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    EXPECT_EQ(back.rgba, redSquare().rgba);

    PhotoAlbum::setFailure("用户拒绝访问相册");
    PhotoAlbum::writeImageToSavedPhotosAlbum(redSquare(), record);
    PhotoAlbum::reset();
    PhotoAlbum::writeImageToSavedPhotosAlbum(platform::image::Image{}, record);  // no pixels
    PhotoAlbum::writeImageToSavedPhotosAlbum(redSquare(), record);
    platform::RunLoop::main().drain();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[1], "用户拒绝访问相册");
    EXPECT_TRUE(results[2]);
    EXPECT_FALSE(results[3]);
    files = PhotoAlbum::savedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].filename(), "IMG_0002.png");
}
