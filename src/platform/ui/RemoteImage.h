// Pictures loaded from addresses into image views: the placeholder shows at once, the picture
// replaces it when its bytes arrive and decode (PNG or JPEG), and decoded pictures are kept
// in a memory cache by address. A failed load (no connection, an error status, a picture too
// large, bytes that are no picture) leaves the placeholder. Main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/Image.h"

namespace platform::ui {

class ImageView;

class RemoteImage {
  public:
    // Pictures larger than this are not loaded.
    static constexpr std::size_t kMaxPictureBytes = 4u << 20;
    // Decoded pictures kept, the least recently used dropped first.
    static constexpr std::size_t kCacheCapacity = 64;

    // The picture (or nothing) and whether it came in.
    using Completion = std::function<void(std::shared_ptr<const Image> image, bool loaded)>;

    static RemoteImage& shared();

    // Shows `placeholder` in `view` (nothing when null), then loads `url`; when it arrives and
    // the view still waits for that address, shows it. `completion` runs once on the main loop.
    void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url,
                         std::shared_ptr<const Image> placeholder = nullptr, Completion completion = {});
    // The address a view waits for, empty when none.
    std::string pendingURL(const ImageView& view) const;

    // Network fetches started so far, and the cache (tests).
    int fetches() const { return fetches_; }
    void clearCache();
    std::size_t cachedCount() const { return cache_.size(); }
    // Forgets the cache, the waiting views and the count (tests).
    void reset();

  private:
    void store(const std::string& url, std::shared_ptr<const Image> image);

    std::map<const ImageView*, std::string> pending_;
    std::list<std::pair<std::string, std::shared_ptr<const Image>>> cache_;  // most recent first
    int fetches_ = 0;
};

}  // namespace platform::ui
