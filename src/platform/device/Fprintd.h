// The fingerprint sensor through fprintd (section "biometrics" of mpos.json, backend
// "fprintd"): the default device of net.reactivated.Fprint on the system bus, with the
// current user's enrolled fingers, is the sensor's state; a check claims the device, verifies
// any enrolled finger (VerifyStart "any", answered by VerifyStatus) and releases it. No
// fprintd (the bus cannot start it, or the bus is gone) or no device reads as "biometry not
// available", no enrolled finger as "not enrolled", each with one log line; so does a check that
// fprintd refuses for want of a finger (they were deleted since). fprintd exits when idle: the
// next check reads its reader again, which has the bus start it. fprintd says nothing of a reader
// plugged in, and of a finger enrolled or deleted only to whoever listens then: once a context
// finds no finger or no reader, or fprintd comes up, or announces an enrolment, its reader and
// fingers are read every second for a minute while it runs, never starting it for that; and
// whenever the application's window comes back to the front (the person may come from the
// desktop's settings), they are read once, starting fprintd if it exited. A read that fprintd
// does not answer in time while it holds its name (it is busy or hung) keeps the state, and the
// rereading goes on.
#pragma once

#include <string>

#include "platform/dbus/Bus.h"

namespace platform::device {

struct BiometricSettings {
    std::string backend = "simulated";  // "simulated" or "fprintd"
    dbus::BusSettings bus;              // the system bus unless a test points elsewhere
};

// Installs the sensor the settings name; `description` says which. False (and `error`) for an
// unknown backend.
bool installBiometricsBackend(const BiometricSettings& settings, std::string& description, std::string& error);

// The check's outcome for fprintd's VerifyStatus result: 0 for "verify-match", an error code
// for the results that end a check, nothing for those that ask the person to try again.
std::optional<int> verifyOutcome(const std::string& result);

}  // namespace platform::device
