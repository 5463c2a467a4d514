// Bluetooth UUIDs: 16-, 32- and 128-bit forms, compared as their 128-bit value (a short
// form stands for the Bluetooth base UUID with its value in bytes 2 and 3, or 0 to 3).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ble {

class Uuid {
  public:
    // Reads "180A", "0000180A" or the 36-character form "49535343-FE7D-4AE5-8FA9-9FAFD205E455",
    // in either case. Nothing for any other text.
    static std::optional<Uuid> fromString(std::string_view text);
    // For texts fixed in code: aborts on a text fromString() refuses.
    static Uuid UUIDWithString(std::string_view text);

    // Upper-case text in the form it was given: 4 or 8 digits for a short UUID, otherwise
    // the canonical 36-character form.
    std::string UUIDString() const;
    // The canonical 36-character upper-case form of the 128-bit value.
    std::string canonicalString() const;
    // The bytes of the form it was given: 2 for a 16-bit UUID, 4 for a 32-bit one, 16 otherwise.
    std::vector<std::uint8_t> data() const;

    friend bool operator==(const Uuid& a, const Uuid& b) { return a.bytes_ == b.bytes_; }
    friend auto operator<=>(const Uuid& a, const Uuid& b) { return a.bytes_ <=> b.bytes_; }

  private:
    Uuid() = default;
    std::array<std::uint8_t, 16> bytes_{};
    std::uint8_t shortLength_ = 0;  // 2 or 4 for a short form, 0 for a full one
};

}  // namespace platform::ble
