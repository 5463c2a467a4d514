// The backend-service client: the application registers it once at start-up with its
// application key. Headless, it reaches no outside service; it keeps the registration, which
// is all the application asks of it. Main thread.
#pragma once

#include <optional>
#include <string>

namespace platform {

class BackendService {
  public:
    // Registers the application; an empty key registers nothing (false).
    static bool registerApp(const std::string& appKey);
    // The key registered, nothing while none is.
    static std::optional<std::string> applicationKey();
    // Forgets the registration (tests).
    static void reset();
};

}  // namespace platform
