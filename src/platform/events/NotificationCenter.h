// Named notifications delivered synchronously, on the posting thread, to every matching
// observer in the order they were added. An observer lives as long as its token: dropping or
// resetting the token unregisters it, and once that returns the callback is never called
// again, even by a post racing on another thread (the drop waits for a call in progress
// elsewhere to end). Observers may be added or removed from inside a callback.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include <nlohmann/json.hpp>

namespace platform::events {

struct Notification {
    std::string name;
    std::any object;                  // the sender or a value (for example a bool), may be empty
    nlohmann::ordered_json userInfo;  // null when the poster gave none
};

class NotificationCenter;

// Keeps one observer registered. Move-only; empty when default-constructed or reset.
class ObserverToken {
  public:
    ObserverToken() = default;
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept = default;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    void reset();
    explicit operator bool() const { return observer_ != nullptr; }

    struct Observer;  // defined in the source

  private:
    friend class NotificationCenter;
    explicit ObserverToken(std::shared_ptr<Observer> observer) : observer_(std::move(observer)) {}
    std::shared_ptr<Observer> observer_;
};

class NotificationCenter {
  public:
    using Callback = std::function<void(const Notification&)>;
    using ObjectMatch = std::function<bool(const std::any&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes every post of `name`, whatever its object.
    [[nodiscard]] ObserverToken addObserver(std::string name, Callback callback);
    // Observes posts of `name` whose object is `object`: a T* or std::shared_ptr<T> to the same
    // address. A null `object` observes every post of `name`.
    template <class T>
    [[nodiscard]] ObserverToken addObserver(std::string name, const T* object, Callback callback) {
        if (!object) return addObserver(std::move(name), std::move(callback));
        return addMatching(
            std::move(name), [object](const std::any& posted) { return sameObject(posted, object); },
            std::move(callback));
    }

    void post(std::string_view name, std::any object = {}, nlohmann::ordered_json userInfo = nullptr);

    // The number of registered observers (tests).
    std::size_t observerCount() const;

  private:
    friend class ObserverToken;
    struct State;
    ObserverToken addMatching(std::string name, ObjectMatch match, Callback callback);

    template <class T>
    static bool sameObject(const std::any& posted, const T* object) {
        const void* address = nullptr;
        if (auto p = std::any_cast<T*>(&posted))
            address = *p;
        else if (auto cp = std::any_cast<const T*>(&posted))
            address = *cp;
        else if (auto sp = std::any_cast<std::shared_ptr<T>>(&posted))
            address = sp->get();
        else if (auto csp = std::any_cast<std::shared_ptr<const T>>(&posted))
            address = csp->get();
        return address == object;
    }

    std::shared_ptr<State> state_;
};

}  // namespace platform::events
