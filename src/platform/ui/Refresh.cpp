/*
 * Pull-to-refresh controls attached to a ScrollView. RefreshComponent stores the state and runs
 * the action when the state enters Refreshing. When the component is moved into a scroll view, it
 * registers an observer that forwards scroll events to virtual hooks, then calls attached(). The
 * header moves between Idle and Pulling as it is dragged, switches to Refreshing on release, and
 * widens the scroll view's top inset while refreshing. The footer sits below the content and
 * reserves bottom inset for itself. It starts refreshing when the end of the content is reached,
 * or when short content is pulled. The state footer shows the current state in a label.
 */
#include "platform/ui/Refresh.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace platform::ui {

void RefreshComponent::setState(RefreshState state) {
    // Setting the current state again does nothing, so beginRefreshing twice runs the action once.
    if (state == state_) return;
    state_ = state;
    if (state == RefreshState::Refreshing) executeRefreshingCallback();
}

void RefreshComponent::executeRefreshingCallback() {
    // The action is copied before the call, so it may replace `action_` while it runs.
    if (auto a = action_) a();
}

void RefreshComponent::didMoveToSuperview() {
    // Stops listening to the previous scroll view before any new one is picked up.
    if (auto old = scroll_.lock()) old->removeObserver(observer_);
    scroll_.reset();
    // A superview that is not a ScrollView leaves the component detached.
    auto scroll = std::dynamic_pointer_cast<ScrollView>(superview());
    if (!scroll) return;
    scroll_ = scroll;
    setFrame({0, frame().y, scroll->frame().width, frame().height});
    // The observer holds the component weakly, so it never keeps the component alive.
    std::weak_ptr<RefreshComponent> weak = std::static_pointer_cast<RefreshComponent>(shared_from_this());
    observer_ = scroll->addObserver([weak](ScrollView& s, ScrollEvent e) {
        auto me = weak.lock();
        // Hidden components ignore scrolling entirely.
        if (!me || me->isHidden()) return;
        switch (e) {
            case ScrollEvent::Scrolled:
                me->scrollViewScrolled(s);
                break;
            case ScrollEvent::EndedDragging:
                me->scrollViewEndedDragging(s);
                break;
            case ScrollEvent::ContentSizeChanged:
                me->scrollViewContentSizeChanged(s);
                break;
        }
    });
    // Runs after the observer is in place, so subclasses can already move the frame and insets.
    attached(*scroll);
}

void RefreshHeader::attached(ScrollView& scroll) {
    // Records the top inset as it was before the header changes it; ending a refresh restores this
    // value.
    insetTop_ = scroll.contentInset().top;
    // Sits just above the content, hidden until the scroll view is pulled down.
    setFrame({0, -frame().height, scroll.frame().width, frame().height});
}

void RefreshHeader::scrollViewScrolled(ScrollView& scroll) {
    if (state() == RefreshState::Refreshing || !scroll.isDragging()) return;
    // Pulled further than the header's height below the content's top edge: release refreshes.
    double threshold = -insetTop_ - frame().height;
    double y = scroll.contentOffset().y;
    if (state() == RefreshState::Idle && y < threshold) {
        setState(RefreshState::Pulling);
    } else if (state() == RefreshState::Pulling && y >= threshold) {
        setState(RefreshState::Idle);
    }
}

void RefreshHeader::scrollViewEndedDragging(ScrollView&) {
    // Releasing while Pulling starts the refresh.
    if (state() == RefreshState::Pulling) setState(RefreshState::Refreshing);
}

void RefreshHeader::setState(RefreshState state) {
    RefreshState old = this->state();
    if (state == old) return;
    auto scroll = scrollView();
    if (scroll && state == RefreshState::Refreshing) {
        // The header stays in view while refreshing.
        EdgeInsets inset = scroll->contentInset();
        // Example: 0 + 54, so the header stays visible under the inset while the list loads.
        inset.top = insetTop_ + frame().height;
        scroll->setContentInset(inset);
        // While the finger is still down, the offset is left to the drag.
        if (!scroll->isDragging()) scroll->setContentOffset({scroll->contentOffset().x, -inset.top});
    } else if (scroll && old == RefreshState::Refreshing) {
        EdgeInsets inset = scroll->contentInset();
        inset.top = insetTop_;
        scroll->setContentInset(inset);
        // Scrolls back only when the content sits lower than the restored inset allows.
        if (scroll->contentOffset().y < -insetTop_) scroll->setContentOffset({scroll->contentOffset().x, -insetTop_});
    }
    // The base call comes last, so the action runs with the inset already in place.
    RefreshComponent::setState(state);
}

void RefreshAutoFooter::attached(ScrollView& scroll) {
    EdgeInsets inset = scroll.contentInset();
    // Extra bottom inset lets the footer be scrolled into view below the content.
    inset.bottom += frame().height;
    scroll.setContentInset(inset);
    scrollViewContentSizeChanged(scroll);
}

void RefreshAutoFooter::scrollViewContentSizeChanged(ScrollView& scroll) {
    // Placed directly below the content, at y = content height.
    setFrame({0, scroll.contentSize().height, scroll.frame().width, frame().height});
}

void RefreshAutoFooter::scrollViewScrolled(ScrollView& scroll) {
    if (state() != RefreshState::Idle) return;
    const auto& inset = scroll.contentInset();
    // Only when the content fills the view: then reaching its end (the footer fully shown) loads more.
    if (inset.top + scroll.contentSize().height <= scroll.frame().height) return;
    // Example: content 1000, bottom inset 54, frame 600: any offset of 454 or more starts loading.
    if (scroll.contentOffset().y >= scroll.contentSize().height + inset.bottom - scroll.frame().height) {
        setState(RefreshState::Refreshing);
    }
}

void RefreshAutoFooter::scrollViewEndedDragging(ScrollView& scroll) {
    if (state() != RefreshState::Idle) return;
    // Content shorter than the view: a pull upwards loads more.
    const auto& inset = scroll.contentInset();
    // An offset above −top inset means the short list was pulled upward from rest.
    if (inset.top + scroll.contentSize().height <= scroll.frame().height && scroll.contentOffset().y > -inset.top) {
        setState(RefreshState::Refreshing);
    }
}

void RefreshAutoStateFooter::prepare() {
    RefreshAutoFooter::prepare();
    // Made in prepare(), which runs once when create() builds the control.
    stateLabel_ = std::make_shared<Label>(Rect{}, kIdleText);
    stateLabel_->setName("refreshStateLabel");
    stateLabel_->setFont(Font::boldSystem(14));
    stateLabel_->setTextColor(Color::gray(0.35));
    stateLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(stateLabel_);
}

void RefreshAutoStateFooter::placeSubviews() {
    if (stateLabel_) stateLabel_->setFrame(bounds());
}

void RefreshAutoStateFooter::setState(RefreshState state) {
    if (state == this->state()) return;
    RefreshAutoFooter::setState(state);
    if (!stateLabel_) return;
    // Reads the state after the base call; the default case covers Idle, Pulling and WillRefresh.
    switch (this->state()) {
        case RefreshState::Refreshing:
            stateLabel_->setText(kRefreshingText);
            break;
        case RefreshState::NoMoreData:
            stateLabel_->setText(kNoMoreDataText);
            break;
        default:
            stateLabel_->setText(kIdleText);
            break;
    }
}

}  // namespace platform::ui
