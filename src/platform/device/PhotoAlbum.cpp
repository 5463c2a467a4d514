#include "platform/device/PhotoAlbum.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/core/RunLoop.h"
#include "platform/image/Png.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Sandbox.h"

namespace platform::device {

namespace {

std::mutex gMutex;
std::optional<std::string> gFailure;

bool isPicture(const std::filesystem::path& p) { return p.extension() == ".png" && p.filename().string()[0] != '.'; }

}  // namespace

std::filesystem::path PhotoAlbum::folder() { return store::Sandbox::current()->home() / "Media" / "DCIM"; }

std::vector<std::filesystem::path> PhotoAlbum::savedFiles() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec))
        if (isPicture(it->path())) out.push_back(it->path());
    // Names are zero-padded counters, so their order is the order of saving.
    std::sort(out.begin(), out.end());
    return out;
}

void PhotoAlbum::writeImageToSavedPhotosAlbum(const image::Image& image, Completion completion) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(gMutex);
        error = gFailure;
    }
    if (!error) {
        auto png = image::encodePNG(image);
        if (png.empty()) {
            error = "图片无效";
        } else {
            // The next free name after the pictures already there.
            std::filesystem::path path;
            std::error_code ec;
            for (std::size_t n = savedFiles().size() + 1; path.empty() || std::filesystem::exists(path, ec); ++n) {
                char name[32];
                std::snprintf(name, sizeof name, "IMG_%04zu.png", n);
                path = folder() / name;
            }
            std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
            if (!store::writeFileAtomically(path, bytes)) error = "无法写入相册";
        }
    }
    if (!completion) return;
    postMain([completion = std::move(completion), error] { completion(error); });
}

void PhotoAlbum::setFailure(std::optional<std::string> error) {
    std::lock_guard lock(gMutex);
    gFailure = std::move(error);
}

void PhotoAlbum::reset() { setFailure(std::nullopt); }

}  // namespace platform::device
