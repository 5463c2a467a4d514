// Small stateless helpers the screens share: input tests, money texts, the card-number
// mask, colours from hexadecimal text and the current version.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform::ui {
class TableView;
class ViewController;
}  // namespace platform::ui

namespace app {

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
    // The last four characters of a card number (all of a shorter text): its "尾号".
    static std::string cardNumberTail(std::string_view cardNumber);
    // "RRGGBB", optionally after "0X" or "#" and with blanks around; black when malformed.
    static platform::ui::Color hexStringToColor(std::string_view text);
    // One decimal integer (optional sign), blanks and line breaks around it allowed.
    static bool isPureInt(std::string_view text);
    // A box without title showing `msg` with one button "确认" that only closes it (`title`
    // is not shown): an alert presented by `parentCtrl` on systems 8.0 and later, else an alert view.
    static void showMsgBox(const std::string& title, const std::string& msg,
                           const std::shared_ptr<platform::ui::ViewController>& parentCtrl);
    // Gives the table an empty clear footer, so no separator lines show below the last row.
    static void setExtraCellLineHidden(platform::ui::TableView& tableView);
    // The image stretched into a bitmap of `size` at scale 1.
    static std::shared_ptr<platform::ui::Image> imageWithImage(const platform::ui::Image& image,
                                                               platform::ui::Size size);
    // A 1 x 1 image of the colour.
    static std::shared_ptr<platform::ui::Image> createImageWithColor(const platform::ui::Color& color);
    // The image stretched to `size` and clipped to a rectangle whose corners are quarter
    // circles of `radius` pixels (0: the whole rectangle).
    static std::shared_ptr<platform::ui::Image> createRoundedRectImage(const platform::ui::Image& image,
                                                                       platform::ui::Size size, int radius);
    // The application's version text ("CFBundleShortVersionString" of the main bundle).
    static std::string getCurrentVersion();
};

}  // namespace app
