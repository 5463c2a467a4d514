// How the Itavo audio adapters tell the reader kind from the reader's answers. The raw
// answer frame gives the command class (byte 4), the sub-command (byte 5) and, in the answer
// to the extended key-serial request (02 80), the reader model (byte 19).
//
//   answer      audio IC / mini adapters    printer adapter           second IC model
//   02 00       8                           8                         8
//   02 80 11    4                           32 (no printer flag)      4
//   02 80 17    32                          32 (printer)              32
//   02 80 41    32                          32 (printer)              32
//   0B ..       not an identification       −1                        not an identification
#pragma once

#include <optional>
#include <string>

namespace itavo {
struct SwiperResult;
}

namespace readers {

inline constexpr int kAnswerClassByte = 4;
inline constexpr int kAnswerSubByte = 5;
inline constexpr int kModelByte = 19;

struct Identification {
    bool identifies = false;      // the answer is an identification answer
    std::optional<int> kind;      // the kind to report, if any
    std::optional<bool> printer;  // the printer flag (`bigType`) the answer sets
};

// The audio IC adapter's reading (the mini adapter reports the same kinds): class 02 with
// sub-command 00 or 80 is an identification answer; an unknown model byte reports nothing.
Identification identifyAudioIC(const itavo::SwiperResult& res);
// The printer adapter's reading: only answers whose status is 0; class 0B reports −1; an
// unknown model byte is no identification.
Identification identifyPrinter(const itavo::SwiperResult& res);
// The second audio IC model's reading (status not consulted).
Identification identifySecondIC(const itavo::SwiperResult& res);

// The terminal-type answer (09 1B): 0 gives 4, 5 gives 1, anything else −1.
int kindOfTerminalType(int terminalType);
// The version text of a KSN answer: "vAC" gives 1, else "VQT" or "vHH" give 8, else 4 with a
// reader route and 2 without one. No text counts as holding none of them.
int kindOfVersion(const std::optional<std::string>& version, bool headset);

}  // namespace readers
