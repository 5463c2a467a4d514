// The `mpos` command.
#include <iostream>
#include <string_view>

#include "GatewayDemo.h"
#include "ShellDemo.h"

int main(int argc, char** argv) {
    std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "demo") {
        int status = mpos::runGatewayDemo(std::cout);
        int shell = mpos::runShellDemo(std::cout, "out/demo");
        return status != 0 ? status : shell;
    }
    std::cerr << "usage: mpos demo\n";
    return 2;
}
