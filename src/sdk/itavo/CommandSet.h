// The reader's command set, declared once: each command's class and sub-command, the
// builder operations that send it and what its answer data holds. The command builders
// write the codes from here, the answer parser looks answers up here, and the fuzz target
// and the tests walk the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace itavo {

// Class << 8 | sub-command. Each name carries the two code bytes, so grepping "02A0" finds
// the command; the rest of the name is its builder's.
enum class Command : std::uint16_t {
    k0200GetKsn = 0x0200,
    k0202GetRandom = 0x0202,
    k0203Detector = 0x0203,
    k0204DataEnc = 0x0204,
    k0205GetPin = 0x0205,
    k0206GetMac = 0x0206,
    k0207GetDes = 0x0207,
    k0208ConOper = 0x0208,
    k0210ReNewKey = 0x0210,
    k0211ReNewVT = 0x0211,
    k0212VT = 0x0212,
    k0220TransPinEnc = 0x0220,
    k0221InitApp = 0x0221,
    k0222DESDec = 0x0222,
    k0280GetExtKsn = 0x0280,
    k0287Userinput = 0x0287,
    k0288ExtConOper = 0x0288,
    k0293ExtCtrlConOper = 0x0293,
    k02A0EmvSwiper = 0x02A0,
    k02FFThroughOrders = 0x02FF,
    k0300GetCardNo = 0x0300,
    k0301GetTrackPlaintext = 0x0301,
    k0907Exit = 0x0907,
    k0908BatLevel = 0x0908,
    k0909ReTrans = 0x0909,
    k091BTerminalType = 0x091B,
    k0922UpdateTerminalParameters = 0x0922,
    k0923SecondIssuance = 0x0923,
    k0926ReNewTMK = 0x0926,
    k0931SetDateTime = 0x0931,
    k0932GetDateTime = 0x0932,
    k0933SaveDataToDevice = 0x0933,
    k0934GetDataFromDevice = 0x0934,
    k0935FlowNumber = 0x0935,
    k0936SaveData = 0x0936,
    k0937ReNewTMK3 = 0x0937,  // BLE reader only
    k0B00PrtState = 0x0B00,
    k0B01PrtData = 0x0B01,
    k0B02CashboxControl = 0x0B02,
    k0D00Display = 0x0D00,
};

constexpr std::uint8_t commandClass(Command c) { return static_cast<std::uint8_t>(static_cast<unsigned>(c) >> 8); }
constexpr std::uint8_t subCommand(Command c) { return static_cast<std::uint8_t>(static_cast<unsigned>(c) & 0xFF); }

// What a successful answer's data holds, as the answer parser reads it (d = the frame,
// 'm' at d[0]; n = the data length at d[7..8]; L|x = a length byte, then x).
enum class AnswerLayout : std::uint8_t {
    none,           // nothing the parser reads: the record holds the frame, class, sub and status
    ksnAndVersion,  // KSN and 7 version bytes (send mode 0), or KSN (8) and hardware serial (10)
    psamAndSerial,  // PSAM number (8), hardware serial (10)
    cardSwipe,      // track lengths, then tracks, random, KSN, card number and expiry, MAC
    data,           // n bytes from d[9] into the command's one field
    mac,            // n MAC bytes, compared with the check value the builder stored
    tracksAndPan,   // n − 8 encrypted track bytes, then the 8 PAN bytes
    twoFields,      // L|first field, L|second field
    combinedRead,   // flags, then card number, tracks, PIN, PSAM, serial, MAC by the stored 02 93 mode
    emvRead,        // flags, tracks, random, expiry, card number, PAN, IC data, KSN, MAC
    orders,         // the index byte, then the data
    trackSplit,     // plain tracks separated by FF runs, then the PAN
    terminalType,   // kind, flags, then serial, versions, Bluetooth name/version/address, PSAM
    parameters,     // parameter data, or a CA key update step while one runs
    icResult,       // result byte, L|script result, data
    storedData,     // 8 bytes, then the stored data
    printPage,      // page << 4 | total: the package the reader asks for next
    bleRandom,      // n random bytes; only the BLE reader has the command, and its parser reads them
};

struct CommandInfo {
    Command code;
    std::string_view builders;  // the builder operations that send it, separated by spaces
    AnswerLayout answer;
};

inline constexpr CommandInfo kCommandSet[] = {
    {Command::k0200GetKsn, "Request_GetKsn f2f_getksn", AnswerLayout::ksnAndVersion},
    {Command::k0202GetRandom, "Request_GetRandom", AnswerLayout::none},
    {Command::k0203Detector, "startDetector f2f_getMiWenCiKa", AnswerLayout::cardSwipe},
    {Command::k0204DataEnc, "Request_DataEnc Request_DESEnc", AnswerLayout::data},
    {Command::k0205GetPin, "Request_GetPin", AnswerLayout::data},
    {Command::k0206GetMac,
     "Request_GetMac Request_GetMac1 Request_GetMac2 Request_CheckMac Request_CheckMac2 Request_CheckMacEx",
     AnswerLayout::mac},
    {Command::k0207GetDes, "Request_GetDes", AnswerLayout::tracksAndPan},
    {Command::k0208ConOper, "Request_ConOper", AnswerLayout::none},
    {Command::k0210ReNewKey, "Request_ReNewKey", AnswerLayout::none},
    {Command::k0211ReNewVT, "Request_ReNewVT", AnswerLayout::none},
    {Command::k0212VT, "Request_VT", AnswerLayout::twoFields},
    {Command::k0220TransPinEnc, "TransPinEnc", AnswerLayout::data},
    {Command::k0221InitApp, "Request_InitApp", AnswerLayout::none},
    {Command::k0222DESDec, "Request_DESDec", AnswerLayout::data},
    {Command::k0280GetExtKsn, "Request_GetExtKsn", AnswerLayout::psamAndSerial},
    {Command::k0287Userinput, "Get_Userinput", AnswerLayout::data},
    {Command::k0288ExtConOper, "Request_ExtConOper", AnswerLayout::none},
    {Command::k0293ExtCtrlConOper, "Request_ExtCtrlConOper", AnswerLayout::combinedRead},
    {Command::k02A0EmvSwiper, "stat_EmvSwiper", AnswerLayout::emvRead},
    {Command::k02FFThroughOrders, "Request_ThroughOrders", AnswerLayout::orders},
    {Command::k0300GetCardNo, "Request_GetCardNo request_cardNo", AnswerLayout::data},
    {Command::k0301GetTrackPlaintext, "Request_GetTrackPlaintext request_TrackExpress", AnswerLayout::trackSplit},
    {Command::k0907Exit, "Request_Exit", AnswerLayout::none},
    {Command::k0908BatLevel, "Request_BatLevel", AnswerLayout::none},
    {Command::k0909ReTrans, "Request_ReTrans", AnswerLayout::none},
    {Command::k091BTerminalType, "getTerminalType", AnswerLayout::terminalType},
    {Command::k0922UpdateTerminalParameters, "UpdateTerminalParameters publickeyRepair", AnswerLayout::parameters},
    {Command::k0923SecondIssuance, "secondIssuance", AnswerLayout::icResult},
    {Command::k0926ReNewTMK, "Request_ReNewTMK Request_ReNewTMK2", AnswerLayout::none},
    {Command::k0931SetDateTime, "Request_SetDateTime", AnswerLayout::none},
    {Command::k0932GetDateTime, "Request_GetDateTime", AnswerLayout::data},
    {Command::k0933SaveDataToDevice, "Request_SaveDataToDevice", AnswerLayout::none},
    {Command::k0934GetDataFromDevice, "Request_GetDataFromDevice Request_GetDataFromDevice1", AnswerLayout::data},
    {Command::k0935FlowNumber, "Request_FlowNumber", AnswerLayout::data},
    {Command::k0936SaveData, "saveData", AnswerLayout::storedData},
    {Command::k0937ReNewTMK3, "Request_ReNewTMK3", AnswerLayout::bleRandom},
    {Command::k0B00PrtState, "Request_PrtState", AnswerLayout::none},
    {Command::k0B01PrtData, "Request_PrtData rmPrint2 rmPrint3", AnswerLayout::printPage},
    {Command::k0B02CashboxControl, "cashboxControl", AnswerLayout::none},
    {Command::k0D00Display, "display", AnswerLayout::none},
};

// The entry of class `cls` and sub-command `sub`; none for a command outside the set.
constexpr const CommandInfo* findCommand(int cls, int sub) {
    for (const CommandInfo& c : kCommandSet)
        if (commandClass(c.code) == cls && subCommand(c.code) == sub) return &c;
    return nullptr;
}

// One entry a command, in ascending order of the codes.
constexpr bool ascendingCodes() {
    for (std::size_t i = 1; i < std::size(kCommandSet); ++i)
        if (kCommandSet[i - 1].code >= kCommandSet[i].code) return false;
    return true;
}
static_assert(ascendingCodes());

}  // namespace itavo
