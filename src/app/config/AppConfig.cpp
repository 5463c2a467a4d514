#include "app/config/AppConfig.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <openssl/evp.h>

#include "platform/text/Hex.h"

namespace app {
namespace {

std::mutex gMutex;
std::shared_ptr<const AppConfig> gCurrent;

bool readEndpoint(const nlohmann::ordered_json& json, const char* name, const char* defaultPath, Endpoint& out,
                  std::string& error) {
    auto it = json.find(name);
    if (it == json.end() || !it->is_object()) {
        error = std::string("missing endpoint \"") + name + "\"";
        return false;
    }
    out.scheme = it->value("scheme", "http");
    out.host = it->value("host", "");
    out.port = it->value("port", 0);
    out.path = it->value("path", defaultPath);
    if (out.scheme != "http" && out.scheme != "https") {
        error = std::string("endpoint \"") + name + "\": scheme must be http or https";
        return false;
    }
    if (out.host.empty() || out.port <= 0 || out.port > 65535) {
        error = std::string("endpoint \"") + name + "\": host and port (1-65535) are required";
        return false;
    }
    if (out.path.empty() || out.path[0] != '/') {
        error = std::string("endpoint \"") + name + "\": path must start with /";
        return false;
    }
    return true;
}

// 8 characters are the key's bytes; 16 hexadecimal digits spell them.
std::optional<std::array<std::uint8_t, 8>> macKeyFromText(const std::string& text) {
    std::array<std::uint8_t, 8> key{};
    if (text.size() == key.size()) {
        std::copy(text.begin(), text.end(), key.begin());
        return key;
    }
    auto bytes = platform::text::fromHex(text);
    if (!bytes || bytes->size() != key.size()) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

bool validSigningKey(const std::string& key) {
    if (key.size() != 32) return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

std::string Endpoint::url(const std::string& suffix) const {
    return scheme + "://" + host + ":" + std::to_string(port) + path + suffix;
}

const nlohmann::ordered_json& AppConfig::section(const std::string& name) const {
    static const nlohmann::ordered_json kEmpty = nlohmann::ordered_json::object();
    auto it = raw.find(name);
    return it == raw.end() ? kEmpty : *it;
}

std::shared_ptr<AppConfig> AppConfig::fromJson(const nlohmann::ordered_json& json, std::string& error) {
    try {
        if (!json.is_object()) {
            error = "configuration is not a JSON object";
            return nullptr;
        }
        auto config = std::make_shared<AppConfig>();
        config->raw = json;
        if (!readEndpoint(json, "platform", "/unifiedAction.do", config->platform, error)) return nullptr;
        if (!readEndpoint(json, "mall", "/hdcctp/", config->mall, error)) return nullptr;
        config->signingKey = json.value("signingKey", "");
        if (!validSigningKey(config->signingKey)) {
            error = "signingKey must be 32 lower-case letters and digits";
            return nullptr;
        }
        if (auto keys = json.find("rsaPublicKeys"); keys != json.end() && keys->is_array())
            for (const auto& k : *keys)
                if (k.is_string()) config->rsaPublicKeys.push_back(k.get<std::string>());
        config->caFile = json.value("caFile", "");
        if (auto web = json.find("web"); web != json.end()) {
            if (!web->is_object()) {
                error = "section \"web\" is not an object";
                return nullptr;
            }
            for (auto [name, endpoint] :
                 {std::pair{"product", &config->web.product}, std::pair{"help", &config->web.help}}) {
                if (!web->contains(name)) continue;
                if (!readEndpoint(*web, name, "/", *endpoint, error)) {
                    error = "web: " + error;
                    return nullptr;
                }
                if (endpoint->path.back() != '/') endpoint->path += '/';
            }
            config->web.userAgreement = web->value("userAgreement", config->web.userAgreement);
            config->web.companySite = web->value("companySite", config->web.companySite);
            config->web.hotline = web->value("hotline", config->web.hotline);
        }
        if (auto diag = json.find("diagnostic"); diag != json.end() && diag->is_object()) {
            config->diagnostic.account = diag->value("account", "");
            config->diagnostic.password = diag->value("password", "");
        }
        if (auto itavo = json.find("itavo"); itavo != json.end() && itavo->is_object()) {
            if (auto key = itavo->find("f2f_mackey8"); key != itavo->end()) {
                config->f2fMacKey = key->is_string() ? macKeyFromText(key->get<std::string>()) : std::nullopt;
                if (!config->f2fMacKey) {
                    error = "itavo.f2f_mackey8 must be 8 characters or 16 hexadecimal digits";
                    return nullptr;
                }
            }
        }
        if (auto dacoria = json.find("dacoria"); dacoria != json.end() && dacoria->is_object()) {
            if (auto key = dacoria->find("pinKey"); key != dacoria->end()) {
                if (key->is_string()) {
                    std::string text = key->get<std::string>();
                    if (text.size() == 32 && platform::text::fromHex(text)) config->dacoriaPinKey = std::move(text);
                }
                if (!config->dacoriaPinKey) {
                    error = "dacoria.pinKey must be 32 hexadecimal digits";
                    return nullptr;
                }
            }
        }
        return config;
    } catch (const nlohmann::json::exception& e) {
        error = std::string("configuration: ") + e.what();
        return nullptr;
    }
}

std::shared_ptr<AppConfig> AppConfig::load(const std::string& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + " is a folder, not a configuration file";
        return nullptr;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    auto json = nlohmann::ordered_json::parse(in, nullptr, false);
    if (json.is_discarded()) {
        error = path + " is not valid JSON";
        return nullptr;
    }
    auto config = fromJson(json, error);
    if (!config) error = path + ": " + error;
    return config;
}

std::string AppConfig::defaultPath() { return MPOS_DEFAULT_CONFIG; }

std::shared_ptr<const AppConfig> AppConfig::current() {
    std::lock_guard lock(gMutex);
    return gCurrent;
}

void AppConfig::install(std::shared_ptr<const AppConfig> config) {
    std::lock_guard lock(gMutex);
    gCurrent = std::move(config);
}

std::string AppConfig::signingKeyFingerprint() const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(signingKey.data(), signingKey.size(), digest, &length, EVP_sha256(), nullptr);
    return platform::text::toHex(platform::ByteView(digest, 4), platform::text::HexCase::lower);
}

}  // namespace app
