// Opens URLs on behalf of the application (update pages, phone numbers, settings). Headless,
// it records what was asked and hands it to a handler a test or tool installs; a URL is data
// here and is never passed to a shell. Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

class UrlOpener {
  public:
    static UrlOpener& shared();
    // Opens the application's page in the system settings.
    static constexpr const char* kOpenSettingsURLString = "app-settings:";

    // False for an empty URL or a scheme outside http, https, tel, telprompt (a call the person
    // confirms first) and prefs/app-settings.
    bool canOpenURL(const std::string& url) const;
    // Records the URL and hands it to the handler; false when it cannot be opened.
    bool openURL(const std::string& url);

    std::vector<std::string> openedURLs() const { return opened_; }
    void setHandler(std::function<void(const std::string&)> handler) { handler_ = std::move(handler); }
    // Forgets what was opened and the handler (tests).
    void reset();

  private:
    std::vector<std::string> opened_;
    std::function<void(const std::string&)> handler_;
};

}  // namespace platform
