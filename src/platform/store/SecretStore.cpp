/*
 * Stores secrets in an owner-only JSON object that maps account names to the hex text of nonce,
 * ciphertext and tag. Each secret is sealed with AES-256-GCM under a random key kept in its own
 * file. Every operation takes the store's mutex and rereads the entries file, so the file, not
 * memory, holds the state; put and remove rewrite it atomically. Only put creates the key, so
 * before the first put get finds nothing. The account name goes in as associated data, so a sealed
 * value opens only under the same account.
 */
#include "platform/store/SecretStore.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Sandbox.h"
#include "platform/text/Encoding.h"
#include "platform/text/Hex.h"

namespace platform::store {

using Json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kKeyBytes = 32;    // AES-256
constexpr std::size_t kNonceBytes = 12;  // the GCM standard nonce (NIST SP 800-38D, 8.2)
constexpr std::size_t kTagBytes = 16;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Associated data is authenticated but not encrypted, and open() must rebuild it identically.
std::string associatedData(std::string_view account) { return "mpos-secret:" + std::string(account); }

const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* u(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// nonce | ciphertext | tag
std::optional<std::string> seal(const std::string& key, std::string_view account, std::string_view plain) {
    // Each seal gets a fresh random nonce, stored in front of the ciphertext.
    std::string nonce(kNonceBytes, '\0');
    if (RAND_bytes(u(nonce), static_cast<int>(nonce.size())) != 1) return std::nullopt;
    Cipher ctx(EVP_CIPHER_CTX_new());
    std::string aad = associatedData(account);
    std::string out(plain.size() + 16, '\0');
    int n = 0, tail = 0;
    // The first update, with no output buffer, feeds in the associated data. The second encrypts
    // into out, which has room to spare because GCM output matches the input length.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, u(aad), static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), u(out), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), u(out) + n, &tail) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n + tail));
    std::string tag(kTagBytes, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), u(tag)) != 1)
        return std::nullopt;
    // A 5-byte secret becomes 12 + 5 + 16 = 33 bytes.
    return nonce + out + tag;
}

std::optional<std::string> open(const std::string& key, std::string_view account, const std::string& sealed) {
    // Anything shorter than 28 bytes cannot hold a nonce and a tag.
    if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
    std::string nonce = sealed.substr(0, kNonceBytes);
    std::string body = sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
    std::string tag = sealed.substr(sealed.size() - kTagBytes);
    Cipher ctx(EVP_CIPHER_CTX_new());
    std::string aad = associatedData(account);
    std::string out(body.size() + 16, '\0');
    int n = 0, tail = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(key), u(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, u(aad), static_cast<int>(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), u(out), &n, u(body), static_cast<int>(body.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), u(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), u(out) + n, &tail) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// A missing file, or one that is not a JSON object, reads as no entries.
Json readEntries(const std::filesystem::path& file) { return readJsonObject(file).value_or(Json::object()); }

}  // namespace

SecretStore& SecretStore::standard() { return Sandbox::current()->secretStore(); }

SecretStore::SecretStore(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    ::chmod(folder_.c_str(), 0700);
}

std::optional<std::string> SecretStore::keyLocked(bool create) const {
    if (auto key = readFile(keyFile())) {
        // A key of the wrong size is refused rather than replaced, so no new key is written over
        // it.
        if (key->size() == kKeyBytes) {
            ::chmod(keyFile().c_str(), 0600);
            return key;
        }
        log::error("secrets") << "key file has the wrong size; secrets are unreadable";
        return std::nullopt;
    }
    if (!create) return std::nullopt;
    std::string key(kKeyBytes, '\0');
    if (RAND_bytes(u(key), static_cast<int>(key.size())) != 1) return std::nullopt;
    if (!writeFileAtomically(keyFile(), key, 0600)) return std::nullopt;
    return key;
}

bool SecretStore::put(std::string_view account, std::string_view secret) {
    if (!text::isValidUtf8(account)) return false;  // account names are JSON keys
    std::lock_guard lock(mutex_);
    auto key = keyLocked(true);
    if (!key) return false;
    auto sealed = seal(*key, account, secret);
    if (!sealed) return false;
    Json entries = readEntries(entriesFile());
    // Stored as hex so the sealed bytes fit in a JSON string.
    entries[std::string(account)] = text::toHex(*sealed);
    return writeFileAtomically(entriesFile(), entries.dump(2), 0600);
}

std::optional<std::string> SecretStore::get(std::string_view account) const {
    std::lock_guard lock(mutex_);
    Json entries = readEntries(entriesFile());
    auto found = entries.find(account);
    if (found == entries.end() || !found->is_string()) return std::nullopt;
    auto key = keyLocked(false);
    auto sealed = text::fromHex(found->get<std::string>());
    // A missing key file, or stored text that fromHex rejects, gives nothing.
    if (!key || !sealed) return std::nullopt;
    auto plain = open(*key, account, std::string(sealed->begin(), sealed->end()));
    if (!plain) log::warning("secrets") << "an entry failed its integrity check; ignored";
    return plain;
}

bool SecretStore::remove(std::string_view account) {
    std::lock_guard lock(mutex_);
    Json entries = readEntries(entriesFile());
    auto found = entries.find(account);
    // An account with no entry counts as removed, and nothing is written.
    if (found == entries.end()) return true;
    entries.erase(found);
    return writeFileAtomically(entriesFile(), entries.dump(2), 0600);
}

}  // namespace platform::store
