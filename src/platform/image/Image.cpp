/*
 * Keeps one process-wide provider for named images behind a mutex, and crops and resamples
 * straight-alpha RGBA pixels. named() copies the provider under the lock and calls it unlocked,
 * then keeps the requested name on whatever it returns. cropped() and scaled() act only on images
 * whose pixel buffer matches their size, and return an image without pixels otherwise.
 */
#include "platform/image/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace platform::image {

namespace {

std::mutex gProviderMutex;
Image::Provider gProvider;

}  // namespace

void Image::setNamedProvider(Provider provider) {
    std::lock_guard lock(gProviderMutex);
    gProvider = std::move(provider);
}

Image::Provider Image::namedProvider() {
    std::lock_guard lock(gProviderMutex);
    return gProvider;
}

std::shared_ptr<const Image> Image::named(const std::string& name) {
    Provider provider;
    {
        std::lock_guard lock(gProviderMutex);
        // Calling the copy outside the lock lets a provider call named() or setNamedProvider()
        // itself without deadlocking on the non-recursive mutex.
        provider = gProvider;
    }
    if (provider) {
        if (auto found = provider(name); found && found->hasPixels()) {
            if (found->name == name) return found;
            // The provider's image is const and may be shared, so a differently named result is
            // copied and renamed rather than changed.
            auto copy = std::make_shared<Image>(*found);
            copy->name = name;
            return copy;
        }
    }
    auto img = std::make_shared<Image>();
    img->name = name;
    return img;
}

Image cropped(const Image& image, int x, int y, int width, int height) {
    Image out;
    if (!image.hasPixels()) return out;
    int x0 = std::clamp(x, 0, image.width), y0 = std::clamp(y, 0, image.height);
    // Example on a 10x8 image: x = -3, width = 5 gives x0 = 0 and x1 = 2, so 2 columns; a negative
    // width counts as 0, making x1 <= x0 and the result empty.
    int x1 = std::clamp(x + std::max(0, width), 0, image.width);
    int y1 = std::clamp(y + std::max(0, height), 0, image.height);
    if (x1 <= x0 || y1 <= y0) return out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.scale = image.scale;
    out.rgba.reserve(std::size_t(out.width) * out.height * 4);
    for (int row = y0; row < y1; ++row) {
        auto from = image.rgba.begin() + (std::ptrdiff_t(row) * image.width + x0) * 4;
        out.rgba.insert(out.rgba.end(), from, from + std::ptrdiff_t(out.width) * 4);
    }
    return out;
}

Image scaled(const Image& image, int width, int height) {
    Image out;
    if (!image.hasPixels() || width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    const double fx = double(image.width) / width, fy = double(image.height) / height;
    for (int y = 0; y < height; ++y) {
        // The rows y*fy up to ceil((y+1)*fy), at least one. Example: 10 source rows to 4 gives fy
        // = 2.5, and y = 1 takes rows 2 to 4.
        int sy0 = int(y * fy), sy1 = std::max(sy0 + 1, std::min(image.height, int(std::ceil((y + 1) * fy))));
        for (int x = 0; x < width; ++x) {
            int sx0 = int(x * fx), sx1 = std::max(sx0 + 1, std::min(image.width, int(std::ceil((x + 1) * fx))));
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx)
                    for (int c = 0; c < 4; ++c) sum[c] += image.rgba[(std::size_t(sy) * image.width + sx) * 4 + c];
            std::uint64_t n = std::uint64_t(sy1 - sy0) * std::uint64_t(sx1 - sx0);
            for (int c = 0; c < 4; ++c)
                out.rgba[(std::size_t(y) * width + x) * 4 + c] = std::uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}

}  // namespace platform::image
