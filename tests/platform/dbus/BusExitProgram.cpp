// A program that ends while a bus it let go on a serial queue's thread is still closing, as the
// application may when a backend goes just before it ends: the bus on the address given as its
// argument, let go on a queue's thread while another thread still builds a message on it (the
// message is done as the program ends). Its very last words say whether the bus's connection had
// ended by then: "closed" or "still closing".
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "platform/core/Queue.h"
#include "platform/dbus/Bus.h"

namespace {

std::atomic<bool> gConnectionEnded{false};
platform::dbus::Bus::Use* gMessageUnderWay = nullptr;

// Goes with the connection: held by a match rule that belongs to the connection.
struct EndsWithTheConnection {
    ~EndsWithTheConnection() { gConnectionEnded = true; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " BUS-ADDRESS\n";
        return 2;
    }
    // Registered before the bus is opened, so it runs after the D-Bus layer's own end.
    std::atexit([] {
        const char* said = gConnectionEnded ? "closed\n" : "still closing\n";
        if (write(STDOUT_FILENO, said, std::char_traits<char>::length(said)) < 0) _exit(3);
    });
    std::string error;
    auto bus = platform::dbus::Bus::open({platform::dbus::BusKind::system, argv[1]}, error);
    if (!bus) {
        std::cerr << error << "\n";
        return 2;
    }
    bus->connection().addMatch(
        "type='signal',interface='org.example.Never'",
        [ended = std::make_shared<EndsWithTheConnection>()](sdbus::Message&) {}, sdbus::floating_slot);
    gMessageUnderWay = new platform::dbus::Bus::Use(bus->use());
    // Registered after the bus is opened, so it runs before the D-Bus layer's own end.
    std::atexit([] { delete gMessageUnderWay; });
    auto queue = std::make_shared<platform::SerialQueue>("exit.backend");
    queue->sync([&bus] { bus.reset(); });
    return 0;
}
