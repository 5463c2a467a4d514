// The show-menu command (A10F) and its answer. The command flattens a menu tree depth first into
// the reader's menu package: for every item below the root, its level (the path of child
// numbers, right-padded with "0" to four digits, packed decimal), a child flag, its caption
// (GB18030, at most 20 bytes, with a 2-byte decimal length) and its eCode (left-padded with "0"
// to five characters). The answer names the key that ended the menu and the chosen item's eCode.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/mx/device/NVMenu.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// The key code of a menu left with the cancel key.
inline constexpr std::int32_t KEY_CANCEL = 27;
// The child flag of a package entry.
inline constexpr std::uint8_t HASCHILD = 0x01;
inline constexpr std::uint8_t HASNOCHILD = 0x00;

class NVCmdShowMenuResponse : public Answer<NVCmdShowMenuResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keycode, NVIntegerSerializer, "返回按键", 0, fixLen(1)),
                          MX_FIELD(eCodeStr, NVStringSerializer, "返回的处理码", 1, fixLen(5)));
    }
    std::int32_t keycode = 0;
    std::optional<std::string> eCodeStr;

    const std::optional<std::string>& eCode() const { return eCodeStr; }
    bool isDeviceCanceled() const { return keycode == KEY_CANCEL; }
};

class NVCmdShowMenu : public Command<NVCmdShowMenu> {
  public:
    static constexpr CommandCode kCode{"A10F"};
    using Response = NVCmdShowMenuResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(timeout, NVIntegerSerializer, "超时时间", 0, fixLen(1)),
                          MX_FIELD(menuNum, NVIntegerSerializer, "菜单个数", 1, fixLen(1)),
                          MX_FIELD(menuPayload, NVByteArrSerializer, "菜单包", 2, maxLen(1024)));
    }

    // The deepest level and the most children of one item the package can name: a level is at
    // most four digits, one digit a child.
    static constexpr std::size_t kMaxLevels = 4;
    static constexpr std::size_t kMaxChildren = 9;
    static constexpr std::size_t kMaxCaptionBytes = 20;

    NVCmdShowMenu() = default;
    // initWithMenu:timeout: — the whole command from a root and a time-out (normalised). When an
    // entry cannot be encoded the reason is pushed onto the error stack and menuPayload is none.
    NVCmdShowMenu(const MenuPtr& menu, std::int32_t timeout);

    // Seconds for the reader: values above 1000 are divided by 1000 until they are not (given in
    // milliseconds), then at most 125; a negative value becomes 60.
    static std::int32_t normalizedTimeout(std::int32_t timeout);
    // One step of the walk (an entry and, depth first, its sub-menus).
    void findMenu(const NVInnerMenuRef& entry);
    // The menu package of `container`, or none (the reason pushed onto the error stack) when an
    // entry has no caption or eCode, a caption is not GB18030 or longer than 20 bytes, an eCode
    // is longer than five characters, or the tree is deeper or wider than a level can name.
    std::optional<Bytes> menuContainerToBytes() const;

    std::vector<NVInnerMenuRef> container;
    std::map<std::string, MenuPtr> menucontext;
    std::int32_t timeout = 0;
    std::int32_t menuNum = 0;
    std::optional<Bytes> menuPayload;

  private:
    // The level of the first item the package cannot name, if any.
    std::optional<std::string> unnamedLevel_;
};

}  // namespace mx
