// The audio session: category, activation, the current route and its changes,
// interruptions, the mix-with-others override, the hardware's input channel count and the
// media player's volume. One per process, over the installed backend. Route changes reach
// their listeners on the main run loop; interruptions reach theirs on the loop given at
// initialisation.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioStatus.h"

namespace platform {
class RunLoop;
}

namespace platform::audio {

enum class AudioCategory { soloAmbient, ambient, playback, record, playAndRecord };

class AudioSession {
  public:
    static AudioSession& shared();

    // began: an interruption starts; otherwise it ended.
    using InterruptionListener = std::function<void(bool began)>;
    using RouteChangeListener = std::function<void(RouteChangeReason reason)>;
    using ListenerToken = int;

    // Sets the interruption listener and the loop it is called on (the main loop when
    // empty). A second call replaces both.
    AudioStatus initialize(InterruptionListener listener, std::weak_ptr<RunLoop> loop = {});
    // A change of category also reports a route change with reason 3.
    AudioStatus setCategory(AudioCategory category);
    AudioCategory category() const;
    AudioStatus setActive(bool active);
    bool isActive() const;
    // The mix-with-others override of the category (recorded; 0 when never set).
    AudioStatus setMixWithOthers(int value);
    int mixWithOthers() const;

    // The current route's name, e.g. "HeadsetInOut" while a headset is plugged.
    std::string routeName() const;
    AudioStatus inputChannelCount(int& channels) const;

    // Listeners are called on the main loop, in the order they were added.
    AudioStatus addRouteChangeListener(RouteChangeListener listener, ListenerToken& token);
    void removeRouteChangeListener(ListenerToken token);

    // The media player's volume, 0 to 1.
    double mediaVolume() const;
    void setMediaVolume(double volume);

    // Follows a newly installed backend (called by installBackend).
    void attach(const std::shared_ptr<AudioBackend>& backend);
    // Back to the state of a fresh process (tests).
    void reset();

  private:
    AudioSession() = default;
    void routeChanged(RouteChangeReason reason);
    void interrupted(bool began);

    mutable std::mutex mutex_;
    InterruptionListener interruptionListener_;
    std::weak_ptr<RunLoop> interruptionLoop_;
    bool interruptionOnMain_ = true;
    AudioCategory category_ = AudioCategory::soloAmbient;
    bool active_ = false;
    int mixWithOthers_ = 0;
    std::map<ListenerToken, RouteChangeListener> routeListeners_;
    ListenerToken nextToken_ = 1;
    double mediaVolume_ = 0.5;
};

}  // namespace platform::audio
