// Bus connections of the Linux backends, their asynchronous calls and match rules.
#include "platform/dbus/Bus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>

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

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr auto kOwnerTimeout = std::chrono::seconds(10);
// How long the process's end waits for buses still closing on threads of their own. Closing ends
// the bus's loop (at most one of its 50 ms slices, plus the handler under way) and waits for the
// messages other threads are building: well under a second even on a crowded machine.
constexpr auto kClosingAtExit = std::chrono::seconds(5);

// The buses let go on a serial queue's thread and still closing on a thread of their own. Never
// destroyed: a close that outlasts the wait at exit still counts itself out here.
class Closings {
  public:
    static Closings& instance() {
        static Closings* closings = new Closings();
        return *closings;
    }
    void begin() {
        std::lock_guard lock(mutex_);
        ++closing_;
    }
    void end() {
        std::lock_guard lock(mutex_);
        if (--closing_ == 0) ended_.notify_all();
    }
    // The process is ending: its clock may be a test's virtual one that nobody moves any more, so
    // the bound is in real time, as the thread pool's wait for a next body is.
    void waitAtExit() {
        std::unique_lock lock(mutex_);
        ended_.wait_for(lock, kClosingAtExit, [this] { return closing_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int closing_ = 0;
};

// Every bus opened in the process. At exit their loops end before sdbus-c++'s own statics do: a
// loop still reading a signal would otherwise use them once they are gone. So do the buses still
// closing, within a bound: a connection closed after them would use them too, and one never
// closed is memory the process never gave back.
class OpenBuses {
  public:
    static OpenBuses& instance() {
        static OpenBuses buses;
        return buses;
    }
    void add(const std::shared_ptr<Bus>& bus) {
        std::lock_guard lock(mutex_);
        std::erase_if(buses_, [](const std::weak_ptr<Bus>& b) { return b.expired(); });
        buses_.push_back(bus);
        lost_.erase(bus->description());
    }
    // Each backend has a connection of its own: the first of them to find the bus gone says so,
    // until a connection to it is opened again.
    bool firstToLose(const std::string& description) {
        std::lock_guard lock(mutex_);
        return lost_.insert(description).second;
    }
    std::vector<std::shared_ptr<Bus>> open() {
        std::vector<std::shared_ptr<Bus>> open;
        std::lock_guard lock(mutex_);
        for (const auto& weak : buses_)
            if (auto bus = weak.lock()) open.push_back(bus);
        return open;
    }
    ~OpenBuses() {
        for (const auto& bus : open()) bus->close();
        Closings::instance().waitAtExit();
    }

  private:
    // sdbus-c++ makes its statics when a first message (a variant's) is made: made before this
    // object, they end after it.
    OpenBuses() { sdbus::Variant first; }

    std::mutex mutex_;
    std::vector<std::weak_ptr<Bus>> buses_;
    std::set<std::string> lost_;  // the buses found gone, by description
};

// Runs a message handler; a message it cannot read costs that message only.
sdbus::message_handler guarded(sdbus::message_handler handler) {
    return [handler = std::move(handler)](sdbus::Message& message) {
        try {
            handler(message);
        } catch (const std::exception& e) {
            log::warning("dbus") << "a message of another shape than expected was dropped ("
                                 << message.getInterfaceName() << "." << message.getMemberName() << " from "
                                 << message.getSender() << ": " << e.what() << ")";
        }
    };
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
        // A bus let go on a serial queue's thread closes on a thread of its own: closing waits for
        // the bus's thread, which may itself be waiting for that queue's thread (a reply handler
        // holding the last reference to the queue it hands its answer to), and neither would go on.
        // The process's end waits for it.
        std::shared_ptr<Bus> bus(new Bus(std::move(connection), std::move(description)), [](Bus* closing) {
            if (!SerialQueue::onAnyQueue()) return delete closing;
            Closings::instance().begin();
            startThread("dbus.close", [closing] {
                delete closing;
                Closings::instance().end();
            }).detach();
        });
        OpenBuses::instance().add(bus);
        return bus;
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

Bus::Use Bus::use() {
    std::lock_guard lock(usesMutex_);
    if (stopping_.load()) return Use();
    ++uses_;
    return Use(this);
}

Bus::Use::~Use() {
    if (!bus_) return;
    std::lock_guard lock(bus_->usesMutex_);
    if (--bus_->uses_ == 0) bus_->usesEnded_.notify_all();
}

void Bus::close() {
    {
        std::lock_guard lock(usesMutex_);
        stopping_.store(true);
    }
    std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) {
        // The loop also looks at stopping_ at least every slice.
    }
    if (loop_.joinable() && loop_.get_id() != std::this_thread::get_id()) loop_.join();
    std::unique_lock lock(usesMutex_);
    usesEnded_.wait(lock, [this] { return uses_ == 0; });
}

Bus::~Bus() {
    close();
    if (loop_.joinable()) loop_.detach();  // ended from its own thread: it returns right after
    ::close(wake_);
    // Rules and proxies go before their connection.
    ownerMatches_.clear();
    passing_.clear();
    proxies_.clear();
}

// Calls made from other threads set their own time-outs, which a wait that began earlier does
// not know of: the wait is cut into slices so that no time-out is noticed much later.
void Bus::run() {
    constexpr auto kSlice = std::chrono::milliseconds(50);
    while (!stopping_.load()) {
        try {
            for (;;) {
                std::unique_lock filing(filing_);
                if (!connection_->processPendingRequest()) break;
                filing.unlock();
                if (stopping_.load()) return;
            }
            std::vector<Passing> answered;  // let go here, once their handlers have returned
            {
                std::lock_guard lock(mutex_);
                std::erase_if(sent_, [](const sdbus::PendingAsyncCall& call) { return !call.isPending(); });
                auto kept = std::stable_partition(passing_.begin(), passing_.end(),
                                                  [](const Passing& p) { return !p.answered->load(); });
                std::move(kept, passing_.end(), std::back_inserter(answered));
                passing_.erase(kept, passing_.end());
            }
            answered.clear();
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
            // Handlers never throw into the library: an error here is the connection's own.
            if (stopping_.load()) return;
            if (OpenBuses::instance().firstToLose(description_))
                log::warning("dbus") << description_ << " is gone (" << e.getName() << ": " << e.getMessage()
                                     << "): its services are no longer reached";
            gone_.store(true);
            std::vector<std::shared_ptr<Service>> services;
            {
                std::lock_guard lock(mutex_);
                for (const auto& [name, service] : services_) services.push_back(service);
            }
            for (const auto& service : services) ownerChanged(*service, "", true);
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
    {
        std::lock_guard lock(mutex_);
        if (auto kept = proxies_.find({destination, path}); kept != proxies_.end())
            return kept->second->createMethodCall(interface, method);
    }
    // The message belongs to the connection: the proxy it is sent through is chosen by callAsync.
    return sdbus::createProxy(*connection_, destination, path)->createMethodCall(interface, method);
}

std::size_t Bus::keptProxies() {
    std::size_t count = 0;
    for (const auto& bus : OpenBuses::instance().open()) {
        std::lock_guard lock(bus->mutex_);
        count += bus->proxies_.size() + bus->passing_.size();
    }
    return count;
}

std::size_t Bus::callsOnRecord() {
    std::size_t count = 0;
    for (const auto& bus : OpenBuses::instance().open()) {
        std::lock_guard lock(bus->mutex_);
        count += static_cast<std::size_t>(std::count_if(
            bus->sent_.begin(), bus->sent_.end(), [](const sdbus::PendingAsyncCall& c) { return c.isPending(); }));
        count += static_cast<std::size_t>(std::count_if(bus->passing_.begin(), bus->passing_.end(),
                                                        [](const Passing& p) { return p.call.isPending(); }));
    }
    return count;
}

void Bus::callAsync(sdbus::MethodCall& call, std::chrono::milliseconds timeout, ReplyHandler handler, Target target) {
    if (stopping_.load() || gone_.load()) {
        sdbus::MethodReply none;
        handler(none, CallError{"org.freedesktop.DBus.Error.Disconnected", description_ + " is no longer reached"});
        return;
    }
    auto token = std::make_shared<Activity::Token>();
    try {
        std::unique_ptr<sdbus::IProxy> own;
        if (target == Target::passing) own = sdbus::createProxy(*connection_, call.getDestination(), call.getPath());
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto& to = own ? *own : proxy(call.getDestination(), call.getPath());
        std::unique_lock filing(filing_);  // filed before its reply is handled
        auto sent = to.callMethod(
            call,
            [token, handler, answered, method = call.getInterfaceName() + "." + call.getMemberName()](
                sdbus::MethodReply& reply, const sdbus::Error* error) {
                std::optional<CallError> failure;
                if (error) failure = CallError{error->getName(), error->getMessage()};
                try {
                    handler(reply, failure);
                } catch (const std::exception& e) {
                    // A reply of another shape than expected: the caller hears it as an error.
                    log::warning("dbus") << "the reply to " << method << " has another shape than expected ("
                                         << e.what() << ")";
                    if (!failure) {
                        try {
                            handler(reply, CallError{"org.freedesktop.DBus.Error.InvalidSignature",
                                                     "the reply to " + method + " cannot be read"});
                        } catch (const std::exception&) {
                        }
                    }
                }
                token->release();
                answered->store(true);
            },
            std::chrono::duration_cast<std::chrono::microseconds>(timeout));
        filing.unlock();
        std::lock_guard lock(mutex_);
        if (own)
            passing_.push_back({std::move(own), std::move(sent), std::move(answered)});
        else
            sent_.push_back(std::move(sent));
    } catch (const sdbus::Error& e) {
        sdbus::MethodReply none;
        handler(none, CallError{e.getName(), e.getMessage()});
    }
}

namespace {

// sdbus-c++ wraps an sd-bus message and reaches only some of its header flags: the message itself
// is taken through a pointer to its (protected) member.
struct SdBusMessage : sdbus::Message {
    using sdbus::Message::msg_;
};

}  // namespace

void Bus::withoutStartingService(sdbus::MethodCall& call) {
    sd_bus_message_set_auto_start(static_cast<sd_bus_message*>(call.*(&SdBusMessage::msg_)), 0);
}

sdbus::Slot Bus::addMatch(const std::string& rule, sdbus::message_handler handler) {
    return connection_->addMatch(rule, guarded(std::move(handler)));
}

sdbus::Slot Bus::addServiceMatch(const std::string& service, const std::string& rule, sdbus::message_handler handler) {
    auto record = this->service(service);
    return addMatch("type='signal',sender='" + service + "'," + rule,
                    [record, handler = std::move(handler)](sdbus::Message& message) {
                        // The bus routes by the rule, but a client may also send a signal to us
                        // alone: only the name's owner speaks for the service.
                        {
                            std::lock_guard lock(record->mutex);
                            if (record->owner.empty() || message.getSender() != record->owner) return;
                        }
                        handler(message);
                    });
}

sdbus::Slot Bus::followService(const std::string& service, std::function<void(bool present)> handler) {
    auto record = this->service(service);
    std::uint64_t id = 0;
    {
        std::lock_guard lock(record->mutex);
        id = ++record->lastFollower;
        record->followers[id] = std::move(handler);
    }
    return sdbus::Slot(new std::uint64_t(id), [weak = std::weak_ptr<Service>(record)](void* p) {
        auto* id = static_cast<std::uint64_t*>(p);
        if (auto record = weak.lock()) {
            std::lock_guard lock(record->mutex);
            record->followers.erase(*id);
        }
        delete id;
    });
}

std::shared_ptr<Bus::Service> Bus::service(const std::string& name) {
    auto record = std::make_shared<Service>();
    {
        std::lock_guard lock(mutex_);
        auto [it, added] = services_.emplace(name, record);
        if (!added) return it->second;
    }
    // The rule first, then the question: a change after the answer is then never missed, and
    // whichever of the two comes last is the newest.
    try {
        auto match = addMatch(std::string("type='signal',sender='") + kBusName + "',interface='" + kBusName +
                                  "',member='NameOwnerChanged',path='/org/freedesktop/DBus',arg0='" + name + "'",
                              [record, name](sdbus::Message& message) {
                                  if (message.getSender() != kBusName) return;  // only the bus says who owns what
                                  std::string changed, oldOwner, newOwner;
                                  message >> changed >> oldOwner >> newOwner;
                                  if (changed != name) return;
                                  // A name handed straight to another client: the service
                                  // that had it left, and another came up.
                                  if (!oldOwner.empty() && !newOwner.empty()) ownerChanged(*record, "", true);
                                  ownerChanged(*record, newOwner, true);
                              });
        std::lock_guard lock(mutex_);
        ownerMatches_.push_back(std::move(match));
    } catch (const sdbus::Error& e) {
        log::warning("dbus") << "the owner of " << name << " cannot be followed on " << description_ << ": "
                             << e.getName() << ": " << e.getMessage();
    }
    auto ask = methodCall(kBusName, "/org/freedesktop/DBus", kBusName, "GetNameOwner");
    ask << name;
    callAsync(ask, kOwnerTimeout, [record](sdbus::MethodReply& reply, const std::optional<CallError>& error) {
        std::string owner;
        if (!error) reply >> owner;
        ownerChanged(*record, owner, false);
    });
    return record;
}

void Bus::ownerChanged(Service& service, const std::string& owner, bool announce) {
    std::vector<std::function<void(bool)>> followers;
    {
        std::lock_guard lock(service.mutex);
        service.owner = owner;
        if (announce)
            for (const auto& [id, follower] : service.followers) followers.push_back(follower);
    }
    for (const auto& follower : followers) follower(!owner.empty());
}

}  // namespace platform::dbus
