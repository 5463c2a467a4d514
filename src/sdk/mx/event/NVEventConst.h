// Event names. The four prefixes take a decimal number (a connection number or a command
// serial); the rest are whole names.
#pragma once

namespace mx::NVEventConst {

inline constexpr const char* EVENT_DEVICE_LAUNCH_FINISH_ = "EVENT_DEVICE_LAUNCH_FINISH_";
inline constexpr const char* EVENT_DEVICE_CONN_CLOSE_ = "EVENT_DEVICE_CONN_CLOSE_";
inline constexpr const char* EVENT_EXECUTE_FINISH_ = "EVENT_EXECUTE_FINISH_";
inline constexpr const char* EVENT_KEYBOARD_AWARE_ = "EVENT_KEYBOARD_AWARE_";
inline constexpr const char* EVENT_PBOC_PROCESS_FINISH = "EVENT_PBOC_PROCESS_FINISH";
inline constexpr const char* EVENT_ICCARD_CALL_FINISH = "EVENT_ICCARD_CALL_FINISH";
inline constexpr const char* EVENT_SCANNER_FINISH = "EVENT_SCANNER_FINISH";
inline constexpr const char* EVENT_SWIPER_FINISH = "EVENT_SWIPER_FINISH";
inline constexpr const char* EVENT_PININPUT_FINISH = "EVENT_PININPUT_FINISH";
inline constexpr const char* EVENT_OPEN_CARDREADER_FINISH = "EVENT_OPEN_CARDREADER_FINISH";
inline constexpr const char* EVENT_KEYBOARD_READING_FINISH = "EVENT_KEYBOARD_READING_FINISH";

}  // namespace mx::NVEventConst
