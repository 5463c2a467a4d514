/*
 * Loads images from addresses into image views through one shared loader. `pending_` maps each
 * view to the last address requested for it, and `cache_` is a most-recently-used list of decoded
 * images. setImageWithURL shows the placeholder and records the address. It then answers from the
 * cache, from an empty address, or from an HTTP fetch. Every path ends in `deliver`, which sets
 * the image only if the view still waits for that address, and then runs the completion.
 */
#include "platform/ui/RemoteImage.h"

#include "platform/core/RunLoop.h"
#include "platform/image/Jpeg.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ImageView.h"

namespace platform::ui {

RemoteImage& RemoteImage::shared() {
    static RemoteImage loader;
    return loader;
}

std::string RemoteImage::pendingURL(const ImageView& view) const {
    auto it = pending_.find(&view);
    return it == pending_.end() ? std::string() : it->second;
}

void RemoteImage::clearCache() { cache_.clear(); }

void RemoteImage::reset() {
    cache_.clear();
    pending_.clear();
    fetches_ = 0;
}

void RemoteImage::store(const std::string& url, std::shared_ptr<const Image> image) {
    // Any older entry for the address is dropped first, so each address appears once.
    cache_.remove_if([&](auto& e) { return e.first == url; });
    cache_.emplace_front(url, std::move(image));
    // The least recently used entry falls off the end, so a 65th image evicts the oldest.
    if (cache_.size() > kCacheCapacity) cache_.pop_back();
}

void RemoteImage::setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url,
                                  std::shared_ptr<const Image> placeholder, Completion completion) {
    // A null view returns at once, and the completion is never called.
    if (!view) return;
    view->setImage(placeholder);
    // Replaces any earlier address for this view, so an earlier load that arrives later is
    // ignored.
    pending_[view.get()] = url;
    std::weak_ptr<ImageView> weakView = view;
    auto deliver = [this, weakView, url, completion](std::shared_ptr<const Image> image) {
        auto v = weakView.lock();
        if (v) {
            auto it = pending_.find(v.get());
            // A later address for the same view wins.
            if (it != pending_.end() && it->second == url) {
                pending_.erase(it);
                if (image) v->setImage(image);
            }
        }
        // Runs even when the view is gone or waits for another address; `loaded` is true only for
        // a non-null image.
        if (completion) completion(image, image != nullptr);
    };
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first != url) continue;
        auto image = it->second;
        // A cache hit moves to the front, marking it most recently used.
        cache_.splice(cache_.begin(), cache_, it);
        // Posted rather than delivered at once, so the completion never runs inside this call.
        postMain([deliver, image] { deliver(image); });
        return;
    }
    if (url.empty()) {
        postMain([deliver] { deliver(nullptr); });
        return;
    }
    // Counts network fetches only, not cache hits or empty addresses.
    ++fetches_;
    HttpRequest request;
    request.url = url;
    request.acceptableContentTypes = {};
    request.maxResponseBytes = kMaxPictureBytes;
    HttpClient::get(std::move(request), [this, url, deliver](HttpResponse response) {
        std::shared_ptr<const Image> image;
        if (response.outcome == HttpOutcome::Success) {
            auto decoded = image::decodeImage(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(response.body.data()), response.body.size()));
            // Bytes that do not decode to pixels give a null image and are not cached.
            if (decoded.hasPixels()) {
                image = std::make_shared<const Image>(std::move(decoded));
                store(url, image);
            }
        }
        deliver(image);
    });
}

}  // namespace platform::ui
