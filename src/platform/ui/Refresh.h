// Pull-to-refresh controls for scroll views: a header that a pull past its height and a
// release put into refreshing, and an automatic footer that starts loading more when the end
// of the content comes into view. Each calls its list's action on entering refreshing; the
// list ends refreshing when its data arrive. Subclasses draw the look through the hooks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Label;

enum class RefreshState { Idle, Pulling, Refreshing, WillRefresh, NoMoreData };

class RefreshComponent : public View {
  public:
    static constexpr double kDefaultHeight = 54;

    // A control of class C made with C's default constructor and prepared, calling `action` on
    // `target` (not retained) whenever it starts refreshing. Add it to the scroll view as a
    // subview.
    template <class C, class T>
    static std::shared_ptr<C> create(const std::shared_ptr<T>& target, void (T::*action)()) {
        auto c = std::make_shared<C>();
        static_cast<RefreshComponent&>(*c).prepare();
        std::weak_ptr<T> weak = target;
        c->setRefreshingAction([weak, action] {
            if (auto t = weak.lock()) ((*t).*action)();
        });
        return c;
    }

    RefreshState state() const { return state_; }
    // The facility's handling of a state change; subclasses call it first, then add their look.
    virtual void setState(RefreshState state);
    void beginRefreshing() { setState(RefreshState::Refreshing); }
    void endRefreshing() { setState(RefreshState::Idle); }
    bool isRefreshing() const { return state_ == RefreshState::Refreshing || state_ == RefreshState::WillRefresh; }
    void setRefreshingAction(std::function<void()> action) { action_ = std::move(action); }

    std::shared_ptr<ScrollView> scrollView() const { return scroll_.lock(); }

    void layoutSubviews() override { placeSubviews(); }
    void didMoveToSuperview() override;

  protected:
    RefreshComponent() = default;
    // Hooks: prepare runs once when the control is made, placeSubviews at every layout.
    virtual void prepare() { setFrame({0, 0, frame().width, kDefaultHeight}); }
    virtual void placeSubviews() {}
    virtual void attached(ScrollView&) {}
    virtual void scrollViewScrolled(ScrollView&) {}
    virtual void scrollViewEndedDragging(ScrollView&) {}
    virtual void scrollViewContentSizeChanged(ScrollView&) {}
    void executeRefreshingCallback();

  private:
    RefreshState state_ = RefreshState::Idle;
    std::function<void()> action_;
    std::weak_ptr<ScrollView> scroll_;
    int observer_ = 0;
};

// The header: Idle, Pulling once dragged further than its height, Refreshing on release.
class RefreshHeader : public RefreshComponent {
  public:
    RefreshHeader() = default;
    std::string kind() const override { return "RefreshHeader"; }
    void setState(RefreshState state) override;

  protected:
    void attached(ScrollView& scroll) override;
    void scrollViewScrolled(ScrollView& scroll) override;
    void scrollViewEndedDragging(ScrollView& scroll) override;

  private:
    double insetTop_ = 0;  // the scroll view's top inset without the header
};

// The automatic footer: Refreshing as soon as the end of the content is reached; NoMoreData
// once the list says so.
class RefreshAutoFooter : public RefreshComponent {
  public:
    RefreshAutoFooter() = default;
    std::string kind() const override { return "RefreshAutoFooter"; }
    void endRefreshingWithNoMoreData() { setState(RefreshState::NoMoreData); }
    void resetNoMoreData() { setState(RefreshState::Idle); }

  protected:
    void attached(ScrollView& scroll) override;
    void scrollViewScrolled(ScrollView& scroll) override;
    void scrollViewEndedDragging(ScrollView& scroll) override;
    void scrollViewContentSizeChanged(ScrollView& scroll) override;
};

// The automatic footer with a state label.
class RefreshAutoStateFooter : public RefreshAutoFooter {
  public:
    static constexpr const char* kIdleText = "点击或上拉加载更多";
    static constexpr const char* kRefreshingText = "正在加载更多的数据...";
    static constexpr const char* kNoMoreDataText = "已经全部加载完毕";

    RefreshAutoStateFooter() = default;
    std::string kind() const override { return "RefreshAutoStateFooter"; }
    const std::shared_ptr<Label>& stateLabel() const { return stateLabel_; }
    void setState(RefreshState state) override;

  protected:
    void prepare() override;
    void placeSubviews() override;

  private:
    std::shared_ptr<Label> stateLabel_;
};

}  // namespace platform::ui
