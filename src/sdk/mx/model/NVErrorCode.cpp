/*
 * Maps the SDK's five negative error codes to short English texts.
 */
#include "sdk/mx/model/NVErrorCode.h"

namespace mx {

std::string NVErrorCode::getErrorCodeDesc(int code) {
    switch (code) {
        case -8000:
            return "file system error";
        case -7999:
            return "content's length is limited";
        case -7998:
            return "device is null";
        case -7997:
            return "data less";
        case -7996:
            return "communicate error";
        // An unknown code gives the empty text, never an error.
        default:
            return "";
    }
}

}  // namespace mx
