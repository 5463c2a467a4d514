/*
 * Maps each ParseCode to its enumerator's name as a string_view over a string literal, so the
 * returned text stays valid for the whole program.
 */
#include "sdk/itavo/ParseCode.h"

namespace itavo {

std::string_view toText(ParseCode code) {
    // Every enumerator has its own case and there is no default, so a compiler can warn when an
    // enumerator is added without a name here.
    switch (code) {
        case ParseCode::printPackageSent:
            return "printPackageSent";
        case ParseCode::recordReady:
            return "recordReady";
        case ParseCode::frameTooShort:
            return "frameTooShort";
        case ParseCode::readerTimedOut:
            return "readerTimedOut";
        case ParseCode::waitingForCard:
            return "waitingForCard";
        case ParseCode::cardReadDelivered:
            return "cardReadDelivered";
        case ParseCode::deliveredOnMain:
            return "deliveredOnMain";
        case ParseCode::icOperationFailed:
            return "icOperationFailed";
        case ParseCode::trackDataUnreadable:
            return "trackDataUnreadable";
        case ParseCode::subCommandUnknown:
            return "subCommandUnknown";
        case ParseCode::commandFailed:
            return "commandFailed";
        case ParseCode::emvWaitsForUser:
            return "emvWaitsForUser";
        case ParseCode::ksnAndVersionDelivered:
            return "ksnAndVersionDelivered";
        case ParseCode::icStepHandled:
            return "icStepHandled";
    }
    // Reached only for a value cast from an int outside the enumeration, such as ParseCode(2).
    return "unknown";
}

}  // namespace itavo
