// Text conversions shared by the server gateway and a few screens: Base64, MD5 as upper-case
// hex, the form-style URL encoding the request envelope and its signature depend on, and
// small JSON helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/text/Bytes.h"
#include "platform/text/Encoding.h"

namespace platform::image {
struct Image;
}

namespace app {

using Bytes = platform::Bytes;

class Utils {
  public:
    // RFC 4648 alphabet, "=" padding, no line breaks.
    static std::string base64Encode(std::span<const std::uint8_t> bytes);
    // ASCII only; white space and "=" are skipped wherever they stand. Nothing when another
    // character is outside the alphabet or the last group holds a single character.
    static std::optional<Bytes> base64Decode(std::string_view text);

    // Form-style percent encoding of the UTF-8 bytes: letters, digits and "-._~*" stay, a space
    // becomes "+", every other byte (including "+") becomes "%XX" with upper-case hex digits.
    static std::string urlEncode(std::string_view text);
    // Replaces percent escapes by what they encode, except escapes of the reserved characters
    // "!*'();:@&+$,?%#[]", which stay escaped; "+" stays "+". Nothing when an escape is
    // malformed or the escapes do not form valid UTF-8.
    static std::optional<std::string> urlDecode(std::string_view text);

    // urlEncode of base64Encode.
    static std::string getImageWithData(std::span<const std::uint8_t> bytes);
    // getImageWithData of the image's PNG bytes (empty bytes for an image without pixels).
    static std::string getImageWithImage(const platform::image::Image& image);
    // Lower-case hex, two digits a byte, no separators.
    static std::string stringWithData(std::span<const std::uint8_t> bytes);
    // MD5 (RFC 1321) as 32 upper-case hex digits.
    static std::string md5WithData(std::span<const std::uint8_t> bytes);
    // MD5 of the text's bytes up to the first zero byte.
    static std::string md5WithString(std::string_view text);
};

// Percent encoding for URL parts: "!*'();:@&=+$,/?%#[]", the space and everything outside
// unreserved ASCII become "%XX" (a space becomes "%20").
std::string URLEncodedString(std::string_view text);
// Every percent escape replaced (UTF-8); nothing when malformed or not valid UTF-8.
std::optional<std::string> URLDecodedString(std::string_view text);

// The parsed value of a JSON text (a bare string, number or literal included); nothing on an
// error or past the bounds of readBoundedJson (objects nested 64 deep, 65,536 keys in one).
std::optional<nlohmann::ordered_json> returnObjectWithJsonStr(std::string_view text);
// Pretty-printed JSON text; nothing when the value cannot be written (invalid UTF-8 in a string).
std::optional<std::string> returnJsonStrWithObject(const nlohmann::ordered_json& object);

inline platform::ByteView bytesOf(std::string_view text) { return platform::text::asBytes(text); }

}  // namespace app
