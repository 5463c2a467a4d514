// What an answer parser tells its session after reading an answer: what is left for the
// session to report to the listener. The values are the reader protocol's result codes.
#pragma once

#include <string_view>

namespace itavo {

enum class ParseCode : int {
    printPackageSent = 1,           // another print package was sent; the next answer follows
    recordReady = 0,                // the record is ready for dataArrive
    frameTooShort = -1,             // fewer than 6 bytes
    readerTimedOut = -3,            // status 01
    waitingForCard = -4,            // the reader waits for a swipe or an insertion
    cardReadDelivered = -5,         // EMV card read delivered (communication mode 2)
    deliveredOnMain = -8,           // delivered on the main thread; nothing more to report
    icOperationFailed = -9,         // status 86 of a card read
    trackDataUnreadable = -10,      // status 81 of a card read
    subCommandUnknown = -11,        // status F2
    commandFailed = -12,            // communication mode 2
    emvWaitsForUser = -18,          // communication mode 1
    ksnAndVersionDelivered = -100,  // the KSN and version went to the listener
    icStepHandled = -200,           // an IC result or a CA key update step was handled
};

// The enumerator's name ("recordReady"), or "unknown" for a value outside the enumeration.
std::string_view toText(ParseCode code);

}  // namespace itavo
