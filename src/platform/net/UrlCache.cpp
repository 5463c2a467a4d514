/*
 * Keeps replies by URL, each tagged with a rising counter when stored; past capacity the smallest
 * tag goes.
 */
#include "platform/net/UrlCache.h"

#include <algorithm>

namespace platform {

UrlCache& UrlCache::shared() {
    static UrlCache cache;
    return cache;
}

std::optional<HttpResponse> UrlCache::cachedResponse(const std::string& url) const {
    auto it = entries_.find(url);
    if (it == entries_.end()) return std::nullopt;
    return it->second.second;
}

void UrlCache::storeResponse(const std::string& url, const HttpResponse& response) {
    // Storing a URL again gives it a new tag, so it becomes the newest.
    entries_[url] = {next_++, response};
    while (entries_.size() > kCapacity) {
        // Linear scan for the smallest tag.
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](auto& a, auto& b) { return a.second.first < b.second.first; });
        entries_.erase(oldest);
    }
}

void UrlCache::removeAllCachedResponses() {
    entries_.clear();
    ++clears_;
}

}  // namespace platform
