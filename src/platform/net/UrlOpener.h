// Opens URLs on behalf of the application (update pages, phone numbers, settings). Headless
// (the default), it records what was asked and hands it to a handler a test or tool installs.
// On a desktop it also hands web, telephone and mail addresses to the desktop's opener
// program (xdg-open), started with the address as its one argument: a URL is data here and is
// never passed to a shell. Addresses it will not open are refused and logged by their scheme.
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The "opener" section of the configuration: "backend" is "simulated" (the default) or
// "desktop"; "command" the opener program ("xdg-open" when empty), looked up on PATH.
struct UrlOpenerSettings {
    std::string backend = "simulated";
    std::string command;
};

class UrlOpener {
  public:
    static UrlOpener& shared();
    // Opens the application's page in the system settings.
    static constexpr const char* kOpenSettingsURLString = "app-settings:";
    static constexpr const char* kDefaultDesktopOpener = "xdg-open";

    // Headless: false for an empty URL or a scheme outside http, https, tel, telprompt (a call
    // the person confirms first) and prefs/app-settings. On a desktop: http, https, tel,
    // telprompt and mailto addresses without control characters or spaces; a desktop has no
    // settings page of the application's.
    bool canOpenURL(const std::string& url) const;
    // Records the URL, hands it to the handler and, on a desktop, starts the opener with it (a
    // telprompt address as tel: the desktop's dialler asks before it calls). False when the
    // URL cannot be opened or the opener does not start.
    bool openURL(const std::string& url);

    // Chooses headless or desktop opening; false, with the reason in `error`, for an unknown
    // backend (nothing changes then).
    bool configure(const UrlOpenerSettings& settings, std::string& error);
    bool isDesktop() const { return !desktopOpener_.empty(); }
    // Waits until every opener started so far has ended (tests and tools that check its work).
    void waitForOpeners();

    std::vector<std::string> openedURLs() const { return opened_; }
    void setHandler(std::function<void(const std::string&)> handler) { handler_ = std::move(handler); }
    // Forgets what was opened and the handler, and opens headless again (tests).
    void reset();

  private:
    bool startDesktopOpener(const std::string& url);

    std::vector<std::string> opened_;
    std::function<void(const std::string&)> handler_;
    std::string desktopOpener_;  // the opener program; empty: headless
    // The openers started and not yet ended, shared with the threads that wait for them.
    struct Running;
    std::shared_ptr<Running> running_;
};

}  // namespace platform
