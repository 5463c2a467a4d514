// A view whose content is larger than its frame: the content offset shifts the subviews.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class ScrollView;

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) {}
};

enum class ScrollEvent { Scrolled, EndedDragging, ContentSizeChanged };

class ScrollView : public View {
  public:
    using Observer = std::function<void(ScrollView&, ScrollEvent)>;

    explicit ScrollView(Rect frame = {});

    std::string kind() const override { return "ScrollView"; }

    const Size& contentSize() const { return contentSize_; }
    void setContentSize(const Size& s);
    const Point& contentOffset() const { return offset_; }
    // Moves the content (clamped to the content unless bouncing) and tells the delegate.
    void setContentOffset(Point p, bool animated = false);
    // Scrolls as little as it takes for `r` (in content coordinates) to show whole; a rect taller
    // or wider than the view shows from its top or left edge.
    void scrollRectToVisible(const Rect& r, bool animated = false);
    const EdgeInsets& contentInset() const { return inset_; }
    void setContentInset(const EdgeInsets& i) { inset_ = i; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool showsVerticalScrollIndicator() const { return vIndicator_; }
    void setShowsVerticalScrollIndicator(bool on) { vIndicator_ = on; }
    bool showsHorizontalScrollIndicator() const { return hIndicator_; }
    void setShowsHorizontalScrollIndicator(bool on) { hIndicator_ = on; }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    // Not retained.
    void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> d) { scrollDelegate_ = std::move(d); }
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }

    // A drag by the person of (dx, dy) points, ending with the finger lifted.
    void drag(double dx, double dy);
    // The same in steps: the finger down, moved (any number of times) and lifted; on lifting,
    // the content settles back inside its bounds.
    void beginDragging() { dragging_ = true; }
    void dragBy(double dx, double dy);
    void endDragging();
    bool isDragging() const { return dragging_; }

    // Observers besides the delegate (pull-to-refresh controls): told of every scroll, every
    // end of a drag (before the content settles) and every change of the content size.
    int addObserver(Observer observer);
    void removeObserver(int id);

    Point contentOrigin() const override { return offset_; }

  private:
    Size contentSize_;
    Point offset_;
    EdgeInsets inset_;
    bool bounces_ = true;
    bool scrollEnabled_ = true;
    bool vIndicator_ = true;
    bool hIndicator_ = true;
    bool paging_ = false;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
    bool dragging_ = false;
    std::vector<std::pair<int, Observer>> observers_;
    int nextObserver_ = 1;

    void notify(ScrollEvent e);
};

}  // namespace platform::ui
