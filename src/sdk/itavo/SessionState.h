// Values the command builders store and the answer parser reads back: which mode the last
// card read used, the MAC check value, print packages still to send, the CA key update's
// progress. One instance per reader session (the audio and BLE sessions never share it);
// the session runs one command at a time, which is the only serialisation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sdk/itavo/Bytes.h"

namespace itavo {

struct SessionState {
    int ctrlmode = 0;                            // control mode of the last 02 03 (or first 02 A0 control byte, signed)
    int mode02A0 = 0;                            // mode argument of the last 02 A0
    int randLen = 0;                             // random length of the last 02 A0
    int mode0293 = 0;                            // mode argument of the last 02 93
    std::array<std::uint8_t, 8> ac_check_mac{};  // MAC to compare a 02 06 answer with; all zero: none
    bool itavo_getksn = false;                   // a 02 00 KSN request is outstanding
    int f2fAnswerLength = 0;                     // length of the last F2F answer kept by the session
    std::vector<Bytes> prtList;                  // print packages of the last print job
    int PCnt = 0;                                // its copy count
    int pggNum = 0;                              // CA key pages sent so far
    bool icNewUpdate = false;                    // a CA key update is running
    int customer = 0;                            // customer code (`setCustomer`)
};

}  // namespace itavo
