// Secrets (remembered passwords, tokens) encrypted at rest with AES-256-GCM, each bound to the
// account that stored it: the account name is authenticated with the ciphertext, so an entry
// copied to another account, or changed in any byte, does not decrypt. The random key lives
// in a key file readable only by the owner (mode 0600). Safe from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::store {

class SecretStore {
  public:
    // The store of the current sandbox; do not keep the reference across a change of sandbox.
    static SecretStore& standard();

    // Keeps its key file and its entries in `folder` (created with mode 0700).
    explicit SecretStore(std::filesystem::path folder);
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // Replaces the account's secret. False when it could not be encrypted or written.
    [[nodiscard]] bool put(std::string_view account, std::string_view secret);
    // The account's secret; nothing when there is none, or when the entry or key was tampered with.
    std::optional<std::string> get(std::string_view account) const;
    // Forgets the account's secret; false only when the change could not be written.
    [[nodiscard]] bool remove(std::string_view account);

    std::filesystem::path keyFile() const { return folder_ / "secret.key"; }
    std::filesystem::path entriesFile() const { return folder_ / "secrets.json"; }

  private:
    std::optional<std::string> keyLocked(bool create) const;

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
};

}  // namespace platform::store
