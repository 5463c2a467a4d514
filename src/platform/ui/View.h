// The view tree: every screen element is a View with a frame in its superview's coordinates,
// visibility, colours, a corner radius, a tag and an outlet name, and the subviews it owns.
// Views are main-thread objects held by shared_ptr; a superview owns its subviews.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class Canvas;
class GestureRecognizer;
class Layer;
class ViewController;
class Window;

// The side a push transition brings a view in from.
enum class TransitionSubtype { FromRight, FromLeft, FromTop, FromBottom };

// How a timed move treats touches. A view on its way takes none, nor does anything inside it:
// a touch there goes to what lies beneath, as if the view were not there. A move that allows
// them (a carousel's page turning under the finger) leaves the view its touches.
struct AnimationOptions {
    bool allowUserInteraction = false;
};

class View : public std::enable_shared_from_this<View> {
  public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // A short type name for tree dumps and the test driver.
    virtual std::string kind() const { return "View"; }
    // The text a person reads on this view (labels, buttons, fields); empty for plain views.
    virtual std::string displayText() const { return {}; }

    // The frame is the box the view takes in its superview; for a view turned a quarter turn
    // its bounds (the size its content is laid out and drawn in) have width and height swapped,
    // so a landscape view fills a portrait frame.
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame);
    Rect bounds() const {
        return isQuarterTurned() ? Rect{0, 0, frame_.height, frame_.width} : Rect{0, 0, frame_.width, frame_.height};
    }
    Point center() const { return frame_.center(); }
    void setCenter(Point c);

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c) { backgroundColor_ = c; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    double borderWidth() const { return borderWidth_; }
    const Color& borderColor() const { return borderColor_; }
    void setBorder(double width, const Color& c) {
        borderWidth_ = width;
        borderColor_ = c;
    }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The outlet name the scene gave this view ("accountTextField"); the test driver finds views by it.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // A rotation in radians around the centre, clockwise on screen. It applies to drawing,
    // to hit testing and to the conversions below; the frame stays the axis-aligned box.
    double rotation() const { return rotation_; }
    void setRotation(double radians);
    // The rotation as applied: within a millionth of a radian of a whole number of quarter
    // turns it is that number exactly (1.5707964 turns by π/2).
    double appliedRotation() const;
    // An odd number of quarter turns: bounds are swapped.
    bool isQuarterTurned() const;
    static constexpr double kTurnTolerance = 1e-6;

    // Conversions between this view's bounds and its superview's content (where its frame
    // lies), through the rotation around the frame's centre.
    Point convertToSuperview(Point p) const;
    Point convertFromSuperview(Point p) const;
    // Between this view's bounds and its window (or the root of its tree when it has none).
    Point convertPointToWindow(Point p) const;
    Point convertPointFromWindow(Point p) const;
    // The axis-aligned box in the window covering `r` of this view's bounds.
    Rect convertRectToWindow(const Rect& r) const;

    // Tree.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<View> superview() const { return superview_ ? superview_->weak_from_this().lock() : nullptr; }
    // Adds `view` on top (taking it from its old superview); adding a view to itself or to its
    // own descendant is refused.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    bool isDescendantOf(const View& ancestor) const;
    // This view or the first descendant (depth first, in subview order) with `tag`.
    std::shared_ptr<View> viewWithTag(int tag);
    std::shared_ptr<View> viewNamed(const std::string& name);
    // The window at the root of this view's tree, if it is in one.
    Window* window();
    // Not hidden, not transparent, and the same for every superview up to a window.
    bool isVisible() const;
    // The box this view covers in its window's coordinates.
    Rect frameInWindow() const { return convertRectToWindow(bounds()); }

    // The controller whose root view this is (the next responder after the view).
    std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }
    // The nearest controller up the tree.
    std::shared_ptr<ViewController> owningViewController() const;

    // Layout: subclasses place their subviews in layoutSubviews(); layoutIfNeeded() runs it
    // for this view and all descendants (the renderer and the test driver call it).
    virtual void layoutSubviews() {}
    void layoutIfNeeded();

    // Ends editing in this subtree: the first responder inside it resigns.
    bool endEditing(bool force);

    // Called after this view was added to a superview or removed from one.
    virtual void didMoveToSuperview() {}

    // Raw touches, for views that track fingers themselves (custom keypads). `location` is in
    // this view's coordinates. touchesBegan returns false when the view does not take the
    // touch, which then goes on to the view holding it.
    virtual bool touchesBegan(Point location) { return false; }
    virtual void touchesMoved(Point location) {}
    virtual void touchesEnded(Point location) {}

    // Touches.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

    // A layer whose filled shapes decide where this view and its subviews show (nothing shows
    // outside them); none: the whole view shows.
    const std::shared_ptr<Layer>& maskLayer() const { return mask_; }
    void setMaskLayer(std::shared_ptr<Layer> mask) { mask_ = std::move(mask); }

    // Timed moves, on the platform clock. The frame is the end state at once (layout, hit tests
    // and the test driver read it); only the drawing travels: from `from` to the frame, evenly,
    // over `duration`, starting now. A size on the way other than the frame's draws the view
    // scaled to it (a zoom). A new move replaces a running one.
    void animateFrameFrom(const Rect& from, Duration duration, AnimationOptions options = {});
    // A push transition: the view slides in by its own size from `subtype`'s side.
    void addPushTransition(TransitionSubtype subtype, Duration duration, AnimationOptions options = {});
    // Where the view is drawn at `t`: on its way while a move runs, else its frame.
    Rect presentationFrame(Instant t) const;
    // Whether a move has not ended at `t`: under way then, or begun since (a touch made at `t`
    // is judged by it, see ignoresTouches).
    bool isMoving(Instant t) const;
    // When the move running at `t` ends; none when the view is at rest then.
    std::optional<Instant> moveEnd(Instant t) const;
    // On a move at `t` that takes no touches: hit testing passes over it and what it holds.
    bool ignoresTouches(Instant t) const { return isMoving(t) && !move_->options.allowUserInteraction; }
    // When, after `t`, this view's drawing changes by the clock alone, with nothing marking it
    // changed (a carousel turning its page); none: only calls and moves change it.
    virtual std::optional<Instant> nextChangeByClock(Instant t) const {
        (void)t;
        return std::nullopt;
    }

    // Draws this view's own content (background, border and subviews are the renderer's).
    virtual void draw(Canvas& canvas) const;
    // Offset applied to the subviews when drawn (scroll views).
    virtual Point contentOrigin() const { return {}; }

  protected:
    virtual void didChangeSize() {}

  private:
    friend class ViewController;
    Rect frame_;
    bool hidden_ = false;
    double alpha_ = 1;
    Color backgroundColor_ = Color::clear();
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    int tag_ = 0;
    double rotation_ = 0;
    std::string name_;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;  // the superview owns its subviews
    std::weak_ptr<ViewController> viewController_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    std::shared_ptr<Layer> mask_;
    struct Move {
        Rect from;
        Instant begin;
        Duration duration;
        AnimationOptions options;
    };
    std::optional<Move> move_;
};

// Calls `fn` for `root` and every descendant, depth first, in drawing order.
void forEachView(const std::shared_ptr<View>& root, const std::function<void(const std::shared_ptr<View>&)>& fn);

// The first view in the subtree (itself included) of type T satisfying `pred`.
template <class T>
std::shared_ptr<T> findView(const std::shared_ptr<View>& root, const std::function<bool(const T&)>& pred = {}) {
    std::shared_ptr<T> found;
    forEachView(root, [&](const std::shared_ptr<View>& v) {
        if (found) return;
        if (auto t = std::dynamic_pointer_cast<T>(v); t && (!pred || pred(*t))) found = t;
    });
    return found;
}

}  // namespace platform::ui
