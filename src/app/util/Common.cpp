// Small stateless helpers the screens share.
#include "app/util/Common.h"

#include "app/util/DeviceCategory.h"
#include "platform/log/Redact.h"
#include "platform/store/Bundle.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {
namespace {

// The six ASCII white-space characters that trim removes; other Unicode spaces stay.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Narrows the view from both ends without copying; an all-blank text gives an empty view.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// True for an empty text as well, so callers that need at least one digit test the length first
// (isPhoneNumber by its size of 11, isPureInt by !empty).
bool allDigits(std::string_view text) {
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

// The buffer holds any double in %.2f, whose integer part reaches about 309 digits, plus sign,
// point and two decimals.
std::string fixed2(double value) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

// Reads a hexadecimal pair up to its first non-hexadecimal character.
int hexPair(std::string_view pair) {
    int value = 0;
    for (char c : pair) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Accepts upper case only, which is why hexStringToColor upper-cases first. Example: "A0"
        // gives 10 * 16 + 0 = 160.
        value = value * 16 + d;
    }
    return value;
}

}  // namespace

// The size is tested first, so text[0] is never read on an empty view.
bool Common::isPhoneNumber(std::string_view text) { return text.size() == 11 && text[0] == '1' && allDigits(text); }

bool Common::validateIdentityCard(std::string_view text) {
    if (text.size() != 15 && text.size() != 18) return false;
    char last = text.back();
    // The last character is tested apart from the rest because only it may be a letter; substr
    // drops just that one.
    return allDigits(text.substr(0, text.size() - 1)) && (isDigit(last) || last == 'x' || last == 'X');
}

std::string Common::orderAmtFormat(std::string_view yuan) {
    // Text with no leading number counts as 0 and gives "000". Example: "12.5" becomes "12.50",
    // then "1250". Leading zeros stay because only the point is erased.
    std::string text = fixed2(platform::text::leadingDecimal(yuan).value_or(0));
    std::erase(text, '.');
    return text;
}

std::string Common::rerverseOrderAmtFormat(std::string_view fen) {
    // Dividing by 100.0 keeps the fraction: "7" gives 0.07, written "0.07"; text with no number
    // gives "0.00".
    return fixed2(platform::text::leadingDecimal(fen).value_or(0) / 100.0);
}

std::string Common::bankCardNumSecret(std::string_view cardNumber) { return platform::log::maskCardNumber(cardNumber); }

std::string Common::cardNumberTail(std::string_view cardNumber) {
    auto characters = platform::ui::codePoints(cardNumber);
    // Counts in code points, not bytes, so multi-byte characters are never split. Output starts
    // four code points from the end, or at the first one when there are four or fewer.
    return platform::ui::toUtf8(characters, characters.size() > 4 ? characters.size() - 4 : 0);
}

platform::ui::Color Common::hexStringToColor(std::string_view text) {
    // Upper-casing first lets the prefix tests also match "0x" and lets hexPair read lower-case
    // digits.
    std::string s(trim(text));
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const platform::ui::Color black = platform::ui::Color::black();
    // A text shorter than six characters can never hold RRGGBB, with or without a prefix.
    if (s.size() < 6) return black;
    if (s.starts_with("0X")) s.erase(0, 2);
    if (s.starts_with("#")) s.erase(0, 1);
    // After stripping, exactly six characters must remain: "#12345" and "0X1234567" give black.
    // The two prefixes are tried in turn, so "0X#ABCDEF" is also read as ABCDEF.
    if (s.size() != 6) return black;
    std::string_view v(s);
    // Each pair is scaled to 0..1, so "FF8000" gives 255/255, 128/255 and 0, with alpha always 1.
    // A non-hex character cuts its pair short: "G5" reads as 0, "5G" as 5.
    return {hexPair(v.substr(0, 2)) / 255.0, hexPair(v.substr(2, 2)) / 255.0, hexPair(v.substr(4, 2)) / 255.0, 1.0};
}

bool Common::isPureInt(std::string_view text) {
    text = trim(text);
    // Only one sign is dropped, so "+-5" then fails on "-", and a bare "+" fails as empty.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return !text.empty() && allDigits(text);
}

void Common::showMsgBox(const std::string& /*title*/, const std::string& msg,
                        const std::shared_ptr<platform::ui::ViewController>& parentCtrl) {
    using namespace platform::ui;
    // The alert controller needs a presenter, so with no parentCtrl nothing is shown. The older
    // alert view shows itself.
    if (DeviceCategory::isIOS8()) {
        auto alert = AlertController::create("", msg, AlertStyle::Alert);
        alert->addAction({"确认", AlertActionStyle::Default, {}});
        if (parentCtrl) parentCtrl->presentViewController(alert, true);
        return;
    }
    auto box =
        std::make_shared<AlertView>("", msg, std::weak_ptr<AlertViewDelegate>(), "", std::vector<std::string>{"确认"});
    box->show();
}

void Common::setExtraCellLineHidden(platform::ui::TableView& tableView) {
    auto footer = std::make_shared<platform::ui::View>();
    footer->setBackgroundColor(platform::ui::Color::clear());
    tableView.setTableFooterView(footer);
}

std::shared_ptr<platform::ui::Image> Common::imageWithImage(const platform::ui::Image& image, platform::ui::Size size) {
    auto out = std::make_shared<platform::ui::Image>();
    // Sizes are truncated to whole pixels and clamped at 0; a zero-size target gives an empty
    // bitmap and the loops below never run.
    out->width = std::max(0, static_cast<int>(size.width));
    out->height = std::max(0, static_cast<int>(size.height));
    out->rgba.assign(std::size_t(out->width) * out->height * 4, 0);
    // A source without pixels gives a fully transparent bitmap of the target size.
    if (!image.hasPixels()) return out;
    // Nearest source pixel for each target pixel.
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            // Samples at pixel centres. Shrinking width 4 to 2, x = 0 maps to 0.5 * 4 / 2 = 1 and
            // x = 1 to 1.5 * 4 / 2 = 3, so the index stays below the source width.
            int sx = static_cast<int>((x + 0.5) * image.width / out->width);
            int sy = static_cast<int>((y + 0.5) * image.height / out->height);
            const std::uint8_t* from = &image.rgba[(std::size_t(sy) * image.width + sx) * 4];
            std::copy(from, from + 4, &out->rgba[(std::size_t(y) * out->width + x) * 4]);
        }
    return out;
}

std::shared_ptr<platform::ui::Image> Common::createImageWithColor(const platform::ui::Color& color) {
    auto out = std::make_shared<platform::ui::Image>();
    out->width = out->height = 1;
    // Channels are clamped to 0..1 before scaling and rounding, so 0.5 becomes 128.
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    out->rgba = {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
    return out;
}

std::shared_ptr<platform::ui::Image> Common::createRoundedRectImage(const platform::ui::Image& image,
                                                                    platform::ui::Size size, int radius) {
    // Rounding works on the resized bitmap, so the radius is in target pixels.
    auto out = imageWithImage(image, size);
    if (radius <= 0) return out;
    double r = radius;
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            // Distance of the pixel centre from the centre of its corner's quarter circle.
            double px = x + 0.5, py = y + 0.5;
            // cx and cy clamp the centre into the rectangle inset by r on each side. Away from the
            // corners the distance is 0, so only corner pixels can be cleared. Example with r =
            // 10: centre (0.5, 0.5) lies about 13.4 from (10, 10) and is cleared.
            double cx = px < r ? r : px > out->width - r ? out->width - r : px;
            double cy = py < r ? r : py > out->height - r ? out->height - r : py;
            // A cleared pixel gets zero in all four channels, which makes it fully transparent.
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) > r * r)
                std::fill_n(&out->rgba[(std::size_t(y) * out->width + x) * 4], 4, std::uint8_t{0});
        }
    return out;
}

std::string Common::getCurrentVersion() { return platform::store::Bundle::main().shortVersionString(); }

}  // namespace app
