// Layers that shape what a view shows: a plain layer holding shape layers serves as a view's
// mask, and basic animations move a layer's position over time on the platform clock.
#pragma once

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

// One outline: a start point and straight lines; filling closes it back to the start.
struct Path {
    std::vector<Point> points;

    void moveTo(Point p) {
        points.clear();
        points.push_back(p);
    }
    void addLineTo(Point p) { points.push_back(p); }
    bool isEmpty() const { return points.empty(); }
};

// An animation of one property ("position") from one value to another over `duration`,
// repeated `repeatCount` times (infinity: for ever).
class BasicAnimation {
  public:
    static constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

    explicit BasicAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath) {
        return std::make_shared<BasicAnimation>(std::move(keyPath));
    }

    const std::string& keyPath() const { return keyPath_; }
    Point fromValue;
    Point toValue;
    Duration duration = std::chrono::milliseconds(250);
    double repeatCount = 1;
    bool removedOnCompletion = true;

    // Set when the animation is added to a layer.
    Instant beginTime() const { return begin_; }
    // The animated value at `t` (linear in each repetition); nothing once every repetition has
    // run.
    std::optional<Point> valueAt(Instant t) const;

  private:
    friend class Layer;
    std::string keyPath_;
    Instant begin_{};
};

class Layer : public std::enable_shared_from_this<Layer> {
  public:
    Layer() = default;
    virtual ~Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // The frame in the superlayer's coordinates; the position is its centre.
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& r) { frame_ = r; }
    Point position() const { return frame_.center(); }
    void setPosition(Point p) {
        frame_ = {p.x - frame_.width / 2, p.y - frame_.height / 2, frame_.width, frame_.height};
    }

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<Layer>& layer);

    // Adds (or replaces under `key`) an animation starting now.
    void addAnimation(std::shared_ptr<BasicAnimation> animation, const std::string& key);
    void removeAllAnimations() { animations_.clear(); }
    std::shared_ptr<BasicAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

    // The frame as shown at `t`: the model frame moved by a running "position" animation (or
    // by a finished one that stays), otherwise the model frame.
    Rect presentationFrame(Instant t) const;

  private:
    Rect frame_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::map<std::string, std::shared_ptr<BasicAnimation>> animations_;
};

// A layer that fills a path with a colour (its path is in the layer's own coordinates).
class ShapeLayer : public Layer {
  public:
    const Path& path() const { return path_; }
    void setPath(Path p) { path_ = std::move(p); }
    const Color& fillColor() const { return fill_; }
    void setFillColor(const Color& c) { fill_ = c; }

  private:
    Path path_;
    Color fill_ = Color::black();
};

// Every filled outline in the tree of `root`, in the coordinates of the layer's owner at `t`
// (each shape moved by its layers' presentation frames). A mask shows only inside them.
std::vector<std::vector<Point>> filledOutlines(const Layer& root, Instant t);

}  // namespace platform::ui
