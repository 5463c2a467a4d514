// Notification centre: delivery by name and object, tokens that unregister, and changes to
// the observer list from inside a post or from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/events/NotificationCenter.h"

using namespace platform::events;

namespace {
struct Field {
    int id;
};
}  // namespace

TEST(NotificationCenter, DeliversByNameAndObjectInOrder) {
    NotificationCenter center;
    Field a{1}, b{2};
    auto shared = std::make_shared<Field>(Field{3});
    std::vector<std::string> seen;
    auto any = center.addObserver("cleanText", [&](const Notification& n) { seen.push_back("any:" + n.name); });
    auto onlyA = center.addObserver("cleanText", &a, [&](const Notification&) { seen.push_back("a"); });
    auto onlyShared = center.addObserver("cleanText", shared.get(), [&](const Notification&) { seen.push_back("s"); });
    auto login = center.addObserver("IsLoginNotification", [&](const Notification& n) {
        seen.push_back(std::any_cast<bool>(n.object) ? "login:YES" : "login:NO");
        seen.push_back(n.userInfo.is_null() ? "no info" : n.userInfo.dump());
    });

    center.post("cleanText", &a);
    center.post("cleanText", &b);
    center.post("cleanText", shared);
    center.post("cleanText");
    center.post("IsLoginNotification", true);
    center.post("IsLoginNotification", false, {{"k", 1}});
    center.post("unobserved");
    EXPECT_EQ(seen, (std::vector<std::string>{"any:cleanText", "a", "any:cleanText", "any:cleanText", "s",
                                              "any:cleanText", "login:YES", "no info", "login:NO", R"({"k":1})"}));
}

TEST(NotificationCenter, DroppedTokenGetsNothing) {
    NotificationCenter center;
    int calls = 0;
    ObserverToken token = center.addObserver("closeHUD", [&](const Notification&) { ++calls; });
    center.post("closeHUD");
    ObserverToken moved = std::move(token);  // moving keeps the registration
    center.post("closeHUD");
    moved.reset();
    center.post("closeHUD");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount(), 0u);
    {
        auto scoped = center.addObserver("closeHUD", [&](const Notification&) { ++calls; });
    }
    center.post("closeHUD");
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenter, ObserversChangeDuringAPost) {
    NotificationCenter center;
    std::vector<std::string> seen;
    ObserverToken second, added;
    ObserverToken first = center.addObserver("startswipe", [&](const Notification&) {
        seen.push_back("first");
        second.reset();  // a later observer removed mid-post is not called
        first.reset();   // nor is this one again
        added = center.addObserver("startswipe", [&](const Notification&) { seen.push_back("added"); });
    });
    second = center.addObserver("startswipe", [&](const Notification&) { seen.push_back("second"); });
    center.post("startswipe");
    center.post("startswipe");
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "added"}));  // added joins from the next post
}

TEST(NotificationCenter, DropRacingPostsOnAnotherThread) {
    // Once reset() returns, the callback never runs again, even with posts in flight elsewhere:
    // the object it points at can be destroyed right after.
    NotificationCenter center;
    for (int round = 0; round < 50; ++round) {
        auto alive = std::make_unique<std::atomic<bool>>(true);
        std::atomic<int> afterDrop{0};
        std::atomic<bool> stop{false};
        std::atomic<int> posts{0};
        auto* flag = alive.get();
        ObserverToken token = center.addObserver("route", [flag, &afterDrop](const Notification&) {
            if (!flag->load()) ++afterDrop;
        });
        platform::Thread poster = platform::startThread("poster", [&] {
            while (!stop) {
                center.post("route");
                ++posts;
            }
        });
        // The drop comes while posts are running, and a few whole posts follow it: waiting on
        // the poster's count (not on a fixed number of yields) keeps a loaded machine fast.
        while (posts.load() == 0) std::this_thread::yield();
        token.reset();
        alive->store(false);
        const int dropped = posts.load();
        while (posts.load() < dropped + 3) std::this_thread::yield();
        stop = true;
        poster.join();
        EXPECT_EQ(afterDrop.load(), 0);
    }
}
