// RSA key pairs of the simulator, through OpenSSL.
#include "sim/platform/SimKeys.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"
#include "platform/text/Hex.h"

namespace sim {

// Owns the three keys, indexed by Which, and frees them on destruction; a slot left null is freed
// harmlessly.
struct SimKeys::Impl {
    std::array<EVP_PKEY*, 3> keys{};
    ~Impl() {
        for (EVP_PKEY* k : keys) EVP_PKEY_free(k);
    }
};

namespace {

// Only 1024-bit RSA keys count, so a file with keys of another size or type reads as not ours.
bool isRsa1024(EVP_PKEY* key) { return key && EVP_PKEY_is_a(key, "RSA") && EVP_PKEY_get_bits(key) == 1024; }

// Reads three private keys from PEM text.
bool readPem(const std::string& text, std::array<EVP_PKEY*, 3>& keys) {
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    bool ok = bio != nullptr;
    // Once one read fails, the later slots are set to null without reading; keys already read stay
    // in the array, so the caller frees them even when this returns false.
    for (auto& key : keys) {
        key = ok ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
        ok = ok && isRsa1024(key);
    }
    BIO_free(bio);
    return ok;
}

std::string writePem(const std::array<EVP_PKEY*, 3>& keys) {
    BIO* bio = BIO_new(BIO_s_mem());
    for (EVP_PKEY* key : keys) PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // The data points into the BIO's own buffer, so it is copied before BIO_free.
    long length = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return out;
}

}  // namespace

SimKeys::SimKeys() : impl_(std::make_unique<Impl>()) {}

SimKeys::~SimKeys() = default;

SimKeys::FileState SimKeys::inspect(const std::string& pemFile) {
    std::error_code ec;
    // A path whose existence cannot be checked counts as foreign rather than absent, so it is
    // never written over.
    if (!std::filesystem::exists(pemFile, ec)) return ec ? FileState::foreign : FileState::absent;
    std::ifstream in(pemFile);
    std::stringstream text;
    text << in.rdbuf();
    std::array<EVP_PKEY*, 3> keys{};
    // Unreadable text, or fewer than three 1024-bit RSA keys, makes the file foreign; the keys are
    // only checked here and freed at once.
    const bool ours = in && readPem(text.str(), keys);
    for (EVP_PKEY* k : keys) EVP_PKEY_free(k);
    return ours ? FileState::keys : FileState::foreign;
}

std::shared_ptr<SimKeys> SimKeys::loadOrCreate(const std::string& pemFile) {
    static std::mutex mutex;
    // Only the set made for an empty path is cached; the static mutex also serialises callers that
    // name files.
    static std::shared_ptr<SimKeys> processKeys;
    std::lock_guard lock(mutex);
    if (pemFile.empty() && processKeys) return processKeys;

    // Made with new because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<SimKeys> keys(new SimKeys());
    bool loaded = false;
    if (!pemFile.empty()) {
        std::ifstream in(pemFile);
        std::stringstream text;
        text << in.rdbuf();
        loaded = in && readPem(text.str(), keys->impl_->keys);
        if (!loaded)
            for (auto& k : keys->impl_->keys) EVP_PKEY_free(std::exchange(k, nullptr));
    }
    if (!loaded) {
        // Reached both for an empty path and for a file without keys of ours, so every slot is
        // null here.
        for (auto& k : keys->impl_->keys) k = EVP_RSA_gen(1024);
        if (!pemFile.empty()) {
            // Private keys go only into a new file, made readable by its owner alone from the
            // start: a file that exists but holds no keys of ours is never overwritten.
            std::string pem = writePem(keys->impl_->keys);
            // With O_EXCL an existing file makes open fail, so the new keys are then used in
            // memory only and not kept.
            int fd = ::open(pemFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            bool written = fd >= 0 && ::write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
            if (fd >= 0) ::close(fd);
            if (!written) platform::log::warning("sim.keys") << "keys not kept: cannot make the new file " << pemFile;
        }
    }
    if (pemFile.empty()) processKeys = keys;
    return keys;
}

std::string SimKeys::modulusHex(Which which) const {
    BIGNUM* n = nullptr;
    // An empty string when the modulus cannot be read from the key.
    if (EVP_PKEY_get_bn_param(impl_->keys[which], OSSL_PKEY_PARAM_RSA_N, &n) != 1) return {};
    char* hex = BN_bn2hex(n);
    std::string out(hex);
    OPENSSL_free(hex);
    BN_free(n);
    return out;
}

std::array<std::string, 3> SimKeys::publicKeys() const {
    return {modulusHex(kPin), modulusHex(kPassword), modulusHex(kQuickPay)};
}

bool SimKeys::writePublicKeys(const std::string& configPath) const {
    nlohmann::ordered_json config = nlohmann::ordered_json::object();
    if (std::ifstream in(configPath); in) {
        // With exceptions off, text that is not JSON parses to a discarded value, which is no
        // object; a missing file leaves the empty object.
        config = nlohmann::ordered_json::parse(in, nullptr, false);
        if (!config.is_object()) return false;  // never overwrite a file that is not a configuration
    }
    auto keys = publicKeys();
    config["rsaPublicKeys"] = {keys[0], keys[1], keys[2]};
    std::string temporary = configPath + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << config.dump(2) << "\n";
        // The stream is flushed and closed within this scope before the rename, so
        // "client.json.tmp" replaces "client.json" whole.
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, configPath, error);
    return !error;
}

std::optional<std::string> SimKeys::decrypt(Which which, std::string_view hex) const {
    auto cipher = platform::text::fromHex(hex);
    // 128 bytes is the size of a 1024-bit modulus, 256 hexadecimal digits; any other length is
    // refused before OpenSSL sees it.
    if (!cipher || cipher->size() != 128) return std::nullopt;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->keys[which], nullptr);
    // A decrypted message is never longer than the modulus, so 128 bytes always hold it.
    unsigned char out[128];
    std::size_t outLen = sizeof out;
    bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_decrypt(ctx, out, &outLen, cipher->data(), cipher->size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out), outLen);
}

}  // namespace sim
