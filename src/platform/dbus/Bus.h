// A connection to a D-Bus bus for the platform's Linux backends: the system bus, the
// session bus or a bus at a given address (the private bus of a test). The connection's
// messages are handled on its own thread; every call a backend makes is asynchronous, with a
// time-out, and holds one unit of activity until its reply has been handed on, so the main loop
// never waits on a service and a test's virtual clock never overtakes a reply.
//
// What a backend believes comes from its service alone: a service's signals are taken only
// from the client that owns the service's name at the time. A message of another shape than
// expected costs that message only (one log line); a reply that cannot be read reaches its
// caller as an error. A bus that goes away ends the loop with one log line and tells every
// backend following a service that the service is gone; the loss is logged once, whichever of
// the process's connections to that bus finds it first. At exit, the loops of the buses still
// open end before the D-Bus library's own statics do, and the buses let go that are still closing
// are waited for (a few seconds at most).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/core/Queue.h"

namespace platform::dbus {

enum class BusKind { system, session };

// How a backend finds its bus: the standard bus of `kind`, or the bus at `address`.
struct BusSettings {
    BusKind kind = BusKind::system;
    std::string address;  // e.g. "unix:path=/tmp/bus"; empty: the standard bus
};

// A D-Bus error as a backend sees it: the error name ("org.bluez.Error.Failed") and message.
struct CallError {
    std::string name;
    std::string message;
    // "<name>: <message>", for log lines.
    std::string text() const;
    // The service is not on the bus (nobody owns the name) or the bus is gone.
    bool serviceAbsent() const;
    bool timedOut() const;
    bool accessDenied() const;
};

class Bus {
  public:
    // Opens the bus; nothing (and `error` says why) when it cannot be reached.
    static std::shared_ptr<Bus> open(const BusSettings& settings, std::string& error);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    sdbus::IConnection& connection() { return *connection_; }
    // Ends the connection's loop: nothing more is received (the connection stays for cleaning up)
    // and later calls are answered at once with an error.
    void close();
    // The connection broke: the loop has ended and the services are no longer reached.
    bool gone() const { return gone_.load(); }

    // Held by a thread other than the connection's while it builds a message with variants in
    // it; empty once the bus is closing. close() waits until every use has ended: at exit the
    // library's own statics, which every variant uses, end right after the buses close.
    class Use {
      public:
        Use() = default;
        Use(Use&& other) noexcept : bus_(std::exchange(other.bus_, nullptr)) {}
        Use& operator=(Use&&) = delete;
        ~Use();
        explicit operator bool() const { return bus_ != nullptr; }

      private:
        friend class Bus;
        explicit Use(Bus* bus) : bus_(bus) {}
        Bus* bus_ = nullptr;
    };
    Use use();
    std::string uniqueName() const;
    // "system bus", "session bus" or the address, for log lines.
    const std::string& description() const { return description_; }

    // The reply handler of an asynchronous call: the reply (valid on success) or the error.
    using ReplyHandler = std::function<void(sdbus::MethodReply& reply, const std::optional<CallError>& error)>;
    // A method call on `destination`'s `path`, to fill and hand to callAsync.
    sdbus::MethodCall methodCall(const std::string& destination, const std::string& path, const std::string& interface,
                                 const std::string& method);
    // What a call goes to: one of a service's lasting objects, whose proxy the bus keeps for the
    // next calls, or an object the service makes anew again and again (GeoClue names a new one
    // for every location), whose proxy is let go once the call's reply has been handed on.
    enum class Target { lasting, passing };
    // Sends `call` and runs `handler` on the connection's thread when the reply, an error or
    // the time-out comes. Never blocks. Activity is held until `handler` has returned; a
    // call that cannot even be sent (or a bus closed or gone) is answered the same way, with its
    // error. A handler reads the reply before it acts on it: one that throws while reading (a
    // reply of another shape) is called once more, with an InvalidSignature error.
    void callAsync(sdbus::MethodCall& call, std::chrono::milliseconds timeout, ReplyHandler handler,
                   Target target = Target::lasting);
    // The proxies the process's open buses hold right now: those kept for lasting objects, and
    // those of calls to passing objects not yet let go.
    static std::size_t keptProxies();
    // The calls the process's open buses have sent and still hold a record of: those not yet
    // answered (or timed out).
    static std::size_t callsOnRecord();
    // Marks `call` so that the bus does not start its destination's service for it (D-Bus's
    // NO_AUTO_START): a service that is not running answers as absent (NameHasNoOwner).
    static void withoutStartingService(sdbus::MethodCall& call);

    // Messages matching `rule` go to `handler` on the connection's thread while the returned
    // slot lives; a message the handler cannot read is dropped with one log line. Installing the
    // rule is one exchange with the bus itself (never a service).
    [[nodiscard]] sdbus::Slot addMatch(const std::string& rule, sdbus::message_handler handler);
    // Signals of `service` (a well-known name) matching `rule` ("interface='…',member='…',path='…'"):
    // the rule names the service as sender, and a message goes to `handler` only when it comes
    // from the client that owns the name now, so no other client can pass for the service.
    [[nodiscard]] sdbus::Slot addServiceMatch(const std::string& service, const std::string& rule,
                                              sdbus::message_handler handler);
    // `handler(true)` when `service` gets an owner, `handler(false)` when it has none any more, or
    // when the bus goes away; a name handed straight from one client to another is the one
    // leaving and the other coming, false then true. On the connection's thread, while the slot
    // lives.
    [[nodiscard]] sdbus::Slot followService(const std::string& service, std::function<void(bool present)> handler);

  private:
    // A service's name and the client that owns it (empty: none, or not known yet).
    struct Service {
        std::mutex mutex;
        std::string owner;
        std::map<std::uint64_t, std::function<void(bool)>> followers;
        std::uint64_t lastFollower = 0;
    };

    Bus(std::unique_ptr<sdbus::IConnection> connection, std::string description);

    // The service's record, made and kept up to date (NameOwnerChanged, GetNameOwner) from the
    // first time a backend names it.
    std::shared_ptr<Service> service(const std::string& name);
    static void ownerChanged(Service& service, const std::string& owner, bool announce);

    sdbus::IProxy& proxy(const std::string& destination, const std::string& path);

    // The connection's own loop: messages and time-outs, until the bus goes or the object ends.
    void run();

    std::unique_ptr<sdbus::IConnection> connection_;
    std::string description_;
    int wake_ = -1;  // eventfd that ends the loop's wait
    std::atomic<bool> stopping_{false};
    std::mutex usesMutex_;
    std::condition_variable usesEnded_;
    int uses_ = 0;
    std::atomic<bool> gone_{false};
    platform::Thread loop_;
    std::mutex mutex_;
    // Held while a call is sent and filed with its proxy, and while the loop handles a message.
    // The D-Bus library files an asynchronous call with its proxy only once it has been sent: a
    // reply the loop handled in between would find no record to end, and the record would keep
    // the call (and the connection it holds) beyond the bus's end.
    std::recursive_mutex filing_;
    // One proxy per lasting object called, kept while the bus lives (a pending call belongs to its
    // proxy).
    std::map<std::pair<std::string, std::string>, std::unique_ptr<sdbus::IProxy>> proxies_;
    // The proxy of each call to a passing object, let go by the loop once the call is answered
    // (never from inside the reply's handler, which the proxy's own call record runs), with the
    // call's handle (as in sent_).
    struct Passing {
        std::unique_ptr<sdbus::IProxy> proxy;
        sdbus::PendingAsyncCall call;
        std::shared_ptr<std::atomic<bool>> answered;
    };
    std::vector<Passing> passing_;
    // The handles of calls sent, let go by the loop once answered: the library frees a call's
    // record on the loop's thread, so its last handle goes there too instead of racing with it
    // on the caller's thread.
    std::vector<sdbus::PendingAsyncCall> sent_;
    std::map<std::string, std::shared_ptr<Service>> services_;
    std::vector<sdbus::Slot> ownerMatches_;  // NameOwnerChanged of each service
};

// Reads an a{sv} dictionary's entry of type T; none when absent or of another type.
template <typename T>
std::optional<T> entry(const std::map<std::string, sdbus::Variant>& dict, const std::string& key) {
    auto it = dict.find(key);
    if (it == dict.end()) return std::nullopt;
    try {
        return it->second.get<T>();
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

}  // namespace platform::dbus
