// The shared URL cache: successful GET replies kept by URL for the requests that ask for it
// (web pages). Main thread.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "platform/net/HttpClient.h"

namespace platform {

class UrlCache {
  public:
    // At most this many replies, the oldest dropped first.
    static constexpr std::size_t kCapacity = 64;

    static UrlCache& shared();

    std::optional<HttpResponse> cachedResponse(const std::string& url) const;
    void storeResponse(const std::string& url, const HttpResponse& response);
    void removeAllCachedResponses();
    std::size_t count() const { return entries_.size(); }
    // How often everything was removed (tests).
    int clears() const { return clears_; }

  private:
    std::map<std::string, std::pair<std::size_t, HttpResponse>> entries_;  // url -> (age, reply)
    std::size_t next_ = 0;
    int clears_ = 0;
};

}  // namespace platform
