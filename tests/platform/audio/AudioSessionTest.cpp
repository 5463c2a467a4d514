/*
 * Checks the shared AudioSession against the simulated jack. It covers the route name as a device
 * is plugged, unplugged or overridden, and route-change and interruption listeners delivered on
 * the main loop. It also covers status codes injected with failNext, setters that leave their
 * value unchanged when they fail, and clamping of the media volume.
 */
#include "platform/audio/AudioSession.h"

#include <gtest/gtest.h>

#include "platform/core/TestLoop.h"
#include "tests/platform/audio/AudioTestSupport.h"

namespace platform::audio::test {
namespace {

using namespace std::chrono_literals;

TEST_F(JackFixture, RouteFollowsTheJackAndItsChangesReachListenersOnMain) {
    AudioSession& session = AudioSession::shared();
    EXPECT_EQ(session.routeName(), "Speaker");
    std::vector<int> reasons;
    std::vector<bool> onMain;
    AudioSession::ListenerToken token = 0;
    ASSERT_TRUE(session
                    .addRouteChangeListener(
                        [&](RouteChangeReason r) {
                            reasons.push_back(static_cast<int>(r));
                            onMain.push_back(RunLoop::isMainThread());
                        },
                        token)
                    .isOk());
    auto device = std::make_shared<ListeningDevice>();
    // Plugging from another thread shows that reports are posted to main, not run where the change
    // happens.
    std::thread plugger([&] { jack_->plug(device); });
    plugger.join();
    EXPECT_EQ(session.routeName(), "HeadsetInOut");
    ASSERT_TRUE(session.setCategory(AudioCategory::playAndRecord).isOk());
    // Setting the same category a second time produces no route-change report.
    ASSERT_TRUE(session.setCategory(AudioCategory::playAndRecord).isOk());  // no change, no report
    jack_->unplug();
    EXPECT_EQ(session.routeName(), "Speaker");
    jack_->setRouteOverride("ReceiverAndMicrophone");
    EXPECT_EQ(session.routeName(), "ReceiverAndMicrophone");
    // The listener gets exactly three reports across these steps, compared as integer enum values.
    ASSERT_TRUE(runMainUntil([&] { return reasons.size() == 3; }));
    EXPECT_EQ(reasons, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(onMain, std::vector<bool>(3, true));

    // Once the listener is removed, a plug followed by a second of running must add no report.
    session.removeRouteChangeListener(token);
    jack_->plug(device);
    runMainFor(1s);
    EXPECT_EQ(reasons.size(), 3u);
}

TEST_F(JackFixture, InterruptionsReachTheListenerOnItsLoop) {
    std::vector<bool> began;
    ASSERT_TRUE(
        AudioSession::shared().initialize([&](bool b) { began.push_back(b && RunLoop::isMainThread()); }).isOk());
    jack_->interrupt(true);
    jack_->interrupt(false);
    ASSERT_TRUE(runMainUntil([&] { return began.size() == 2; }));
    EXPECT_EQ(began, (std::vector<bool>{true, false}));
}

TEST_F(JackFixture, SessionCallsFailOnDemandAndRecordWhatTheyWereGiven) {
    AudioSession& session = AudioSession::shared();
    jack_->failNext(AudioOperation::initializeSession, 1768843636);
    EXPECT_EQ(session.initialize([](bool) {}).code(), 1768843636);
    jack_->failNext(AudioOperation::setCategory, -50);
    EXPECT_EQ(session.setCategory(AudioCategory::playAndRecord).code(), -50);
    // The failed setCategory leaves the category at soloAmbient.
    EXPECT_EQ(session.category(), AudioCategory::soloAmbient);
    jack_->failNext(AudioOperation::setActive, 560161140);
    EXPECT_EQ(session.setActive(true).code(), 560161140);
    // The failed setActive leaves the session inactive, and the retry activates it.
    EXPECT_FALSE(session.isActive());
    EXPECT_TRUE(session.setActive(true).isOk());
    EXPECT_TRUE(session.isActive());
    jack_->failNext(AudioOperation::readInputChannels, -1);
    int channels = 0;
    EXPECT_EQ(session.inputChannelCount(channels).code(), -1);
    jack_->failNext(AudioOperation::setProperty, 7);
    EXPECT_EQ(session.setMixWithOthers(1).code(), 7);
    // A failure armed without a count affects one call only: the retry succeeds.
    EXPECT_TRUE(session.setMixWithOthers(1).isOk());
    EXPECT_EQ(session.mixWithOthers(), 1);
    session.setMediaVolume(1.7);
    // A volume above 1.0 is clamped to 1.0.
    EXPECT_EQ(session.mediaVolume(), 1.0);
    session.setMediaVolume(0.85);
    EXPECT_EQ(session.mediaVolume(), 0.85);
}

}  // namespace
}  // namespace platform::audio::test
