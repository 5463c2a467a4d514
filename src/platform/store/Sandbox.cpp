/*
 * Keeps the process-wide current sandbox in a holder that is never freed, guarded by its own
 * mutex: current() creates the default on first call and install() swaps it. Each Sandbox builds
 * its UserDefaults and SecretStore on first request under its own mutex. ScopedSandbox saves the
 * installed sandbox and installs a fresh one in a new temporary folder. Its destructor restores
 * the old sandbox and then deletes the folder.
 */
#include "platform/store/Sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/store/AtomicFile.h"
#include "platform/store/SecretStore.h"
#include "platform/store/UserDefaults.h"

namespace platform::store {

namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<Sandbox> sandbox;
};

Installed& installed() {
    static Installed* i = new Installed;  // outlives every static user
    return *i;
}

}  // namespace

std::filesystem::path Sandbox::dataFolder(const std::string& name) {
    // With XDG_DATA_HOME=/d the folder is /d/name; otherwise, with HOME=/h, it is
    // /h/.local/share/name. An unset or empty variable is skipped.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::filesystem::path(data) / name;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / name;
    return std::filesystem::temp_directory_path() / name;
}

Sandbox::Sandbox(std::filesystem::path root) : home_(std::move(root)) {
    std::error_code ec;
    std::filesystem::create_directories(documents(), ec);
    std::filesystem::create_directories(caches(), ec);
    // Writes that a crash or kill ended before their rename left their temporary files here.
    removeStaleTemporaryFiles(home_);
}

Sandbox::~Sandbox() = default;

std::shared_ptr<Sandbox> Sandbox::current() {
    Installed& i = installed();
    std::lock_guard lock(i.mutex);
    // Callers get a shared_ptr, so a sandbox replaced by install() stays alive until the last of
    // them lets go.
    if (!i.sandbox) i.sandbox = std::make_shared<Sandbox>(dataFolder("mpos"));
    return i.sandbox;
}

void Sandbox::install(std::shared_ptr<Sandbox> sandbox) {
    Installed& i = installed();
    std::lock_guard lock(i.mutex);
    i.sandbox = std::move(sandbox);
}

UserDefaults& Sandbox::userDefaults() {
    std::lock_guard lock(mutex_);
    if (!defaults_) defaults_ = std::make_unique<UserDefaults>(library() / "Preferences" / "defaults.json");
    return *defaults_;
}

SecretStore& Sandbox::secretStore() {
    std::lock_guard lock(mutex_);
    if (!secrets_) secrets_ = std::make_unique<SecretStore>(library() / "Secrets");
    return *secrets_;
}

ScopedSandbox::ScopedSandbox() {
    {
        Installed& i = installed();
        std::lock_guard lock(i.mutex);
        previous_ = i.sandbox;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "mpos-sandbox-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in pattern in place, so pattern then names the created folder.
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();  // a test cannot run without its sandbox
    }
    sandbox_ = std::make_shared<Sandbox>(std::filesystem::path(pattern));
    Sandbox::install(sandbox_);
}

ScopedSandbox::~ScopedSandbox() {
    Sandbox::install(previous_);
    std::error_code ec;
    std::filesystem::remove_all(sandbox_->home(), ec);
}

}  // namespace platform::store
