// Bus connections of the Linux backends, their asynchronous calls and match rules.
#include "platform/dbus/Bus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/Activity.h"
#include "platform/core/Queue.h"
#include "platform/log/Log.h"

namespace platform::dbus {

std::string CallError::text() const { return message.empty() ? name : name + ": " + message; }

bool CallError::serviceAbsent() const {
    return name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
           name == "org.freedesktop.DBus.Error.Disconnected" || name == "org.freedesktop.DBus.Error.UnknownObject" ||
           name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownInterface";
}

bool CallError::timedOut() const {
    return name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout" ||
           name == "org.freedesktop.DBus.Error.TimedOut";
}

bool CallError::accessDenied() const {
    return name == "org.freedesktop.DBus.Error.AccessDenied" || name == "org.freedesktop.DBus.Error.AuthFailed" ||
           name.find("PermissionDenied") != std::string::npos || name.find("NotAuthorized") != std::string::npos;
}

namespace {

// The socket a "unix:path=" address names, or the system bus's own; empty for other addresses.
std::string socketOf(const BusSettings& settings) {
    std::string address = settings.address;
    if (address.empty() && settings.kind == BusKind::system) {
        const char* fromEnvironment = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        address = fromEnvironment ? fromEnvironment : "unix:path=/run/dbus/system_bus_socket";
    }
    const std::string prefix = "unix:path=";
    if (address.rfind(prefix, 0) != 0) return {};
    return address.substr(prefix.size(), address.find(',') - prefix.size());
}

}  // namespace

std::shared_ptr<Bus> Bus::open(const BusSettings& settings, std::string& error) {
    // A bus whose socket is not there is absent: said at once, without asking the library.
    if (auto socket = socketOf(settings); !socket.empty() && !std::filesystem::exists(socket)) {
        error = "no bus socket at " + socket;
        return nullptr;
    }
    try {
        std::unique_ptr<sdbus::IConnection> connection;
        std::string description;
        if (!settings.address.empty()) {
            connection = sdbus::createSessionBusConnectionWithAddress(settings.address);
            description = "the bus at " + settings.address;
        } else if (settings.kind == BusKind::system) {
            connection = sdbus::createSystemBusConnection();
            description = "the system bus";
        } else {
            connection = sdbus::createSessionBusConnection();
            description = "the session bus";
        }
        return std::shared_ptr<Bus>(new Bus(std::move(connection), std::move(description)));
    } catch (const sdbus::Error& e) {
        error = e.getName() + ": " + e.getMessage();
        return nullptr;
    }
}

Bus::Bus(std::unique_ptr<sdbus::IConnection> connection, std::string description)
    : connection_(std::move(connection)), description_(std::move(description)) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    loop_ = startThread("dbus", [this] { run(); });
}

void Bus::close() {
    stopping_.store(true);
    std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) {
        // The loop also looks at stopping_ at least every slice.
    }
    if (loop_.joinable() && loop_.get_id() != std::this_thread::get_id()) loop_.join();
}

Bus::~Bus() {
    close();
    if (loop_.joinable()) loop_.detach();  // ended from its own thread: it returns right after
    ::close(wake_);
    // Proxies go before their connection.
    proxies_.clear();
}

// Calls made from other threads set their own time-outs, which a wait that began earlier does
// not know of: the wait is cut into slices so that no time-out is noticed much later.
void Bus::run() {
    constexpr auto kSlice = std::chrono::milliseconds(50);
    while (!stopping_.load()) {
        try {
            while (connection_->processPendingRequest())
                if (stopping_.load()) return;
            {
                std::lock_guard lock(mutex_);
                std::erase_if(sent_, [](const sdbus::PendingAsyncCall& call) { return !call.isPending(); });
            }
            auto data = connection_->getEventLoopPollData();
            auto wait = kSlice;
            if (auto relative = data.getRelativeTimeout())
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(*relative));
            pollfd fds[2] = {{data.fd, data.events, 0}, {wake_, POLLIN, 0}};
            poll(fds, 2, static_cast<int>(wait.count()));
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                if (read(wake_, &count, sizeof count) < 0) count = 0;
            }
        } catch (const sdbus::Error& e) {
            log::warning("dbus") << description_ << " is gone (" << e.getName() << ": " << e.getMessage()
                                 << "): its services are no longer reached";
            return;
        }
    }
}

std::string Bus::uniqueName() const { return connection_->getUniqueName(); }

sdbus::IProxy& Bus::proxy(const std::string& destination, const std::string& path) {
    std::lock_guard lock(mutex_);
    auto& slot = proxies_[{destination, path}];
    if (!slot) slot = sdbus::createProxy(*connection_, destination, path);
    return *slot;
}

sdbus::MethodCall Bus::methodCall(const std::string& destination, const std::string& path, const std::string& interface,
                                  const std::string& method) {
    return proxy(destination, path).createMethodCall(interface, method);
}

void Bus::callAsync(sdbus::MethodCall& call, std::chrono::milliseconds timeout, ReplyHandler handler) {
    auto token = std::make_shared<Activity::Token>();
    auto& target = proxy(call.getDestination(), call.getPath());
    try {
        auto sent = target.callMethod(
            call,
            [token, handler](sdbus::MethodReply& reply, const sdbus::Error* error) {
                std::optional<CallError> failure;
                if (error) failure = CallError{error->getName(), error->getMessage()};
                try {
                    handler(reply, failure);
                } catch (const sdbus::Error& e) {
                    // A reply of another shape than expected.
                    log::warning("dbus") << "unreadable reply: " << e.getName() << ": " << e.getMessage();
                }
                token->release();
            },
            std::chrono::duration_cast<std::chrono::microseconds>(timeout));
        std::lock_guard lock(mutex_);
        sent_.push_back(std::move(sent));
    } catch (const sdbus::Error& e) {
        sdbus::MethodReply none;
        handler(none, CallError{e.getName(), e.getMessage()});
    }
}

sdbus::Slot Bus::addMatch(const std::string& rule, sdbus::message_handler handler) {
    return connection_->addMatch(rule, std::move(handler));
}

}  // namespace platform::dbus
