// `mpos sim`: the payment platform and mall simulators on fixed loopback ports until stopped.
#pragma once

#include <ostream>
#include <string>

namespace mpos {

struct SimCommandOptions {
    std::string configFile;       // signing key and ports; the defaults file when empty
    std::string keyFile;          // the simulator's RSA key pairs (made when missing)
    std::string writeConfigFile;  // a client configuration pointing at this simulator
    int port = -1;                // -1: the configuration's
    int mallPort = -1;
};

int runSimulator(std::ostream& out, const SimCommandOptions& options);

}  // namespace mpos
