/*
 * Checks a URL's scheme, then records it and hands it to the handler. In desktop mode it first
 * spawns the opener with the URL as a direct argument. Each spawned opener is reaped by a detached
 * thread that logs a failed exit and lowers a shared counter; waitForOpeners blocks until that
 * counter is zero.
 */
#include "platform/net/UrlOpener.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/log/Log.h"

extern char** environ;

namespace platform {

namespace {

// Whether `url` starts with one of `schemes` and holds more than it.
template <std::size_t N>
bool hasScheme(const std::string& url, const std::array<std::string_view, N>& schemes) {
    // Case-sensitive: "HTTP:x" is refused, and a bare "mailto:" fails the length test while
    // "http:x" passes.
    for (auto scheme : schemes)
        if (url.compare(0, scheme.size(), scheme) == 0 && url.size() > scheme.size()) return true;
    return false;
}

// The scheme of `url` for the log (the address itself may hold a number or a token), cut short.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    // Example: "tel:123" gives "tel"; without a colon the whole URL is used, cut to 16 characters.
    std::string scheme = url.substr(0, std::min<std::size_t>(colon == std::string::npos ? url.size() : colon, 16));
    for (char& c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') c = '?';
    return scheme;
}

}  // namespace

struct UrlOpener::Running {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

UrlOpener& UrlOpener::shared() {
    static UrlOpener opener;
    return opener;
}

bool UrlOpener::canOpenURL(const std::string& url) const {
    if (isDesktop()) {
        static constexpr std::array<std::string_view, 5> kDesktopSchemes = {
            "http:", "https:", "tel:", "telprompt:", "mailto:"};
        // Any byte up to space, or DEL, refuses; bytes from 0x80 up pass.
        for (unsigned char c : url)
            if (c <= 0x20 || c == 0x7f) return false;
        return hasScheme(url, kDesktopSchemes);
    }
    static constexpr std::array<std::string_view, 5> kSchemes = {"http:", "https:", "tel:", "telprompt:", "prefs:"};
    // A scheme alone is no address, except the settings page, which is named by its scheme.
    return hasScheme(url, kSchemes) || url.starts_with(kOpenSettingsURLString);
}

bool UrlOpener::openURL(const std::string& url) {
    if (!canOpenURL(url)) {
        log::warning("url") << "refused to open an address of the scheme \"" << schemeOf(url) << "\"";
        return false;
    }
    if (isDesktop()) {
        // "telprompt:" is 10 characters, so "telprompt:123" becomes "tel:123".
        std::string handed = url.starts_with("telprompt:") ? "tel:" + url.substr(10) : url;
        if (!startDesktopOpener(handed)) return false;
    }
    // Reached only after a successful spawn; a failed spawn records nothing and skips the handler.
    opened_.push_back(url);
    if (handler_) handler_(url);
    return true;
}

bool UrlOpener::startDesktopOpener(const std::string& url) {
    std::string program = desktopOpener_;
    std::string address = url;
    // argv needs non-const char*, hence the copies, which outlive the posix_spawnp call.
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns its error number instead of setting errno.
    if (int failed = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ)) {
        log::warning("url") << "the desktop's opener \"" << program << "\" does not start: " << std::strerror(failed);
        return false;
    }
    if (!running_) running_ = std::make_shared<Running>();
    auto running = running_;
    {
        std::lock_guard lock(running->mutex);
        // Counted before the thread starts, so a waitForOpeners right after this sees the opener.
        ++running->count;
    }
    // The opener is waited for on a thread of its own, so it leaves no zombie and the main
    // thread never blocks on it.
    std::thread([running, pid, program, scheme = schemeOf(url)] {
        int status = 0;
        // Retries a wait that a signal interrupted.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Only the scheme is logged, never the address.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            log::warning("url") << "the desktop's opener \"" << program << "\" failed on an address of the scheme \""
                                << scheme << "\" (status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";
        std::lock_guard lock(running->mutex);
        --running->count;
        running->ended.notify_all();
    }).detach();
    return true;
}

void UrlOpener::waitForOpeners() {
    // Before any desktop opener was started there is nothing to wait for.
    if (!running_) return;
    std::unique_lock lock(running_->mutex);
    running_->ended.wait(lock, [this] { return running_->count == 0; });
}

bool UrlOpener::configure(const UrlOpenerSettings& settings, std::string& error) {
    if (settings.backend == "simulated") {
        // An empty opener means headless: isDesktop turns false.
        desktopOpener_.clear();
        return true;
    }
    if (settings.backend == "desktop") {
        // An empty command falls back to xdg-open.
        desktopOpener_ = settings.command.empty() ? kDefaultDesktopOpener : settings.command;
        return true;
    }
    error = "unknown opener backend \"" + settings.backend + "\" (simulated or desktop)";
    return false;
}

void UrlOpener::reset() {
    opened_.clear();
    handler_ = nullptr;
    // running_ is kept, so openers already started are still waited for.
    desktopOpener_.clear();
}

}  // namespace platform
