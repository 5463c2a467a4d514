/*
 * Builds the show-menu command from a menu tree. The constructor first walks the tree depth first
 * through findMenu. The walk appends each non-top item to container with its level path, and
 * records in menucontext the items whose eCode has exactly five characters. The constructor then
 * normalises the time-out, sets menuNum to the number of collected entries and packs them with
 * menuContainerToBytes. Packing reads container and unnamedLevel_, so it only works after the
 * walk. Every failure pushes a reason onto the shared error stack and leaves menuPayload empty.
 */
#include "sdk/mx/device/MenuCommands.h"

#include "platform/text/Encoding.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// An eCode fills five characters in the package; only eCodes of exactly this length are recorded
// in menucontext.
constexpr std::size_t kECodeLength = 5;

bool isFiveCharacters(const std::optional<std::string>& eCode) {
    if (!eCode) return false;
    return platform::text::codePointCount(*eCode) == kECodeLength;
}

// Returning nullopt_t lets a function with an optional result push the reason and return in one
// statement.
std::nullopt_t refuse(const std::string& reason) {
    NVExceptionErrorStack::sharedInstance().pushReason(reason);
    return std::nullopt;
}

}  // namespace

NVCmdShowMenu::NVCmdShowMenu(const MenuPtr& menu, std::int32_t timeout) {
    // The root starts with no level, so its children get the levels "1", "2", and so on.
    findMenu(NVInnerMenuRef(std::nullopt, menu));
    // The parameter hides the member, so the member is named through this.
    this->timeout = normalizedTimeout(timeout);
    // The count must come after the walk, because container is empty until then.
    menuNum = static_cast<std::int32_t>(container.size());
    menuPayload = menuContainerToBytes();
}

std::int32_t NVCmdShowMenu::normalizedTimeout(std::int32_t timeout) {
    while (timeout > 1000) timeout /= 1000;
    // Worked values: 30000 becomes 30, 1001000 becomes 1001 and then 1, and 200 is capped at 125.
    if (timeout > 125) return 125;
    if (timeout < 0) return 60;
    return timeout;
}

void NVCmdShowMenu::findMenu(const NVInnerMenuRef& entry) {
    const MenuPtr& menu = entry.menu;
    if (!menu) return;
    if (!menu->isTop()) {
        container.push_back(entry);
        if (!isFiveCharacters(entry.eCode)) return;
        // A later item with the same eCode replaces the earlier one in menucontext.
        menucontext[*entry.eCode] = menu;
    }
    if (!entry.hasChild) return;
    const std::string base = entry.level.value_or("");
    std::size_t k = 0;
    for (const MenuPtr& child : menu->subMenu()) {
        ++k;
        // Each level adds one digit to its parent's, so the third child of "1" gets "13".
        const std::string level = base + std::to_string(k);
        // A tenth child or a fifth level cannot be told apart from other paths on the reader. The
        // walk stops there: the menu is refused anyway, and a tree that holds itself (an item
        // added under its own descendant) would never end.
        if (k > kMaxChildren || level.size() > kMaxLevels) {
            // Only the first level that cannot be named is kept, and the message reports that one.
            if (!unnamedLevel_) unnamedLevel_ = level;
            return;
        }
        findMenu(NVInnerMenuRef(level, child));
    }
}

std::optional<Bytes> NVCmdShowMenu::menuContainerToBytes() const {
    // The package is refused as a whole before any entry is packed.
    if (unnamedLevel_) return refuse("menu level can not be named by 4 digits: " + *unnamedLevel_);
    Bytes package;
    for (const NVInnerMenuRef& entry : container) {
        std::string level = entry.level.value_or("");
        // The walk keeps levels at four digits or fewer, so this call only pads: "13" becomes
        // "1300".
        level.resize(kMaxLevels, '0');
        auto levelBytes = NVISOUtils::str2bcd(level, true);
        if (!levelBytes) return refuse("menu level can not be named by 4 digits: " + level);
        package.insert(package.end(), levelBytes->begin(), levelBytes->end());
        package.push_back(entry.hasChild ? HASCHILD : HASNOCHILD);

        std::optional<Bytes> caption;
        if (entry.content) caption = platform::text::encode(*entry.content, platform::text::Encoding::gb18030);
        // An item with no content leaves caption empty, so it is refused with the same message as
        // a failed conversion.
        if (!caption) return refuse("0 : cann't convert string to data by GBK");
        if (caption->size() > kMaxCaptionBytes) return refuse("conotent length should be below to 20!");
        // The size is at most 20 here, so it always fits four decimal digits; 12 bytes gives 0012.
        const Bytes length = *NVISOUtils::intToBCD(static_cast<std::int64_t>(caption->size()), 4, true);
        package.insert(package.end(), length.begin(), length.end());
        package.insert(package.end(), caption->begin(), caption->end());

        // An item without an eCode cannot be named on the reader at all.
        if (!entry.eCode) return refuse("eCode of menu item is null!");
        const auto characters = platform::text::codePointCount(*entry.eCode);
        // A count that cannot be made, or one above five, is refused; shorter eCodes are padded
        // next.
        if (!characters || *characters > kECodeLength) return refuse("eCode length be below to 5!");
        // For example, "abc" becomes "00abc".
        const auto eCode = NVISOUtils::padleft(*entry.eCode, kECodeLength, '0');
        std::optional<Bytes> eCodeBytes;
        if (eCode) eCodeBytes = platform::text::encode(*eCode, platform::text::Encoding::gb18030);
        if (!eCodeBytes) return refuse("0 : cann't convert string to data by GBK");
        package.insert(package.end(), eCodeBytes->begin(), eCodeBytes->end());
    }
    // The entries follow one another in container order, with no separator or count inside the
    // package.
    return package;
}

}  // namespace mx
