// The application's folders under one root: Documents (kept), Library (settings, keys) and
// Library/Caches (may be cleared). Tests point the current sandbox at a temporary folder.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace platform::store {

class UserDefaults;
class SecretStore;

class Sandbox {
  public:
    // Creates the folders under `root` if missing and removes the temporary files of
    // interrupted writes (the sandbox comes up at start-up, before anything writes in it).
    explicit Sandbox(std::filesystem::path root);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The installed sandbox; until one is installed, one under $XDG_DATA_HOME/mpos
    // (or ~/.local/share/mpos).
    static std::shared_ptr<Sandbox> current();
    static void install(std::shared_ptr<Sandbox> sandbox);
    // The folder `name` among the user's application data: $XDG_DATA_HOME/name (or
    // ~/.local/share/name).
    static std::filesystem::path dataFolder(const std::string& name);

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path documents() const { return home_ / "Documents"; }
    std::filesystem::path library() const { return home_ / "Library"; }
    std::filesystem::path caches() const { return home_ / "Library" / "Caches"; }

    // The settings and the secret store kept in this sandbox (created on first use).
    UserDefaults& userDefaults();
    SecretStore& secretStore();

  private:
    std::filesystem::path home_;
    std::mutex mutex_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<SecretStore> secrets_;
};

// A fresh sandbox in a new temporary folder, installed while alive; the folder is removed
// and the previous sandbox restored at the end (tests).
class ScopedSandbox {
  public:
    ScopedSandbox();
    ~ScopedSandbox();
    ScopedSandbox(const ScopedSandbox&) = delete;
    ScopedSandbox& operator=(const ScopedSandbox&) = delete;

    Sandbox& sandbox() { return *sandbox_; }
    const std::filesystem::path& root() const { return sandbox_->home(); }

  private:
    std::shared_ptr<Sandbox> previous_;
    std::shared_ptr<Sandbox> sandbox_;
};

}  // namespace platform::store
