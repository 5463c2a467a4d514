// The position through GeoClue2 (section "location" of mpos.json, backend "geoclue"): a
// client of org.freedesktop.GeoClue2 on the system bus, asked for the exact accuracy level,
// started while some location service updates and stopped when none does; each location it
// reports becomes a fix for the updating services, and a service that starts while the client
// runs gets its current location. An agent that refuses the application makes the authorisation
// "denied" (error kLocationDenied) until a later start of updates asks again; a GeoClue that
// cannot be reached (the bus cannot start it, or the bus is gone) turns location services off,
// with one log line.
// GeoClue exits when idle: the next update asks for a client again, which has the bus start it.
#pragma once

#include <string>

#include "platform/dbus/Bus.h"

namespace platform::device {

struct LocationSettings {
    std::string backend = "simulated";  // "simulated" or "geoclue"
    dbus::BusSettings bus;              // the system bus unless a test points elsewhere
    std::string desktopId = "mpos";     // the name GeoClue's agent shows and decides on
};

// Installs the position source the settings name; `description` says which. False (and
// `error`) for an unknown backend.
bool installLocationBackend(const LocationSettings& settings, std::string& description, std::string& error);

}  // namespace platform::device
