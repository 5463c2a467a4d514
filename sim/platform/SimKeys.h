// The simulator's three RSA key pairs (1024-bit, exponent 65537): card PIN, password and
// quick pay, in the order the client's configuration lists their public halves. Made at the
// first start and kept in a PEM file when one is named; otherwise made once per process.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

class SimKeys {
  public:
    enum Which { kPin = 0, kPassword = 1, kQuickPay = 2 };

    // The pairs in `pemFile`; when it holds none, new pairs, written there (mode 0600) only if
    // the file did not exist. Empty path: a set made once for the whole process.
    static std::shared_ptr<SimKeys> loadOrCreate(const std::string& pemFile);

    // What `pemFile` holds: nothing yet (absent), this simulator's keys, or something else,
    // which the simulator must not overwrite.
    enum class FileState { absent, keys, foreign };
    static FileState inspect(const std::string& pemFile);

    ~SimKeys();
    SimKeys(const SimKeys&) = delete;
    SimKeys& operator=(const SimKeys&) = delete;

    // The public modulus as 256 upper-case hexadecimal digits.
    std::string modulusHex(Which which) const;
    // The three moduli in configuration order.
    std::array<std::string, 3> publicKeys() const;
    // Writes the public halves as "rsaPublicKeys" into the JSON configuration at `configPath`
    // (made when missing; other entries kept), through a temporary file and a rename.
    bool writePublicKeys(const std::string& configPath) const;
    // Decrypts 256 hexadecimal digits (PKCS #1 v1.5); nothing when they do not decrypt.
    std::optional<std::string> decrypt(Which which, std::string_view hex) const;

  private:
    struct Impl;
    SimKeys();
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
