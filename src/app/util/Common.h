// Small stateless helpers the screens share: input tests, money texts, the card-number
// mask, colours from hexadecimal text and the current version.
#pragma once

#include <string>
#include <string_view>

namespace app {

// A colour with components from 0 to 1.
struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const RgbColor&) const = default;
};

class Common {
public:
    // "1" followed by ten digits.
    static bool isPhoneNumber(std::string_view text);
    // 15 or 18 characters, all digits except that the last may be "x" or "X" (no check digit).
    static bool validateIdentityCard(std::string_view text);
    // Yuan text to fen text: "%.2f" of the leading number with the "." removed (0.05 -> "005").
    static std::string orderAmtFormat(std::string_view yuan);
    // Fen text to yuan text with two decimals (1250 -> "12.50").
    static std::string rerverseOrderAmtFormat(std::string_view fen);
    // Every character but the last four becomes "*"; texts of four characters or fewer are kept.
    static std::string bankCardNumSecret(std::string_view cardNumber);
    // "RRGGBB", optionally after "0X" or "#" and with blanks around; black when malformed.
    static RgbColor hexStringToColor(std::string_view text);
    // One decimal integer (optional sign), blanks and line breaks around it allowed.
    static bool isPureInt(std::string_view text);
    // The application's version text ("CFBundleShortVersionString" of the main bundle).
    static std::string getCurrentVersion();
    // The leading decimal number of a text (blanks skipped), 0 when there is none.
    static double leadingNumber(std::string_view text);
};

}  // namespace app
