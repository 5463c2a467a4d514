// The application's configuration (mpos.json): the payment platform's and the mall's
// endpoints, the envelope signing key, the credential encoder's RSA public keys and the
// deployment values of outside services. Nothing secret is compiled in: the defaults file
// (mpos.json in the home folder) points at the embedded simulator with keys generated for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

struct Endpoint {
    std::string scheme = "http";
    std::string host = "127.0.0.1";
    int port = 0;
    std::string path;  // starts with "/"

    // scheme://host:port + path (+ suffix)
    std::string url(const std::string& suffix = "") const;
};

struct AppConfig {
    Endpoint platform;  // the envelope service: path "/unifiedAction.do"
    Endpoint mall;      // the mall's JSON service: base path "/hdcctp/"
    // 32 lower-case letters and digits; it must survive URL encoding unchanged.
    std::string signingKey;
    // The credential encoder's three RSA public keys (card PIN, password, quick pay), each the
    // 1024-bit modulus as 256 hexadecimal digits; the exponent is 65537.
    std::vector<std::string> rsaPublicKeys;
    // The diagnostic account (one character) and pass word (11 lower-case letters) that open
    // the diagnostic page from sign-in; section "diagnostic". Either empty: no such page.
    struct Diagnostic {
        std::string account;
        std::string password;
        bool enabled() const { return !account.empty() && !password.empty(); }
    } diagnostic;
    // The web pages the application opens (section "web"): the product's web server (usage
    // agreement, fee page), the help server (operation manual), the payment platform's user
    // agreement page (an address ending in "?"), the company's web site and the customer
    // service hot line. Without the section: the product's server on 127.0.0.1 port 8080 and
    // the help server on port 8000, over http.
    struct Web {
        Endpoint product{"http", "127.0.0.1", 8080, "/"};
        Endpoint help{"http", "127.0.0.1", 8000, "/"};
        std::string userAgreement = "https://127.0.0.1/agreement?";
        std::string companySite = "http://127.0.0.1:8080/";
        std::string hotline = "4000000000";
    } web;
    // A CA bundle to trust besides the system's (for a platform with a private CA); empty: system only.
    std::string caFile;
    // The DES key of the MAC every Bell-202 reader command carries: setting "f2f_mackey8" of
    // section "itavo", 8 characters (their bytes) or 16 hexadecimal digits. Absent: the
    // reader SDK keeps its test key. The reader emulator takes the same setting.
    std::optional<std::array<std::uint8_t, 8>> f2fMacKey;
    // The two CA public keys the audio reader's key update loads (page 0, then page 1): setting
    // "caKeys" of section "itavo", an array of two objects with "index" (2 hexadecimal digits),
    // "expiry" (yyyyMMdd), "modulus" (up to 248 bytes as hexadecimal) and "exponent" (2
    // hexadecimal digits). Absent: the reader SDK keeps its generated test keys, which sign no
    // real card.
    struct CaKey {
        std::uint8_t index = 0;
        std::string expiry;
        std::vector<std::uint8_t> modulus;
        std::uint8_t exponent = 3;
    };
    std::optional<std::array<CaKey, 2>> itavoCaKeys;
    // The key the Bluetooth reader driver enciphers PIN blocks under: setting "pinKey" of
    // section "dacoria", 32 hexadecimal digits. Absent: the driver keeps its test key. The
    // reader emulator takes the same setting.
    std::optional<std::string> dacoriaPinKey;
    // Every section of the file as read, for parts that keep their own settings in it.
    nlohmann::ordered_json raw = nlohmann::ordered_json::object();

    // A section of `raw` (an empty object when absent).
    const nlohmann::ordered_json& section(const std::string& name) const;

    // Reads and checks a configuration; `error` says why when nothing is returned.
    static std::shared_ptr<AppConfig> fromJson(const nlohmann::ordered_json& json, std::string& error);
    static std::shared_ptr<AppConfig> load(const std::string& path, std::string& error);
    // The defaults file: mpos.json in the home folder (platform/store/Home.h).
    static std::string defaultPath();

    // The configuration the running application uses.
    static std::shared_ptr<const AppConfig> current();
    static void install(std::shared_ptr<const AppConfig> config);

    // A short, non-reversible mark of the signing key for diagnostics (never the key).
    std::string signingKeyFingerprint() const;
};

}  // namespace app
