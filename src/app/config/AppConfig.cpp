/*
 * Reads the JSON configuration file into an AppConfig and keeps the instance the running
 * application uses. load opens and parses the file and passes the JSON to fromJson. fromJson first
 * checks the type of every listed setting against kSettings, then reads the endpoints, the signing
 * key, the RSA keys, the web pages, the diagnostic account and the optional reader keys, and stops
 * at the first fault with a message in error. current and install share gCurrent under gMutex.
 * Settings that are not read here are kept in raw for section.
 */
#include "app/config/AppConfig.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include <openssl/evp.h>

#include "platform/store/Home.h"
#include "platform/text/Hex.h"

namespace app {
namespace {

// Guards only gCurrent. Readers get their own shared_ptr copy, so a configuration they hold stays
// alive after install replaces it.
std::mutex gMutex;
std::shared_ptr<const AppConfig> gCurrent;

// The JSON type each known setting must have where it is present ("section.field"); a
// setting of another type stops the load with its name, before any of it is read.
enum class Kind { Object, String, Integer, Texts };

struct Setting {
    const char* path;
    Kind kind;
};

// Each section comes before its own fields. A section of the wrong type is therefore reported by
// its own entry, and settingAt skips its fields. Absence is never an error here. f2f_mackey8,
// caKeys and pinKey are not listed, so fromJson checks their types itself.
constexpr Setting kSettings[] = {
    {"platform", Kind::Object},
    {"platform.scheme", Kind::String},
    {"platform.host", Kind::String},
    {"platform.port", Kind::Integer},
    {"platform.path", Kind::String},
    {"mall", Kind::Object},
    {"mall.scheme", Kind::String},
    {"mall.host", Kind::String},
    {"mall.port", Kind::Integer},
    {"mall.path", Kind::String},
    {"signingKey", Kind::String},
    {"rsaPublicKeys", Kind::Texts},
    {"caFile", Kind::String},
    {"sharing", Kind::Object},
    {"sharing.weiboRedirectUri", Kind::String},
    {"sharing.qqAppId", Kind::String},
    {"sharing.qqAppKey", Kind::String},
    {"sharing.wechatAppId", Kind::String},
    {"sharing.wechatAppSecret", Kind::String},
    {"sharing.serviceAppKey", Kind::String},
    {"sharing.downloadPage", Kind::String},
    {"backend", Kind::Object},
    {"backend.appKey", Kind::String},
    {"itavo", Kind::Object},
    {"dacoria", Kind::Object},
    {"display", Kind::Object},
    {"web", Kind::Object},
    {"web.product", Kind::Object},
    {"web.product.scheme", Kind::String},
    {"web.product.host", Kind::String},
    {"web.product.port", Kind::Integer},
    {"web.product.path", Kind::String},
    {"web.help", Kind::Object},
    {"web.help.scheme", Kind::String},
    {"web.help.host", Kind::String},
    {"web.help.port", Kind::Integer},
    {"web.help.path", Kind::String},
    {"web.userAgreement", Kind::String},
    {"web.companySite", Kind::String},
    {"web.hotline", Kind::String},
    {"distribution", Kind::Object},
    {"distribution.scheme", Kind::String},
    {"distribution.host", Kind::String},
    {"distribution.port", Kind::Integer},
    {"distribution.path", Kind::String},
    {"distribution.appId", Kind::String},
    {"distribution.apiToken", Kind::String},
    {"distribution.updateHosts", Kind::Texts},
    {"services", Kind::Object},
    {"services.fixedAccount", Kind::Object},
    {"services.fixedAccount.brand", Kind::String},
    {"services.fixedAccount.mobileNo", Kind::String},
    {"services.advertiser", Kind::Object},
    {"services.advertiser.name", Kind::String},
    {"services.advertiser.site", Kind::String},
    {"services.lending", Kind::Object},
    {"services.lending.site", Kind::String},
    {"services.lending.sourceId", Kind::String},
    {"diagnostic", Kind::Object},
    {"diagnostic.account", Kind::String},
    {"diagnostic.password", Kind::String},
    {"audio", Kind::Object},
    {"audio.backend", Kind::String},
    {"audio.device", Kind::String},
    {"audio.config", Kind::String},
    {"ble", Kind::Object},
    {"ble.backend", Kind::String},
    {"ble.adapter", Kind::String},
    {"network", Kind::Object},
    {"network.backend", Kind::String},
    {"notifications", Kind::Object},
    {"notifications.backend", Kind::String},
    {"biometrics", Kind::Object},
    {"biometrics.backend", Kind::String},
    {"location", Kind::Object},
    {"location.backend", Kind::String},
    {"location.desktopId", Kind::String},
    {"camera", Kind::Object},
    {"camera.backend", Kind::String},
    {"camera.pipeline", Kind::String},
    {"camera.device", Kind::String},
    {"photos", Kind::Object},
    {"photos.backend", Kind::String},
    {"photos.folder", Kind::String},
    {"opener", Kind::Object},
    {"opener.backend", Kind::String},
    {"opener.command", Kind::String},
};

// Texts passes an empty array, because all_of is true on no items. Integer rejects 8080.0 but
// accepts 8080.
bool hasKind(const nlohmann::ordered_json& value, Kind kind) {
    switch (kind) {
        case Kind::Object:
            return value.is_object();
        case Kind::String:
            return value.is_string();
        case Kind::Integer:
            return value.is_number_integer();
        case Kind::Texts:
            return value.is_array() &&
                   std::all_of(value.begin(), value.end(), [](const auto& item) { return item.is_string(); });
    }
    return false;
}

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Object:
            return "an object";
        case Kind::String:
            return "a string";
        case Kind::Integer:
            return "an integer";
        case Kind::Texts:
            return "a list of strings";
    }
    return "";
}

// The setting at a dotted path, or null when it or a section on its way is absent (a section
// of the wrong type is reported by its own entry, which comes first).
const nlohmann::ordered_json* settingAt(const nlohmann::ordered_json& json, std::string_view path) {
    // For "web.product.port" this walks "web", then "product", then "port", and returns a pointer
    // into json itself. A path without a dot takes a single step.
    const nlohmann::ordered_json* node = &json;
    while (true) {
        auto dot = path.find('.');
        auto name = path.substr(0, dot);
        // A non-object on the way, such as "web": 5, makes "web.product" absent here, while "web"
        // fails its own Object check.
        if (!node->is_object()) return nullptr;
        auto it = node->find(name);
        if (it == node->end()) return nullptr;
        node = &*it;
        if (dot == std::string_view::npos) return node;
        path.remove_prefix(dot + 1);
    }
}

// Reports only the first mismatch in table order, for example "platform.port" must be an integer.
bool checkTypes(const nlohmann::ordered_json& json, std::string& error) {
    for (const auto& setting : kSettings) {
        const auto* value = settingAt(json, setting.path);
        if (value && !hasKind(*value, setting.kind)) {
            error = std::string("\"") + setting.path + "\" must be " + kindName(setting.kind);
            return false;
        }
    }
    return true;
}

bool readEndpoint(const nlohmann::ordered_json& json, const char* name, const char* defaultPath, Endpoint& out,
                  std::string& error) {
    // The endpoint section itself is required, even though each field has a default.
    auto it = json.find(name);
    if (it == json.end()) {
        error = std::string("missing endpoint \"") + name + "\"";
        return false;
    }
    // value() would throw on a present field of another type; checkTypes has already ruled that
    // out for the listed endpoints.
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
    // Any text exactly 8 characters long is taken as its bytes, even when it is also valid
    // hexadecimal. Otherwise it must decode to exactly 8 bytes, so 12 hexadecimal digits, which
    // decode to 6 bytes, fail.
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

// One entry of "caKeys"; nothing when a field is missing or malformed.
std::optional<AppConfig::CaKey> caKeyFrom(const nlohmann::ordered_json& entry) {
    // A non-object entry, and below any missing or malformed field, gives nothing, so the whole
    // caKeys setting is refused.
    if (!entry.is_object()) return std::nullopt;
    // A missing or non-string field reads as empty, and the empty text then fails its own check
    // below.
    auto text = [&](const char* name) {
        auto it = entry.find(name);
        return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Only exactly two characters are decoded, so "3" and "003" both fail, and "03" gives the byte
    // 3.
    auto oneByte = [](const std::string& hex) -> std::optional<std::uint8_t> {
        auto bytes = hex.size() == 2 ? platform::text::fromHex(hex) : std::nullopt;
        return bytes ? std::optional<std::uint8_t>(bytes->front()) : std::nullopt;
    };
    AppConfig::CaKey key;
    auto index = oneByte(text("index"));
    auto exponent = oneByte(text("exponent"));
    key.expiry = text("expiry");
    auto modulus = platform::text::fromHex(text("modulus"));
    // Only eight digits are required here; the digits are not checked as a real calendar date.
    const bool dateDigits = key.expiry.size() == 8 && std::all_of(key.expiry.begin(), key.expiry.end(),
                                                                  [](char c) { return c >= '0' && c <= '9'; });
    // 248 bytes: the longest modulus a CA key has.
    if (!index || !exponent || !dateDigits || !modulus || modulus->empty() || modulus->size() > 248)
        return std::nullopt;
    key.index = *index;
    key.exponent = *exponent;
    key.modulus.assign(modulus->begin(), modulus->end());
    return key;
}

bool validSigningKey(const std::string& key) {
    // Exactly 32 characters; an upper-case letter or any other sign, such as '-', rejects the key.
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
    // Static, so the returned reference stays valid for any caller. A present section of another
    // type is returned as it is.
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
        // Types are checked before anything is read, so the value() calls below get the types they
        // expect.
        if (!checkTypes(json, error)) return nullptr;
        auto config = std::make_shared<AppConfig>();
        // The whole JSON is copied into raw before the checks that follow, but a failure returns
        // nothing, so this copy is then dropped.
        config->raw = json;
        if (!readEndpoint(json, "platform", "/unifiedAction.do", config->platform, error)) return nullptr;
        if (!readEndpoint(json, "mall", "/hdcctp/", config->mall, error)) return nullptr;
        config->signingKey = json.value("signingKey", "");
        if (!validSigningKey(config->signingKey)) {
            error = "signingKey must be 32 lower-case letters and digits";
            return nullptr;
        }
        // Non-string items are skipped; neither the count nor the length of the keys is checked
        // here.
        if (auto keys = json.find("rsaPublicKeys"); keys != json.end() && keys->is_array())
            for (const auto& k : *keys)
                if (k.is_string()) config->rsaPublicKeys.push_back(k.get<std::string>());
        config->caFile = json.value("caFile", "");
        if (auto web = json.find("web"); web != json.end()) {
            // Each web endpoint is optional, and an absent one keeps its default from Web. A
            // faulty one fails with a prefixed message, for example web: endpoint "help": path
            // must start with /.
            for (auto [name, endpoint] :
                 {std::pair{"product", &config->web.product}, std::pair{"help", &config->web.help}}) {
                if (!web->contains(name)) continue;
                if (!readEndpoint(*web, name, "/", *endpoint, error)) {
                    error = "web: " + error;
                    return nullptr;
                }
                // readEndpoint guarantees the path is not empty, so back() is valid here; "/docs"
                // becomes "/docs/".
                if (endpoint->path.back() != '/') endpoint->path += '/';
            }
            // An absent field falls back to the value already held, which is the Web default.
            config->web.userAgreement = web->value("userAgreement", config->web.userAgreement);
            config->web.companySite = web->value("companySite", config->web.companySite);
            config->web.hotline = web->value("hotline", config->web.hotline);
        }
        // A missing field reads as empty, which turns the diagnostic page off through enabled().
        if (auto diag = json.find("diagnostic"); diag != json.end() && diag->is_object()) {
            config->diagnostic.account = diag->value("account", "");
            config->diagnostic.password = diag->value("password", "");
        }
        if (auto itavo = json.find("itavo"); itavo != json.end() && itavo->is_object()) {
            if (auto key = itavo->find("f2f_mackey8"); key != itavo->end()) {
                // A present key of another type is reported with the same message as malformed
                // text.
                config->f2fMacKey = key->is_string() ? macKeyFromText(key->get<std::string>()) : std::nullopt;
                if (!config->f2fMacKey) {
                    error = "itavo.f2f_mackey8 must be 8 characters or 16 hexadecimal digits";
                    return nullptr;
                }
            }
            if (auto keys = itavo->find("caKeys"); keys != itavo->end()) {
                std::optional<AppConfig::CaKey> first, second;
                // Anything but an array of exactly two valid entries leaves first or second empty
                // and fails. The order of the entries is kept.
                if (keys->is_array() && keys->size() == 2) {
                    first = caKeyFrom((*keys)[0]);
                    second = caKeyFrom((*keys)[1]);
                }
                if (!first || !second) {
                    error =
                        "itavo.caKeys must be two keys, each with index and exponent (2 hexadecimal digits), "
                        "expiry (yyyyMMdd) and modulus (up to 248 bytes in hexadecimal)";
                    return nullptr;
                }
                config->itavoCaKeys = std::array<AppConfig::CaKey, 2>{std::move(*first), std::move(*second)};
            }
        }
        if (auto dacoria = json.find("dacoria"); dacoria != json.end() && dacoria->is_object()) {
            if (auto key = dacoria->find("pinKey"); key != dacoria->end()) {
                if (key->is_string()) {
                    std::string text = key->get<std::string>();
                    // The key is kept as text, and only when it has 32 characters that decode as
                    // hexadecimal; anything else leaves dacoriaPinKey empty, and the load fails
                    // below.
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
        // Every setting's type was checked above; this is a guard against one missed there.
        error = std::string("configuration: ") + e.what();
        return nullptr;
    }
}

std::shared_ptr<AppConfig> AppConfig::load(const std::string& path, std::string& error) {
    std::error_code ec;
    // A folder is reported by name, so it does not show up as an unreadable file or as bad JSON.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + " is a folder, not a configuration file";
        return nullptr;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return nullptr;
    }
    // Parsing without exceptions marks bad input as discarded instead of throwing.
    auto json = nlohmann::ordered_json::parse(in, nullptr, false);
    if (json.is_discarded()) {
        error = path + " is not valid JSON";
        return nullptr;
    }
    auto config = fromJson(json, error);
    // The path goes in front of fromJson's message, for example path: missing endpoint "mall".
    if (!config) error = path + ": " + error;
    return config;
}

std::string AppConfig::defaultPath() { return (platform::store::homeFolder() / "mpos.json").string(); }

std::shared_ptr<const AppConfig> AppConfig::current() {
    std::lock_guard lock(gMutex);
    return gCurrent;
}

void AppConfig::install(std::shared_ptr<const AppConfig> config) {
    std::lock_guard lock(gMutex);
    gCurrent = std::move(config);
}

std::string AppConfig::signingKeyFingerprint() const {
    // SHA-256 of the key, of which only the first 4 bytes are shown, as 8 lower-case hexadecimal
    // digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(signingKey.data(), signingKey.size(), digest, &length, EVP_sha256(), nullptr);
    return platform::text::toHex(platform::ByteView(digest, 4), platform::text::HexCase::lower);
}

}  // namespace app
