// The `mpos` command.
#include <iostream>
#include <string_view>

#include "GatewayDemo.h"

int main(int argc, char** argv) {
    std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "demo") return mpos::runGatewayDemo(std::cout);
    std::cerr << "usage: mpos demo\n";
    return 2;
}
